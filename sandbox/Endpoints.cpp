// The endpoints of the simulated service: what each request of the client
// is answered with, in the shapes the client reads, and how uploads change
// the family.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "sandbox/Codec.h"
#include "sandbox/Json.h"
#include "sandbox/Service.h"

namespace sandbox {

namespace {

using Call = Service::Call;
using Lock = std::lock_guard<std::mutex>;

const std::string kDemoPassword = "demo1234";

Answer json(const std::string& body) {
  Answer a;
  a.body = body;
  return a;
}

// what goes into the JSON text unescaped, so it must hold no quotation mark or backslash; the
// callers pass plain literals. The same holds for badRequest.
Answer notFound(const char* what) {
  Answer a;
  a.status = 404;
  a.body = std::string("{\"error\":\"") + what + "\"}";
  return a;
}

Answer badRequest(const char* what) {
  Answer a;
  a.status = 400;
  a.body = std::string("{\"error\":\"") + what + "\"}";
  return a;
}

// Result code of a sign-in: 5 accepted, 1 wrong id or password, 2 offline
// member, 3 nothing delivered, 4 period of use ended.
int signInCode(const Family& f, const std::string& id, const std::string& password) {
  // These three ids come before the password test, so they give their code with any password.
  if (id == "offline") return 2;
  if (id == "undelivered") return 3;
  if (id == "expired") return 4;
  if (id == f.login_id && (password == kDemoPassword || password == sha256Hex(kDemoPassword))) return 5;
  return 1;
}

// Builds the template of a stored procedure's route. The Base64 alphabet has no percent sign, so
// the encoded name cannot add a %s or %d to those in the tail. The tail must bring its own leading
// "&".
std::string procedurePath(const char* path, const char* name, const char* tail) {
  return std::string(path) + "?p_nm=" + base64Encode(name) + tail;
}

// ---- sign-in and member data -------------------------------------------

Answer authenticate(Service& s, const Call& c) {
  // The family is shared by the requests, so a handler holds this lock from its first look at it
  // until the answer text is built. The mutex is not recursive: helpers such as findPortfolio,
  // readMedia and wordGameOf take no lock themselves and rely on the caller's.
  Lock lock(s.familyMutex());
  int code = signInCode(s.family(), c.req.get_param_value("id"), c.req.get_param_value("password"));
  Out o(&s, false);
  o.w.StartObject();
  o.txt("result", code == 5 ? "success" : "fail");
  o.ntxt("out2", code);
  o.w.EndObject();
  return json(o.str());
}

Answer procedureLogin(Service& s, const Call& c) {
  // in1 carries the login type, in2 the id, in3 the password.
  Lock lock(s.familyMutex());
  const Family& f = s.family();
  int code = signInCode(f, c.req.get_param_value("in2"), c.req.get_param_value("in3"));
  Out o(&s, false);
  o.w.StartObject();
  o.key("out1");
  o.w.StartArray();
  // A refused sign-in still has out1, as an empty array; the reader tells the outcome by out2.
  if (code == 5) {
    o.w.StartObject();
    o.num("teacher_no", f.teacher_no);
    o.txt("teacher_name", f.teacher_name);
    o.num("pcode", f.user_no);
    o.txt("customer_name", f.parent_name);
    o.w.EndObject();
  }
  o.w.EndArray();
  o.num("out2", code);
  o.w.EndObject();
  return json(o.str());
}

Answer memberInfo(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  const Family& f = s.family();
  // An unknown id gets the same five members, with "fail" and four empty arrays, so the answer's
  // form does not depend on the id.
  bool known = c.req.get_param_value("id") == f.login_id;
  Out o(&s, false);
  o.w.StartObject();
  o.txt("result", known ? "success" : "fail");
  o.key("out2");
  o.w.StartArray();
  if (known)
    for (const Child& ch : f.children) {
      o.w.StartObject();
      o.ntxt("CHILD_NO", ch.customer_no);
      o.ntxt("PARENT_NO", ch.user_no);
      o.txt("PARENT_NAME", f.parent_name);
      o.w.EndObject();
    }
  o.w.EndArray();
  o.key("out3");
  o.w.StartArray();
  if (known)
    for (const Child& ch : f.children) {
      o.w.StartObject();
      o.ntxt("MANAGE_TEACHER_NO", ch.teacher_no);
      o.ntxt("CHILD_NO", ch.customer_no);
      o.ntxt("PARENT_NO", ch.user_no);
      o.txt("CHILD_NAME", ch.name);
      o.txt("PARENT_NAME", f.parent_name);
      o.txt("BIRTH_YMD", ch.birth_ymd);
      o.txt("mobile_phone", ch.phone);
      o.ntxt("GENDER", ch.gender);
      o.txt("remain_addr", ch.remain_addr);
      o.txt("profile", ch.profile);
      o.w.EndObject();
    }
  o.w.EndArray();
  o.key("out4");
  o.w.StartArray();
  if (known) {
    o.w.StartObject();
    o.ntxt("TEACHER_NO", f.teacher_no);
    o.txt("TEACHER_NAME", f.teacher_name);
    o.w.EndObject();
  }
  o.w.EndArray();
  o.key("out5");
  o.w.StartArray();
  if (known)
    for (const Delivery& d : f.deliveries) {
      o.w.StartObject();
      o.ntxt("CHILD_NO", d.customer_no);
      o.txt("PRODUCT_NO", d.product_no);
      o.txt("PRODUCT_KIND", d.kind);
      o.txt("PRODUCT_CODE", d.code);
      o.txt("PRODUCT_NAME", d.name);
      o.ntxt("STATUS", d.status);
      o.w.EndObject();
    }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// ---- catalogue ---------------------------------------------------------

// An answer holding one named array of every item (the catalogue lists).
template <typename Item, typename Writer>
std::string catalogueAnswer(Service& s, const char* key, const std::vector<Item>& items, Writer write,
                            bool withOut2 = false) {
  // Reads the items by reference from the family, so the caller must hold the lock until this
  // returns. write puts out a single item; an empty list gives an empty array.
  Out o(&s, false);
  o.w.StartObject();
  o.key(key);
  o.w.StartArray();
  for (const Item& item : items) write(o, item);
  o.w.EndArray();
  if (withOut2) o.num("out2", 0);
  o.w.EndObject();
  return o.str();
}

Answer bookInfo(Service& s, const Call&) {
  Lock lock(s.familyMutex());
  return json(catalogueAnswer(s, "book_info", s.family().products, writeProduct));
}

// The products of bookInfo in the form of a stored procedure's answer: the list is out1, the
// cursor, and out2 is the 0 for what the route's template announces as an int.
Answer allContents(Service& s, const Call&) {
  Lock lock(s.familyMutex());
  return json(catalogueAnswer(s, "out1", s.family().products, writeProduct, true));
}

Answer studyInfo(Service& s, const Call&) {
  Lock lock(s.familyMutex());
  return json(catalogueAnswer(s, "study_info", s.family().units, writeUnit));
}

Answer studyResource(Service& s, const Call&) {
  Lock lock(s.familyMutex());
  return json(catalogueAnswer(s, "study_resource_info", s.family().resources, writeResource));
}

Answer appVersion(Service& s, const Call&) {
  Out o(&s, false);
  o.w.StartObject();
  o.key("out1");
  o.w.StartArray();
  o.w.StartObject();
  o.txt("app_version", "1.0.7");
  o.txt("app_url", "{web}/app/parents.apk");
  o.w.EndObject();
  o.w.EndArray();
  o.num("out2", 0);
  o.w.EndObject();
  return json(o.str());
}

// The teacher-side procedures: answered with empty cursors, as a parent's
// sign-in has no data there.
Answer emptyProcedure(int cursors, bool withText) {
  // Numbers the outputs in the order the procedure's address lists them: cursors, then the text if
  // there is one, then the integer. With 5 cursors and a text that is out1 to out5 as empty
  // arrays, out6 as "" and out7 as 0. No Service is at hand, hence the null.
  Out o(nullptr, false);
  o.w.StartObject();
  for (int i = 1; i <= cursors; ++i) {
    std::string k = "out" + std::to_string(i);
    o.w.Key(k.c_str());
    o.w.StartArray();
    o.w.EndArray();
  }
  int next = cursors + 1;
  if (withText) {
    std::string k = "out" + std::to_string(next++);
    o.txt(k.c_str(), "");
  }
  std::string k = "out" + std::to_string(next);
  o.num(k.c_str(), 0);
  o.w.EndObject();
  return json(o.str());
}

// ---- per-child lists ---------------------------------------------------

// The cursors of a list request: customer number -> the highest server
// number the client has; only newer items come back.
std::vector<std::pair<int, int>> cursors(const rapidjson::Value& list) {
  // Order and duplicates of the request are kept: a child named twice gets its items twice from
  // listAnswer.
  std::vector<std::pair<int, int>> out;
  for (const auto& e : list.GetArray()) out.emplace_back(intOf(e, "customer_no"), intOf(e, "upload_seq"));
  return out;
}

// For each wanted pair, in the request's order, writes the child's items whose number lies above
// the pair's second value. With the pair 7, 3 and items of child 7 numbered 2, 3 and 4, only 4 is
// written; a second value of 0 asks for all items numbered from 1. This works because the upload
// handlers give out rising numbers. Item needs the fields customer_no and upload_seq.
template <typename Item, typename Writer>
std::string listAnswer(Service& s, const char* key, const std::vector<Item>& items,
                       const std::vector<std::pair<int, int>>& want, Writer write) {
  Out o(&s, false);
  o.w.StartObject();
  o.key(key);
  o.w.StartArray();
  for (const auto& cw : want)
    for (const Item& item : items)
      if (item.customer_no == cw.first && item.upload_seq > cw.second) write(o, item);
  o.w.EndArray();
  o.w.EndObject();
  return o.str();
}

// Parses the body before taking the lock, so a bad body is refused without holding up other
// requests; the other handlers with a JSON body do the same. The cursors are plain integers copied
// out of doc.
Answer resultList(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  return json(listAnswer(s, "study_result_info", s.family().results, cursors(arrayOf(doc, "study_result_info")),
                         writeResult));
}

// The single-child form of resultList: a list of one pair, made from the address, where argInt(0)
// is the child and argInt(1) the upload number.
Answer resultOfChild(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  return json(listAnswer(s, "study_result_info", s.family().results, {{c.argInt(0), c.argInt(1)}}, writeResult));
}

Answer portfolioList(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  return json(listAnswer(s, "portfolio_info", s.family().portfolios, cursors(arrayOf(doc, "portfolio_info")),
                         writePortfolio));
}

Answer portfolioOfChild(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  return json(listAnswer(s, "portfolio_info", s.family().portfolios, {{c.argInt(0), c.argInt(1)}}, writePortfolio));
}

// Works without a cursor: each call gives all of the child's portfolios whose share_yn is "Y".
// user_share_yn, the other switch of sharePortfolio, has no effect here.
Answer sharedPortfolios(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  Out o(&s, false);
  o.w.StartObject();
  o.key("portfolio_info");
  o.w.StartArray();
  for (const PortfolioItem& p : s.family().portfolios)
    if (p.customer_no == c.argInt(0) && p.share_yn == "Y") writePortfolio(o, p);
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

Answer praiseOfChild(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  return json(listAnswer(s, "praise_message_info", s.family().praise, {{c.argInt(0), c.argInt(1)}}, writePraise));
}

Answer visitList(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  return json(listAnswer(s, "visit_report_info", s.family().visits, cursors(arrayOf(doc, "visit_report_info")),
                         writeVisit));
}

Answer visitOfChild(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  return json(listAnswer(s, "visit_report_info", s.family().visits, {{c.argInt(0), c.argInt(1)}}, writeVisit));
}

// Settings are matched by child alone, with no upload number, so listAnswer does not fit and each
// call returns what is stored at the moment.
Answer configList(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Out o(&s, false);
  o.w.StartObject();
  o.key("study_config_info");
  o.w.StartArray();
  for (const auto& e : arrayOf(doc, "study_config_info").GetArray()) {
    int customer = intOf(e, "customer_no");
    for (const StudyConfig& sc : s.family().configs)
      if (sc.customer_no == customer) writeConfig(o, sc);
  }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// ---- notices and hearts --------------------------------------------------

Answer noticeList(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  int after = c.argInt(0);
  Out o(&s, false);
  o.w.StartObject();
  o.key("notice_info");
  o.w.StartArray();
  for (const NoticeItem& n : s.family().notices)
    if (n.notice_seq > after) writeNotice(o, n);
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// One notice as an object, where noticeList gives an array under the same key. An unknown number
// is answered with an empty object instead of notFound.
Answer noticeView(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  for (const NoticeItem& n : s.family().notices) {
    if (n.notice_seq != c.argInt(0)) continue;
    Out o(&s, false);
    o.w.StartObject();
    o.key("notice_info");
    o.w.StartObject();
    o.num("notice_seq", n.notice_seq);
    o.txt("title", n.title);
    o.txt("content", n.content);
    o.txt("date", n.date);
    o.w.EndObject();
    o.w.EndObject();
    return json(o.str());
  }
  return json("{\"notice_info\":{}}");
}

// The argument is the page's file name, so notice 12 is found only as "12.html"; the whole text is
// compared, and "012.html" finds nothing.
Answer noticePage(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  for (const NoticeItem& n : s.family().notices)
    if (std::to_string(n.notice_seq) + ".html" == c.args[0]) {
      Answer a;
      a.type = "text/html; charset=utf-8";
      a.body = "<html><body><h1>" + n.title + "</h1>" + n.content + "</body></html>";
      return a;
    }
  return notFound("no such notice");
}

// Customer 0 stands for any child, so the upload number alone decides then. The pointer leads into
// the family's vector: use it only under the lock and not after a portfolio was added or removed.
// Null when nothing matches.
PortfolioItem* findPortfolio(Family& f, int customer, int uploadSeq) {
  for (PortfolioItem& p : f.portfolios)
    if (p.upload_seq == uploadSeq && (customer == 0 || p.customer_no == customer)) return &p;
  return nullptr;
}

void heartRow(Out& o, const PortfolioItem& p) {
  o.w.StartObject();
  o.ntxt("customer_no", p.customer_no);
  o.ntxt("upload_seq", p.upload_seq);
  o.ntxt("heartCount", p.hearts);
  o.w.EndObject();
}

Answer toggleHeart(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  // The template has uploadSeq before customerNo, so the arguments swap places for findPortfolio,
  // which takes the child first.
  PortfolioItem* p = findPortfolio(s.family(), c.argInt(1), c.argInt(0));
  if (!p) return json("{\"result\":\"fail\",\"heartCount\":\"0\"}");
  // The flag is flipped first and the count follows its new value: from 4 hearts without the
  // parent's, one call gives 5 and the next 4 again. The count is kept from falling below 0.
  p->parent_heart = !p->parent_heart;
  p->hearts += p->parent_heart ? 1 : -1;
  if (p->hearts < 0) p->hearts = 0;
  Out o(&s, false);
  o.w.StartObject();
  o.txt("result", "success");
  o.ntxt("heartCount", p->hearts);
  o.ntxt("customer_no", p->customer_no);
  o.ntxt("upload_seq", p->upload_seq);
  o.w.EndObject();
  return json(o.str());
}

Answer findHeart(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  PortfolioItem* p = findPortfolio(s.family(), c.argInt(1), c.argInt(0));
  Out o(&s, false);
  o.w.StartObject();
  o.txt("result", p ? "success" : "fail");
  o.ntxt("heartCount", p ? p->hearts : 0);
  o.w.EndObject();
  return json(o.str());
}

Answer heartList(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  Out o(&s, false);
  o.w.StartObject();
  o.key("result");
  o.w.StartArray();
  for (const PortfolioItem& p : s.family().portfolios)
    if (p.customer_no == c.argInt(0)) heartRow(o, p);
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

Answer heartMultiList(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Out o(&s, false);
  o.w.StartObject();
  o.key("result");
  o.w.StartArray();
  // Rows of all children asked for go into one flat array; customer_no in each row tells them
  // apart. The key in this request is customerNo, not customer_no as in the other lists.
  for (const auto& e : arrayOf(doc, "customerInfo").GetArray()) {
    int customer = intOf(e, "customerNo");
    for (const PortfolioItem& p : s.family().portfolios)
      if (p.customer_no == customer) heartRow(o, p);
  }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Stores nothing and does not look the portfolio up, so it needs no lock. The address follows from
// the number alone: uploadSeq 12 gives a page 12.html under mystory.
Answer saveMystory(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Out o(&s, false);
  o.w.StartObject();
  o.txt("result", "success");
  o.txt("share_url", "{web}/mystory/" + std::to_string(intOf(doc, "uploadSeq")) + ".html");
  o.w.EndObject();
  return json(o.str());
}

// ---- uploads -------------------------------------------------------------

Answer putResults(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Family& f = s.family();
  std::string now = nowText();
  Out o(&s, false);
  o.w.StartObject();
  o.key("study_result_info");
  o.w.StartArray();
  for (const auto& e : arrayOf(doc, "study_result_info").GetArray()) {
    Result r;
    r.customer_no = intOf(e, "customer_no");
    if (!f.child(r.customer_no)) continue;
    r.day_order = intOf(e, "day_order");
    r.product_code = textOf(e, "product_code");
    r.study_code = textOf(e, "study_code");
    r.start_dt = textOf(e, "start_dt");
    r.end_dt = textOf(e, "end_dt");
    r.study_count = intOf(e, "study_count");
    r.regist_dt = textOf(e, "regist_dt");
    // Numbered only after the child was found, so a skipped element uses up no number. The
    // upload_seq that the request carries is not read.
    r.upload_seq = f.next_result++;
    r.seq = r.upload_seq;
    r.upload_dt = now;
    for (const auto& re : arrayOf(e, "study_resource_result_info").GetArray()) {
      ResourceResult rr;
      rr.resource_code = textOf(re, "resource_code");
      rr.study_result_code = textOf(re, "study_result_code");
      rr.regist_dt = textOf(re, "regist_dt");
      rr.upload_seq = f.next_resource_result++;
      rr.seq = rr.upload_seq;
      rr.upload_dt = now;
      r.resources.push_back(rr);
    }
    f.results.push_back(r);
    writeResult(o, r);
  }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Copies the fields that the client decides. Upload number, upload time, hearts and media are left
// alone: putPortfolios and modifyPortfolio settle those, and a share_heart_count in the body is
// not read.
void readPortfolio(const rapidjson::Value& e, PortfolioItem& p) {
  p.portfolio_type = intOf(e, "portfolio_type", 2);
  p.customer_no = intOf(e, "customer_no");
  p.user_no = intOf(e, "user_no");
  p.teacher_no = intOf(e, "teacher_no");
  p.study_code = textOf(e, "study_code");
  p.product_code = textOf(e, "product_code");
  p.thumb_file_name = textOf(e, "thumb_file_name");
  p.thumb_path = textOf(e, "thumb_path");
  p.message = textOf(e, "message");
  p.user_share_yn = textOf(e, "user_share_yn");
  p.share_yn = textOf(e, "share_yn");
  p.regist_dt = textOf(e, "regist_dt");
}

// out is both the old list and the result: what it holds on entry decides which numbers are kept.
// If it holds media 11 and 12 and the body lists 12 and 0, medium 12 keeps its number and upload
// time, the other gets the next free number, and 11 is gone. For a new portfolio out is empty, so
// everything is numbered anew.
void readMedia(Family& f, const rapidjson::Value& e, const std::string& now, std::vector<Media>& out) {
  // Collected apart, because old points into out while the loop runs.
  std::vector<Media> media;
  for (const auto& me : arrayOf(e, "portfolio_resource_info").GetArray()) {
    Media m;
    m.resource_code = textOf(me, "resource_code");
    m.resource_type = intOf(me, "resource_type", 1);
    m.file_name = textOf(me, "file_name");
    m.org_file_name = textOf(me, "org_file_name");
    m.file_path = textOf(me, "file_path");
    m.regist_dt = textOf(me, "regist_dt");
    // Only positive numbers are looked up; a number that this portfolio does not have is treated
    // as new.
    int known = intOf(me, "upload_seq");
    const Media* old = nullptr;
    for (const Media& o : out)
      if (known > 0 && o.upload_seq == known) old = &o;
    m.upload_seq = old ? old->upload_seq : f.next_media++;
    m.seq = m.upload_seq;
    m.upload_dt = old ? old->upload_dt : now;
    if (m.resource_code.empty()) m.resource_code = "M" + std::to_string(m.upload_seq);
    media.push_back(m);
  }
  out = std::move(media);
}

Answer putPortfolios(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Family& f = s.family();
  std::string now = nowText();
  Out o(&s, false);
  o.w.StartObject();
  o.key("portfolio_info");
  o.w.StartArray();
  for (const auto& e : arrayOf(doc, "portfolio_info").GetArray()) {
    PortfolioItem p;
    readPortfolio(e, p);
    // The child's number is known only after readPortfolio; the test still precedes the counters,
    // so a skipped element uses up no number for itself or its media.
    if (!f.child(p.customer_no)) continue;
    p.upload_seq = f.next_portfolio++;
    p.seq = p.upload_seq;
    p.upload_dt = now;
    readMedia(f, e, now, p.media);
    f.portfolios.push_back(p);
    writePortfolio(o, p);
  }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Edits a copy and stores it whole at the end. The upload number stays, so a client whose cursor
// is already at or past it will not be sent the change by portfolioList. The answer is the bare
// portfolio, not a list of one.
Answer modifyPortfolio(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Family& f = s.family();
  PortfolioItem* p = findPortfolio(f, c.argInt(0), c.argInt(1));
  if (!p) return notFound("no such portfolio");
  int hearts = p->hearts;
  PortfolioItem changed = *p;
  readPortfolio(doc, changed);
  // readPortfolio has just taken customer_no from the body; the stored number is put back, so a
  // change cannot move a portfolio to another child.
  changed.customer_no = p->customer_no;
  changed.hearts = hearts;
  readMedia(f, doc, nowText(), changed.media);
  *p = changed;
  Out o(&s, false);
  writePortfolio(o, *p);
  return json(o.str());
}

// Both numbers must match; 0 is no wildcard here, unlike in findPortfolio. When nothing matches
// the answer is still success, with deleted 0, so the call can be repeated.
Answer deleteOnePortfolio(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  auto& list = s.family().portfolios;
  size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const PortfolioItem& p) {
                              return p.customer_no == c.argInt(0) && p.upload_seq == c.argInt(1);
                            }),
             list.end());
  return json(std::string("{\"result\":\"success\",\"deleted\":") + std::to_string(before - list.size()) + "}");
}

Answer deletePortfolios(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  auto& list = s.family().portfolios;
  // Taken before the loop, so deleted counts over the whole request; a number listed twice counts
  // once.
  size_t before = list.size();
  for (const auto& e : arrayOf(doc, "portfolio_info").GetArray()) {
    // The elements carry no customer number, so the upload number alone selects, whichever child
    // the portfolio belongs to.
    int seq = intOf(e, "upload_seq");
    list.erase(std::remove_if(list.begin(), list.end(), [&](const PortfolioItem& p) { return p.upload_seq == seq; }),
               list.end());
  }
  return json(std::string("{\"result\":\"success\",\"deleted\":") + std::to_string(before - list.size()) + "}");
}

// Serves both share switches: toUser picks user_share_yn, otherwise share_yn. The routes name PUT
// and DELETE, so anything but PUT is read as switching off.
Answer sharePortfolio(Service& s, const Call& c, bool toUser) {
  Lock lock(s.familyMutex());
  PortfolioItem* p = findPortfolio(s.family(), c.argInt(0), c.argInt(1));
  if (!p) return notFound("no such portfolio");
  std::string yn = c.req.method == "PUT" ? "Y" : "N";
  (toUser ? p->user_share_yn : p->share_yn) = yn;
  Out o(&s, false);
  o.w.StartObject();
  o.key("portfolio_info");
  o.w.StartArray();
  writePortfolio(o, *p);
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Only the child in the address is looked up; if it is unknown, nothing is stored. Unlike
// putResults, no element is skipped, so the answer has one row for each element, in the same
// order.
Answer putPraise(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Family& f = s.family();
  if (!f.child(c.argInt(0))) return notFound("no such child");
  std::string now = nowText();
  Out o(&s, false);
  o.w.StartObject();
  o.key("praise_message_info");
  o.w.StartArray();
  for (const auto& e : arrayOf(doc, "praise_message_info").GetArray()) {
    Praise p;
    p.customer_no = intOf(e, "customer_no", c.argInt(0));
    p.user_no = intOf(e, "user_no");
    p.teacher_no = intOf(e, "teacher_no");
    p.study_code = textOf(e, "study_code");
    p.message_type = intOf(e, "message_type", 2);
    p.message = textOf(e, "message");
    p.image_file_name = textOf(e, "image_file_name");
    p.image_path = textOf(e, "image_path");
    p.voice_file_name = textOf(e, "voice_file_name");
    p.voice_path = textOf(e, "voice_path");
    p.heart_yn = textOf(e, "heart_yn");
    p.regist_dt = textOf(e, "regist_dt");
    p.upload_seq = f.next_praise++;
    p.upload_dt = now;
    f.praise.push_back(p);
    writePraise(o, p);
  }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Works as putPraise does, with a counter and a list of its own. Nothing here replaces an earlier
// message, so sending the same one twice stores it twice.
Answer putChat(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Family& f = s.family();
  if (!f.child(c.argInt(0))) return notFound("no such child");
  std::string now = nowText();
  Out o(&s, false);
  o.w.StartObject();
  o.key("chat_message_info");
  o.w.StartArray();
  for (const auto& e : arrayOf(doc, "chat_message_info").GetArray()) {
    Chat m;
    m.message_type = intOf(e, "message_type", 1);
    m.customer_no = intOf(e, "customer_no", c.argInt(0));
    m.user_no = intOf(e, "user_no");
    m.teacher_no = intOf(e, "teacher_no");
    m.message = textOf(e, "message");
    m.regist_dt = textOf(e, "regist_dt");
    m.upload_seq = f.next_chat++;
    m.seq = m.upload_seq;
    m.upload_dt = now;
    f.chat.push_back(m);
    writeChat(o, m);
  }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Unlike putResults, this can replace: a visit with the same child, product, week and registration
// time is removed before the new one is added. Sending a report twice thus leaves one entry, and
// its new number brings it to clients whose cursor had passed the old one.
Answer putVisits(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Family& f = s.family();
  std::string now = nowText();
  Out o(&s, false);
  o.w.StartObject();
  o.key("visit_report_info");
  o.w.StartArray();
  for (const auto& e : arrayOf(doc, "visit_report_info").GetArray()) {
    Visit v;
    v.customer_no = intOf(e, "customer_no");
    if (!f.child(v.customer_no)) continue;
    v.teacher_no = intOf(e, "teacher_no");
    v.product_code = textOf(e, "product_code");
    v.week_order = intOf(e, "week_order");
    v.season_code = textOf(e, "season_code");
    v.message = textOf(e, "message");
    v.regist_dt = textOf(e, "regist_dt");
    for (const auto& u : arrayOf(e, "user_no_info").GetArray()) v.user_nos.push_back(intOf(u, "user_no"));
    for (const auto& ie : arrayOf(e, "visit_report_result_info").GetArray()) {
      VisitItem item;
      item.customer_no = intOf(ie, "customer_no");
      item.product_code = textOf(ie, "product_code");
      item.week_order = intOf(ie, "week_order");
      item.item_code = textOf(ie, "report_item_code");
      item.result_code = textOf(ie, "report_result_code");
      item.regist_dt = textOf(ie, "regist_dt");
      v.items.push_back(item);
    }
    // A report for a planned visit replaces the planned entry.
    f.visits.erase(std::remove_if(f.visits.begin(), f.visits.end(),
                                  [&](const Visit& old) {
                                    return old.customer_no == v.customer_no && old.product_code == v.product_code &&
                                           old.week_order == v.week_order && old.regist_dt == v.regist_dt;
                                  }),
                   f.visits.end());
    v.upload_seq = f.next_visit++;
    v.seq = v.upload_seq;
    v.upload_dt = now;
    f.visits.push_back(v);
    writeVisit(o, v);
  }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Overwrites the child's setting when there is one, else adds it, so repeated uploads do not pile
// up. Elements of unknown children are skipped. Two elements for one child leave the later one
// stored, though the answer has a row for each.
Answer putConfigs(Service& s, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  Family& f = s.family();
  Out o(&s, false);
  o.w.StartObject();
  o.key("study_config_info");
  o.w.StartArray();
  for (const auto& e : arrayOf(doc, "study_config_info").GetArray()) {
    StudyConfig sc{intOf(e, "customer_no"), intOf(e, "study_config_type", 1)};
    if (!f.child(sc.customer_no)) continue;
    bool found = false;
    for (StudyConfig& old : f.configs)
      if (old.customer_no == sc.customer_no) {
        old = sc;
        found = true;
      }
    if (!found) f.configs.push_back(sc);
    writeConfig(o, sc);
  }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Finds the child's record or creates it, so a first read through wordGameResult also stores one.
// The caller must have checked that the child exists, or a record for an unknown child is left
// behind. The reference leads into a vector and holds only until the next record is added.
WordGame& wordGameOf(Family& f, int customer) {
  for (WordGame& g : f.word_games)
    if (g.customer_no == customer) return g;
  WordGame g;
  g.customer_no = customer;
  g.create_dt = nowText();
  g.update_dt = g.create_dt;
  f.word_games.push_back(g);
  return f.word_games.back();
}

Answer wordGameResult(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  if (!s.family().child(c.argInt(0))) return notFound("no such child");
  Out o(&s, false);
  writeWordGame(o, wordGameOf(s.family(), c.argInt(0)));
  return json(o.str());
}

Answer putWordGame(Service& s, const Call& c) {
  // The position in this table is the index into scores: 0 for high_score, 1 to 6 for the steps.
  static const char* const kKeys[7] = {"high_score", "step1_high_score", "step2_high_score", "step3_high_score",
                                       "step4_high_score", "step5_high_score", "step6_high_score"};
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  Lock lock(s.familyMutex());
  if (!s.family().child(c.argInt(0))) return notFound("no such child");
  WordGame& g = wordGameOf(s.family(), c.argInt(0));
  // Scores only rise: a stored 50 stays when 40 is sent and becomes 60 when 60 is. Each of the
  // seven is compared by itself, so an upload with older values lowers nothing.
  for (int k = 0; k < 7; ++k) g.scores[k] = std::max(g.scores[k], intOf(doc, kKeys[k]));
  g.update_dt = nowText();
  Out o(&s, false);
  writeWordGame(o, g);
  return json(o.str());
}

// Acknowledges the token and keeps nothing; the body is tested only for being a JSON object.
Answer pushToken(Service&, const Call& c) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  return json("{\"result\":\"success\"}");
}

// ---- files ---------------------------------------------------------------

std::string safeName(const std::string& name) {
  // Works byte by byte: "my photo(1).jpg" becomes "my_photo_1_.jpg", and a UTF-8 letter of two
  // bytes becomes two underscores. No slash is left, so the name stays within the directory it is
  // joined to.
  std::string out;
  for (char ch : name) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
              ch == '_' || ch == '-';
    out += ok ? ch : '_';
  }
  // An empty name becomes "file" and ".jpg" becomes "file.jpg", so no result starts with a dot.
  if (out.empty() || out[0] == '.') out = "file" + out;
  return out;
}

// Stores the form's file under a new name, records it for fileDownload and answers with name and
// address. kind comes from the route: with "profile" the address also becomes the child's picture,
// which memberInfo then returns. The lock is held to the end, as the upload number, the file list
// and the children are shared.
Answer upload(Service& s, const Call& c, const char* kind) {
  if (!c.req.has_file("file")) return badRequest("the form has no file part");
  const httplib::MultipartFormData file = c.req.get_file_value("file");
  Lock lock(s.familyMutex());
  if (!s.family().child(c.argInt(0))) return notFound("no such child");
  // The number keeps names apart when the same file is sent again: upload 7 of photo.jpg for child
  // 1001 gives up7_1001_photo.jpg.
  std::string name = "up" + std::to_string(s.nextUploadNumber()) + "_" + std::to_string(c.argInt(0)) + "_" +
                     safeName(file.filename);
  std::string path = s.dataDir() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(file.content.data(), std::streamsize(file.content.size()));
  // Closed before the test, because buffered bytes may be written only now, and a full disk would
  // show only then.
  out.close();
  if (!out) {
    Answer a;
    a.status = 500;
    a.body = "{\"error\":\"cannot store the file\"}";
    return a;
  }
  // Recorded only once the file is complete, so a failed upload cannot be found by fileDownload.
  s.files().push_back({name, path, kind, c.argInt(0), file.content.size()});
  std::string url = s.apiBase() + "/files/" + name;
  if (std::string(kind) == "profile")
    for (Child& ch : s.family().children)
      if (ch.customer_no == c.argInt(0)) ch.profile = url;
  Out o(&s, false);
  o.w.StartObject();
  o.key("upload_file_info");
  o.w.StartArray();
  o.w.StartObject();
  o.txt("file_name", name);
  o.txt("file_url", url);
  o.w.EndObject();
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Bytes of a generated picture or movie: a fixed header and a body made from
// the name, so that every name has its own, stable content.
std::string generatedFile(const std::string& name) {
  // Both headers contain zero bytes, so their lengths, 12 and 10, are given; without them the
  // string would end at the first one. The movie literal is split because the f would otherwise be
  // read as a further hex digit of \x18.
  std::string out = name.size() > 4 && name.compare(name.size() - 4, 4, ".mp4") == 0
                        ? std::string("\x00\x00\x00\x18" "ftypmp42", 12)
                        : std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
  // The 64-character hash repeated 16 times gives 1024 bytes after the header, the same for a name
  // on every request.
  std::string h = sha256Hex(name);
  for (int i = 0; i < 16; ++i) out += h;
  return out;
}

// Looks among the uploaded files first, then falls back to generated content for names that begin
// with pf or profile_. The two do not meet, as upload builds names that begin with up.
Answer fileDownload(Service& s, const Call& c) {
  const std::string& name = c.args[0];
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return notFound("no such file");
  {
    // The path read is the one recorded by upload, not one made from the request. The block frees
    // the lock before any content is generated.
    Lock lock(s.familyMutex());
    for (const auto& f : s.files())
      if (f.name == name) {
        std::ifstream in(f.path, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        Answer a;
        a.type = "application/octet-stream";
        a.body = buf.str();
        return a;
      }
  }
  if (name.compare(0, 2, "pf") == 0 || name.compare(0, 8, "profile_") == 0) {
    Answer a;
    a.type = name.find(".mp4") != std::string::npos ? "video/mp4" : "image/jpeg";
    a.body = generatedFile(name);
    return a;
  }
  return notFound("no such file");
}

Answer contentPackage(Service& s, const Call& c) {
  std::string file = c.args[0];
  // Five characters are the least: one for the code and four for .zip. "AB1.zip" gives the code
  // AB1, which must be a product of the family.
  if (file.size() < 5 || file.compare(file.size() - 4, 4, ".zip") != 0) return notFound("no such package");
  std::string code = file.substr(0, file.size() - 4);
  Lock lock(s.familyMutex());
  for (const Product& p : s.family().products)
    if (p.code == code) {
      Answer a;
      a.type = "application/zip";
      a.body = packageZip(s, s.family(), code);
      if (a.body.empty()) {
        a.status = 500;
        a.type = "application/json; charset=utf-8";
        a.body = "{\"error\":\"cannot build the package\"}";
      }
      return a;
    }
  return notFound("no such package");
}

// Answers any name: the 8 bytes that start a PNG file, then the 64 characters of the name's hash,
// 72 bytes in all, so each name has its own stable content.
Answer contentThumb(Service&, const Call& c) {
  Answer a;
  a.type = "image/png";
  a.body = std::string("\x89PNG\r\n\x1a\n", 8) + sha256Hex(c.args[0]);
  return a;
}

}  // namespace

// Builds the route table. Each row ties a server kind, method and template to a handler; the %s
// and %d of the template, counted from the left, are what the handler reads as args[0], args[1]
// and so on, so a change to a template's order needs a change in its handler.
std::vector<Service::Route> endpointRoutes() {
  using K = ServerKind;
  std::vector<Service::Route> r;
  auto add = [&r](K kind, const char* method, const std::string& pattern, Service::Handler h) {
    r.push_back({kind, method, pattern, "%s" + pattern, std::move(h)});
  };
  // For routes labelled with a fixed name instead of their template; several may share one label,
  // as the content packages do.
  auto addTagged = [&r](K kind, const char* method, const std::string& pattern, const char* tag,
                        Service::Handler h) { r.push_back({kind, method, pattern, tag, std::move(h)}); };

  // Stored procedures.
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQMUSER.ZQM_PKG_C_COMMON.SP_L_LOGIN",
                    "&in1=%s&in2=%s&in3=%s&in4=&out1=cursor&out2=int"),
      procedureLogin);
  add(K::Procedure, "GET",
      procedurePath("/tulo/cust/requestData", "ZQMUSER.ZQM_PKG_C_COMMON.SP_L_APP_VERSION",
                    "&in1=NBE_PARENT&in2=ANDROID&out1=cursor&out2=int"),
      appVersion);
  // The outputs named in a template must agree with the arguments of emptyProcedure: five cursors,
  // a string and an integer here are 5 and true.
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO",
                    "&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor&out6=string"
                    "&out7=int"),
      [](Service&, const Call&) { return emptyProcedure(5, true); });
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNCALL.SP_L_SYNC_INFO_V2",
                    "&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor&out6=cursor"
                    "&out7=string&out8=int"),
      [](Service&, const Call&) { return emptyProcedure(6, true); });
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_SYNC.SP_L_MOSAIC_CUSTOMER_LIST",
                    "&in1=%s&in2=%s&out1=cursor&out2=int"),
      [](Service&, const Call&) { return emptyProcedure(1, false); });
  add(K::Procedure, "GET",
      procedurePath("/mc_io/cust/requestData", "ZQLARKUSER.QTP_PKG_ADMIN.SP_L_ALL_CONTENTS", "&out1=cursor&out2=int"),
      allContents);

  // Sign-in, member data, catalogue.
  add(K::Api, "GET", "/login/authenticate?id=%s&logintype=%s&password=%s", authenticate);
  add(K::Api, "GET", "/login/getMemberInfo?id=%s&logintype=%s", memberInfo);
  add(K::Api, "GET", "/getBookInfo", bookInfo);
  add(K::Api, "GET", "/study", studyInfo);
  add(K::Api, "GET", "/study/resource", studyResource);

  // Per-child reads.
  add(K::Api, "GET", "/customers/%d/study/result?upload_seq=%d", resultOfChild);
  add(K::Api, "GET", "/customers/%d/portfolio?upload_seq=%d", portfolioOfChild);
  add(K::Api, "GET", "/customers/%d/portfolio/share", sharedPortfolios);
  add(K::Api, "GET", "/customers/%d/message/praise?upload_seq=%d", praiseOfChild);
  add(K::Api, "GET", "/customers/%d/visit/report?upload_seq=%d", visitOfChild);
  add(K::Api, "POST", "/customers/%d/wordgame/result", wordGameResult);

  // Lists asked for with a JSON list of children.
  add(K::Api, "POST", "/customers/study/result/list", resultList);
  add(K::Api, "POST", "/customers/portfolio/list", portfolioList);
  add(K::Api, "POST", "/customers/visit/report/list", visitList);
  add(K::Api, "POST", "/customers/study/config/list", configList);

  // Uploads and changes.
  add(K::Api, "POST", "/customers/study/result", putResults);
  add(K::Api, "POST", "/customers/portfolio", putPortfolios);
  add(K::Api, "PUT", "/customers/%d/portfolio/%d", modifyPortfolio);
  add(K::Api, "POST", "/customers/%d/portfolio/%d/delete", deleteOnePortfolio);
  add(K::Api, "POST", "/customers/portfolio/list/delete", deletePortfolios);
  // One route for both methods; sharePortfolio reads the method to tell on from off.
  add(K::Api, "PUT|DELETE", "/customers/%d/portfolio/%d/share",
      [](Service& s, const Call& c) { return sharePortfolio(s, c, false); });
  add(K::Api, "PUT|DELETE", "/customers/%d/portfolio/%d/share_to_user",
      [](Service& s, const Call& c) { return sharePortfolio(s, c, true); });
  add(K::Api, "POST", "/customers/%d/message/praise", putPraise);
  add(K::Api, "POST", "/customers/%d/message/chat", putChat);
  add(K::Api, "POST", "/customers/visit/report", putVisits);
  add(K::Api, "POST", "/customers/study/config", putConfigs);
  add(K::Api, "POST", "/customers/%d/wordgame", putWordGame);
  add(K::Api, "POST", "/push_token", pushToken);
  add(K::Api, "POST", "/customers/%d/upload", [](Service& s, const Call& c) { return upload(s, c, "file"); });
  add(K::Api, "POST", "/customers/%d/upload/profile",
      [](Service& s, const Call& c) { return upload(s, c, "profile"); });
  addTagged(K::Api, "GET", "/files/%s", "HTTP_FILE_DOWNLOAD", fileDownload);

  // The web service.
  add(K::Web, "GET", "/api/notice_list.do?notice_seq=%d", noticeList);
  add(K::Web, "GET", "/api/notice_view.do?notice_seq=%d", noticeView);
  add(K::Web, "GET", "/api/toggleHeart.do?uploadSeq=%d&customerNo=%d", toggleHeart);
  add(K::Web, "GET", "/api/findHeart.do?uploadSeq=%d&customerNo=%d", findHeart);
  add(K::Web, "GET", "/api/findHeartList.do?customerNo=%d", heartList);
  add(K::Web, "POST", "/api/findHeartMultiList.do", heartMultiList);
  add(K::Web, "POST", "/api/saveMystory.do", saveMystory);
  addTagged(K::Web, "GET", "/notice/%s", "NOTICE_PAGE", noticePage);

  // Content packages, from the web and the api server alike.
  for (K kind : {K::Web, K::Api}) {
    addTagged(kind, "GET", "/content/DRM_PARENT/%s", "CONTENT_PACKAGE", contentPackage);
    addTagged(kind, "GET", "/content/DRM/%s", "CONTENT_PACKAGE", contentPackage);
    addTagged(kind, "GET", "/content/thumb/%s", "CONTENT_THUMB", contentThumb);
  }
  addPackageRoutes(r);
  return r;
}

}  // namespace sandbox

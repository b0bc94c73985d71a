// Internal to the simulator's endpoint files (SignIn, Reads, Writes,
// Transfer): the answer helpers they share and the handlers each defines.
// The route table (Routes.cpp) ties the handlers to the client's URL
// templates. Handlers run on the HTTP servers' threads; each takes the
// family mutex itself where it reads or changes the family.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/Json.h"
#include "sandbox/Service.h"

namespace sandbox {
namespace endpoints {

using Call = Service::Call;
using Lock = std::lock_guard<std::mutex>;

inline Answer json(const std::string& body) {
  Answer a;
  a.body = body;
  return a;
}

inline Answer errorAnswer(int status, const char* what) {
  Answer a;
  a.status = status;
  a.body = std::string("{\"error\":\"") + what + "\"}";
  return a;
}

inline Answer notFound(const char* what) { return errorAnswer(404, what); }
inline Answer badRequest(const char* what) { return errorAnswer(400, what); }

// Runs `answer(doc)` on the request body parsed as a JSON object; a bad
// request when the body is not one.
template <typename F>
Answer withBody(const Call& c, F answer) {
  rapidjson::Document doc;
  if (!parseObject(c.req.body, doc)) return badRequest("body is not a JSON object");
  return answer(doc);
}

// As withBody, with the family lock held: `answer(doc, family)`.
template <typename F>
Answer withFamily(Service& s, const Call& c, F answer) {
  return withBody(c, [&](const rapidjson::Document& doc) {
    Lock lock(s.familyMutex());
    return answer(doc, s.family());
  });
}

// The text {"<key>":[...]} whose array `rows(o)` writes.
template <typename Rows>
std::string arrayAnswer(Service& s, const char* key, Rows rows) {
  Out o(&s, false);
  o.w.StartObject();
  o.key(key);
  o.w.StartArray();
  rows(o);
  o.w.EndArray();
  o.w.EndObject();
  return o.str();
}

// A stored-procedure answer of one cursor and a result code,
// {"out1":[...],"out2":<code>}, whose rows `rows(o)` writes.
template <typename Rows>
std::string procedureAnswer(Service& s, Rows rows, int code) {
  Out o(&s, false);
  o.w.StartObject();
  o.key("out1");
  o.w.StartArray();
  rows(o);
  o.w.EndArray();
  o.num("out2", code);
  o.w.EndObject();
  return o.str();
}

// The cursors of a list request: customer number -> the highest server
// number the client has; only newer items come back.
inline std::vector<std::pair<int, int>> cursors(const rapidjson::Value& list) {
  std::vector<std::pair<int, int>> out;
  for (const auto& e : list.GetArray()) out.emplace_back(intOf(e, "customer_no"), intOf(e, "upload_seq"));
  return out;
}

template <typename Item, typename Writer>
std::string listAnswer(Service& s, const char* key, const std::vector<Item>& items,
                       const std::vector<std::pair<int, int>>& want, Writer write) {
  return arrayAnswer(s, key, [&](Out& o) {
    for (const auto& cw : want)
      for (const Item& item : items)
        if (item.customer_no == cw.first && item.upload_seq > cw.second) write(o, item);
  });
}

inline PortfolioItem* findPortfolio(Family& f, int customer, int uploadSeq) {
  for (PortfolioItem& p : f.portfolios)
    if (p.upload_seq == uploadSeq && (customer == 0 || p.customer_no == customer)) return &p;
  return nullptr;
}

inline void heartRow(Out& o, const PortfolioItem& p) {
  o.w.StartObject();
  o.ntxt("customer_no", p.customer_no);
  o.ntxt("upload_seq", p.upload_seq);
  o.ntxt("heartCount", p.hearts);
  o.w.EndObject();
}

inline WordGame& wordGameOf(Family& f, int customer) {
  for (WordGame& g : f.word_games)
    if (g.customer_no == customer) return g;
  WordGame g;
  g.customer_no = customer;
  g.create_dt = nowText();
  g.update_dt = g.create_dt;
  f.word_games.push_back(g);
  return f.word_games.back();
}

// ---- sign-in, member data, procedures (SignIn.cpp) -----------------------
Answer authenticate(Service& s, const Call& c);
Answer procedureLogin(Service& s, const Call& c);
Answer memberInfo(Service& s, const Call& c);
Answer appVersion(Service& s, const Call& c);
Answer emptyProcedure(int cursors, bool withText);

// ---- reads: GETs, the share switches, the bodiless POSTs (Reads.cpp) -----
Answer bookInfo(Service& s, const Call& c);
Answer allContents(Service& s, const Call& c);
Answer studyInfo(Service& s, const Call& c);
Answer studyResource(Service& s, const Call& c);
Answer resultOfChild(Service& s, const Call& c);
Answer portfolioOfChild(Service& s, const Call& c);
Answer sharedPortfolios(Service& s, const Call& c);
Answer praiseOfChild(Service& s, const Call& c);
Answer visitOfChild(Service& s, const Call& c);
Answer noticeList(Service& s, const Call& c);
Answer noticeView(Service& s, const Call& c);
Answer noticePage(Service& s, const Call& c);
Answer toggleHeart(Service& s, const Call& c);
Answer findHeart(Service& s, const Call& c);
Answer heartList(Service& s, const Call& c);
Answer deleteOnePortfolio(Service& s, const Call& c);
Answer sharePortfolio(Service& s, const Call& c, bool toUser);
Answer wordGameResult(Service& s, const Call& c);

// ---- writes: requests with a JSON body (Writes.cpp) ----------------------
Answer resultList(Service& s, const Call& c);
Answer portfolioList(Service& s, const Call& c);
Answer visitList(Service& s, const Call& c);
Answer configList(Service& s, const Call& c);
Answer heartMultiList(Service& s, const Call& c);
Answer saveMystory(Service& s, const Call& c);
Answer putResults(Service& s, const Call& c);
Answer putPortfolios(Service& s, const Call& c);
Answer modifyPortfolio(Service& s, const Call& c);
Answer deletePortfolios(Service& s, const Call& c);
Answer putPraise(Service& s, const Call& c);
Answer putChat(Service& s, const Call& c);
Answer putVisits(Service& s, const Call& c);
Answer putConfigs(Service& s, const Call& c);
Answer putWordGame(Service& s, const Call& c);
Answer pushToken(Service& s, const Call& c);

// ---- file transfer and content (Transfer.cpp) ----------------------------
Answer upload(Service& s, const Call& c, const char* kind);
Answer fileDownload(Service& s, const Call& c);
Answer contentPackage(Service& s, const Call& c);
Answer contentThumb(Service& s, const Call& c);

}  // namespace endpoints
}  // namespace sandbox

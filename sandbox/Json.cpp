/*
 * Turns the family's records into JSON through Out and reads values back from request objects.
 * Each write function emits one complete object, so it can be called wherever the writer expects a
 * value, including inside an array. Out decides the form of the values: txt has placeholders
 * expanded and ntxt writes an integer as a number or as text, depending on the plain mode. In the
 * other direction, parseObject accepts a text first, and intOf, textOf and arrayOf then read
 * members with a default instead of failing on a missing or wrongly typed one.
 */
#include "sandbox/Json.h"

#include <cstdlib>

#include "sandbox/Service.h"

namespace sandbox {

// Only texts with an opening brace go to the service, so ordinary texts skip the expansion, as do
// all texts when Out has no service. The length is passed along so that the text is not cut at a
// zero byte.
void Out::txt(const char* k, const std::string& v) {
  w.Key(k);
  if (service_ && v.find('{') != std::string::npos) {
    std::string e = service_->expand(v);
    w.String(e.c_str(), rapidjson::SizeType(e.size()));
  } else {
    w.String(v.c_str(), rapidjson::SizeType(v.size()));
  }
}

// Outside plain mode the value 7 is written as the string "7". Fields written with num do not go
// through this switch, so exchanging the two calls can change the type a client receives.
void Out::ntxt(const char* k, int v) {
  w.Key(k);
  if (plain_) {
    w.Int(v);
  } else {
    std::string s = std::to_string(v);
    w.String(s.c_str(), rapidjson::SizeType(s.size()));
  }
}

// The download address is not stored in Product but built from the code; its {web} part goes
// through the expansion in txt.
void writeProduct(Out& o, const Product& p) {
  o.w.StartObject();
  o.txt("product_code", p.code);
  o.txt("product_name", p.name);
  o.ntxt("product_order", p.order);
  o.txt("thumb_path", p.thumb_path);
  o.ntxt("season_code", p.season);
  o.txt("product_cdn_url", "{web}/content/DRM/" + p.code + ".zip");
  o.txt("last_update_dt", p.update_dt);
  o.txt("season_code_name", p.season_name);
  o.w.EndObject();
}

void writeUnit(Out& o, const Unit& u) {
  o.w.StartObject();
  o.txt("study_code", u.study_code);
  if (o.plain()) o.num("season_code", u.season); else o.txt("season_code", std::to_string(u.season));
  o.txt("product_code", u.product_code);
  o.ntxt("study_type", u.study_type);
  o.ntxt("goal_type", u.goal_type);
  o.ntxt("activity_type", u.activity_type);
  o.ntxt("day_order", u.day_order);
  o.ntxt("study_order", u.study_order);
  o.txt("study_title", u.title);
  o.w.EndObject();
}

void writeResource(Out& o, const Resource& r) {
  o.w.StartObject();
  o.txt("resource_code", r.resource_code);
  o.txt("study_code", r.study_code);
  o.txt("product_code", r.product_code);
  o.txt("content", r.content);
  o.txt("resource_image", r.image);
  o.txt("resource_voice", r.voice);
  o.txt("resource_movie", r.movie);
  o.w.EndObject();
}

// The notice's content is left out and only its address is sent. check_yn is a constant, as
// NoticeItem holds no such state.
void writeNotice(Out& o, const NoticeItem& n) {
  o.w.StartObject();
  o.num("notice_seq", n.notice_seq);
  o.txt("title", n.title);
  o.txt("content_url", n.content_url);
  o.txt("top_yn", n.top_yn);
  o.txt("create_dt", n.create_dt);
  o.txt("update_dt", n.update_dt);
  o.txt("check_yn", "N");
  o.txt("date", n.date);
  o.w.EndObject();
}

// Each answer repeats the customer, product, study and day of its result, because ResourceResult
// does not hold them. rs_seq carries the number of the enclosing result, while seq is the answer's
// own.
void writeResult(Out& o, const Result& r) {
  o.w.StartObject();
  o.num("seq", r.seq);
  o.ntxt("customer_no", r.customer_no);
  o.txt("product_code", r.product_code);
  o.txt("study_code", r.study_code);
  o.txt("start_dt", r.start_dt);
  o.txt("end_dt", r.end_dt);
  o.ntxt("study_count", r.study_count);
  o.txt("regist_dt", r.regist_dt);
  o.ntxt("upload_seq", r.upload_seq);
  o.txt("upload_dt", r.upload_dt);
  o.ntxt("day_order", r.day_order);
  o.key("study_resource_result_info");
  o.w.StartArray();
  for (const ResourceResult& rr : r.resources) {
    o.w.StartObject();
    o.ntxt("seq", rr.seq);
    o.ntxt("rs_seq", r.seq);
    o.ntxt("customer_no", r.customer_no);
    o.txt("product_code", r.product_code);
    o.txt("study_code", r.study_code);
    o.txt("resource_code", rr.resource_code);
    o.txt("study_result_code", rr.study_result_code);
    o.txt("regist_dt", rr.regist_dt);
    o.ntxt("upload_seq", rr.upload_seq);
    o.txt("upload_dt", rr.upload_dt);
    o.ntxt("day_order", r.day_order);
    o.w.EndObject();
  }
  o.w.EndArray();
  o.w.EndObject();
}

// pf_seq links each medium to its item in the same way. parent_heart is not written; only the
// total of hearts goes out. An item without media still has an empty array.
void writePortfolio(Out& o, const PortfolioItem& p) {
  o.w.StartObject();
  o.num("seq", p.seq);
  o.ntxt("portfolio_type", p.portfolio_type);
  o.ntxt("customer_no", p.customer_no);
  o.ntxt("user_no", p.user_no);
  o.ntxt("teacher_no", p.teacher_no);
  o.txt("study_code", p.study_code);
  o.txt("product_code", p.product_code);
  o.txt("thumb_file_name", p.thumb_file_name);
  o.txt("thumb_path", p.thumb_path);
  o.txt("message", p.message);
  o.txt("user_share_yn", p.user_share_yn);
  o.txt("share_yn", p.share_yn);
  o.ntxt("heartCount", p.hearts);
  o.txt("regist_dt", p.regist_dt);
  o.ntxt("upload_seq", p.upload_seq);
  o.txt("upload_dt", p.upload_dt);
  o.key("portfolio_resource_info");
  o.w.StartArray();
  for (const Media& m : p.media) {
    o.w.StartObject();
    o.num("seq", m.seq);
    o.num("pf_seq", p.seq);
    o.txt("resource_code", m.resource_code);
    o.ntxt("resource_type", m.resource_type);
    o.txt("file_name", m.file_name);
    o.txt("org_file_name", m.org_file_name);
    o.txt("file_path", m.file_path);
    o.txt("regist_dt", m.regist_dt);
    o.ntxt("upload_seq", m.upload_seq);
    o.txt("upload_dt", m.upload_dt);
    o.w.EndObject();
  }
  o.w.EndArray();
  o.w.EndObject();
}

void writePraise(Out& o, const Praise& p) {
  o.w.StartObject();
  o.ntxt("customer_no", p.customer_no);
  o.ntxt("user_no", p.user_no);
  o.ntxt("teacher_no", p.teacher_no);
  o.txt("study_code", p.study_code);
  o.ntxt("message_type", p.message_type);
  o.txt("message", p.message);
  o.txt("image_file_name", p.image_file_name);
  o.txt("image_path", p.image_path);
  o.txt("voice_file_name", p.voice_file_name);
  o.txt("voice_path", p.voice_path);
  o.txt("heart_yn", p.heart_yn);
  o.txt("regist_dt", p.regist_dt);
  o.ntxt("upload_seq", p.upload_seq);
  o.txt("upload_dt", p.upload_dt);
  o.w.EndObject();
}

void writeChat(Out& o, const Chat& c) {
  o.w.StartObject();
  o.num("seq", c.seq);
  o.ntxt("customer_no", c.customer_no);
  o.ntxt("user_no", c.user_no);
  o.ntxt("teacher_no", c.teacher_no);
  o.num("upload_seq", c.upload_seq);
  o.ntxt("message_type", c.message_type);
  o.txt("message", c.message);
  o.txt("regist_dt", c.regist_dt);
  o.txt("upload_dt", c.upload_dt);
  o.w.EndObject();
}

// Both arrays are written even when empty, so a planned visit has an empty
// visit_report_result_info instead of lacking the key. Each user number is wrapped in an object of
// its own.
void writeVisit(Out& o, const Visit& v) {
  o.w.StartObject();
  o.ntxt("seq", v.seq);
  o.ntxt("customer_no", v.customer_no);
  o.ntxt("teacher_no", v.teacher_no);
  o.txt("product_code", v.product_code);
  o.ntxt("week_order", v.week_order);
  o.txt("season_code", v.season_code);
  o.txt("message", v.message);
  o.txt("regist_dt", v.regist_dt);
  o.ntxt("upload_seq", v.upload_seq);
  o.txt("upload_dt", v.upload_dt);
  o.key("user_no_info");
  o.w.StartArray();
  for (int u : v.user_nos) {
    o.w.StartObject();
    o.ntxt("user_no", u);
    o.w.EndObject();
  }
  o.w.EndArray();
  o.key("visit_report_result_info");
  o.w.StartArray();
  for (const VisitItem& i : v.items) {
    o.w.StartObject();
    o.ntxt("customer_no", i.customer_no);
    o.txt("product_code", i.product_code);
    o.ntxt("week_order", i.week_order);
    o.txt("report_item_code", i.item_code);
    o.txt("report_result_code", i.result_code);
    o.txt("regist_dt", i.regist_dt);
    o.w.EndObject();
  }
  o.w.EndArray();
  o.w.EndObject();
}

void writeWordGame(Out& o, const WordGame& g) {
  // The order must match WordGame::scores, where index 0 is the best score and 1 to 6 are the
  // steps.
  static const char* const kKeys[7] = {"high_score", "step1_high_score", "step2_high_score", "step3_high_score",
                                       "step4_high_score", "step5_high_score", "step6_high_score"};
  o.w.StartObject();
  o.ntxt("customer_no", g.customer_no);
  for (int k = 0; k < 7; ++k) o.num(kKeys[k], g.scores[k]);
  o.txt("create_dt", g.create_dt);
  o.txt("update_dt", g.update_dt);
  o.w.EndObject();
}

void writeConfig(Out& o, const StudyConfig& c) {
  o.w.StartObject();
  o.ntxt("customer_no", c.customer_no);
  o.ntxt("study_config_type", c.study_config_type);
  o.w.EndObject();
}

// Returns false for malformed or empty text and also for valid JSON that is not an object, such as
// [1]. The iterative flag makes the parser keep its own stack, so deeply nested input does not use
// up the call stack. The document copies the strings, so text need not outlive the call.
bool parseObject(const std::string& text, rapidjson::Document& doc) {
  doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
  return !doc.HasParseError() && doc.IsObject();
}

// Accepts numbers and numeric strings, matching the two forms ntxt writes. A fraction or a number
// outside the int range gives the fallback, whereas a string without leading digits gives 0, not
// the fallback.
int intOf(const rapidjson::Value& object, const char* key, int fallback) {
  // FindMember may only be called on an object, so this test has to come first here and in the two
  // functions below.
  if (!object.IsObject()) return fallback;
  auto it = object.FindMember(key);
  if (it == object.MemberEnd()) return fallback;
  if (it->value.IsInt()) return it->value.GetInt();
  if (it->value.IsString()) return std::atoi(it->value.GetString());
  return fallback;
}

// Numbers are not converted, so a numeric member gives an empty string, just like a missing one; a
// caller cannot tell these cases apart.
std::string textOf(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject()) return "";
  auto it = object.FindMember(key);
  if (it == object.MemberEnd() || !it->value.IsString()) return "";
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// Lets callers loop over the result without a check, as anything but an array yields the shared
// empty one. Otherwise the reference points into the parsed document and must not be used after
// that document is gone or changed.
const rapidjson::Value& arrayOf(const rapidjson::Value& object, const char* key) {
  static const rapidjson::Value kEmpty(rapidjson::kArrayType);
  if (!object.IsObject()) return kEmpty;
  auto it = object.FindMember(key);
  if (it == object.MemberEnd() || !it->value.IsArray()) return kEmpty;
  return it->value;
}

}  // namespace sandbox

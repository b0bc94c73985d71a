/*
 * Decides whether a request keeps its endpoint's contract and words the first breach as one line
 * of text, with the empty string for none. Small factory functions build a Contract; violation
 * tests it against the request in a fixed order: retired address, customer numbers, password form,
 * then content type and body. A JSON body is parsed here and walked by checkObject and checkValue,
 * which call each other down a tree of constant Shape tables. Bodies with varying members get a
 * Shape built on the spot by checkDeviceToken or checkWebShare, then take the same walk.
 */
#include "sandbox/Contract.h"

#include <cstdlib>

namespace sandbox {

const char* const kJsonType = "application/json; charset=utf-8";

namespace {

using Kind = Member::Kind;

// The narrow number test comes first: 5 is "an integer", 1.5 "a fraction", and 3000000000, which
// fails IsInt, "an integer beyond 32 bits". Null is what remains when no test fits.
const char* typeName(const rapidjson::Value& v) {
  if (v.IsString()) return "a text";
  if (v.IsInt()) return "an integer";
  if (v.IsNumber()) return v.IsDouble() ? "a fraction" : "an integer beyond 32 bits";
  if (v.IsArray()) return "a list";
  if (v.IsObject()) return "an object";
  if (v.IsBool()) return "a boolean";
  return "null";
}

// Built from pointer and length, so a NUL inside a JSON text does not cut the name short and make
// it equal to a shorter key. The value must be a text.
std::string name(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

std::string checkObject(const rapidjson::Value& object, const Shape& shape, const std::string& path);

// Tests one value against its Member and returns the reason of the first breach. A List member
// must have its element set, as the pointer is followed without a test for each item.
std::string checkValue(const rapidjson::Value& v, const Member& m, const std::string& where) {
  switch (m.kind) {
    case Kind::Int:
      if (!v.IsInt()) return "member " + where + " is " + typeName(v) + " where the protocol has an integer";
      if (m.customer && v.GetInt() == 0) return "member " + where + " is customer number 0, which names no child";
      return "";
    case Kind::Text:
      if (!v.IsString()) return "member " + where + " is " + typeName(v) + " where the protocol has a text";
      return "";
    case Kind::List:
      if (!v.IsArray()) return "member " + where + " is " + typeName(v) + " where the protocol has a list";
      for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
        // The prefix grows with the depth: element 0 of portfolio_info gets "portfolio_info[0].",
        // so a reason inside it names "portfolio_info[0].customer_no".
        std::string reason = checkObject(v[i], *m.element, where + "[" + std::to_string(i) + "].");
        if (!reason.empty()) return reason;
      }
      return "";
  }
  return "";
}

// `path` is the prefix of the object's members in reasons ("" for the body,
// "portfolio_info[0]." for an element).
std::string checkObject(const rapidjson::Value& object, const Shape& shape, const std::string& path) {
  if (!object.IsObject()) {
    std::string where = path.empty() ? "the body" : path.substr(0, path.size() - 1);
    return where + " is " + typeName(object) + " where the protocol has an object";
  }
  const auto& members = shape.members;
  // Four passes, from the coarsest breach to the finest: unknown or repeated members, missing
  // ones, the order, then the values. So a body that lacks a member is told of that, not of the
  // shift in order it causes.
  std::vector<bool> seen(members.size(), false);
  for (const auto& m : object.GetObject()) {
    size_t at = 0;
    while (at < members.size() && name(m.name) != members[at].key) ++at;
    if (at == members.size()) return "unknown member " + path + name(m.name);
    if (seen[at]) return "member " + path + name(m.name) + " twice";
    seen[at] = true;
  }
  for (size_t i = 0; i < members.size(); ++i)
    if (!seen[i]) return "member " + path + members[i].key + " missing";
  // The passes above leave exactly one member per entry of the shape, so i stays inside members
  // here and in the last pass.
  size_t i = 0;
  for (const auto& m : object.GetObject()) {
    if (name(m.name) != members[i].key)
      return "member " + path + name(m.name) + " out of order: the protocol has " + path + members[i].key +
             " in its place";
    ++i;
  }
  i = 0;
  for (const auto& m : object.GetObject()) {
    std::string reason = checkValue(m.value, members[i], path + members[i].key);
    if (!reason.empty()) return reason;
    ++i;
  }
  return "";
}

// Upper-case digits do not count: a password written with them is taken as not hashed.
bool isSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The HTTP library reads no body of a GET; its length header tells of one.
bool hasBody(const httplib::Request& req) {
  // atol gives 0 for an absent length header; a chunked body has no length, hence the test for
  // Transfer-Encoding.
  return !req.body.empty() || std::atol(req.get_header_value("Content-Length").c_str()) > 0 ||
         req.has_header("Transfer-Encoding");
}

std::string methodName(const httplib::Request& req) {
  if (req.method == "POST") return "bodiless POST";
  return req.method;
}

std::string contentTypeReason(const std::string& type, const char* expected) {
  return "content type " + (type.empty() ? std::string("none") : "\"" + type + "\"") + " where the protocol has \"" +
         expected + "\"";
}

}  // namespace

Contract noBody() { return Contract(); }

Contract bodilessPost() {
  Contract c;
  c.body = Contract::Body::BodilessJson;
  return c;
}

// Keeps the address of the shape, which must therefore outlive the contract; the constants in
// shapes do.
Contract jsonBody(const Shape& shape) {
  Contract c;
  c.body = Contract::Body::Json;
  c.shape = &shape;
  return c;
}

Contract jsonBody(BodyCheck check) {
  Contract c;
  c.body = Contract::Body::Json;
  c.check = std::move(check);
  return c;
}

Contract multipartFile() {
  Contract c;
  c.body = Contract::Body::Multipart;
  return c;
}

Contract signIn(const char* passwordParam) {
  Contract c;
  c.passwordParam = passwordParam;
  return c;
}

Contract retired(std::string reason) {
  Contract c;
  c.retired = std::move(reason);
  return c;
}

std::string violation(const Contract& contract, const httplib::Request& req, const std::vector<std::string>& args,
                      bool production) {
  if (!contract.retired.empty()) return contract.retired;

  // atoi also gives 0 for text that is not a number, so such an argument fails here too. Indices
  // beyond args are passed over.
  for (size_t i : contract.customerArgs)
    if (i < args.size() && std::atoi(args[i].c_str()) == 0) return "customer number 0 in the address, which names no child";

  if (!contract.passwordParam.empty()) {
    bool hashed = isSha256Hex(req.get_param_value(contract.passwordParam.c_str()));
    if (!production && !hashed)
      return "the sign-in password is not in the SHA-256 form that the development servers expect";
    if (production && hashed) return "the sign-in password is in the SHA-256 form; the production servers expect it plain";
  }

  const std::string type = req.get_header_value("Content-Type");
  switch (contract.body) {
    case Contract::Body::None:
      if (!type.empty()) return contentTypeReason(type, "none") + " on a " + req.method;
      if (hasBody(req)) return "a body on a " + req.method;
      return "";
    case Contract::Body::BodilessJson:
      if (type != kJsonType) return contentTypeReason(type, kJsonType);
      if (hasBody(req)) return "a body on a " + methodName(req);
      return "";
    case Contract::Body::Json: {
      if (type != kJsonType) return contentTypeReason(type, kJsonType);
      rapidjson::Document doc;
      // The iterative parser keeps its state off the call stack, so deeply nested input cannot
      // exhaust it. Text after the JSON value is a parse error too.
      doc.Parse<rapidjson::kParseIterativeFlag>(req.body.c_str(), req.body.size());
      if (doc.HasParseError()) return "the body is not JSON";
      if (!doc.IsObject()) return std::string("the body is ") + typeName(doc) + " where the protocol has an object";
      // A Json contract carries a shape or a check; the check is called only when shape is null,
      // and calling an empty one throws.
      return contract.shape ? checkObject(doc, *contract.shape, "") : contract.check(doc);
    }
    case Contract::Body::Multipart: {
      // Only the first 19 characters are compared, as the boundary parameter follows them.
      if (type.compare(0, 19, "multipart/form-data") != 0)
        return contentTypeReason(type, "multipart/form-data") + " on an upload";
      if (req.files.size() != 1) return "an upload form of " + std::to_string(req.files.size()) + " parts; the protocol has one";
      const auto& part = req.files.begin()->second;
      if (part.name != "file") return "an upload part named \"" + part.name + "\"; the protocol has \"file\"";
      if (part.filename.empty()) return "the upload part carries no file name";
      return "";
    }
  }
  return "";
}

// Finds which key holds the member number, then builds a two-member Shape around that key and lets
// checkObject test order and types. The loop gives the clearer reasons first: an unknown key, or a
// second number key. The body must be an object, as violation ensures before the call.
std::string checkDeviceToken(const rapidjson::Value& body) {
  const char* numberKey = nullptr;
  for (const auto& m : body.GetObject()) {
    const std::string key = name(m.name);
    if (key == "device_token") continue;
    if (key != "customer_no" && key != "teacher_no" && key != "user_no" && !key.empty())
      return "unknown member " + key;
    if (numberKey) return "member " + key + " beside " + numberKey + "; the protocol has one member number";
    // Points into the parsed document, which outlives the shape below.
    numberKey = m.name.GetString();
  }
  if (!numberKey) return "the member number is missing (customer_no, teacher_no, user_no or \"\")";
  Shape shape{{{"device_token", Kind::Text}, {numberKey, Kind::Int}}};
  return checkObject(body, shape, "");
}

// Builds the Shape to fit the number of members received, so that checkObject can report a wrong
// name, order or type in the usual words. A body with fewer than three members adds nothing and
// fails for the missing one.
std::string checkWebShare(const rapidjson::Value& body) {
  Shape shape{{{"customerNo", Kind::Int, nullptr, true}, {"uploadSeq", Kind::Int}, {"mediaType", Kind::Text}}};
  // The media members follow the three fixed ones: movUrl alone, or
  // imgUrl1 ... imgUrlN numbered from 1.
  size_t at = 0;
  for (const auto& m : body.GetObject()) {
    if (at++ < 3) continue;
    std::string key = name(m.name);
    // at was already advanced, so 4 means the fourth member. A movUrl in a later place gets an
    // image slot, whose name it cannot match.
    if (key == "movUrl" && at == 4) {
      shape.members.push_back({"movUrl", Kind::Text});
      continue;
    }
    shape.members.push_back({nullptr, Kind::Text});
  }
  // Names for the image members, kept alive while the shape is checked.
  std::vector<std::string> imageKeys;
  // Without the reserve a push_back could move the strings, and the key pointers taken from
  // c_str() would dangle.
  imageKeys.reserve(shape.members.size());
  for (size_t i = 3; i < shape.members.size(); ++i) {
    if (shape.members[i].key) continue;
    // Index 3 becomes imgUrl1, index 4 imgUrl2. Every null key must be filled before checkObject
    // compares names with it.
    imageKeys.push_back("imgUrl" + std::to_string(i - 2));
    shape.members[i].key = imageKeys.back().c_str();
  }
  std::string reason = checkObject(body, shape, "");
  if (!reason.empty()) return reason;
  // Reading the member by name is allowed only now that checkObject has found it present and a
  // text.
  const std::string media = name(body["mediaType"]);
  if (media != "P" && media != "M") return "member mediaType is \"" + media + "\"; the protocol has \"P\" or \"M\"";
  bool movie = body.HasMember("movUrl");
  // A movUrl followed by imgUrl2 passes the shape, since the slot after movUrl is numbered 2; the
  // count of four rules it out.
  if (movie && body.MemberCount() != 4) return "member movUrl beside image members";
  if (media == "P" && (movie || body.MemberCount() == 3))
    return "member mediaType \"P\" (pictures) without the image members imgUrl1, ...";
  return "";
}

namespace shapes {

namespace {
// The customer flag makes number 0 a breach in the list requests. In the upload shapes below it is
// off, so there 0 passes this check.
const Shape childWithSequence{{{"customer_no", Kind::Int, nullptr, true}, {"upload_seq", Kind::Int}}};
const Shape child{{{"customer_no", Kind::Int, nullptr, true}}};
const Shape heartChild{{{"customerNo", Kind::Int, nullptr, true}}};

const Shape resourceResult{{
    {"customer_no", Kind::Int},
    {"day_order", Kind::Int},
    {"product_code", Kind::Text},
    {"study_code", Kind::Text},
    {"resource_code", Kind::Text},
    {"study_result_code", Kind::Text},
    {"regist_dt", Kind::Text},
    {"upload_seq", Kind::Int},
    {"upload_dt", Kind::Text},
}};

const Shape result{{
    {"customer_no", Kind::Int},
    {"day_order", Kind::Int},
    {"product_code", Kind::Text},
    {"study_code", Kind::Text},
    {"start_dt", Kind::Text},
    {"end_dt", Kind::Text},
    {"study_count", Kind::Int},
    {"regist_dt", Kind::Text},
    {"upload_seq", Kind::Int},
    {"upload_dt", Kind::Text},
    {"study_resource_result_info", Kind::List, &resourceResult},
}};

// upload_seq is required even for a new file; readMedia treats 0 as not yet numbered.
const Shape portfolioResource{{
    {"resource_code", Kind::Text},
    {"resource_type", Kind::Int},
    {"file_name", Kind::Text},
    {"org_file_name", Kind::Text},
    {"file_path", Kind::Text},
    {"regist_dt", Kind::Text},
    {"upload_seq", Kind::Int},
    {"upload_dt", Kind::Text},
}};

const Shape deletedPortfolio{{{"upload_seq", Kind::Int}}};

const Shape praise{{
    {"customer_no", Kind::Int},
    {"user_no", Kind::Int},
    {"teacher_no", Kind::Int},
    {"study_code", Kind::Text},
    {"message_type", Kind::Int},
    {"message", Kind::Text},
    {"image_file_name", Kind::Text},
    {"image_path", Kind::Text},
    {"voice_file_name", Kind::Text},
    {"voice_path", Kind::Text},
    {"heart_yn", Kind::Text},
    {"regist_dt", Kind::Text},
}};

const Shape chat{{
    {"message_type", Kind::Int},
    {"customer_no", Kind::Int},
    {"user_no", Kind::Int},
    {"teacher_no", Kind::Int},
    {"message", Kind::Text},
    {"regist_dt", Kind::Text},
}};

const Shape userNo{{{"user_no", Kind::Int}}};

const Shape visitResult{{
    {"customer_no", Kind::Int},
    {"product_code", Kind::Text},
    {"week_order", Kind::Int},
    {"report_item_code", Kind::Text},
    {"report_result_code", Kind::Text},
    {"regist_dt", Kind::Text},
}};

const Shape visit{{
    {"customer_no", Kind::Int},
    {"teacher_no", Kind::Int},
    {"product_code", Kind::Text},
    {"week_order", Kind::Int},
    {"season_code", Kind::Text},
    {"message", Kind::Text},
    {"regist_dt", Kind::Text},
    {"upload_seq", Kind::Int},
    {"upload_dt", Kind::Text},
    {"user_no_info", Kind::List, &userNo},
    {"visit_report_result_info", Kind::List, &visitResult},
}};

const Shape config{{{"customer_no", Kind::Int}, {"study_config_type", Kind::Int}}};
}  // namespace

const Shape resultListRequest{{{"study_result_info", Kind::List, &childWithSequence}}};
const Shape portfolioListRequest{{{"portfolio_info", Kind::List, &childWithSequence}}};
const Shape visitListRequest{{{"visit_report_info", Kind::List, &childWithSequence}}};
const Shape configListRequest{{{"study_config_info", Kind::List, &child}}};
const Shape heartListRequest{{{"customerInfo", Kind::List, &heartChild}}};
const Shape resultUpload{{{"study_result_info", Kind::List, &result}}};

// Serves twice: as the whole body of a portfolio change, and as the element of portfolioUpload.
// share_heart_count must be sent, yet readPortfolio does not take it over: toggleHeart keeps the
// count.
const Shape portfolio{{
    {"portfolio_type", Kind::Int},
    {"customer_no", Kind::Int},
    {"user_no", Kind::Int},
    {"teacher_no", Kind::Int},
    {"study_code", Kind::Text},
    {"product_code", Kind::Text},
    {"thumb_file_name", Kind::Text},
    {"thumb_path", Kind::Text},
    {"message", Kind::Text},
    {"user_share_yn", Kind::Text},
    {"share_yn", Kind::Text},
    {"share_heart_count", Kind::Int},
    {"regist_dt", Kind::Text},
    {"upload_seq", Kind::Int},
    {"upload_dt", Kind::Text},
    {"portfolio_resource_info", Kind::List, &portfolioResource},
}};

const Shape portfolioUpload{{{"portfolio_info", Kind::List, &portfolio}}};
const Shape portfolioDelete{{{"portfolio_info", Kind::List, &deletedPortfolio}}};
const Shape praiseUpload{{{"praise_message_info", Kind::List, &praise}}};
const Shape chatUpload{{{"chat_message_info", Kind::List, &chat}}};
const Shape visitUpload{{{"visit_report_info", Kind::List, &visit}}};
const Shape configUpload{{{"study_config_info", Kind::List, &config}}};

// The same seven names as the key table in putWordGame; a change to one needs the other.
const Shape wordGame{{
    {"high_score", Kind::Int},
    {"step1_high_score", Kind::Int},
    {"step2_high_score", Kind::Int},
    {"step3_high_score", Kind::Int},
    {"step4_high_score", Kind::Int},
    {"step5_high_score", Kind::Int},
    {"step6_high_score", Kind::Int},
}};

}  // namespace shapes

}  // namespace sandbox

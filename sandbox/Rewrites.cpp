/*
 * Alters one spot of a finished JSON answer so that a client meets data it does not expect.
 * rewriteAnswer parses the body into a document, changes the first place that fits the kind, notes
 * it in `done` and writes the document back over the body. While `done` is empty the body is not
 * touched, so an empty return means an unchanged answer. Nothing is kept between calls. A new kind
 * needs both an entry in the table behind isRewrite and a branch in rewriteAnswer.
 */
#include "sandbox/Rewrites.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>

namespace sandbox {

namespace {

using rapidjson::Value;

const char* const kKinds[] = {"error_object", "missing_list", "wrong_list", "wrong_nested", "big_number",
                              "big_text", "nonnumeric_key", "null_order", "lone_surrogate", "bad_utf8"};
// The order is the priority: in a row with both upload_seq and customer_no, only upload_seq is
// changed.
const char* const kKeys[] = {"upload_seq", "notice_seq", "CHILD_NO", "customer_no", "seq"};
const char* const kTexts[] = {"message", "title", "product_name", "study_title", "content",
                              "CHILD_NAME", "PARENT_NAME", "teacher_name", "customer_name"};
// Stands for the broken text while the document is written; replaced after.
const char* const kMarker = "@@sandbox-broken-text@@";

// The first array member of the root.
Value::MemberIterator firstList(Value& root) {
  for (auto m = root.MemberBegin(); m != root.MemberEnd(); ++m)
    if (m->value.IsArray()) return m;
  return root.MemberEnd();
}

// The first object row of the first list that has one.
Value* firstRow(Value& root) {
  // Lists without an object row are passed over, so this can settle on a later list than
  // firstList: {"a":[],"b":[{"seq":1}]} gives the row in "b", while firstList gives "a".
  for (auto m = root.MemberBegin(); m != root.MemberEnd(); ++m) {
    if (!m->value.IsArray()) continue;
    for (Value& row : m->value.GetArray())
      if (row.IsObject()) return &row;
  }
  return nullptr;
}

std::string write(const Value& root) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  root.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

}  // namespace

bool isRewrite(const std::string& kind) {
  for (const char* k : kKinds)
    if (kind == k) return true;
  return false;
}

std::string rewriteAnswer(const std::string& kind, std::string& body) {
  // Handled before parsing, as the old body does not matter; this kind works on any answer, even
  // one that is not JSON.
  if (kind == "error_object") {
    body = "{\"result\":\"fail\",\"message\":\"internal server error\"}";
    return kind;
  }
  rapidjson::Document doc;
  doc.Parse(body.c_str(), body.size());
  if (doc.HasParseError() || !doc.IsObject()) return "";
  auto& a = doc.GetAllocator();
  std::string done;
  std::string broken;  // the text that replaces the marker

  if (kind == "missing_list" || kind == "wrong_list") {
    auto list = firstList(doc);
    if (list == doc.MemberEnd()) return "";
    // The name is read before the removal, which destroys it. RemoveMember also fills the gap with
    // the last member, so the order of the remaining members may change.
    done = kind + ": " + quoted(list->name.GetString());
    if (kind == "missing_list") {
      doc.RemoveMember(list);
    } else {
      list->value.SetObject();
    }
  } else if (kind == "wrong_nested") {
    // Looks one level into the rows only. `done` doubles as the stop signal for both outer loops,
    // so a single nested list is changed.
    for (auto m = doc.MemberBegin(); m != doc.MemberEnd() && done.empty(); ++m) {
      if (!m->value.IsArray()) continue;
      for (Value& row : m->value.GetArray()) {
        if (!row.IsObject()) continue;
        for (auto n = row.MemberBegin(); n != row.MemberEnd(); ++n) {
          if (!n->value.IsArray()) continue;
          done = kind + ": " + quoted(n->name.GetString());
          n->value.SetObject();
          break;
        }
        if (!done.empty()) break;
      }
    }
  } else {
    Value* row = firstRow(doc);
    if (row == nullptr) return "";
    if (kind == "null_order") {
      auto order = row->FindMember("product_order");
      if (order == row->MemberEnd()) return "";
      order->value.SetNull();
      done = kind;
    } else if (kind == "lone_surrogate" || kind == "bad_utf8") {
      for (const char* name : kTexts) {
        auto text = row->FindMember(name);
        if (text == row->MemberEnd() || !text->value.IsString()) continue;
        text->value.SetString(kMarker, a);
        done = kind + ": " + quoted(name);
        // The first literal is split before B because B is a hex digit and would be read as part
        // of \xFE.
        broken = kind == "bad_utf8" ? std::string("A\xFF\xFE" "B") : std::string("A\\ud800B");
        break;
      }
    } else {
      for (const char* name : kKeys) {
        auto key = row->FindMember(name);
        if (key == row->MemberEnd()) continue;
        // 2147483648 is 2^31, one more than the largest 32-bit int, 2147483647.
        if (kind == "big_number") key->value.SetUint64(uint64_t{2147483648u});
        else if (kind == "big_text") key->value.SetString("2147483648", a);
        else if (kind == "nonnumeric_key") key->value.SetString("x17", a);
        else return "";
        done = kind + ": " + quoted(name);
        break;
      }
    }
  }
  if (done.empty()) return "";
  body = write(doc);
  // The marker has no character that JSON escapes, so it stands unchanged in the written text and
  // can be swapped there for the raw bytes.
  if (!broken.empty()) {
    const size_t at = body.find(kMarker);
    if (at != std::string::npos) body.replace(at, std::string(kMarker).size(), broken);
  }
  return done;
}

}  // namespace sandbox

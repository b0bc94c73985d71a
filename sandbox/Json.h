// JSON helpers of the simulator: an output writer that writes numbers the
// way the service does (numeric texts where the service sends texts,
// integers where it sends numbers; in "plain" mode, used by the control
// endpoints, every number as an integer), the record writers in the
// service's shapes, and lenient readers for request bodies.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "sandbox/Family.h"

namespace sandbox {

class Service;

class Out {
 public:
  Out(const Service* service, bool plain) : w(buf), service_(service), plain_(plain) {}
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w;

  void key(const char* k) { w.Key(k); }
  void txt(const char* k, const std::string& v);   // a text; "{api}" and "{web}" expanded
  void ntxt(const char* k, int v);                  // a numeric text
  void num(const char* k, int v) { w.Key(k); w.Int(v); }
  std::string str() const { return std::string(buf.GetString(), buf.GetSize()); }
  bool plain() const { return plain_; }

 private:
  const Service* service_;
  bool plain_;
};

void writeProduct(Out& o, const Product& p);
void writeUnit(Out& o, const Unit& u);
void writeResource(Out& o, const Resource& r);
void writeNotice(Out& o, const NoticeItem& n);
void writeResult(Out& o, const Result& r);
void writePortfolio(Out& o, const PortfolioItem& p);
void writePraise(Out& o, const Praise& p);
void writeChat(Out& o, const Chat& c);
void writeVisit(Out& o, const Visit& v);
void writeWordGame(Out& o, const WordGame& g);
void writeConfig(Out& o, const StudyConfig& c);

// Writes the member "<key>":[...] with `write(o, item)` for every item.
template <typename Item, typename Writer>
void writeArray(Out& o, const char* key, const std::vector<Item>& items, Writer write) {
  o.key(key);
  o.w.StartArray();
  for (const Item& item : items) write(o, item);
  o.w.EndArray();
}

// Parses a request body; false when it is not a JSON object.
bool parseObject(const std::string& text, rapidjson::Document& doc);
// An integer member given as a number or as a numeric text; `fallback` otherwise.
int intOf(const rapidjson::Value& object, const char* key, int fallback = 0);
std::string textOf(const rapidjson::Value& object, const char* key);
// The array member `key` of `object`, or an empty array.
const rapidjson::Value& arrayOf(const rapidjson::Value& object, const char* key);

}  // namespace sandbox

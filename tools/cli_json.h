#pragma once
// One JSON document on standard output, for parents-cli's --json: members
// are written in the order they are added, UTF-8 as it stands (Korean is not
// escaped), indented for people; `python3 -m json.tool` or jq read it.
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <string>

namespace cli {

class JsonOut {
public:
    JsonOut() : w(buffer) { w.SetIndent(' ', 2); }

    void key(const char* name) { w.Key(name); }
    void text(const char* name, const std::string& value) {
        w.Key(name);
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    void integer(const char* name, long long value) {
        w.Key(name);
        w.Int64(value);
    }
    // The text, or null when it is empty (a date not set, a visit not planned).
    void textOrNull(const char* name, const std::string& value) {
        w.Key(name);
        if (value.empty()) w.Null();
        else w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    void boolean(const char* name, bool value) {
        w.Key(name);
        w.Bool(value);
    }
    // An array of one object per item under `name`: `each(item)` writes the
    // object's members.
    template <class Items, class Each>
    void objects(const char* name, const Items& items, Each each) {
        w.Key(name);
        w.StartArray();
        for (const auto& item : items) {
            w.StartObject();
            each(item);
            w.EndObject();
        }
        w.EndArray();
    }
    // A JSON text of the core's, written as the value it holds (checked: a
    // text that does not parse is written as a string).
    void json(const char* name, const std::string& text) {
        w.Key(name);
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError()) w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        else document.Accept(w);
    }
    const std::string str() const { return std::string(buffer.GetString(), buffer.GetSize()); }
    void print() const {
        std::fwrite(buffer.GetString(), 1, buffer.GetSize(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w;
};

}  // namespace cli

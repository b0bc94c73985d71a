#include "base/JsonParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <rapidjson/filereadstream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/AssetReader.h"

namespace {

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

bool writeScalar(const rapidjson::Value& v, Writer& w) {
    switch (v.GetType()) {
        case rapidjson::kNullType: return w.Null();
        case rapidjson::kFalseType: return w.Bool(false);
        case rapidjson::kTrueType: return w.Bool(true);
        case rapidjson::kStringType: return w.String(v.GetString(), v.GetStringLength());
        case rapidjson::kNumberType:
            if (v.IsDouble()) return w.Double(v.GetDouble());
            if (v.IsInt()) return w.Int(v.GetInt());
            if (v.IsUint()) return w.Uint(v.GetUint());
            if (v.IsInt64()) return w.Int64(v.GetInt64());
            return w.Uint64(v.GetUint64());
        default: return false;
    }
}

// Writes the value as rapidjson's Value::Accept would, but with a stack of
// its own instead of recursion, so that a deeply nested document (a server
// answer parsed iteratively) cannot exhaust the thread's stack.
bool writeValue(const rapidjson::Value& root, Writer& w) {
    struct Frame {
        const rapidjson::Value* container;
        rapidjson::SizeType next;
    };
    std::vector<Frame> stack;
    const rapidjson::Value* value = &root;
    for (;;) {
        if (value) {
            if (value->IsObject()) {
                if (!w.StartObject()) return false;
                stack.push_back({value, 0});
            } else if (value->IsArray()) {
                if (!w.StartArray()) return false;
                stack.push_back({value, 0});
            } else if (!writeScalar(*value, w)) {
                return false;
            }
            value = nullptr;
        }
        if (stack.empty()) return true;
        Frame& top = stack.back();
        if (top.container->IsObject()) {
            if (top.next == top.container->MemberCount()) {
                const rapidjson::SizeType count = top.next;
                stack.pop_back();
                if (!w.EndObject(count)) return false;
                continue;
            }
            const auto member = top.container->MemberBegin() + top.next++;
            if (!w.Key(member->name.GetString(), member->name.GetStringLength())) return false;
            value = &member->value;
        } else {
            if (top.next == top.container->Size()) {
                const rapidjson::SizeType count = top.next;
                stack.pop_back();
                if (!w.EndArray(count)) return false;
                continue;
            }
            value = &(*top.container)[top.next++];
        }
    }
}

}  // namespace

JsonParser* JsonParser::getInstance() {
    static JsonParser* instance = new JsonParser();  // never destroyed
    return instance;
}

rapidjson::Document JsonParser::stringToDocument(const std::string& json) {
    rapidjson::Document document;
    document.Parse<kParseFlags>(json.data(), json.size());
    return document;
}

std::string JsonParser::documentToString(const rapidjson::Value& document) {
    rapidjson::StringBuffer buffer(nullptr, 256);
    Writer writer(buffer);
    writeValue(document, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string JsonParser::getJsonFromFile(rapidjson::Document& document, const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!file) return "error";
    char buffer[65536];
    rapidjson::FileReadStream stream(file.get(), buffer, sizeof(buffer));
    document.ParseStream<kParseFlags>(stream);
    if (document.HasParseError()) return "error";
    return documentToString(document);
}

rapidjson::Document JsonParser::getJsonFromResource(const std::string& path) {
    std::string text = readAsset(path);
    const size_t lastBrace = text.rfind('}');
    text.resize(lastBrace == std::string::npos ? 0 : lastBrace + 1);
    rapidjson::Document document(nullptr, 1024);
    document.Parse<kParseFlags>(text.data(), text.size());
    return document;
}

int JsonParser::getErrorCodeFromJson(const std::string& key) {
    const rapidjson::Document table = getJsonFromResource(ERROR_CODES_ASSET);
    if (table.HasParseError() || !table.IsObject()) return 0;
    int result = 0;
    for (auto member = table.MemberBegin(); member != table.MemberEnd() && result <= 0; ++member) {
        if (!member->value.IsArray()) continue;
        for (const rapidjson::Value& element : member->value.GetArray()) {
            if (element.IsString() && element.GetStringLength() == key.size() &&
                std::memcmp(element.GetString(), key.data(), key.size()) == 0) {
                result = std::atoi(member->name.GetString());
                break;
            }
        }
    }
    return result;
}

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
#include "base/FileCloser.h"
#include "base/Settings.h"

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

// The length of the text up to and including the bracket that opens level
// `limit` + 1, or npos when the text nests no deeper than `limit`. Brackets
// inside strings do not count. One pass, no allocation.
size_t depthExceededAt(const char* text, size_t size, unsigned limit) {
    unsigned depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i + 1;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string::npos;
}

}  // namespace

JsonParser* JsonParser::getInstance() {
    static JsonParser* instance = new JsonParser();  // never destroyed
    return instance;
}

rapidjson::Document JsonParser::stringToDocument(const std::string& json) {
    return parse(json.data(), json.size());
}

rapidjson::Document JsonParser::parse(const char* text, size_t size) {
    rapidjson::Document document;
    // Too deep: parse only the part up to the first bracket beyond the limit.
    // It ends inside an open array or object, so it is never a complete
    // document and the parse error lands where the limit was passed.
    const size_t tooDeep = depthExceededAt(text, size, settings::jsonDepthLimit());
    document.Parse<kParseFlags>(text, tooDeep == std::string::npos ? size : tooDeep);
    return document;
}

std::string JsonParser::documentToString(const rapidjson::Value& document) {
    rapidjson::StringBuffer buffer(nullptr, 256);
    Writer writer(buffer);
    writeValue(document, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string JsonParser::getJsonFromFile(rapidjson::Document& document, const std::string& path) {
    UniqueFile file(std::fopen(path.c_str(), "r"));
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
    return parse(text.data(), text.size());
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

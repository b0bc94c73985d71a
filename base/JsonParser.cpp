#include "base/JsonParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr char kEscapedReplacement[] = "\\ufffd";  // the same as a JSON escape, six characters

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the escape "\uXXXX" at `at` (the backslash), or -1.
long escapedUnit(const char* text, size_t size, size_t at) {
    if (at + 6 > size || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The length of the well-formed UTF-8 sequence starting at `at`, or the
// length of its maximal ill-formed start (at least 1) as a negative number.
int utf8Sequence(const unsigned char* text, size_t size, size_t at) {
    const unsigned char lead = text[at];
    int length;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (at + i >= size) return -i;
        const unsigned char c = text[at + i];
        const bool inRange = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!inRange) return -i;
    }
    return length;
}

// One pass over the text: calls repair(at, length, replacement) for every
// ill-formed UTF-8 sequence and every escaped lone surrogate, in order; a
// `repair` that returns false ends the pass there (a look for the first
// one). Escapes are followed in pairs ("\\" is one escape), so an escaped
// backslash before "ud800" is not taken for a surrogate. Returns where the
// pass ended: `size`, or, when the text is not `complete` (a piece of a
// longer one), the start of an escape or a UTF-8 sequence that the piece's
// end may have cut, which the caller gives again with what follows; `found`
// tells whether repair was called.
template <typename Repair>
size_t scanRepairs(const char* text, size_t size, bool complete, bool& found, Repair&& repair) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    found = false;
    size_t i = 0;
    while (i < size) {
        // Plain ASCII without backslashes, eight bytes at a time.
        while (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            const uint64_t backslashes = word ^ 0x5C5C5C5C5C5C5C5CULL;
            const bool hasBackslash = ((backslashes - 0x0101010101010101ULL) & ~backslashes & 0x8080808080808080ULL) != 0;
            if ((word & 0x8080808080808080ULL) != 0 || hasBackslash) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char c = bytes[i];
        if (c == '\\') {
            // A piece that ends inside an escape (or inside the second half
            // of a surrogate pair) is judged with the next piece.
            if (!complete && (i + 1 >= size || (text[i + 1] == 'u' && i + 6 > size))) return i;
            const long unit = escapedUnit(text, size, i);
            if (unit < 0xD800 || unit > 0xDFFF) {
                i += (i + 1 < size) ? 2 : 1;
                continue;
            }
            if (unit <= 0xDBFF) {
                if (!complete && i + 12 > size) return i;
                const long next = escapedUnit(text, size, i + 6);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    i += 12;
                    continue;
                }
            }
            found = true;
            if (!repair(i, 6, kEscapedReplacement)) return i;
            i += 6;
            continue;
        }
        const int length = utf8Sequence(bytes, size, i);
        if (length > 0) {
            i += static_cast<size_t>(length);
            continue;
        }
        // An ill-formed start that runs to the piece's end may be a whole
        // sequence cut in two.
        if (!complete && i + static_cast<size_t>(-length) >= size) return i;
        found = true;
        if (!repair(i, static_cast<size_t>(-length), kReplacement)) return i;
        i += static_cast<size_t>(-length);
    }
    return size;
}

}  // namespace

bool JsonParser::repairText(const char* text, size_t size, std::string& repaired) {
    bool found = false;
    scanRepairs(text, size, true, found, [](size_t, size_t, const char*) { return false; });
    if (!found) return false;
    repaired.clear();
    repaired.reserve(size + 16);
    repairPiece(text, size, true, repaired);
    return true;
}

size_t JsonParser::repairPiece(const char* text, size_t size, bool complete, std::string& out) {
    size_t copied = 0;
    bool found = false;
    const size_t used = scanRepairs(text, size, complete, found, [&](size_t at, size_t length, const char* replacement) {
        out.append(text + copied, at - copied);
        out.append(replacement);
        copied = at + length;
        return true;
    });
    out.append(text + copied, used - copied);
    return used;
}

JsonParser* JsonParser::getInstance() {
    static JsonParser* instance = new JsonParser();  // never destroyed
    return instance;
}

rapidjson::Document JsonParser::stringToDocument(const std::string& json) {
    return parse(json.data(), json.size());
}

rapidjson::Document JsonParser::parse(const char* text, size_t size) {
    std::string repaired;
    if (repairText(text, size, repaired)) {
        text = repaired.data();
        size = repaired.size();
    }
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

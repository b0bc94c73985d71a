// validateField on every member of any JSON document (and on names that are
// not members), checked against the presence rule: a member counts when it
// exists, is not null, and is a non-empty string or an integer that fits in
// 32 bits (signed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/IFHelper.h"

namespace {

bool expected(const rapidjson::Value& object, const std::string& name) {
    if (!object.IsObject()) return false;
    // The first member of that name is the one read.
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        if (std::string(it->name.GetString(), it->name.GetStringLength()) != name) continue;
        const rapidjson::Value& v = it->value;
        if (v.IsString()) return v.GetStringLength() > 0;
        return v.IsInt();
    }
    return false;
}

void check(const rapidjson::Value& value, int depth) {
    if (depth > 8) return;
    std::vector<std::string> names = {"", "id", "customer_no", "study_code"};
    if (value.IsObject()) {
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            // A C name ends at its first NUL: such a member cannot be named.
            if (name.find('\0') == std::string::npos) names.push_back(name);
            check(it->value, depth + 1);
        }
    } else if (value.IsArray()) {
        for (const auto& element : value.GetArray()) check(element, depth + 1);
    }
    for (const std::string& name : names) {
        if (IFHelper::validateField(name.c_str(), value) != expected(value, name)) std::abort();
    }
    if (IFHelper::validateField(nullptr, value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data), size);
    if (document.HasParseError()) return 0;
    check(document, 0);
    return 0;
}

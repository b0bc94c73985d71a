#pragma once
// Internal to net/: reading members of server JSON. Every reader here is safe
// on any value (a non-object, a missing member, another JSON type): it never
// asserts and never throws.
#include <climits>
#include <string>

#include <rapidjson/document.h>

#include "base/IFHelper.h"

namespace jsonread {

// atoi semantics (leading blanks, optional sign, digits up to the first other
// character, 0 without digits), clamped to the int range instead of
// overflowing.
inline int atoiText(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

inline const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A number, or a numeric text read with atoi; anything else gives 0.
inline int intOf(const rapidjson::Value& value) {
    if (value.IsInt()) return value.GetInt();
    if (value.IsString()) return atoiText(value.GetString(), value.GetStringLength());
    return 0;
}

// A text; an integer is taken as its decimal text; anything else gives "".
inline std::string textOf(const rapidjson::Value& value) {
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    if (value.IsInt()) return std::to_string(value.GetInt());
    return std::string();
}

// The member `name` when it passes the presence rule of
// IFHelper::validateField (exists, not null, a non-empty string or a 32-bit
// integer), else nullptr; the first member of that name, as object[name]
// gives it. One look-up instead of the rule's and the read's.
inline const rapidjson::Value* presentMember(const rapidjson::Value& object, const char* name) {
    if (name == nullptr || !object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return nullptr;
    const rapidjson::Value& value = it->value;
    const bool present = value.IsString() ? value.GetStringLength() > 0 : value.IsInt();
    return present ? &value : nullptr;
}

// Record reads: the field changes only when the member passes the presence
// rule.
inline void readInt(const rapidjson::Value& object, const char* name, int& field) {
    if (const rapidjson::Value* value = presentMember(object, name)) field = intOf(*value);
}
inline void readText(const rapidjson::Value& object, const char* name, std::string& field) {
    if (const rapidjson::Value* value = presentMember(object, name)) field = textOf(*value);
}

// Reads of single answer values by the kind the key has. Unlike the record
// reads above they do not convert between kinds: a member that is missing or
// holds another JSON type reads as 0 or "".
//   number: a JSON number, read as int (clamped to the int range).
inline int numberAt(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = member(object, name);
    if (v == nullptr || !v->IsNumber()) return 0;
    if (v->IsInt()) return v->GetInt();
    const double d = v->GetDouble();
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}
//   numeric text: a JSON string, read with atoi.
inline int numericTextAt(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = member(object, name);
    if (v == nullptr || !v->IsString()) return 0;
    return atoiText(v->GetString(), v->GetStringLength());
}
//   text: a JSON string.
inline std::string textAt(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = member(object, name);
    if (v == nullptr || !v->IsString()) return std::string();
    return std::string(v->GetString(), v->GetStringLength());
}
// The same, read only when the member passes the presence rule; otherwise
// the field keeps its value.
inline void readValidatedNumericText(const rapidjson::Value& object, const char* name, int& field) {
    if (IFHelper::validateField(name, object)) field = numericTextAt(object, name);
}
inline void readValidatedText(const rapidjson::Value& object, const char* name, std::string& field) {
    if (IFHelper::validateField(name, object)) field = textAt(object, name);
}

// The array member, or nullptr when it is missing or not an array.
inline const rapidjson::Value* arrayAt(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = member(object, name);
    return (v && v->IsArray()) ? v : nullptr;
}

// Calls fn(row) for each object row of the array member, in order. Rows that
// are not objects carry no record and are skipped.
template <typename Fn>
void forEachRow(const rapidjson::Value& object, const char* name, Fn&& fn) {
    const rapidjson::Value* array = arrayAt(object, name);
    if (!array) return;
    for (const rapidjson::Value& row : array->GetArray()) {
        if (row.IsObject()) fn(row);
    }
}

}  // namespace jsonread

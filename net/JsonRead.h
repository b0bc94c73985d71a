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
// character, 0 without digits). False, with `value` unchanged, when the
// digits name a number outside the int range: such a number is never
// clamped to the nearest int, which would store another number than the
// server sent.
inline bool atoiText(const char* text, size_t length, int& value) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long magnitude = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX || signedValue < INT_MIN) return false;
    value = static_cast<int>(signedValue);
    return true;
}

// atoi of the text; 0 for a number outside the int range.
inline int atoiText(const char* text, size_t length) {
    int value = 0;
    return atoiText(text, length, value) ? value : 0;
}

inline const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A number, or a numeric text read with atoi; anything else, and a number
// outside the int range, gives 0.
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
// A numeric text outside the int range counts as absent, as a JSON number
// outside it does under the presence rule: the field keeps its value.
inline void readInt(const rapidjson::Value& object, const char* name, int& field) {
    const rapidjson::Value* value = presentMember(object, name);
    if (value == nullptr) return;
    if (value->IsInt()) {
        field = value->GetInt();
    } else {
        atoiText(value->GetString(), value->GetStringLength(), field);
    }
}
inline void readText(const rapidjson::Value& object, const char* name, std::string& field) {
    if (const rapidjson::Value* value = presentMember(object, name)) field = textOf(*value);
}

// Reads of single answer values by the kind the key has. Unlike the record
// reads above they do not convert between kinds: a member that is missing or
// holds another JSON type reads as 0 or "".
//   number: a JSON number, read as int; a number outside the int range
//   gives 0, never the nearest int.
inline int numberAt(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* v = member(object, name);
    if (v == nullptr || !v->IsNumber()) return 0;
    if (v->IsInt()) return v->GetInt();
    const double d = v->GetDouble();
    if (!(d > static_cast<double>(INT_MIN) - 1.0 && d < static_cast<double>(INT_MAX) + 1.0)) return 0;
    return static_cast<int>(d);
}
//   numeric text: a JSON string, read with atoi (0 outside the int range).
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

// Keys and cursors (server numbers such as upload_seq and notice_seq, row
// numbers, customer, parent and teacher numbers) are read exactly or not at
// all: a key that names another row than the server meant would store a row
// under the wrong child, or move a cursor past rows never stored.
enum class KeyRead {
    Absent,      // missing, null or an empty text: the record keeps its default
    Exact,       // a JSON integer, or a text of digits (leading blanks and a
                 // sign allowed), within the int range
    Unreadable,  // anything else: other characters, a number outside the int
                 // range or with a fraction, true, false, an object, an array
};

inline KeyRead keyAt(const rapidjson::Value& object, const char* name, int* value = nullptr) {
    const rapidjson::Value* v = member(object, name);
    if (v == nullptr || v->IsNull()) return KeyRead::Absent;
    if (v->IsInt()) {
        if (value) *value = v->GetInt();
        return KeyRead::Exact;
    }
    if (!v->IsString()) return KeyRead::Unreadable;
    const char* text = v->GetString();
    const size_t length = v->GetStringLength();
    if (length == 0) return KeyRead::Absent;
    size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits = i;
    while (i < length && text[i] >= '0' && text[i] <= '9') ++i;
    int read = 0;
    if (i == digits || i != length || !atoiText(text, length, read)) return KeyRead::Unreadable;
    if (value) *value = read;
    return KeyRead::Exact;
}

// A key's value into the field when it is present and exact, whichever of
// the two forms (number or numeric text) it came in; the field keeps its
// value otherwise (the dispatcher's shape check has refused the row when the
// key was present but not exact).
inline void readKey(const rapidjson::Value& object, const char* name, int& field) {
    int value = 0;
    if (keyAt(object, name, &value) == KeyRead::Exact) field = value;
}
// The key's value, or 0.
inline int keyValueAt(const rapidjson::Value& object, const char* name) {
    int value = 0;
    return keyAt(object, name, &value) == KeyRead::Exact ? value : 0;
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

// Whole records from server JSON and back, driven by their field tables:
// wherever net/ reads members, it can read records.
#include "net/RecordMapping.h"

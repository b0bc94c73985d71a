#pragma once
// A record's field table: each field of a record once, with the names it
// goes by and the conversions that use it. The store's row readers, the
// server JSON mapping (both ways) and the screens' object marshalling (both
// ways) are driven by these tables; each layer keeps its own conversion code
// (store/RowReaders.h, net/RecordMapping.h, bridge/Marshal.h) and reads here
// only which fields it handles, under which names, in which order.
//
// A table is `model::FieldsOf<Record>::fields`, specialised beside its
// record. A field's name is its database column, its platform field and the
// JSON member it is read from and written under, unless the table names
// another member for either. The rows and the screens' objects are matched
// by name, so only the JSON written (and the objects' field-ID cache, which
// follows any fixed order) sees the order of the table: a record's table
// lists its fields in the order of the members the server is sent. Lists of
// nested records are not in the tables: their owners read and write them.
#include <array>
#include <cstddef>
#include <string>

namespace model {

// Which conversions use a field.
enum Use : unsigned {
    Column = 1u << 0,      // read from a database row, from the column of the field's name
    FromJson = 1u << 1,    // read from server JSON (setData), from the member the table names
    ToJson = 1u << 2,      // written into JSON for the server (setJsonObject), in table order
    ToObject = 1u << 3,    // written into the screens' object (setObject), in table order
    FromObject = 1u << 4,  // read back from the screens' object (setFromObject), in table order
    Object = ToObject | FromObject,
};

// A field whose value is not taken as it stands. Each rule belongs to one
// source; the other conversions take the field as its kind says.
enum class Rule : unsigned char {
    None,
    Duration,          // column: seconds, kept as the hours:minutes text of IFHelper::getDuration
    AgeFromBirthDate,  // JSON: a birth date; the year in its first four characters, kept as the age
                       // counted in calendar years (born this year: 1)
    ProductNumber,     // JSON: "1001" is kept as "1", "1002" as "2"; any other value leaves the field
    PackageAddress,    // JSON: a package address, with every "DRM" made "DRM_PARENT"
};

// The JSON member a field is read from, where it is not the field's name or
// needs a rule, and the member it is written under, where that is not the
// field's name. Naming either makes the field used that way (FromJson,
// ToJson).
struct JsonMember {
    const char* key = nullptr;      // read from
    Rule rule = Rule::None;
    const char* written = nullptr;  // written under
};
constexpr JsonMember fromJson(const char* key, Rule rule = Rule::None) { return JsonMember{key, rule, nullptr}; }
constexpr JsonMember toJson(const char* key) { return JsonMember{nullptr, Rule::None, key}; }
// Read from and written under the same member.
constexpr JsonMember asJson(const char* key) { return JsonMember{key, Rule::None, key}; }

// One field of `Record`. The member's type gives its kind: an int is a
// 32-bit number (JNI "I"), a std::string a UTF-8 text (JNI
// "Ljava/lang/String;"), a bool a flag (JNI "Z").
template <class Record>
struct Field {
    enum Kind : unsigned char { Int, Text, Flag };

    constexpr Field() = default;
    constexpr Field(const char* n, int Record::*m, unsigned u, JsonMember j = {})
        : name(n), kind(Int), number(m), uses(usesOf(u, j)), json(keyOf(n, u, j)), written(writtenOf(n, u, j)),
          rule(j.rule) {}
    constexpr Field(const char* n, std::string Record::*m, unsigned u, JsonMember j = {})
        : name(n), kind(Text), text(m), uses(usesOf(u, j)), json(keyOf(n, u, j)), written(writtenOf(n, u, j)),
          rule(j.rule) {}
    constexpr Field(const char* n, bool Record::*m, unsigned u, JsonMember j = {})
        : name(n), kind(Flag), flag(m), uses(usesOf(u, j)), json(keyOf(n, u, j)), written(writtenOf(n, u, j)),
          rule(j.rule) {}
    // A text with a rule of its own source (Rule::Duration).
    constexpr Field(const char* n, std::string Record::*m, unsigned u, Rule r)
        : name(n), kind(Text), text(m), uses(u), json(keyOf(n, u, {})), written(writtenOf(n, u, {})), rule(r) {}

    constexpr bool has(unsigned use) const { return (uses & use) != 0; }

    const char* name = nullptr;  // column, platform field
    Kind kind = Int;
    int Record::*number = nullptr;          // kind Int
    std::string Record::*text = nullptr;    // kind Text
    bool Record::*flag = nullptr;           // kind Flag
    unsigned uses = 0;                      // Use bits
    const char* json = nullptr;             // JSON member read; nullptr unless FromJson
    const char* written = nullptr;          // JSON member written; nullptr unless ToJson
    Rule rule = Rule::None;

private:
    static constexpr unsigned usesOf(unsigned u, JsonMember j) {
        return (j.key ? FromJson : 0u) | (j.written ? ToJson : 0u) | u;
    }
    static constexpr const char* keyOf(const char* n, unsigned u, JsonMember j) {
        return j.key ? j.key : ((u & FromJson) ? n : nullptr);
    }
    static constexpr const char* writtenOf(const char* n, unsigned u, JsonMember j) {
        return j.written ? j.written : ((u & ToJson) ? n : nullptr);
    }
};

// Specialised beside each record:
//   template <> struct FieldsOf<R> { static constexpr Field<R> fields[] = {...}; };
template <class Record>
struct FieldsOf;

namespace detail {

constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

template <class Record>
constexpr bool ruleFits(const Field<Record>& f) {
    switch (f.rule) {
        case Rule::None: return true;
        case Rule::Duration: return f.kind == Field<Record>::Text && f.has(Column);
        case Rule::AgeFromBirthDate: return f.kind == Field<Record>::Int && f.json != nullptr;
        case Rule::ProductNumber:
        case Rule::PackageAddress: return f.kind == Field<Record>::Text && f.json != nullptr;
    }
    return false;
}

// What the conversions rely on: no two fields share a name (a row's column
// or an object's field would fill the first only), no two fields are read
// from one JSON member, no two are written under one (the server would get
// an object with a member twice), each rule sits on a field of its kind and
// source, and flags are only written to the screens and read from rows and
// JSON (neither the server nor a screen sends a flag back).
template <class Record>
constexpr bool wellFormed() {
    const auto& fields = FieldsOf<Record>::fields;
    const std::size_t n = sizeof(fields) / sizeof(fields[0]);
    for (std::size_t i = 0; i < n; ++i) {
        const Field<Record>& f = fields[i];
        if (f.name == nullptr || f.uses == 0 || !ruleFits(f)) return false;
        if (f.kind == Field<Record>::Flag && f.has(ToJson | FromObject)) return false;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (sameText(f.name, fields[j].name)) return false;
            if (f.json && fields[j].json && sameText(f.json, fields[j].json)) return false;
            if (f.written && fields[j].written && sameText(f.written, fields[j].written)) return false;
        }
    }
    return true;
}

template <class Record>
constexpr std::size_t countWith(unsigned use) {
    std::size_t count = 0;
    for (const Field<Record>& f : FieldsOf<Record>::fields) count += f.has(use) ? 1 : 0;
    return count;
}

template <class Record, unsigned UseBits, std::size_t N>
constexpr std::array<Field<Record>, N> selectWith() {
    std::array<Field<Record>, N> out{};
    std::size_t at = 0;
    for (const Field<Record>& f : FieldsOf<Record>::fields)
        if (f.has(UseBits)) out[at++] = f;
    return out;
}

}  // namespace detail

// The fields of `Record` that one conversion uses, in table order: what each
// layer's conversion loops over.
template <class Record, unsigned UseBits>
struct FieldsWith {
    static_assert(detail::wellFormed<Record>(), "a field table repeats a name or puts a rule where it cannot apply");
    static constexpr std::size_t count = detail::countWith<Record>(UseBits);
    static_assert(count > 0, "this record has no field for that conversion");
    static constexpr std::array<Field<Record>, count> fields = detail::selectWith<Record, UseBits, count>();
};

}  // namespace model

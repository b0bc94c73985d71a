#pragma once
// Server JSON to records (setData) and records to the JSON the server
// receives (setJsonObject): the net side of a record's conversions, driven
// by the FromJson and ToJson fields of its table (model/Fields.h). A member
// is read only when it passes the presence rule; otherwise the field keeps
// its value, so an empty or null server value never overwrites a field.
// Numbers are read as JSON integers or as numeric texts alike. Internal to
// net/ (net/JsonRead.h includes it).
#include <string>
#include <type_traits>

#include <rapidjson/document.h>

#include "base/IFHelper.h"
#include "model/Conversions.h"
#include "model/Fields.h"
#include "net/JsonRead.h"

namespace recordjson {

// The age of a child born in the year the text begins with, in the current
// local calendar year (the year of birth counts as age 1).
int ageFromBirthDate(const std::string& birthDate);

// Every "DRM" becomes "DRM_PARENT"; the search goes on behind the replaced
// text, so each occurrence of the received text is replaced exactly once.
std::string rewritePackageAddress(const std::string& url);

template <class Record>
void readField(Record& record, const rapidjson::Value& o, const model::Field<Record>& f) {
    using F = model::Field<Record>;
    const char* key = f.json;
    switch (f.rule) {
        case model::Rule::AgeFromBirthDate:
            if (IFHelper::validateField(key, o)) record.*f.number = ageFromBirthDate(jsonread::textOf(o[key]));
            return;
        case model::Rule::ProductNumber: {
            std::string number;
            jsonread::readText(o, key, number);
            if (number == "1001") record.*f.text = "1";
            else if (number == "1002") record.*f.text = "2";
            return;
        }
        case model::Rule::PackageAddress:
            if (IFHelper::validateField(key, o)) record.*f.text = rewritePackageAddress(jsonread::textOf(o[key]));
            return;
        case model::Rule::None:
        case model::Rule::Duration:
            break;
    }
    switch (f.kind) {
        case F::Int: jsonread::readInt(o, key, record.*f.number); break;
        case F::Text: jsonread::readText(o, key, record.*f.text); break;
        // A number or numeric text, true when it is not 0.
        case F::Flag:
            if (IFHelper::validateField(key, o)) {
                int number = 0;
                jsonread::readInt(o, key, number);
                record.*f.flag = number != 0;
            }
            break;
    }
}

template <class Record>
void read(Record& record, const rapidjson::Value& object) {
    for (const model::Field<Record>& f : model::FieldsWith<Record, model::FromJson>::fields)
        readField(record, object, f);
}

// Appends the members in table order, each under the member the table
// writes it under: texts as JSON strings (an empty one as ""; no member is
// left out), numbers as JSON integers. The texts are
// referred to, not copied: the record must stay unchanged until the object
// has been written out.
template <class Record>
void write(const Record& record, rapidjson::Value& object, rapidjson::Value::AllocatorType& a) {
    using F = model::Field<Record>;
    if (!object.IsObject()) object.SetObject();
    for (const F& f : model::FieldsWith<Record, model::ToJson>::fields) {
        const rapidjson::Value::StringRefType key = rapidjson::StringRef(f.written);
        if (f.kind == F::Int) {
            object.AddMember(key, rapidjson::Value(record.*f.number), a);
        } else {
            const std::string& text = record.*f.text;
            object.AddMember(key, rapidjson::Value(rapidjson::StringRef(text.data(), text.size())), a);
        }
    }
}

}  // namespace recordjson

namespace model {

// A JSON value, or a document (which is one).
template <class Value>
struct Converter<Value, std::enable_if_t<std::is_base_of<rapidjson::Value, Value>::value>> {
    template <class Record>
    static void read(Record& record, const rapidjson::Value& object) {
        recordjson::read(record, object);
    }
    template <class Record>
    static void write(const Record& record, rapidjson::Value& object, rapidjson::Value::AllocatorType& allocator) {
        recordjson::write(record, object, allocator);
    }
};

}  // namespace model

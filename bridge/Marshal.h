#pragma once
// Records to and from the screens' jni/struct objects: the bridge's side of
// setObject (writes a record into an object of its class) and setFromObject
// (reads an object into a record), driven by the ToObject and FromObject
// fields of the record's table (model/Fields.h), in table order. Fields that
// a record has and its platform class lacks are neither written nor read.
// Field IDs come from the class cache of bridge/JniSupport.h (checked
// look-ups; a failed one leaves its Java exception pending and throws
// JavaPending); each text is released as soon as it is set or read.
// Included by bridge/JniSupport.h, whose list helpers use it.
#include <jni.h>

#include "bridge/JniSupport.h"
#include "model/Conversions.h"
#include "model/Fields.h"

namespace bridge {
namespace marshal {

template <class Record>
void write(const Record& record, JNIEnv* env, jclass cls, jobject object) {
    using F = model::Field<Record>;
    FieldWriter w(env, cls, object);
    for (const F& f : model::FieldsWith<Record, model::ToObject>::fields) {
        switch (f.kind) {
            case F::Int: w.setInt(f.name, record.*f.number); break;
            case F::Text: w.setText(f.name, record.*f.text); break;
            case F::Flag: w.setBool(f.name, record.*f.flag); break;
        }
    }
}

// Flags are never read back (model::detail::wellFormed refuses the table).
template <class Record>
void read(Record& record, JNIEnv* env, jclass cls, jobject object) {
    using F = model::Field<Record>;
    FieldReader r(env, cls, object);
    for (const F& f : model::FieldsWith<Record, model::FromObject>::fields) {
        switch (f.kind) {
            case F::Int: record.*f.number = r.getInt(f.name); break;
            case F::Text: record.*f.text = r.getText(f.name); break;
            case F::Flag: break;
        }
    }
}

}  // namespace marshal
}  // namespace bridge

namespace model {

template <>
struct Converter<JNIEnv> {
    template <class Record>
    static void write(const Record& record, JNIEnv* env, jclass cls, jobject object) {
        bridge::marshal::write(record, env, cls, object);
    }
    template <class Record>
    static void read(Record& record, JNIEnv* env, jclass cls, jobject object) {
        bridge::marshal::read(record, env, cls, object);
    }
};

}  // namespace model

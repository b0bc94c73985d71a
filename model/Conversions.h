#pragma once
// The conversions a record carries by name, each defined by the layer that
// knows the other side:
//   setData(row)                     fills the record from a database row      store/RowReaders.h
//   setData(object)                  fills the record from server JSON         net/RecordMapping.h
//   setJsonObject(object, allocator) appends the record to JSON for the server net/RecordMapping.h
//   setObject(env, cls, object)      writes the record into a screen's object  bridge/Marshal.h
//   setFromObject(env, cls, object)  reads a screen's object into the record   bridge/Marshal.h
// A record declares the ones it has, as member templates that hand the call
// to model::read or model::write; these pass it on to Converter<Side>, where
// Side is the type of the row, of the JSON value or of the JNI environment.
// Each layer's header specialises Converter for its side, so model/ names no
// type of SQLite, rapidjson or JNI. A caller includes the header of the side
// it converts; a call without it does not compile (Converter<Side> is then
// incomplete). What a conversion reads and writes is the record's field
// table (model/Fields.h).
#include <type_traits>

namespace model {

// Specialised by store/, net/ and bridge/ for the sides they convert.
template <class Side, class Enable = void>
struct Converter;

// The side a conversion's first argument stands for: a row, a JSON value,
// or the environment a JNI pointer points to.
template <class Argument>
using SideOf = std::remove_cv_t<std::remove_pointer_t<std::decay_t<Argument>>>;

// Fills `record` from `side` (and what else that side needs).
template <class Record, class Side, class... More>
void read(Record& record, Side&& side, More&&... more) {
    Converter<SideOf<Side>>::read(record, side, more...);
}

// Writes `record` into `side` (and what else that side needs).
template <class Record, class Side, class... More>
void write(const Record& record, Side&& side, More&&... more) {
    Converter<SideOf<Side>>::write(record, side, more...);
}

}  // namespace model

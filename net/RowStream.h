#pragma once
// Reads one array of a JSON answer row by row, straight from the body, so
// that a list of tens of thousands of rows never exists as a whole document:
// each object row is built as a small rapidjson value of its own, handed to
// the caller and dropped. Parsing is rapidjson's iterative reader (no
// recursion) with the nesting limit of settings::jsonDepthLimit(), so a body
// is readable here exactly when JsonParser::parse reads it as a JSON object.
// Stateless; any thread may call it.
#include <cstddef>
#include <functional>
#include <string>

#include <rapidjson/document.h>

namespace rowstream {

enum class Outcome {
    Whole,       // the body is a JSON object and every row was handed over
    Stopped,     // the caller's function asked to stop
    Unreadable,  // not JSON, not an object, truncated or nested too deep
    WrongShape,  // a JSON object whose list member is missing, is not an
                 // array, or holds an element that is not an object
};

// Called with each row; returns false to stop reading. The row lives only
// for the duration of the call.
using RowFn = std::function<bool(const rapidjson::Value& row)>;

// Calls onRow with every object element, in order, of the array member
// `list` of the root object: the first member of that name, as a look-up in
// a parsed document finds it (a first member of another type gives no rows).
// Elements that are not objects are not handed over. Rows handed over before
// an Unreadable or WrongShape outcome were read from a body that is not valid
// as a whole. With WrongShape, `shapeProblem` (when given) says what was
// wrong. Text that is not valid UTF-8, or an escaped lone surrogate, is read
// as JsonParser::parse reads it (as U+FFFD).
Outcome forEachRootRow(const char* text, size_t size, const char* list, const RowFn& onRow,
                       std::string* shapeProblem = nullptr);

}  // namespace rowstream

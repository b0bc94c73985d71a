#pragma once
// Reads one array of a JSON answer row by row, straight from its text, so
// that a list of tens of thousands of rows never exists as a whole document:
// each object row is built as a small rapidjson value of its own, handed to
// the caller and dropped. The text comes either from memory or from a pull
// source (an answer still arriving), read through a small buffer, so that
// memory depends on the largest row and not on the list. Parsing is
// rapidjson's iterative reader (no recursion) with the nesting limit of
// settings::jsonDepthLimit(), so a text is readable here exactly when
// JsonParser::parse reads it as a JSON object. Stateless; any thread may
// call it.
#include <cstddef>
#include <functional>
#include <string>

#include <rapidjson/document.h>

namespace rowstream {

enum class Outcome {
    Whole,        // the text is a JSON object and every row was handed over
    Stopped,      // the caller's function asked to stop
    Unreadable,   // not JSON, not an object, truncated or nested too deep
    RowTooLarge,  // a row, or a value outside the rows, passed the row cap
    WrongShape,   // a JSON object whose list member is missing, is not an
                  // array, or holds an element that is not an object
};

// Called with each row; returns false to stop reading. The row lives only
// for the duration of the call.
using RowFn = std::function<bool(const rapidjson::Value& row)>;

// Puts up to `size` further bytes of the text into `buffer`; 0 at its end.
using ReadFn = std::function<size_t(char* buffer, size_t size)>;

// Calls onRow with every object element, in order, of the array member
// `list` of the root object: the first member of that name, as a look-up in
// a parsed document finds it (a first member of another type gives no rows).
// Elements that are not objects are not handed over. Rows handed over before
// an Unreadable, RowTooLarge or WrongShape outcome were read from a text that
// is not valid as a whole. With WrongShape, `shapeProblem` (when given) says
// what was wrong. Text that is not valid UTF-8, and an escaped lone
// surrogate, are read as JsonParser::parse reads them (as U+FFFD).
Outcome forEachRootRow(const char* text, size_t size, const char* list, const RowFn& onRow,
                       std::string* shapeProblem = nullptr);

// The same over a pull source. With `rowCapBytes` above 0, a row of the
// list may span at most that many bytes of text, and so may any one value
// (or run of blanks) outside the rows: the reading then stops with
// RowTooLarge, holding no more than about that much.
Outcome forEachRootRow(const ReadFn& read, const char* list, const RowFn& onRow, size_t rowCapBytes,
                       std::string* shapeProblem = nullptr);

}  // namespace rowstream

#pragma once
// Internal helpers of the store's refills: whether a stored row already holds
// exactly what writing a record's values would store, so that a refill can
// leave an unchanged row alone instead of deleting and inserting it again.
// Not part of the store's interface.
#include <cstring>
#include <string>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace store {

// Column `index` of the current row of `row` holds what binding `value` into
// an INTEGER column stores: an integer of that value (a NULL, a text or a
// real does not).
inline bool holds(SQLite::Statement& row, int index, int value) {
    const SQLite::Column column = row.getColumn(index);
    return column.getType() == SQLite::INTEGER && column.getInt64() == value;
}

// Column `index` of the current row of `row` holds what binding `value` into
// a TEXT column stores: a text of exactly these bytes (embedded NUL included;
// an empty text is not a NULL).
inline bool holds(SQLite::Statement& row, int index, const std::string& value) {
    const SQLite::Column column = row.getColumn(index);
    if (column.getType() != SQLite::TEXT) return false;
    const char* text = column.getText(nullptr);
    const size_t size = static_cast<size_t>(column.getBytes());
    return size == value.size() && (size == 0 || std::memcmp(text, value.data(), size) == 0);
}

// Every value in order from column `first` on (each bound to a column of its
// own type's affinity, as the store's writes bind them).
inline bool holdsAll(SQLite::Statement&, int) { return true; }

template <class Value, class... Rest>
bool holdsAll(SQLite::Statement& row, int first, const Value& value, const Rest&... rest) {
    return holds(row, first, value) && holdsAll(row, first + 1, rest...);
}

}  // namespace store

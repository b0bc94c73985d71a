#pragma once
// Row readers: the store's side of a record's setData(row). A record is
// filled from the row a query stands on, column by column name, through the
// Column fields of its table (model/Fields.h). Only the fields whose names
// appear in the row change; a name the record does not know is skipped, and
// when a row holds two columns of the same name (a join, or a column
// selected again under an alias) the later one remains. NULL reads as 0 or
// as the empty text. Internal to store/.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "base/IFHelper.h"
#include "model/Conversions.h"
#include "model/Fields.h"

namespace store {

// The rows of one statement read one after the other into records of one
// type (on this thread, until the scope ends). The column names do not
// change between the rows of a run, so the record's reader matches them
// with its fields once, on the first row, and not again on every row.
// Runs nest (a child list read while its parent's rows are read).
class RowRun {
public:
    explicit RowRun(const SQLite::Statement& query);
    ~RowRun();
    RowRun(const RowRun&) = delete;
    RowRun& operator=(const RowRun&) = delete;

    // The innermost run on this thread, or nullptr.
    static RowRun* current();

    const SQLite::Statement* const statement;
    const void* reader = nullptr;  // the record type whose fields were matched
    std::vector<int> fieldOf;      // per column: the index of its field, or -1

private:
    RowRun* const outer;
};

namespace rows {

template <class Record>
using ColumnFields = model::FieldsWith<Record, model::Column>;

// One tag per record type (one address in the whole program): tells a run
// which reader matched its columns.
template <class Record>
inline constexpr char kReaderTag = 0;

// Every byte of the text, an embedded NUL included; NULL (and an empty
// value, for which SQLite gives no pointer) reads as empty.
inline void readText(const SQLite::Column& column, std::string& text) {
    const char* bytes = static_cast<const char*>(column.getBlob());
    if (bytes == nullptr) text = std::string();
    else text = std::string(bytes, static_cast<size_t>(column.getBytes()));
}

// Applies the row's column `i` to the field it was matched with.
template <class Record>
void readField(Record& record, SQLite::Statement& row, int i, const model::Field<Record>& field) {
    SQLite::Column column = row.getColumn(i);
    switch (field.kind) {
        case model::Field<Record>::Int: record.*field.number = column.getInt(); break;
        case model::Field<Record>::Text:
            if (field.rule == model::Rule::Duration) record.*field.text = IFHelper::getDuration(column.getInt());
            else readText(column, record.*field.text);
            break;
        case model::Field<Record>::Flag: record.*field.flag = column.getInt() != 0; break;
    }
}

// The column field a name matches (the first of that name), or -1.
template <class Record>
int fieldNamed(const char* name) {
    const auto& fields = ColumnFields<Record>::fields;
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (std::strcmp(name, fields[f].name) == 0) return static_cast<int>(f);
    return -1;
}

template <class Record>
void read(Record& record, SQLite::Statement& row) {
    const auto& fields = ColumnFields<Record>::fields;
    // Inside a run of this statement the columns were matched on its first
    // row; they stay the same for every row of the run.
    RowRun* run = RowRun::current();
    if (run != nullptr && run->statement == &row) {
        if (run->reader != &kReaderTag<Record>) {
            const int columns = row.getColumnCount();
            run->fieldOf.assign(static_cast<size_t>(columns), -1);
            for (int i = 0; i < columns; ++i)
                run->fieldOf[static_cast<size_t>(i)] = fieldNamed<Record>(row.getColumnName(i));
            run->reader = &kReaderTag<Record>;
        }
        for (size_t i = 0; i < run->fieldOf.size(); ++i) {
            const int f = run->fieldOf[i];
            if (f >= 0) readField(record, row, static_cast<int>(i), fields[static_cast<size_t>(f)]);
        }
        return;
    }
    const int columns = row.getColumnCount();
    for (int i = 0; i < columns; ++i) {
        const int f = fieldNamed<Record>(row.getColumnName(i));
        if (f >= 0) readField(record, row, i, fields[static_cast<size_t>(f)]);
    }
}

}  // namespace rows
}  // namespace store

namespace model {

template <>
struct Converter<SQLite::Statement> {
    template <class Record>
    static void read(Record& record, SQLite::Statement& row) {
        store::rows::read(record, row);
    }
};

}  // namespace model

#pragma once
// Internal helpers of the store's implementation files: table names, statement
// preparation from a formatted template, and reading rows into records. Not
// part of the store's interface.
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <SQLiteCpp/VariadicBind.h>

#include "base/IFHelper.h"
#include "store/RowReaders.h"
#include "store/SQLBase.h"

namespace store {

// Table names of the working database.
constexpr const char* PORTFOLIO = "portfolio";
constexpr const char* PORTFOLIO_RESOURCE = "portfolio_resource";
constexpr const char* LOCAL_PORTFOLIO = "LOCAL_PORTFOLIO";
constexpr const char* LOCAL_PORTFOLIO_RESOURCE = "LOCAL_PORTFOLIO_RESOURCE";
constexpr const char* PORTFOLIO_SCRAP = "portfolio_scrap";
constexpr const char* DELETE_STUDY_PORTFOLIO = "DELETE_STUDY_PORTFOLIO";
constexpr const char* CUSTOMER = "customer";
constexpr const char* USER_INFO = "user_info";
constexpr const char* DELIVERY = "delivery";
constexpr const char* PRODUCT_INFO = "product_info";
constexpr const char* STUDY_INFO = "study_info";
constexpr const char* STUDY_RESOURCE = "study_resource";
constexpr const char* RESULT_STUDY = "result_study";
constexpr const char* RESULT_RESOURCE = "result_resource";
constexpr const char* NOTICE = "notice";
constexpr const char* MEMO = "memo";
constexpr const char* MESSAGE_CHAT = "message_chat";
constexpr const char* MESSAGE_PRAISE = "message_praise";
constexpr const char* VISIT_REPORT = "visit_report";
constexpr const char* VISIT_RESULT = "visit_result";
constexpr const char* STUDY_CONFIG = "study_config";
constexpr const char* WORD_GAME = "WORD_GAME";

// The highest key of a table: the row just inserted with an automatic key.
inline int lastKey(SQLite::Database& db, const char* table) {
    return db.execAndGet(IFHelper::format("select seq from %s order by seq desc limit 1", table)).getInt();
}

namespace detail {

// A text is bound where it lies (no copy into the statement): execute()
// steps while its values live and clears the bindings before it returns.
inline void bindOne(SQLite::Statement& statement, int index, const std::string& value) {
    statement.bindNoCopy(index, value);
}
template <class Value>
void bindOne(SQLite::Statement& statement, int index, const Value& value) {
    statement.bind(index, value);
}

// Clears a statement's bindings when the scope ends, also on an error, so
// that no binding refers to a value the caller has since destroyed.
class BindingsCleared {
public:
    explicit BindingsCleared(SQLite::Statement& statement) : statement_(statement) {}
    ~BindingsCleared() {
        try {
            statement_.clearBindings();
        } catch (...) {
            // Clearing fails only on misuse of the handle; nothing to undo.
        }
    }
    BindingsCleared(const BindingsCleared&) = delete;
    BindingsCleared& operator=(const BindingsCleared&) = delete;

private:
    SQLite::Statement& statement_;
};

}  // namespace detail

// Binds the values from parameter 1 on, steps once and returns the number of
// rows the statement changed (0 for a statement that changed none). Texts
// are not copied; every binding is cleared again before it returns (the
// parameters left out of `values` are NULL, not an earlier run's values).
template <class... Values>
int execute(SQLite::Statement& statement, const Values&... values) {
    detail::BindingsCleared cleared(statement);
    int index = 0;
    (detail::bindOne(statement, ++index, values), ...);
    return statement.exec();
}

template <class Record>
std::vector<Record> readAll(SQLite::Statement& query) {
    RowRun run(query);
    std::vector<Record> records;
    while (query.executeStep()) {
        Record record;
        record.setData(query);
        records.push_back(std::move(record));
    }
    return records;
}

// readAll, leaving out the rows whose column `column` is NULL.
template <class Record>
std::vector<Record> readAllWhereSet(SQLite::Statement& query, const char* column) {
    RowRun run(query);
    const int index = query.getColumnIndex(column);
    std::vector<Record> records;
    while (query.executeStep()) {
        if (query.isColumnNull(index)) continue;
        Record record;
        record.setData(query);
        records.push_back(std::move(record));
    }
    return records;
}

// Reads every row of `query` into a record, and each record's children with
// `childQuery` (one parameter: the record's seq) into its list `children`.
template <class Record, class Child>
std::vector<Record> readAllWithChildren(SQLite::Statement& query, SQLite::Statement& childQuery,
                                        std::vector<Child> Record::*children) {
    RowRun run(query);
    std::vector<Record> records;
    while (query.executeStep()) {
        Record record;
        record.setData(query);
        childQuery.bind(1, record.seq);
        record.*children = readAll<Child>(childQuery);
        childQuery.reset();
        records.push_back(std::move(record));
    }
    return records;
}

// Fills `record` from the first row, when there is one; true when there was.
template <class Record>
bool readFirst(SQLite::Statement& query, Record& record) {
    if (!query.executeStep()) return false;
    record.setData(query);
    return true;
}

template <class Record>
Record readFirst(SQLite::Statement& query) {
    Record record;
    readFirst(query, record);
    return record;
}

// Number of rows a query yields.
inline int countRows(SQLite::Statement& query) {
    int rows = 0;
    while (query.executeStep()) ++rows;
    return rows;
}

}  // namespace store

namespace store {

// Runs `body` in one savepoint on `db` (a transaction of its own, or a
// part of the caller's). `body` returns false to stop early; its changes are
// then rolled back and false is returned. A database error rolls them back
// too and passes to the caller. True after the changes were kept.
template <class Body>
bool inSavepoint(SQLite::Database& db, Body&& body) {
    SQLBase::Savepoint savepoint(db);
    if (!body()) return false;
    savepoint.release();
    return true;
}

// Runs `write` and turns a database error into false (for the operations
// that report errors so); damage it runs into is noted for the next start.
template <class Write>
bool falseOnError(SQLite::Database& db, Write&& write) {
    try {
        return write();
    } catch (const SQLite::Exception& e) {
        SQLBase::noteIfDamage(db, e);
        return false;
    }
}

// The same, for the operations that report a database error as false: the
// changes of `body` are then rolled back completely.
template <class Body>
bool inTransaction(SQLite::Database& db, Body&& body) {
    return falseOnError(db, [&] { return inSavepoint(db, body); });
}

}  // namespace store

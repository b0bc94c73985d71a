#pragma once
// The store reads that the screens (and the sign-in's cursors) use, each with
// the best statements known to return the same rows, for the benchmarks that
// time a reader against its floor: the store's reader on the working
// database, the floor's statements on a copy of it that holds the best index
// for each of them. Where a reader has several floor alternatives, the
// fastest counts. Used by the query benchmark and the growth benchmark, from
// one thread.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DBInterface;

namespace bench {

// The arguments that reach the most rows of the stored history.
struct QueryArguments {
    int child = 0, teacher = 0;
    std::string product, season, studyCode, fromDay, toDay;
    int dayOrder = 1, studyOrder = 1, studyType = 1, goalType = 1;
};

// Picks the arguments from the results stored in `db` (the child and book
// with the most results, that book's most studied unit and its day, type and
// goal, the child's last two weeks). False when no result is stored.
bool pickArguments(SQLite::Database& db, QueryArguments& arguments);

// Copies `db` (checkpointed first) to `copyPath` and adds the floor's
// indexes to the copy; returns the copy opened read-write.
std::unique_ptr<SQLite::Database> makeFloorCopy(SQLite::Database& db, const std::string& copyPath);

struct FloorStatement {
    std::string sql;
    std::function<void(SQLite::Statement&, const QueryArguments&)> bind;
};

struct ScreenReader {
    std::string name;
    // Runs the store's reader; returns the records (or a count) it gave.
    std::function<size_t(DBInterface&, const QueryArguments&)> viaStore;
    // Alternatives, each one or more statements that together give the
    // reader's rows.
    std::vector<std::vector<FloorStatement>> floors;
};

std::vector<ScreenReader> screenReaders();

// One reader timed against its floor, the two alternating so that both see
// the same machine; each mean over `iterations` runs after one warming run.
struct ReaderTimes {
    double storeSeconds = 0;  // mean of the store's reader
    double floorSeconds = 0;  // mean of the fastest floor alternative
    size_t records = 0;       // what the store's reader gave (last run)
    size_t floorRows = 0;     // rows of the fastest alternative (last run)
};
ReaderTimes timeReader(DBInterface& store, SQLite::Database& floor, const ScreenReader& reader,
                       const QueryArguments& arguments, int iterations);

// Steps the statement to its end reading every column of every row; returns
// the rows and resets it.
size_t stepAll(SQLite::Statement& statement);

}  // namespace bench

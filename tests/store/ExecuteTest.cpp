// execute() binds texts without copying them, so it must leave no binding
// behind that refers to the caller's values: after it returns, a parameter
// it was not given reads as NULL, never as an earlier run's (since destroyed)
// text. Texts are stored whole, embedded NUL and UTF-8 included.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <string>

#include "store/detail/Sql.h"

namespace {

TEST(Execute, StoresTextsWholeAndLeavesNoBindingToTheCallersValues) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("create table t(n integer, a text, b text)");
    SQLite::Statement insert(db, "insert into t values(?, ?, ?)");
    {
        auto a = std::make_unique<std::string>(std::string("한글\0tail", 11));
        auto b = std::make_unique<std::string>(300, 'x');  // beyond any small-string buffer
        EXPECT_EQ(store::execute(insert, 1, *a, *b), 1);
        insert.reset();
        a.reset();
        b.reset();
    }
    // The same statement again with only its first parameter: the others
    // are NULL, not the destroyed texts.
    EXPECT_EQ(store::execute(insert, 2), 1);
    insert.reset();

    SQLite::Statement rows(db, "select n, a, b, length(cast(a as blob)) from t order by n");
    ASSERT_TRUE(rows.executeStep());
    EXPECT_EQ(rows.getColumn(1).getString(), std::string("한글\0tail", 11));
    EXPECT_EQ(rows.getColumn(2).getString(), std::string(300, 'x'));
    EXPECT_EQ(rows.getColumn(3).getInt(), 11);
    ASSERT_TRUE(rows.executeStep());
    EXPECT_TRUE(rows.getColumn(1).isNull());
    EXPECT_TRUE(rows.getColumn(2).isNull());
}

}  // namespace

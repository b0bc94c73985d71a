#pragma once
// Internal pieces shared by the study-result readers (DBResults.cpp) and the
// analysis' one-pass reader (DBAnalysis.cpp), so that both build their
// answers with the same code: the columns of the latest result that are not
// sums, and the book statistics added up from per-unit sums. Not part of the
// store's interface; used under the store lock only.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "store/DBInterface.h"

namespace store {

// "select *, ..." up to the sums: the columns of the latest result that
// the totals statement takes from its last row (its join's columns, the
// day and title, the time of day and the seconds of that result).
std::string recentColumns();

// The sums of one unit row over the child's results of a book that join it
// (nullopt: the sum is NULL). A unit number is known only when it is a whole
// number that fits an int: the statements of one key compare it with "=" to
// an int, which no other value equals. A code filed under several unit rows
// gives one UnitSums per row, each with all of the code's results, as the
// join repeats them.
struct UnitSums {
    std::optional<int> day, order, type, goal;
    std::string code;       // the unit code as the grouping tells codes apart
    bool sameBook = false;  // the unit belongs to the book the results were asked for
    std::optional<long long> time, count, today;
};

// Adds units' sums into a book's statistics. Integer sums do not depend on
// the order in which units are added.
class BookStatisticsBuilder {
public:
    void add(const UnitSums& unit);
    BookStatistics finish() const;

private:
    struct Sum {
        long long value = 0;
        void add(const std::optional<long long>& v) {
            if (v) value += *v;
        }
    };
    struct Sums {
        Sum time, count, today;
    };
    std::map<std::pair<int, int>, Sums> units_;
    std::map<int, Sums> types_, goals_;
    // The codes with results per day: the day statement counts its groups by
    // code, so a code filed twice under one day counts once.
    std::map<int, std::set<std::string>> codesOfDay_;
};

}  // namespace store

#pragma once
// Internal pieces shared by the study-result readers (DBResults.cpp) and the
// analysis' one-pass reader (DBAnalysis.cpp), so that both build their
// answers with the same code: the columns of the latest result that are not
// sums, and the book statistics added up from per-unit sums. Not part of the
// store's interface; used under the store lock only.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "store/DBInterface.h"

namespace store {

// "select *, ..." up to the sums: the columns of the latest result that
// the totals statement takes from its last row (its join's columns, the
// day and title, the time of day and the seconds of that result).
std::string recentColumns();

// The sums of one unit code over a child's results of a book, as the
// statement grouped by unit code gives them (nullopt: the sum is NULL).
struct UnitSums {
    int day = 0, order = 0, type = 0, goal = 0;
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
    std::map<int, int> studiedUnitsOfDay_;
};

}  // namespace store

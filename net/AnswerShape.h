#pragma once
// Internal to net/: what a server answer must look like before anything of
// it is used. The dispatcher checks an answer's shape before its extraction
// (and so before any completion clears, replaces or advances anything): the
// member that holds a list is there and is an array of objects, nested lists
// are arrays of objects where they are present, an object is an object, and
// every row's keys and cursors are read exactly (jsonread::keyAt). A row
// from the server must carry its server number: one that is missing, not
// exact or not above 0 would store the row with the device's "not uploaded"
// marker. A failed check names what was wrong, for the failure cause.
// Stateless; any thread may call it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

namespace answershape {

struct RowShape {
    // Members that are keys or cursors: read exactly when present.
    std::vector<const char*> keys;
    // The row's server number: present, exact and above 0 (nullptr: none).
    const char* serverNumber = nullptr;
    // Lists inside the row: may be missing or null (no rows); otherwise
    // arrays of rows of the given shape.
    std::vector<std::pair<const char*, const RowShape*>> nested;
};

// The rows of the service's answers, by record. Never destroyed: answers
// still queued on the worker may be checked while the process exits.
extern const RowShape& kUserInfoRow;      // member data "out2"
extern const RowShape& kCustomerRow;      // member data "out3"
extern const RowShape& kTeacherRow;       // member data "out4"
extern const RowShape& kDeliveryRow;      // member data "out5"
extern const RowShape& kPlainRow;         // rows without keys (books, units, words, version)
extern const RowShape& kSignInRow;        // the sign-in procedure's "out1"
extern const RowShape& kNoticeRow;
extern const RowShape& kNoticeViewRow;
extern const RowShape& kResultRow;        // with its resource results
extern const RowShape& kPortfolioRow;     // with its media
extern const RowShape& kPraiseRow;
extern const RowShape& kChatRow;
extern const RowShape& kVisitRow;         // with its items and parents
extern const RowShape& kStudyConfigRow;
extern const RowShape& kWordGameRow;
extern const RowShape& kHeartRow;
extern const RowShape& kKeysOnlyPortfolio;  // whole answers that may lack a server number

// "" when `row` (an object) has the shape; otherwise what is wrong.
std::string rowProblem(const rapidjson::Value& row, const RowShape& shape);

// A check of a whole answer (the root object): "" when it has the shape.
using Check = std::function<std::string(const rapidjson::Value& root)>;

// The member `name` is there and is an array whose every element is an
// object of the shape.
Check list(const char* name, const RowShape& shape);
// Several such members.
Check lists(std::vector<std::pair<const char*, const RowShape*>> members);
// The member `name` is there and is an object of the shape.
Check object(const char* name, const RowShape& shape);
// The answer itself is one row of the shape.
Check whole(const RowShape& shape);

}  // namespace answershape

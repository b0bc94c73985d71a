/*
 * Describes the rows of each answer as data and turns those descriptions into checks that return
 * the first problem found as text, or "" when there is none. A Check finds its member in the root
 * object and passes it to rowProblem, which tests one row's members. For nested lists rowProblem
 * calls arrayProblem, which calls rowProblem again for each element, so the depth follows the
 * shape definitions and not the answer. Each level puts its own place in front of the text from
 * below. The shapes are not modified after they are built.
 */
#include "net/AnswerShape.h"

#include <cstdio>

#include "net/JsonRead.h"

using rapidjson::Value;

namespace answershape {

const RowShape& kUserInfoRow = *new RowShape{{"CHILD_NO", "PARENT_NO"}, nullptr, {}};
const RowShape& kCustomerRow = *new RowShape{{"MANAGE_TEACHER_NO", "CHILD_NO", "PARENT_NO"}, nullptr, {}};
const RowShape& kTeacherRow = *new RowShape{{"TEACHER_NO"}, nullptr, {}};
const RowShape& kDeliveryRow = *new RowShape{{"CHILD_NO"}, nullptr, {}};
// With no keys, server number or nested lists, this shape demands only that each element is an
// object.
const RowShape& kPlainRow = *new RowShape{{}, nullptr, {}};
const RowShape& kSignInRow = *new RowShape{{"teacher_no", "pcode"}, nullptr, {}};
const RowShape& kNoticeRow = *new RowShape{{}, "notice_seq", {}};
const RowShape& kNoticeViewRow = *new RowShape{{"notice_seq"}, nullptr, {}};

namespace {
// These must stay above the shapes that nest them: the initialisers below take the addresses of
// the objects these references are bound to, and dynamic initialisation within a file runs in
// order of definition.
const RowShape& kResultResourceRow = *new RowShape{{"seq", "rs_seq", "customer_no"}, "upload_seq", {}};
const RowShape& kMediaRow = *new RowShape{{"seq", "pf_seq"}, "upload_seq", {}};
const RowShape& kVisitItemRow = *new RowShape{{"customer_no"}, nullptr, {}};
const RowShape& kVisitParentRow = *new RowShape{{"user_no"}, nullptr, {}};
}  // namespace

// Both levels need a server number, so one resource row without upload_seq fails the result that
// holds it.
const RowShape& kResultRow = *new RowShape{{"seq", "customer_no"}, "upload_seq", {{"study_resource_result_info", &kResultResourceRow}}};
const RowShape& kPortfolioRow = *new RowShape{{"seq", "customer_no", "user_no", "teacher_no"}, "upload_seq",
                             {{"portfolio_resource_info", &kMediaRow}}};
const RowShape& kPraiseRow = *new RowShape{{"customer_no", "user_no", "teacher_no"}, "upload_seq", {}};
const RowShape& kChatRow = *new RowShape{{"seq", "customer_no", "user_no", "teacher_no"}, "upload_seq", {}};
const RowShape& kVisitRow = *new RowShape{{"seq", "customer_no", "teacher_no"}, "upload_seq",
                         {{"visit_report_result_info", &kVisitItemRow}, {"user_no_info", &kVisitParentRow}}};
const RowShape& kStudyConfigRow = *new RowShape{{"customer_no"}, nullptr, {}};
const RowShape& kWordGameRow = *new RowShape{{"customer_no"}, nullptr, {}};
const RowShape& kHeartRow = *new RowShape{{"customer_no"}, "upload_seq", {}};
// Here upload_seq is a plain key, so a missing one passes; media rows, when present, still need
// their own.
const RowShape& kKeysOnlyPortfolio = *new RowShape{{"seq", "customer_no", "user_no", "teacher_no", "upload_seq"}, nullptr,
                                  {{"portfolio_resource_info", &kMediaRow}}};

namespace {

// A short picture of a value for a failure cause.
std::string shown(const Value& v) {
    if (v.IsString()) {
        std::string text(v.GetString(), v.GetStringLength() > 32 ? 32 : v.GetStringLength());
        return "\"" + text + (v.GetStringLength() > 32 ? "...\"" : "\"");
    }
    if (v.IsBool()) return v.GetBool() ? "true" : "false";
    if (v.IsObject()) return "an object";
    if (v.IsArray()) return "an array";
    // The order matters: Uint64 is reached only by values above the signed 64-bit range, and the
    // double branch only by numbers that neither integer type holds.
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (v.IsNumber()) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v.GetDouble());
        return text;
    }
    return "null";
}

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

std::string arrayProblem(const Value& array, const char* name, const RowShape& shape) {
    // The place is named only for a row that fails: the check runs over
    // every row of every answer before anything is stored.
    const auto where = [&](rapidjson::SizeType index) {
        return "element " + std::to_string(index) + " of " + quoted(name);
    };
    rapidjson::SizeType index = 0;
    // Stops at the first bad element, counting from 0. If the third praise row lacks upload_seq,
    // the text is: element 2 of "praise_message_info": no server number in "upload_seq".
    for (const Value& row : array.GetArray()) {
        if (!row.IsObject()) return where(index) + " is not an object";
        const std::string problem = rowProblem(row, shape);
        if (!problem.empty()) return where(index) + ": " + problem;
        ++index;
    }
    return "";
}

// Unlike a nested list, a missing or null list fails here; an empty array passes, since no row is
// tested.
std::string listProblem(const Value& object, const char* name, const RowShape& shape) {
    const Value* member = jsonread::member(object, name);
    if (member == nullptr) return "member " + quoted(name) + " is missing";
    if (!member->IsArray()) return "member " + quoted(name) + " is not an array but " + shown(*member);
    return arrayProblem(*member, name, shape);
}

}  // namespace

std::string rowProblem(const Value& row, const RowShape& shape) {
    for (const char* key : shape.keys) {
        // An absent key passes. The value is looked up only after Unreadable, because RapidJSON's
        // operator[] requires the member to exist.
        if (jsonread::keyAt(row, key) == jsonread::KeyRead::Unreadable)
            return "member " + quoted(key) + " is not an exact int: " + shown(row[key]);
    }
    if (shape.serverNumber != nullptr) {
        int number = 0;
        const jsonread::KeyRead read = jsonread::keyAt(row, shape.serverNumber, &number);
        if (read == jsonread::KeyRead::Unreadable)
            return "member " + quoted(shape.serverNumber) + " is not an exact int: " + shown(row[shape.serverNumber]);
        if (read == jsonread::KeyRead::Absent || number <= 0)
            return "no server number in " + quoted(shape.serverNumber);
    }
    for (const auto& nested : shape.nested) {
        const Value* member = jsonread::member(row, nested.first);
        if (member == nullptr || member->IsNull()) continue;  // no nested rows
        if (!member->IsArray()) return "member " + quoted(nested.first) + " is not an array but " + shown(*member);
        const std::string problem = arrayProblem(*member, nested.first, *nested.second);
        if (!problem.empty()) return problem;
    }
    return "";
}

// The Check keeps the name pointer and a reference to the shape, not copies, so both must outlive
// it, as string literals and the shapes above do.
Check list(const char* name, const RowShape& shape) {
    return [name, &shape](const Value& root) { return listProblem(root, name, shape); };
}

Check lists(std::vector<std::pair<const char*, const RowShape*>> members) {
    return [members](const Value& root) {
        for (const auto& m : members) {
            const std::string problem = listProblem(root, m.first, *m.second);
            if (!problem.empty()) return problem;
        }
        // Spelled as std::string because both returns of the lambda must deduce the same type.
        return std::string();
    };
}

Check object(const char* name, const RowShape& shape) {
    return [name, &shape](const Value& root) {
        const Value* member = jsonread::member(root, name);
        if (member == nullptr) return "member " + quoted(name) + " is missing";
        if (!member->IsObject()) return "member " + quoted(name) + " is not an object but " + shown(*member);
        return rowProblem(*member, shape);
    };
}

// rowProblem needs an object, so the caller must have ruled out any other root; the dispatcher
// does so before it runs a check.
Check whole(const RowShape& shape) {
    return [&shape](const Value& root) { return rowProblem(root, shape); };
}

}  // namespace answershape

/*
 * Pins down what the rest of the program takes for granted about the record types: their starting
 * values, deep copies, cheap moves and enumerations that keep an int unchanged. The second half
 * checks the compile-time field tables. Small sample structs get a FieldsOf specialization in
 * namespace model, and the tests then view those tables through FieldsWith, which filters them by
 * use, or hand them to wellFormed, which accepts or refuses a table. The specializations have to
 * stand ahead of the tests that instantiate them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "model/Records.h"

// Defaults that the store's queries and the screens rely on to tell "not set"
// apart from a real value.
TEST(RecordDefaults, DistinctiveValues) {
    EXPECT_EQ(Portfolio().portfolio_type, PORTFOLIO_FREE);
    EXPECT_EQ(Portfolio().upload_seq, 0);
    EXPECT_TRUE(Portfolio().upload_dt.empty());
    EXPECT_TRUE(Portfolio().arrResource.empty());
    EXPECT_EQ(PortfolioResource().resource_type, RESOURCE_IMAGE);
    // -1 keeps an unset day apart from 0, which a plain zero-initialised int would give.
    EXPECT_EQ(ResultStudy().dayOfWeek, -1);
    EXPECT_EQ(MessagePraise().message_type, 2);
    // Flag texts start as "N" and not as an empty text, so a comparison with "N" holds for a fresh
    // record.
    EXPECT_EQ(MessagePraise().heart_yn, "N");
    EXPECT_EQ(MessagePraise().check_yn, "N");
    // Praise and chat records start with different types, 2 and 1, so the two kinds of message
    // stay distinguishable without being set.
    EXPECT_EQ(MessageChat().message_type, 1);
    EXPECT_EQ(MessageChat().read_yn, "N");
    EXPECT_EQ(Notice().check_yn, "N");
    EXPECT_EQ(StudyInfo().study_type, 2);
    EXPECT_EQ(VisitReport().schedule_type, 2);
    EXPECT_EQ(Memo().memo_type, 1);
    EXPECT_EQ(StudyConfigInfo().study_config_type, 1);
    EXPECT_FALSE(Customer().gender);
}

// Changes the copy and then looks at the source: a list shared between the two would show "b.jpg"
// in both.
TEST(RecordCopies, NestedListsAreDeep) {
    Portfolio a;
    PortfolioResource r;
    r.file_name = "a.jpg";
    a.arrResource.push_back(r);
    Portfolio b = a;
    b.arrResource[0].file_name = "b.jpg";
    EXPECT_EQ(a.arrResource[0].file_name, "a.jpg");

    VisitReport v;
    v.arrResult.resize(1);
    v.user_info_arr.resize(1);
    VisitReport w;
    // w already exists, so this runs copy assignment, where the portfolio above went through the
    // copy constructor.
    w = v;
    w.arrResult[0].report_item_code = "X";
    w.user_info_arr[0].user_no = 9;
    EXPECT_TRUE(v.arrResult[0].report_item_code.empty());
    EXPECT_EQ(v.user_info_arr[0].user_no, 0);
}

TEST(RecordCopies, MovesTakeTheTextsOver) {
    // std::vector moves its elements when it grows only if their move constructor cannot throw;
    // otherwise it copies copyable ones, with all their texts. A member with a throwing move would
    // bring those copies back, so it fails the build here.
    static_assert(std::is_nothrow_move_constructible<ProductInfo>::value, "");
    static_assert(std::is_nothrow_move_constructible<Customer>::value, "");
    static_assert(std::is_nothrow_move_constructible<ResultStudy>::value, "");
    ResultStudy r;
    // 100 characters exceed the in-object buffer of the common std::string implementations, so the
    // text lives on the heap and the move can hand its buffer over.
    r.study_code = std::string(100, 's');
    ResultStudy moved = std::move(r);
    EXPECT_EQ(moved.study_code, std::string(100, 's'));
}

// Values without a name come from the screens and the server and pass through
// unchanged, so each enumeration holds any int (a fixed underlying type); a
// sanitizer build with -fsanitize=enum aborts here on one that does not.
template <typename E>
void expectHoldsEveryInt() {
    // Without a fixed underlying type, casting a value outside the enumeration's range is
    // undefined behaviour.
    static_assert(std::is_same<std::underlying_type_t<E>, int>::value, "an enumeration without its int type");
    for (int value : {std::numeric_limits<int>::min(), -1, 0, 5, 9, 17, 1000, std::numeric_limits<int>::max()}) {
        // volatile forces a real store and load, so the round trip cannot be folded away before a
        // sanitizer sees the loaded value.
        volatile E held = static_cast<E>(value);
        const E read = held;
        EXPECT_EQ(static_cast<int>(read), value);
    }
}

// The list is kept by hand: a new enumeration is covered once it has a line here.
TEST(Enumerations, HoldEveryIntUnchanged) {
    expectHoldsEveryInt<MEMBER_TYPE>();
    expectHoldsEveryInt<PORTFOLIO_TYPE>();
    expectHoldsEveryInt<PORTFOLIO_SHARE_TYPE>();
    expectHoldsEveryInt<ACTIVITY_TYPE>();
    expectHoldsEveryInt<STUDY_TYPE>();
    expectHoldsEveryInt<GOAL_TYPE>();
    expectHoldsEveryInt<RESOURCE_TYPE>();
    expectHoldsEveryInt<MEMO_TYPE>();
    expectHoldsEveryInt<MESSAGE_CHAT_TYPE>();
    expectHoldsEveryInt<STUDY_CONFIG_TYPE>();
}

// Field tables: each conversion sees its own fields in table order, under
// the names the table gives; a table that would make a conversion fill the
// wrong field, or apply a rule where it cannot, is refused at compile time.
namespace {
// Has a number, a text and a flag, one for each kind the tests look at, and a second text to carry
// the duration rule.
struct Sample {
    int number = 0;
    std::string text;
    std::string seconds;
    bool flag = false;
};
struct RepeatedName {
    int a = 0;
    int b = 0;
};
struct RepeatedMember {
    int a = 0;
    int b = 0;
};
struct DurationNotFromRows {
    std::string a;
};
struct TextRuleOnNumber {
    int a = 0;
};
struct AgeOnText {
    std::string a;
};
struct FlagReadBack {
    bool a = false;
};
struct Written {
    int a = 0;
    std::string b;
    std::string c;
};
struct WrittenTwice {
    std::string message;
    std::string result_message;
};
}  // namespace

namespace model {
template <>
struct FieldsOf<Sample> {
    using R = Sample;
    // The flags say which conversions use a field. fromJson("TEXT") adds reading from JSON under
    // another member name, so text is read although its flags do not contain FromJson, while
    // seconds is filled from rows alone.
    static constexpr Field<R> fields[] = {
        {"number", &R::number, Column | FromJson | ToObject},
        {"text", &R::text, Column | ToJson, fromJson("TEXT")},
        {"seconds", &R::seconds, Column, Rule::Duration},
        {"flag", &R::flag, ToObject, fromJson("FLAG")},
    };
};
template <>
struct FieldsOf<RepeatedName> {
    static constexpr Field<RepeatedName> fields[] = {{"a", &RepeatedName::a, Column}, {"a", &RepeatedName::b, Column}};
};
// The names differ, but both fields would be filled from the JSON member "X".
template <>
struct FieldsOf<RepeatedMember> {
    static constexpr Field<RepeatedMember> fields[] = {{"a", &RepeatedMember::a, Column, fromJson("X")},
                                                       {"b", &RepeatedMember::b, Column, fromJson("X")}};
};
// Lacks Column, the use that the duration rule depends on; Sample's seconds has both and is
// accepted.
template <>
struct FieldsOf<DurationNotFromRows> {
    static constexpr Field<DurationNotFromRows> fields[] = {{"a", &DurationNotFromRows::a, ToObject, Rule::Duration}};
};
template <>
struct FieldsOf<TextRuleOnNumber> {
    static constexpr Field<TextRuleOnNumber> fields[] = {
        {"a", &TextRuleOnNumber::a, Column, fromJson("A", Rule::ProductNumber)}};
};
template <>
struct FieldsOf<AgeOnText> {
    static constexpr Field<AgeOnText> fields[] = {{"a", &AgeOnText::a, Column, fromJson("A", Rule::AgeFromBirthDate)}};
};
// Object takes the place of the ToObject that Sample's accepted flag has, and so includes the way
// back.
template <>
struct FieldsOf<FlagReadBack> {
    static constexpr Field<FlagReadBack> fields[] = {{"a", &FlagReadBack::a, Column | Object}};
};
// Three ways to be written: under the field's own name, under another name for writing alone
// (toJson), and under another name in both directions (asJson).
template <>
struct FieldsOf<Written> {
    using R = Written;
    static constexpr Field<R> fields[] = {
        {"a", &R::a, Column | ToJson},
        {"b", &R::b, Column, toJson("B")},
        {"c", &R::c, Column, asJson("C")},
    };
};
// The first field is written as "message" by its own name and the second by asJson("message"), so
// the clash shows only when names and overrides are compared together.
template <>
struct FieldsOf<WrittenTwice> {
    static constexpr Field<WrittenTwice> fields[] = {{"message", &WrittenTwice::message, Column | ToJson},
                                                     {"result_message", &WrittenTwice::result_message, Column,
                                                      asJson("message")}};
};
}  // namespace model

namespace {

// Collects the names FieldsWith leaves for one use, in the order it holds them, so a test can
// compare a whole selection at once.
template <class Record, unsigned Use>
std::vector<std::string> namesWith() {
    std::vector<std::string> names;
    for (const auto& f : model::FieldsWith<Record, Use>::fields) names.push_back(f.name);
    return names;
}

TEST(FieldTables, EachConversionSeesItsFieldsInTableOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ((namesWith<Sample, model::Column>()), (V{"number", "text", "seconds"}));
    EXPECT_EQ((namesWith<Sample, model::FromJson>()), (V{"number", "text", "flag"}));
    EXPECT_EQ((namesWith<Sample, model::ToJson>()), (V{"text"}));
    EXPECT_EQ((namesWith<Sample, model::ToObject>()), (V{"number", "flag"}));

    // The member read from JSON: the field's name unless the table names another.
    const auto& json = model::FieldsWith<Sample, model::FromJson>::fields;
    EXPECT_STREQ(json[0].json, "number");
    EXPECT_STREQ(json[1].json, "TEXT");
    EXPECT_STREQ(json[2].json, "FLAG");
    // seconds is not read from JSON, so it has no member name at all rather than its field name.
    EXPECT_EQ(model::FieldsOf<Sample>::fields[2].json, nullptr);

    // Kinds come from the members.
    EXPECT_EQ(json[0].kind, model::Field<Sample>::Int);
    EXPECT_EQ(json[1].kind, model::Field<Sample>::Text);
    EXPECT_EQ(json[2].kind, model::Field<Sample>::Flag);
}

TEST(FieldTables, TheMemberWrittenIsTheNameUnlessTheTableNamesAnother) {
    const auto& out = model::FieldsWith<Written, model::ToJson>::fields;
    // Stops the test here on a wrong count, because the lines below index up to out[2].
    ASSERT_EQ(out.size(), 3u);
    EXPECT_STREQ(out[0].written, "a");
    EXPECT_STREQ(out[1].written, "B");
    EXPECT_STREQ(out[2].written, "C");
    // Written elsewhere is not read elsewhere, unless the table says both.
    EXPECT_FALSE(out[1].has(model::FromJson));
    EXPECT_STREQ(out[2].json, "C");
    EXPECT_EQ(model::FieldsOf<Sample>::fields[0].written, nullptr);
}

TEST(FieldTables, TablesTheConversionsCannotRelyOnAreRefused) {
    // The counterpart of the refusals below: a check that refused everything would fail here.
    EXPECT_TRUE(model::detail::wellFormed<Sample>());
    // The bad tables go to wellFormed alone and come back as a bool, so a wrongly accepted one is
    // reported by its description instead of breaking the build.
    const struct {
        const char* what;
        bool accepted;
    } cases[] = {
        {"two fields of one name", model::detail::wellFormed<RepeatedName>()},
        {"two fields read from one JSON member", model::detail::wellFormed<RepeatedMember>()},
        {"a duration on a field rows do not fill", model::detail::wellFormed<DurationNotFromRows>()},
        {"a text rule on a number", model::detail::wellFormed<TextRuleOnNumber>()},
        {"the age rule on a text", model::detail::wellFormed<AgeOnText>()},
        {"a flag read back from a screen", model::detail::wellFormed<FlagReadBack>()},
        {"two fields written under one JSON member", model::detail::wellFormed<WrittenTwice>()},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.accepted) << c.what;
}

}  // namespace

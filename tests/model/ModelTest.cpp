#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

#include "model/Records.h"

// Defaults that the store's queries and the screens rely on to tell "not set"
// apart from a real value.
TEST(RecordDefaults, DistinctiveValues) {
    EXPECT_EQ(Portfolio().portfolio_type, PORTFOLIO_FREE);
    EXPECT_EQ(Portfolio().upload_seq, 0);
    EXPECT_TRUE(Portfolio().upload_dt.empty());
    EXPECT_TRUE(Portfolio().arrResource.empty());
    EXPECT_EQ(PortfolioResource().resource_type, RESOURCE_IMAGE);
    EXPECT_EQ(ResultStudy().dayOfWeek, -1);
    EXPECT_EQ(MessagePraise().message_type, 2);
    EXPECT_EQ(MessagePraise().heart_yn, "N");
    EXPECT_EQ(MessagePraise().check_yn, "N");
    EXPECT_EQ(MessageChat().message_type, 1);
    EXPECT_EQ(MessageChat().read_yn, "N");
    EXPECT_EQ(Notice().check_yn, "N");
    EXPECT_EQ(StudyInfo().study_type, 2);
    EXPECT_EQ(VisitReport().schedule_type, 2);
    EXPECT_EQ(Memo().memo_type, 1);
    EXPECT_EQ(StudyConfigInfo().study_config_type, 1);
    EXPECT_FALSE(Customer().gender);
}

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
    w = v;
    w.arrResult[0].report_item_code = "X";
    w.user_info_arr[0].user_no = 9;
    EXPECT_TRUE(v.arrResult[0].report_item_code.empty());
    EXPECT_EQ(v.user_info_arr[0].user_no, 0);
}

TEST(RecordCopies, MovesTakeTheTextsOver) {
    static_assert(std::is_nothrow_move_constructible<ProductInfo>::value, "");
    static_assert(std::is_nothrow_move_constructible<Customer>::value, "");
    static_assert(std::is_nothrow_move_constructible<ResultStudy>::value, "");
    ResultStudy r;
    r.study_code = std::string(100, 's');
    ResultStudy moved = std::move(r);
    EXPECT_EQ(moved.study_code, std::string(100, 's'));
}

// Values without a name come from the screens and the server and pass through
// unchanged, so each enumeration holds any int (a fixed underlying type); a
// sanitizer build with -fsanitize=enum aborts here on one that does not.
template <typename E>
void expectHoldsEveryInt() {
    static_assert(std::is_same<std::underlying_type_t<E>, int>::value, "an enumeration without its int type");
    for (int value : {std::numeric_limits<int>::min(), -1, 0, 5, 9, 17, 1000, std::numeric_limits<int>::max()}) {
        volatile E held = static_cast<E>(value);
        const E read = held;
        EXPECT_EQ(static_cast<int>(read), value);
    }
}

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

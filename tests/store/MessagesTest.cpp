// Praise, chat messages, memos and notices.
#include <stdlib.h>
#include <time.h>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

// Every helper below makes rows for this child; a list asked for another number, such as 2, has to
// come back empty.
constexpr int kChild = 1;

// The date doubles as the message and the upload fields keep their defaults, so a praise made here
// counts as offline until something marks it.
MessagePraise praise(const std::string& registDt, const std::string& checkYn = "N") {
    MessagePraise p;
    p.customer_no = kChild;
    p.regist_dt = registDt;
    p.check_yn = checkYn;
    p.message = registDt;
    return p;
}

// Type 1 is the default; the tests pass 2 where a chat has to fall outside a list filtered by
// type.
MessageChat chat(int userNo, const std::string& message, const std::string& readYn = "N", int type = 1) {
    MessageChat c;
    c.customer_no = kChild;
    c.user_no = userNo;
    c.message = message;
    c.read_yn = readYn;
    c.message_type = type;
    return c;
}

// Keeps the order of the list, so that comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> texts(const std::vector<MessageChat>& chats) {
    std::vector<std::string> result;
    for (const MessageChat& c : chats) result.push_back(c.message);
    return result;
}

}  // namespace

using MessageStore = StoreTest;

TEST_F(MessageStore, PraiseMadeAWeekOrMoreBeforeStoringIsSeen) {
    // ago1 and ago2 are the two shifts handed to localTime, the second empty where one is enough.
    // carried is the check_yn given to putPraise, stored the one the row must end up with. The
    // limit lies at seven days: 6 days 23 hours keeps N, 7 days 1 minute turns to Y, and a Y that
    // was carried stays Y even on a praise two minutes old.
    struct Case { const char* ago1; const char* ago2; const char* carried; const char* stored; };
    const Case cases[] = {
        {"-1 minutes", "", "N", "N"},
        {"-2 minutes", "", "Y", "Y"},
        {"-6 days", "-23 hours", "N", "N"},
        {"-7 days", "-1 minutes", "N", "Y"},
        {"-8 days", "", "N", "Y"},
        {"-368 days", "", "N", "Y"},  // more than a year ago
    };
    for (const Case& c : cases) {
        // The cases share one store, so each needs an age of its own: the select below finds the
        // row by its date alone.
        MessagePraise p = praise(localTime(c.ago1, c.ago2), c.carried);
        ASSERT_TRUE(store->putPraise(p));
        // Reads the column over a separate connection, so the value checked is the one in the
        // table and not one a getter might have worked out.
        SQLite::Database db = peer();
        SQLite::Statement q(db, "select check_yn from message_praise where regist_dt = ?");
        q.bind(1, p.regist_dt);
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(c.stored, q.getColumn(0).getString()) << c.ago1 << " " << c.ago2 << " carrying " << c.carried;
    }
}

// West of Greenwich a fresh praise must stay unseen too.
TEST_F(MessageStore, PraiseAgeDoesNotDependOnTheTimeZone) {
    // EST5 is five hours behind UTC with no daylight saving. tzset makes the C library take up the
    // variable, so both calls have to come before the dates are made.
    ASSERT_EQ(0, ::setenv("TZ", "EST5", 1));
    ::tzset();
    MessagePraise fresh = praise(localTime("-1 minutes"));
    MessagePraise old = praise(localTime("-8 days"));
    ASSERT_TRUE(store->putPraise(fresh));
    ASSERT_TRUE(store->putPraise(old));
    ::unsetenv("TZ");
    ::tzset();
    // The newest comes first, so [0] is the praise of a minute ago and [1] the one of eight days
    // ago.
    std::vector<MessagePraise> stored = store->getPraiseList(kChild, 1, 10);
    ASSERT_EQ(2u, stored.size());
    EXPECT_EQ("N", stored[0].check_yn);
    EXPECT_EQ("Y", stored[1].check_yn);
}

TEST_F(MessageStore, PraisePagesStartAtTheNewest) {
    for (int i = 1; i <= 25; ++i) ASSERT_TRUE(store->putPraise(praise(IFHelper::format("2024-01-%02d 10:00:00", i))));
    // Pages count from 1. With 25 praises and a size of 10, page 1 holds days 25 to 16, page 2
    // days 15 to 6, and page 3 the remaining five.
    std::vector<MessagePraise> first = store->getPraiseList(kChild, 1, 10);
    ASSERT_EQ(10u, first.size());
    EXPECT_EQ("2024-01-25 10:00:00", first.front().regist_dt);
    EXPECT_EQ("2024-01-16 10:00:00", first.back().regist_dt);
    std::vector<MessagePraise> second = store->getPraiseList(kChild, 2, 10);
    ASSERT_EQ(10u, second.size());
    EXPECT_EQ("2024-01-15 10:00:00", second.front().regist_dt);
    EXPECT_EQ(5u, store->getPraiseList(kChild, 3, 10).size());
    EXPECT_TRUE(store->getPraiseList(2, 1, 10).empty());
}

TEST_F(MessageStore, PraiseUploadMarkers) {
    ASSERT_TRUE(store->putPraise(praise("2024-01-01 10:00:00")));
    ASSERT_TRUE(store->putPraise(praise("2024-01-02 10:00:00")));
    MessagePraise halfMarked = praise("2024-01-03 10:00:00");
    halfMarked.upload_dt = "2024-01-03 11:00:00";  // number 0, but a time: not offline
    ASSERT_TRUE(store->putPraise(halfMarked));
    EXPECT_EQ(2u, store->getOfflinePraiseList(kChild).size());
    // Three praises are stored but none has a server number yet, so the answer is an empty record
    // with seq 0, not the newest row.
    EXPECT_EQ(0, store->getLastPraise(kChild).seq);

    // The answer repeats the date of the first praise, which is how the stored row is found; only
    // upload_seq is new.
    MessagePraise answer = praise("2024-01-01 10:00:00");
    answer.upload_seq = 31;
    ASSERT_TRUE(store->updateUploadPraise(answer));
    std::vector<MessagePraise> offline = store->getOfflinePraiseList(kChild);
    ASSERT_EQ(1u, offline.size());
    EXPECT_EQ("2024-01-02 10:00:00", offline[0].regist_dt);
    MessagePraise last = store->getLastPraise(kChild);
    EXPECT_EQ(31, last.upload_seq);
    // The store fills in the upload time itself, as the answer carried none; 19 is the length of
    // "2024-01-01 10:00:00".
    EXPECT_EQ(19u, last.upload_dt.size());

    last.check_yn = "Y";
    ASSERT_TRUE(store->updateCheckPraise(last));
    EXPECT_EQ("Y", store->getLastPraise(kChild).check_yn);
    answer.regist_dt = "1999-01-01 00:00:00";
    // A date that no row has gives false, not an exception.
    EXPECT_FALSE(store->updateUploadPraise(answer));
}

TEST_F(MessageStore, ChatListsByPairReadStateAndType) {
    ASSERT_TRUE(store->putChat(chat(10, "a", "Y")));
    ASSERT_TRUE(store->putChat(chat(10, "b", "N", 2)));
    ASSERT_TRUE(store->putChat(chat(11, "c", "N")));
    ASSERT_TRUE(store->putChat(chat(10, "d", "N")));

    EXPECT_EQ((std::vector<std::string>{"a", "b", "d"}), texts(store->getChatList(kChild, 10)));
    // The list by type turns the order round, newest first, and leaves out b, which is of type 2.
    EXPECT_EQ((std::vector<std::string>{"d", "a"}),
              texts(store->getChatList(kChild, 10, static_cast<MESSAGE_CHAT_TYPE>(1))));
    // User 0 stands for every user: c, from user 11, is listed too.
    EXPECT_EQ((std::vector<std::string>{"b", "c", "d"}), texts(store->getUnreadChatList(kChild, 0)));
    EXPECT_EQ((std::vector<std::string>{"b", "d"}), texts(store->getUnreadChatList(kChild, 10)));
    EXPECT_EQ("d", store->getLastChat().message);

    // The pair's list is a, b, d in the order stored, so index 1 is b.
    int seqOfB = store->getChatList(kChild, 10)[1].seq;
    ASSERT_TRUE(store->updateReadChat(seqOfB, true));
    EXPECT_EQ((std::vector<std::string>{"d"}), texts(store->getUnreadChatList(kChild, 10)));
    EXPECT_FALSE(store->updateReadChat(999, true));

    // One child with two parents, of whom only one has chats: one message.
    Customer customer;
    customer.customer_no = kChild;
    customer.user_info_arr = {{kChild, 12, "no chats"}, {kChild, 11, "one chat"}};
    EXPECT_EQ((std::vector<std::string>{"c"}), texts(store->getLastChatList({customer})));
    customer.user_info_arr.push_back({kChild, 10, ""});
    // User 10 adds only the last of its chats, d; a and b are not listed.
    EXPECT_EQ((std::vector<std::string>{"c", "d"}), texts(store->getLastChatList({customer})));

    ASSERT_TRUE(store->deleteChatList(kChild, 10));
    EXPECT_TRUE(store->getChatList(kChild, 10).empty());
    EXPECT_EQ(1u, store->getChatList(kChild, 11).size());
}

TEST_F(MessageStore, MemosAndNotices) {
    Memo older, newer, otherType;
    older.customer_no = newer.customer_no = otherType.customer_no = kChild;
    older.regist_dt = "2024-01-01 00:00:00";
    newer.regist_dt = "2024-02-01 00:00:00";
    otherType.memo_type = 2;
    older.message = "older";
    newer.message = "newer";
    for (const Memo& m : {older, newer, otherType}) ASSERT_TRUE(store->putMemo(m));
    std::vector<Memo> memos = store->getMemoList(kChild, MEMO_TYPE_DEFAULT);
    ASSERT_EQ(2u, memos.size());
    // The newer memo was stored second and still comes first; the memo of type 2 is left out.
    EXPECT_EQ("newer", memos[0].message);

    // With no notice stored the record comes back with number 0.
    EXPECT_EQ(0, store->getLastNotice().notice_seq);
    Notice a;
    a.notice_seq = 5;
    a.date = "2024-03-01";
    // putNotice stores date in the create_dt column, so this text is lost; on reading, create_dt
    // holds the date and date itself is empty.
    a.create_dt = "ignored";
    Notice b;
    b.notice_seq = 3;
    b.date = "2024-04-01";
    ASSERT_TRUE(store->putNotice(a));
    ASSERT_TRUE(store->putNotice(b));
    std::vector<Notice> notices = store->getNoticeList();
    ASSERT_EQ(2u, notices.size());
    EXPECT_EQ(3, notices[0].notice_seq);  // newest date first
    EXPECT_EQ("2024-03-01", notices[1].create_dt);
    EXPECT_EQ("", notices[1].date);
    // The last notice is the one with the highest number, 5, although number 3 has the later date.
    EXPECT_EQ(5, store->getLastNotice().notice_seq);

    a.check_yn = "Y";
    ASSERT_TRUE(store->checkNotice(a));
    EXPECT_EQ("Y", store->getLastNotice().check_yn);
}

TEST_F(MessageStore, SingleStatementWritesLetDatabaseErrorsThrough) {
    // The condition "1" is true for every row, so each insert into the table fails.
    failInsertWhen("message_chat", "1");
    failInsertWhen("message_praise", "1");
    // These writes pass the exception on, whereas putPortfolio, which writes several rows, answers
    // a failed insert with false.
    EXPECT_THROW(store->putChat(chat(10, "x")), SQLite::Exception);
    EXPECT_THROW(store->putPraise(praise("2024-01-01 00:00:00")), SQLite::Exception);
}

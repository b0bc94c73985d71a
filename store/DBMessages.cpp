// Praise and chat messages, teacher memos and notices.
#include <ctime>

#include "store/DBInterface.h"
#include "store/detail/Sql.h"

using namespace store;

namespace {
// A praise stored this long after it was made counts as already seen.
constexpr long long kPraiseSeenAfterSeconds = 7LL * 86400;
}  // namespace

bool DBInterface::putPraise(const MessagePraise& praise) {
    auto guard = lockStore();
    // Declared after the lock, so it is destroyed first and its work ends while the store is still
    // held.
    DurableWrites durable(*this);
    // The age is the plain difference of two points in time, so it does not
    // depend on the device's time zone.
    long long elapsed = static_cast<long long>(std::time(nullptr)) - IFHelper::parsingDate(praise.regist_dt, true);
    // The limit is inclusive: at exactly 7 x 86400 = 604800 seconds the praise becomes "Y". One
    // made six days ago (518400 s) keeps the check_yn it came with, as does one dated in the
    // future, whose age is negative.
    const std::string checkYn = elapsed >= kPraiseSeenAfterSeconds ? std::string("Y") : praise.check_yn;
    // No columns are named, so the values must follow the table's own column order; a new column
    // means changing this list and the one below together. The leading null leaves the key to
    // SQLite.
    SQLite::Statement insert(database, IFHelper::format(
        "insert into %s values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", MESSAGE_PRAISE));
    const MessagePraise& p = praise;
    return execute(insert, p.customer_no, p.user_no, p.teacher_no, p.study_code, p.message_type, p.message,
                   p.image_file_name, p.image_path, p.voice_file_name, p.voice_path, p.heart_yn, checkYn,
                   p.regist_dt, p.upload_seq, p.upload_dt) > 0;
}

// Finds the praise by child and creation time instead of by local key, so every praise of the
// child with the same regist_dt takes the number. The upload time stored is the device's current
// one, not praise.upload_dt. A marked praise drops out of getOfflinePraiseList, and with a number
// above 0 it can be returned by getLastPraise.
bool DBInterface::updateUploadPraise(const MessagePraise& praise) {
    auto guard = lockStore();
    // The server's number marks the praise as sent: a mark lost to a power
    // cut would send it again, and the server would keep it twice.
    DurableWrites durable(*this);
    SQLite::Statement update(database, IFHelper::format(
        "update %s set upload_seq = ?, upload_dt = ? where customer_no = ? and regist_dt = ?", MESSAGE_PRAISE));
    return execute(update, praise.upload_seq, IFHelper::getCurrentDate(true), praise.customer_no, praise.regist_dt) > 0;
}

bool DBInterface::updateCheckPraise(const MessagePraise& praise) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    SQLite::Statement update(database, IFHelper::format("update %s set check_yn = ? where seq = ?", MESSAGE_PRAISE));
    return execute(update, praise.check_yn, praise.seq) > 0;
}

std::vector<MessagePraise> DBInterface::getPraiseList(int customerNo, int page, int pageSize) {
    auto guard = lockStore();
    // In SQLite's two-value limit the first value is the offset and the second the row count. Page
    // 3 with a pageSize of 20 skips 20 * (3 - 1) = 40 rows and returns rows 41 to 60; a page past
    // the end gives an empty list.
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no = ? order by regist_dt desc limit ?, ?", MESSAGE_PRAISE));
    // Page 1 starts at the newest praise.
    SQLite::bind(query, customerNo, pageSize * (page - 1), pageSize);
    return readAll<MessagePraise>(query);
}

// Both upload fields must still be unset. A null upload_dt does not equal '' in SQL, so such a row
// would not be listed. The order of the rows is not specified.
std::vector<MessagePraise> DBInterface::getOfflinePraiseList(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no = ? and upload_seq = 0 and upload_dt = ''", MESSAGE_PRAISE));
    query.bind(1, customerNo);
    return readAll<MessagePraise>(query);
}

// Praise still waiting for upload is passed over, so this can differ from the first entry of
// getPraiseList.
MessagePraise DBInterface::getLastPraise(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no = ? and upload_seq > 0 order by regist_dt desc limit 1", MESSAGE_PRAISE));
    query.bind(1, customerNo);
    return readFirst<MessagePraise>(query);
}

bool DBInterface::putChat(const MessageChat& c) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    SQLite::Statement insert(database, IFHelper::format("insert into %s values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?)", MESSAGE_CHAT));
    return execute(insert, c.customer_no, c.user_no, c.teacher_no, c.message_type, c.message, c.regist_dt,
                   c.upload_seq, c.upload_dt, c.read_yn) > 0;
}

// False also means that the pair had no chats to delete; a database error is thrown instead.
bool DBInterface::deleteChatList(int customerNo, int userNo) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    SQLite::Statement remove(database, IFHelper::format("delete from %s where customer_no = ? and user_no = ?", MESSAGE_CHAT));
    return execute(remove, customerNo, userNo) > 0;
}

// SQLite counts a matched row as changed even when it already held the value, so marking a chat
// twice returns true both times. False means that no chat has this seq.
bool DBInterface::updateReadChat(int seq, bool read) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    SQLite::Statement update(database, IFHelper::format("update %s set read_yn = ? where seq = ?", MESSAGE_CHAT));
    return execute(update, read ? "Y" : "N", seq) > 0;
}

// Newest first, whereas the overload without a type returns the same pair's chats oldest first.
std::vector<MessageChat> DBInterface::getChatList(int customerNo, int userNo, MESSAGE_CHAT_TYPE type) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no = ? and user_no = ? and message_type = ? order by seq desc", MESSAGE_CHAT));
    SQLite::bind(query, customerNo, userNo, static_cast<int>(type));
    return readAll<MessageChat>(query);
}

std::vector<MessageChat> DBInterface::getChatList(int customerNo, int userNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no = ? and user_no = ? order by seq", MESSAGE_CHAT));
    SQLite::bind(query, customerNo, userNo);
    return readAll<MessageChat>(query);
}

MessageChat DBInterface::getLastChat() {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s order by seq desc limit 1", MESSAGE_CHAT));
    return readFirst<MessageChat>(query);
}

// Returns at most one chat for each user entry, in the order of the customers and of the users
// within them. Pairs without a chat add nothing, so the result can be shorter than the input and
// positions must not be matched up; use the numbers in each chat.
std::vector<MessageChat> DBInterface::getLastChatList(const std::vector<Customer>& customers) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no = ? and user_no = ? order by seq desc limit 1", MESSAGE_CHAT));
    std::vector<MessageChat> chats;
    for (const Customer& customer : customers) {
        for (const UserInfo& user : customer.user_info_arr) {
            // Both numbers come from the user record; the customer's own number is not read.
            SQLite::bind(query, user.customer_no, user.user_no);
            MessageChat chat;
            if (readFirst(query, chat)) chats.push_back(std::move(chat));
            // The one prepared statement serves every pair, and SQLite refuses new bindings on a
            // statement that has been stepped and not reset.
            query.reset();
        }
    }
    return chats;
}

// A userNo of 0 stands for all users of the child. Chats come oldest first, and only those whose
// read_yn is exactly 'N'; updateReadChat with true takes a chat out of this list.
std::vector<MessageChat> DBInterface::getUnreadChatList(int customerNo, int userNo) {
    auto guard = lockStore();
    std::string sql = IFHelper::format("select * from %s where customer_no = ?", MESSAGE_CHAT);
    sql += userNo != 0 ? " and user_no = ? and read_yn = 'N' order by seq" : " and read_yn = 'N' order by seq";
    SQLite::Statement query(database, sql);
    query.bind(1, customerNo);
    // The second placeholder exists only when the user condition was added above, so both tests
    // must stay the same; binding an index the statement lacks is an error.
    if (userNo != 0) query.bind(2, userNo);
    return readAll<MessageChat>(query);
}

bool DBInterface::putMemo(const Memo& m) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    SQLite::Statement insert(database, IFHelper::format("insert into %s values(null, ?, ?, ?, ?, ?)", MEMO));
    return execute(insert, m.teacher_no, m.customer_no, m.message, m.regist_dt, m.memo_type) > 0;
}

std::vector<Memo> DBInterface::getMemoList(int customerNo, MEMO_TYPE type) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no=? and memo_type = ? order by regist_dt desc", MEMO));
    SQLite::bind(query, customerNo, static_cast<int>(type));
    return readAll<Memo>(query);
}

// Unlike praise, chats and memos, a notice brings its own number as the first column instead of
// receiving a generated key; checkNotice later finds the row by that number.
bool DBInterface::putNotice(const Notice& n) {
    auto guard = lockStore();
    auto insert = prepared(database, IFHelper::format("insert into %s values(?, ?, ?, ?, ?, ?, ?)", NOTICE));
    // The shown date goes into create_dt; the table has no column for `date`.
    return execute(insert, n.notice_seq, n.title, n.content_url, n.top_yn, n.date, n.update_dt, n.check_yn) > 0;
}

bool DBInterface::checkNotice(const Notice& n) {
    auto guard = lockStore();
    SQLite::Statement update(database, IFHelper::format("update %s set check_yn = ? where notice_seq = ?", NOTICE));
    return execute(update, n.check_yn, n.notice_seq) > 0;
}

// Sorted by create_dt, which putNotice fills from the notice's date.
std::vector<Notice> DBInterface::getNoticeList() {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s order by create_dt desc", NOTICE));
    return readAll<Notice>(query);
}

// Here the highest number decides, not the date: if notice 12 is dated before notice 11, this
// returns 12 while getNoticeList starts with 11. With no notices stored the result is a default
// record.
Notice DBInterface::getLastNotice() {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s order by notice_seq desc limit 1", NOTICE));
    return readFirst<Notice>(query);
}

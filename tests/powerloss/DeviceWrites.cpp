/*
 * Makes items through the app's own data facade and store, and later tells from a database alone
 * whether each write took effect. A maker draws a unique key from the shared DeviceContext, writes
 * the key into the row it creates and returns it; the matching check gets that key with an open
 * SQLite handle and looks for the row, its changed state or its absence. The table in deviceKinds
 * pairs the two halves, and ImageCheck finds a pair by the kind name read from the journal. Makers
 * must call keyOf before anything else, because it advances the serial that visitOf reads for its
 * date and week.
 */
#include "tests/powerloss/DeviceWrites.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/IFHelper.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "tests/powerloss/Host.h"

namespace powerloss {

namespace {

// A visit's number in the chat tables: no parent of the family has it, so the
// server's chats never mix with these.
constexpr int kChatUser = 9999;
// Kept apart from kChatUser because makeChatsDeleted removes the child's chats by user number;
// with a shared number it would also take the rows that the "chat" and "chat-read" checks look
// for.
constexpr int kDeletedChatUser = 9998;

// With tag "a", kind "memo" and serial 4 this returns "pl:a:memo:5" and leaves the serial at 5.
// The "pl:" prefix matters beyond this code: the row comparison in ImageCheck leaves out device
// rows by matching it.
std::string keyOf(DeviceContext& c, const char* kind) {
    return IFHelper::format("pl:%s:%s:%d", c.tag.c_str(), kind, ++c.serial);
}

// Two portfolios of a child made in one second cannot be told apart by the
// upload's answer: each starts in a second of its own.
void newSecond() {
    // Polls until the formatted time changes, so a call can block for up to about a second.
    const std::string started = IFHelper::getCurrentDate(true);
    while (IFHelper::getCurrentDate(true) == started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void portfolioOf(DeviceContext& c, const std::string& key) {
    newSecond();
    // Drops the three characters of "pl:" and turns the remaining colons into dashes for the file
    // name: "pl:a:portfolio:1" becomes "a-portfolio-1.jpg".
    const std::string name = key.substr(3) + ".jpg";
    std::string file = name;
    for (char& ch : file)
        if (ch == ':') ch = '-';
    // Plain concatenation, so the context's folder has to end with a slash.
    const std::string path = c.files + file;
    {
        // The inner block closes the stream, so the picture is flushed before its path is handed
        // to the facade. The key inside gives every picture different content.
        std::ofstream picture(path, std::ios::binary);
        picture << "\xFF\xD8\xFF\xE0 picture " << key << "\xFF\xD9";
    }
    DataInterface::getInstance()->putFreePortfolio(c.child, key, {file}, {path}, RESOURCE_IMAGE);
}

MessageChat chatOf(DeviceContext& c, const std::string& key, int user) {
    MessageChat chat;
    chat.customer_no = c.child.customer_no;
    chat.user_no = user;
    chat.teacher_no = c.teacherNo;
    chat.message = key;
    chat.regist_dt = IFHelper::getCurrentDate(true);
    chat.read_yn = "N";
    DataInterface::getInstance()->putMessageChat(chat);
    // Reads the newest chat back to learn its seq. A caller that depends on the row compares the
    // message first, as makeChatRead does.
    return DBInterface::getInstance()->getLastChat();
}

// A visit of the child on a day of its own, far ahead, so that no check of
// the screens refuses it.
VisitReport visitOf(DeviceContext& c, const std::string& key) {
    VisitReport report;
    report.customer_no = c.child.customer_no;
    report.teacher_no = c.teacherNo;
    report.schedule_type = 2;
    report.product_code = "PL";
    report.week_order = c.serial;
    report.season_code = "PL";
    report.message = key;
    // Month and day are derived from the serial and stay within 1 to 12 and 1 to 28, which is
    // valid in every month. Serial 13 gives 2031-02-14; a date comes round again only after 84
    // serials.
    report.regist_dt = IFHelper::format("2031-%02d-%02d 10:00:00", 1 + c.serial % 12, 1 + c.serial % 28);
    DataInterface::getInstance()->putVisitReport(report);
    // The stored copy is wanted for the seq that the later update, delete and result calls work
    // with. If no row carries the key, the report as filled in above is returned instead.
    for (const VisitReport& stored : DBInterface::getInstance()->getVisitReportList(c.child.customer_no, report.regist_dt))
        if (stored.message == key) return stored;
    return report;
}

bool rowWith(sqlite3* db, const char* table, const std::string& key) {
    // A table name cannot be a bound parameter, so it is formatted into the text while the key is
    // bound.
    return scalar(db, IFHelper::format("select count(*) from %s where message = ?", table), key) > 0;
}

std::string makePortfolio(DeviceContext& c) {
    const std::string key = keyOf(c, "portfolio");
    portfolioOf(c, key);
    return key;
}

std::string makePortfolioDelete(DeviceContext& c) {
    const std::string key = keyOf(c, "portfolio-delete");
    portfolioOf(c, key);
    // The row to delete is picked by its message, so other offline portfolios stay untouched.
    for (const Portfolio& p : DBInterface::getInstance()->getOfflinePortfolioList())
        if (p.message == key) DBInterface::getInstance()->deletePortfolio(p);
    return key;
}

std::string makeLocalPortfolio(DeviceContext& c) {
    const std::string key = keyOf(c, "local-portfolio");
    Portfolio p;
    p.portfolio_type = PORTFOLIO_FREE;
    p.customer_no = c.child.customer_no;
    p.message = key;
    p.regist_dt = IFHelper::getCurrentDate(true);
    PortfolioResource media;
    media.file_name = key;
    media.regist_dt = p.regist_dt;
    p.arrResource.push_back(media);
    // Goes straight to the store, past the facade, and no picture is written: the resource merely
    // carries the key as its file name.
    DBInterface::getInstance()->putLocalPortfolio(p);
    return key;
}

std::string makePraise(DeviceContext& c) {
    const std::string key = keyOf(c, "praise");
    DataInterface::getInstance()->putMessagePraise(c.child, key, "Y");
    return key;
}

std::string makePraiseSeen(DeviceContext& c) {
    const std::string key = keyOf(c, "praise-seen");
    // Stored as "N" first and then switched to "Y", so that praiseSeen proves the second write and
    // not just the insert.
    DataInterface::getInstance()->putMessagePraise(c.child, key, "N");
    for (MessagePraise p : DBInterface::getInstance()->getOfflinePraiseList(c.child.customer_no)) {
        if (p.message != key) continue;
        p.check_yn = "Y";
        DBInterface::getInstance()->updateCheckPraise(p);
    }
    return key;
}

std::string makeChat(DeviceContext& c) {
    const std::string key = keyOf(c, "chat");
    chatOf(c, key, kChatUser);
    return key;
}

std::string makeChatRead(DeviceContext& c) {
    const std::string key = keyOf(c, "chat-read");
    const MessageChat chat = chatOf(c, key, kChatUser);
    // Marks the chat as read only if the last chat is really the one just made.
    if (chat.message == key) DataInterface::getInstance()->updateReadChat(chat.seq, true);
    return key;
}

std::string makeChatsDeleted(DeviceContext& c) {
    const std::string key = keyOf(c, "chats-deleted");
    chatOf(c, key, kDeletedChatUser);
    DataInterface::getInstance()->deleteChatList(c.child.customer_no, kDeletedChatUser);
    return key;
}

std::string makeMemo(DeviceContext& c) {
    const std::string key = keyOf(c, "memo");
    DataInterface::getInstance()->putMemo(c.teacherNo, c.child.customer_no, key, MEMO_TYPE_DEFAULT);
    return key;
}

std::string makeVisit(DeviceContext& c) {
    const std::string key = keyOf(c, "visit");
    visitOf(c, key);
    return key;
}

std::string makeVisitItems(DeviceContext& c) {
    const std::string key = keyOf(c, "visit-items");
    const VisitReport report = visitOf(c, key);
    // Two item codes derived from the key, such as "pl:a:visit-items:9#1" and "#2";
    // visitItemsPresent counts exactly these.
    DataInterface::getInstance()->putVisitResultAndUpload(report, {key + "#1", key + "#2"}, {"A", "B"});
    // The upload that follows is the server's business; its answer only
    // numbers what is stored already.
    waitForProcess();
    return key;
}

std::string makeVisitChanged(DeviceContext& c) {
    const std::string key = keyOf(c, "visit-changed");
    VisitReport report = visitOf(c, key);
    // The row's message gains a "+" while the plain key is returned; visitChanged adds the "+"
    // again, so a row still holding the old message does not count.
    report.message = key + "+";
    DBInterface::getInstance()->updateVisitReport(report);
    return key;
}

std::string makeVisitDone(DeviceContext& c) {
    const std::string key = keyOf(c, "visit-done");
    DataInterface::getInstance()->updateVisitStatus(visitOf(c, key));
    return key;
}

std::string makeSetting(DeviceContext& c) {
    const int now = DBInterface::getInstance()->getStudyConfigInfo(c.child.customer_no).study_config_type;
    // Picks a value different from the current one (1 becomes 2, anything else becomes 1), so
    // finding it later shows that this write arrived.
    const int next = now == 1 ? 2 : 1;
    DataInterface::getInstance()->uploadStudyConfigInfo(c.child.customer_no, static_cast<STUDY_CONFIG_TYPE>(next));
    // An empty key reports the failure. On success the key is child number and new type, such as
    // "42:2", since the setting has no message column to carry a "pl:" text.
    if (!waitForProcess().empty()) return "";
    return IFHelper::format("%d:%d", c.child.customer_no, next);
}

std::string makeVisitDeleted(DeviceContext& c) {
    const std::string key = keyOf(c, "visit-deleted");
    DataInterface::getInstance()->deleteVisitReport(visitOf(c, key).seq);
    return key;
}

bool portfolioPresent(sqlite3* db, const std::string& key) { return rowWith(db, "portfolio", key); }
bool portfolioGone(sqlite3* db, const std::string& key) { return !rowWith(db, "portfolio", key); }
bool localPortfolioPresent(sqlite3* db, const std::string& key) { return rowWith(db, "LOCAL_PORTFOLIO", key); }
bool praisePresent(sqlite3* db, const std::string& key) { return rowWith(db, "message_praise", key); }
bool praiseSeen(sqlite3* db, const std::string& key) {
    return scalar(db, "select count(*) from message_praise where message = ? and check_yn = 'Y'", key) > 0;
}
bool chatPresent(sqlite3* db, const std::string& key) { return rowWith(db, "message_chat", key); }
bool chatRead(sqlite3* db, const std::string& key) {
    return scalar(db, "select count(*) from message_chat where message = ? and read_yn = 'Y'", key) > 0;
}
bool chatsGone(sqlite3* db, const std::string& key) {
    (void)key;
    // Looks at the whole user number instead of one key. A failed query yields -1, which is not
    // taken for "gone".
    return scalar(db, IFHelper::format("select count(*) from message_chat where user_no = %d", kDeletedChatUser)) == 0;
}
bool memoPresent(sqlite3* db, const std::string& key) { return rowWith(db, "memo", key); }
bool visitPresent(sqlite3* db, const std::string& key) { return rowWith(db, "visit_report", key); }
bool visitItemsPresent(sqlite3* db, const std::string& key) {
    // The items of the device's own row (a server copy of the uploaded visit
    // may bring them a second time).
    return scalar(db, "select count(*) from visit_result r join visit_report v on r.vr_seq = v.seq "
                      "where v.message = ?1 and r.report_item_code like ?1 || '#%'", key) == 2;
}
bool visitChanged(sqlite3* db, const std::string& key) { return rowWith(db, "visit_report", key + "+"); }
bool visitDone(sqlite3* db, const std::string& key) {
    return scalar(db, "select count(*) from visit_report where message = ? and visit_dt <> ''", key) > 0;
}
bool settingPresent(sqlite3* db, const std::string& key) {
    // Splits the key made by makeSetting: "42:2" asks for customer 42 with type 2. A key without a
    // colon, such as the empty one, is reported as not present.
    const size_t colon = key.find(':');
    if (colon == std::string::npos) return false;
    return scalar(db, IFHelper::format("select count(*) from study_config where customer_no = %s and "
                                       "study_config_type = %s",
                                       key.substr(0, colon).c_str(), key.substr(colon + 1).c_str())) > 0;
}
bool visitGone(sqlite3* db, const std::string& key) { return !rowWith(db, "visit_report", key); }

}  // namespace

const std::vector<DeviceKind>& deviceKinds() {
    // Built on the first call and kept until the program ends, so pointers returned by deviceKind
    // stay valid. The entries marked false are the deletes.
    static const std::vector<DeviceKind> kinds = {
        {"portfolio", makePortfolio, portfolioPresent},
        {"portfolio-delete", makePortfolioDelete, portfolioGone, false},
        {"local-portfolio", makeLocalPortfolio, localPortfolioPresent},
        {"praise", makePraise, praisePresent},
        {"praise-seen", makePraiseSeen, praiseSeen},
        {"chat", makeChat, chatPresent},
        {"chat-read", makeChatRead, chatRead},
        {"chats-deleted", makeChatsDeleted, chatsGone, false},
        {"memo", makeMemo, memoPresent},
        {"visit", makeVisit, visitPresent},
        {"visit-items", makeVisitItems, visitItemsPresent},
        {"visit-changed", makeVisitChanged, visitChanged},
        {"visit-done", makeVisitDone, visitDone},
        {"setting", makeSetting, settingPresent},
        {"visit-deleted", makeVisitDeleted, visitGone, false},
    };
    return kinds;
}

const DeviceKind* deviceKind(const std::string& name) {
    for (const DeviceKind& kind : deviceKinds())
        if (name == kind.name) return &kind;
    // An unknown name gives null, which lostItems in ImageCheck counts as a lost item.
    return nullptr;
}

long long scalar(sqlite3* db, const std::string& sql, const std::string& bound) {
    sqlite3_stmt* statement = nullptr;
    // Returns -1 for a query that cannot be prepared or stepped, distinct from 0 for no rows, so
    // checks using "> 0" treat an error as absent.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return -1;
    // An empty text binds nothing, which suits queries without a placeholder such as those of
    // chatsGone and settingPresent.
    if (!bound.empty()) sqlite3_bind_text(statement, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
    long long value = 0;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    else if (rc != SQLITE_DONE) value = -1;
    sqlite3_finalize(statement);
    return value;
}

}  // namespace powerloss

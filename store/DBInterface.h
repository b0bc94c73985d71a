#pragma once
// The local store: every query and update of the system's SQLite database,
// grouped by table (family and catalogue, study results and statistics,
// portfolios, messages and notices, visit reports).
//
// One instance per process, reached through getInstance() and never destroyed;
// tests may build their own stores on files of their own with the public
// constructor. Records are returned by value; the caller owns them.
//
// Results and errors:
// - a single-statement write returns true when a row changed; database errors
//   (SQLite::Exception) pass to the caller;
// - a multi-statement write runs in one transaction, catches database errors,
//   rolls back completely and returns false;
// - readers return the default record or an empty list when nothing matches,
//   and let database errors pass.
//
// Threads: any thread may call any operation. Each public operation holds the
// store's recursive mutex for its whole run, so the operations of different
// threads never interleave on the shared connection. The screens' reads go
// through reading(): a read connection of their own (WAL lets it read beside
// the one writer), so that they never wait for a server answer being stored.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/Records.h"
#include "store/SQLBase.h"

// A child's statistics of one book, read in one pass per kind instead of one
// statement per unit, type, goal and day. Only keys with results are present;
// each present record holds what the matching getResultStudyDetailInfo call
// returns, except the goals' study_title, which is not read.
struct BookStatistics {
    std::map<std::pair<int, int>, ResultStudyDetailInfo> units;  // (day_order, study_order)
    std::map<int, ResultStudyDetailInfo> types;                  // study_type
    std::map<int, ResultStudyDetailInfo> goals;                  // goal_type
    std::map<int, int> studiedUnitsOfDay;                        // day_order -> units with results
    // As getResultStudyDayCount: 2 every unit of the day studied, 1 some, 0 none.
    int dayState(int dayOrder) const;
};

// What the analysis of one book reads: the latest result with its totals and
// the book's statistics.
struct BookAnalysis {
    std::string book;            // the product code the statistics are of
    ResultStudy recent;          // as getRecentResultStudy(child, book); the default record for book ""
    BookStatistics statistics;   // as getBookStatistics(child, book)
};

class ReadConnections;  // store/ReadConnections.h

class DBInterface : public SQLBase {
public:
    // The process's store on "wrenny.sqlite" in the writable directory, made
    // from the packaged skeleton on first use. Thread-safe; when opening
    // throws, no store is kept, the exception leaves this call and the next
    // call tries again.
    static DBInterface* getInstance();

    // Opens (and on first start creates) the store at databasePath; brings the
    // version row up when it is lower than `version`. Throws SQLite::Exception
    // when the database cannot be opened.
    DBInterface(const std::string& skeletonPath, const std::string& databasePath, int version);
    // A read connection beside the store at databasePath (see SQLBase).
    DBInterface(ReadConnection, const std::string& databasePath);
    ~DBInterface();

    // The store for one screen read: `reading()->getNoticeList()`. Holds a
    // read connection of its own (from a small pool) for its life: the read
    // waits for no writer, and each operation sees the last committed state
    // of the file, never half of a transaction. On the thread that holds the
    // store lock (a completion reading what its transaction wrote) it is the
    // store itself, so such reads see their own writes; so it is when no read
    // connection can be opened on the file the store has open (the file was
    // replaced beside it, or it is not a file). Every operation of a read
    // connection that writes fails with SQLite::Exception. Use on one thread;
    // let it go soon (it holds a pool connection).
    class Reader {
    public:
        Reader(Reader&& other) noexcept;
        Reader& operator=(Reader&&) = delete;
        ~Reader();
        DBInterface* operator->() const { return store_; }
        DBInterface& operator*() const { return *store_; }
        // Whether this read goes through a read connection.
        bool onReadConnection() const { return leased_ != nullptr; }

    private:
        friend class DBInterface;
        Reader(DBInterface* store, ReadConnections* pool, std::unique_ptr<DBInterface> leased);
        DBInterface* store_;
        ReadConnections* pool_;
        std::unique_ptr<DBInterface> leased_;
    };
    Reader reading();

    // ---- clearing before a resynchronisation (errors pass) ----
    // Deletes uploaded portfolios and media (upload_seq > 0), keeps the ones
    // still on the device only, and restarts both key counters.
    bool initPortfolioList();
    bool initCustomerList();
    bool initUserInfoList();
    bool initDeliveryInfoList();

    // ---- children and parents ----
    bool putCustomerList(const std::vector<Customer>& customers);
    bool putUserInfoList(const std::vector<UserInfo>& users);
    std::vector<Customer> getCustomerList(MEMBER_TYPE kind, int number);
    std::vector<Customer> getCustomerList(int parentNo);
    Customer getCustomer(int customerNo);
    std::vector<Customer> getLastResultCustomerList(MEMBER_TYPE kind, int number);
    std::vector<Customer> getLastPortfolioCustomerList(MEMBER_TYPE kind, int number);
    std::vector<Customer> getLastReportCustomerList();

    // ---- catalogue ----
    bool putProductInfo(const ProductInfo& product);
    bool updateProductInfo(const ProductInfo& product);
    ProductInfo getProductInfo(const std::string& productCode);
    std::vector<ProductInfo> getProductInfoList();
    // The start-up check of downloaded books (DownloadedBooks.cpp): clears
    // download_dt of every book whose folder under `writableDir` lacks the
    // completion marker that a download writes last, so that the book is
    // fetched again. Returns how many were cleared. getInstance() runs it
    // once when it opens the store.
    int clearIncompleteDownloads(const std::string& writableDir);
    bool putStudyInfoList(const std::vector<StudyInfo>& units);
    bool putStudyResourceList(const std::vector<StudyResource>& resources);
    std::vector<StudyInfo> getStudyInfo(const std::string& productCode, int dayOrder);
    std::vector<StudyInfo> getStudyInfo(const std::string& studyCode);
    std::vector<StudyResource> getStudyResourceList(const std::string& studyCode);
    // Throws SQLite::Exception when no unit matches.
    int getStudyActivityType(const std::string& studyCode, const std::string& productCode);

    // ---- deliveries, settings, word game ----
    bool putDeliveryList(const std::vector<Delivery>& deliveries);
    // Replaces the children, their parents and the deliveries with the lists
    // of one member-data answer as one unit: the three tables are cleared and
    // refilled, each list stored as putCustomerList, putUserInfoList and
    // putDeliveryList store it (a list that is empty, or one of whose rows
    // changes nothing, leaves its table empty). A database error rolls the
    // whole refill back, so the rows stored before stay, and passes to the
    // caller as SQLite::Exception.
    void refillFamily(const std::vector<Customer>& customers, const std::vector<UserInfo>& users,
                      const std::vector<Delivery>& deliveries);
    Delivery getDeliveryInfo(int customerNo);
    std::vector<Delivery> getDeliveryInfoList(int customerNo);
    bool putStudyConfigList(const std::vector<StudyConfigInfo>& configs);
    // Stores the settings like putStudyConfigList, but a database error rolls
    // back and passes to the caller, so that it can be told from a list that
    // stored nothing (empty).
    void storeStudyConfigList(const std::vector<StudyConfigInfo>& configs);
    StudyConfigInfo getStudyConfigInfo(int customerNo);
    bool putWordGame(const WordGameInfo& game);
    WordGameInfo getWordGameInfo(int customerNo);

    // ---- study results and statistics ----
    bool putResultStudy(const ResultStudy& result);
    // Every result of the list with its resource results, or none of them
    // (false) when one cannot be stored: one savepoint for the list, where
    // one putResultStudy each would open and release one per result.
    bool putResultStudyList(const std::vector<ResultStudy>& results);
    bool updateUploadResultStudy(const ResultStudy& result);
    ResultStudy getRecentResultStudy(int customerNo, const std::string& productCode,
                                     const std::string& seasonCode);
    ResultStudy getRecentResultStudy(int customerNo, const std::string& productCode);
    std::vector<ResultStudy> getDayOfWeekStudyTime(int customerNo, const std::string& fromDay,
                                                   const std::string& toDay,
                                                   const std::string& seasonCode);
    std::vector<ResultStudy> getResultStudyList(const std::string& studyCode, int customerNo);
    std::vector<ResultStudy> getResultStudyList(int customerNo, const std::string& seasonCode,
                                                bool perProduct);
    std::vector<ResultStudy> getOfflineResultStudyList();
    ResultStudyDetailInfo getResultStudyDetailInfo(int customerNo, const std::string& productCode);
    ResultStudyDetailInfo getResultStudyDetailInfo(int customerNo, const std::string& productCode,
                                                   int dayOrder, int studyOrder);
    ResultStudyDetailInfo getResultStudyDetailInfo(int customerNo, const std::string& productCode,
                                                   STUDY_TYPE studyType);
    ResultStudyDetailInfo getResultStudyDetailInfo(int customerNo, const std::string& productCode,
                                                   GOAL_TYPE goalType);
    int getResultStudyWeekCount(int customerNo, const std::string& productCode, int week);
    // 0 = nothing studied, 1 = begun, 2 = every unit of the day has a result.
    int getResultStudyDayCount(int customerNo, const std::string& productCode, int dayOrder);
    BookStatistics getBookStatistics(int customerNo, const std::string& productCode);

    // ---- the weekly analysis (the same answers as the readers named, read faster) ----
    // getRecentResultStudy(child, book) and getBookStatistics(child, book) in
    // one pass over the child's results of the book: each unit code looked up
    // once and each result's seconds computed once. Where a result is not of
    // the plain form that pass reads exactly (times "YYYY-MM-DD HH:MM:SS",
    // whole or null counts, unit codes naming one unit whose day, order,
    // type and goal are whole numbers), both are read with the readers' own
    // statements instead.
    BookAnalysis getBookAnalysis(int customerNo, const std::string& productCode);
    // The same for the book of the child's latest result (the first analysis'
    // choice): `recent` as getRecentResultStudy(child, ""), the statistics of
    // that result's product code.
    BookAnalysis getLatestBookAnalysis(int customerNo);
    // For each season code, the groups of getDayOfWeekStudyTime(child, from,
    // to, season) in its order, with only dayOfWeek and current_study_time
    // filled (the other fields keep their defaults): the books' seasons read
    // once, each book's week found through the book and time index, days and
    // minutes computed once per row (by the statement's own expressions for a
    // season whose week holds a time not of the form "YYYY-MM-DD HH:MM:SS").
    std::vector<std::vector<ResultStudy>> getDayOfWeekMinutes(int customerNo, const std::string& fromDay,
                                                              const std::string& toDay,
                                                              const std::vector<std::string>& seasonCodes);
    // The resource results of the first record of getResultStudyList(studyCode,
    // child) (its latest result of the unit); empty when it has none.
    std::vector<ResultResource> getLatestResultResources(const std::string& studyCode, int customerNo);
    ResultStudyDetailInfo getResultStudyTotalStudyInfo(int customerNo, const std::string& productCode);
    ResultCountTime getLastResultInfo(int customerNo, const std::string& productCode);
    bool isCompleteBook(int customerNo, const std::string& productCode);

    // ---- portfolios ----
    bool putPortfolio(const Portfolio& portfolio);
    // Every portfolio of the list with its media, or none of them (false):
    // one savepoint for the list instead of one per portfolio.
    bool putPortfolioList(const std::vector<Portfolio>& portfolios);
    // The server's list in place of the uploaded portfolios: the database
    // ends exactly as initPortfolioList and then putPortfolioList would leave
    // it (rows, keys, key counters, the device's portfolios), or as it was
    // (false) when the database refuses a write. Rows that already hold
    // their values are not written again.
    bool replacePortfolioList(const std::vector<Portfolio>& portfolios);
    bool updatePortfolio(const Portfolio& portfolio);
    bool deletePortfolio(const Portfolio& portfolio);
    bool updateUploadPortfolio(const Portfolio& portfolio);
    bool updateSharePortfolio(int uploadSeq, bool shared);
    bool updateUserSharePortfolio(int uploadSeq, bool shared);
    bool updateHeartCount(const Portfolio& portfolio);
    // Each portfolio's count as updateHeartCount stores it, in order; a row
    // that already holds its count is not written again. A database error
    // passes, the counts before it stay.
    void updateHeartCounts(const std::vector<Portfolio>& portfolios);
    std::vector<Portfolio> getPortfolioList(int customerNo);
    std::vector<Portfolio> getPortfolioList(int customerNo, const std::string& studyCode);
    std::vector<Portfolio> getPortfolioList(int customerNo, PORTFOLIO_TYPE type, bool perProduct);
    std::vector<Portfolio> getPortfolioList(int customerNo, const std::string& seasonCode,
                                            bool perProduct);
    std::vector<Portfolio> getPortfolioList(int customerNo, PORTFOLIO_SHARE_TYPE shareType);
    std::vector<Portfolio> getPortfolioList(int customerNo, int number,
                                            const std::string& productCode, PORTFOLIO_TYPE type,
                                            ACTIVITY_TYPE activity);
    std::vector<Portfolio> getOfflinePortfolioList();
    bool putLocalPortfolio(const Portfolio& portfolio);
    bool deleteLocalPortfolio(const Portfolio& portfolio);
    std::vector<Portfolio> getLocalPortfolioList(int customerNo);
    bool putPortfolioScrap(const Portfolio& portfolio, int teacherNo);
    bool deletePortfolioScrap(const PortfolioScrap& scrap);
    std::vector<PortfolioScrap> getPortfolioScrapList(int teacherNo, const std::string& seasonCode);
    std::vector<Portfolio> getPortfolioScrapPortfolioList(const std::string& productCode,
                                                          ACTIVITY_TYPE activity);
    bool deleteStudyPortfolio(const DeleteStudyPortfolio& marker);
    std::vector<DeleteStudyPortfolio> getDeleteStudyPortfolioList(int customerNo);

    // ---- praise, chat, memos, notices ----
    // A praise made a week (7 x 86400 s) or more before it is stored is stored as seen.
    bool putPraise(const MessagePraise& praise);
    bool updateUploadPraise(const MessagePraise& praise);
    bool updateCheckPraise(const MessagePraise& praise);
    // Page 1 starts with the newest praise.
    std::vector<MessagePraise> getPraiseList(int customerNo, int page, int pageSize);
    std::vector<MessagePraise> getOfflinePraiseList(int customerNo);
    MessagePraise getLastPraise(int customerNo);
    bool putChat(const MessageChat& chat);
    bool deleteChatList(int customerNo, int userNo);
    bool updateReadChat(int seq, bool read);
    std::vector<MessageChat> getChatList(int customerNo, int userNo, MESSAGE_CHAT_TYPE type);
    std::vector<MessageChat> getChatList(int customerNo, int userNo);
    MessageChat getLastChat();
    std::vector<MessageChat> getLastChatList(const std::vector<Customer>& customers);
    std::vector<MessageChat> getUnreadChatList(int customerNo, int userNo);
    bool putMemo(const Memo& memo);
    std::vector<Memo> getMemoList(int customerNo, MEMO_TYPE type);
    bool putNotice(const Notice& notice);
    bool checkNotice(const Notice& notice);
    std::vector<Notice> getNoticeList();
    Notice getLastNotice();

    // ---- visit reports ----
    bool putVisitReport(const VisitReport& report);
    // Stores a report received from the server together with its items, as
    // one unit under one hold of the store lock: the report under a new local
    // key and each new item linked to that key. False, with nothing of the
    // report stored, on a database error or an item that changed no row.
    bool putVisitReportWithResults(const VisitReport& report);
    bool updateVisitReport(const VisitReport& report);
    bool updateVisitStatus(const VisitReport& report);
    bool updateUploadVisitReport(const VisitReport& report);
    // Stores the report's items; a report with seq 0 takes the key of the
    // report that putVisitReport inserted last (the newest report when this
    // store has inserted none).
    bool updateVisitResult(const VisitReport& report);
    bool deleteVisitReport(int seq);
    std::vector<VisitReport> getVisitReportList(int customerNo, const std::string& registDt);
    VisitReport getVisitReport(int seq);
    std::vector<VisitReport> getMonthVisitReportList(int teacherNo, const std::string& day);
    std::vector<VisitReport> getOfflineVisitReportList();
    // True when no visit of the child waits for upload.
    bool checkVisitReportUploadCount(int customerNo);
    // 1 = may be stored, 2 = the child has a visit that day, 3 = the child has
    // a visit for the same product, week and season.
    int putVisitReportValidCheck(const VisitReport& report);
    int updateVisitReportValidCheck(const VisitReport& report);

private:
    int lastPutVisitReportKey_ = 0;   // guarded by the store lock
    // The read connections of reading(), made on first use.
    std::once_flag readersMade_;
    std::unique_ptr<ReadConnections> readers_;
};

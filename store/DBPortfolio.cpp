// Portfolios and their media, the device-only portfolio tables, scraps and
// the markers of removed study portfolios.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "store/DBInterface.h"
#include "store/detail/SameValues.h"
#include "store/detail/Sql.h"

using namespace store;

namespace {

std::vector<Portfolio> readWithDefaultMedia(SQLite::Database& db, SQLite::Statement& query,
                                            const char* mediaTable = PORTFOLIO_RESOURCE) {
    SQLite::Statement media(db, IFHelper::format("select * from %s where pf_seq=?", mediaTable));
    return readAllWithChildren(query, media, &Portfolio::arrResource);
}

void insertMedia(SQLite::Database& db, const char* mediaTable, int key, const std::vector<PortfolioResource>& media) {
    auto insert = SQLBase::prepared(db, IFHelper::format("insert into %s values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?)", mediaTable));
    for (const PortfolioResource& m : media) {
        execute(insert, key, m.resource_code, m.resource_type, m.file_name, m.org_file_name, m.file_path,
                m.regist_dt, m.upload_seq, m.upload_dt);
        insert->reset();
    }
}

// One portfolio and its media, inside the caller's savepoint.
void insertPortfolioRows(SQLite::Database& db, const char* table, const char* mediaTable, const Portfolio& p) {
    auto insert = SQLBase::prepared(db, IFHelper::format(
        "insert into %s values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", table));
    execute(insert, p.portfolio_type, p.customer_no, p.user_no, p.teacher_no, p.study_code, p.product_code,
            p.thumb_file_name, p.thumb_path, p.message, p.user_share_yn, p.share_yn, p.share_heart_count,
            p.regist_dt, p.upload_seq, p.upload_dt);
    insertMedia(db, mediaTable, static_cast<int>(db.getLastInsertRowid()), p.arrResource);
}

bool insertPortfolio(SQLite::Database& db, const char* table, const char* mediaTable, const Portfolio& p) {
    return inTransaction(db, [&] {
        insertPortfolioRows(db, table, mediaTable, p);
        return true;
    });
}

// A portfolio the server knows, and its listed media the server knows, are
// found by the server's numbers: a refill of the server's list (a sign-in on
// another thread) renumbers the local keys, so a key a screen read before it
// may name another row by now (a portfolio made on the device, even).
bool removeUploadedPortfolio(SQLite::Database& db, const char* table, const char* mediaTable, const Portfolio& p) {
    SQLite::Statement key(db, IFHelper::format("select seq from %s where upload_seq = ?", table));
    key.bind(1, p.upload_seq);
    if (!key.executeStep()) return true;  // gone already
    const int seq = key.getColumn(0).getInt();
    key.reset();
    SQLite::Statement remove(db, IFHelper::format("delete from %s where seq = ?", table));
    execute(remove, seq);
    SQLite::Statement byServer(db, IFHelper::format("delete from %s where upload_seq = ? and pf_seq = ?", mediaTable));
    SQLite::Statement byKey(db, IFHelper::format("delete from %s where seq = ? and pf_seq = ?", mediaTable));
    for (const PortfolioResource& m : p.arrResource) {
        SQLite::Statement& one = m.upload_seq > 0 ? byServer : byKey;
        execute(one, m.upload_seq > 0 ? m.upload_seq : m.seq, seq);
        one.reset();
    }
    return true;
}

bool removePortfolio(SQLite::Database& db, const char* table, const char* mediaTable, const Portfolio& p) {
    return inTransaction(db, [&] {
        if (p.upload_seq > 0) return removeUploadedPortfolio(db, table, mediaTable, p);
        SQLite::Statement remove(db, IFHelper::format("delete from %s where seq = ?", table));
        execute(remove, p.seq);
        SQLite::Statement removeMedia(db, IFHelper::format("delete from %s where seq = ? and pf_seq = ?", mediaTable));
        for (const PortfolioResource& m : p.arrResource) {
            execute(removeMedia, m.seq, m.pf_seq);
            removeMedia.reset();
        }
        return true;
    });
}

// ---- the server's list in place of the uploaded portfolios ------------------
//
// Clearing the uploaded rows (initPortfolioList) and storing the answer
// (putPortfolioList) gives a known result: the rows kept (upload_seq > 0 does
// not hold) stay as they are; the answer's portfolios get the keys from one
// above the highest key kept on (from 1 when none is kept), in the answer's
// order, and its media likewise in their own table, in the order of their
// portfolios; each medium names its portfolio's new key; both key counters
// in sqlite_sequence are removed and made again, the portfolios' first, each
// holding the last key given (none for a table that was given none). The
// second sign-in mostly receives what is stored already, so the refill
// writes only the difference to that result: a row already holding its
// values under its key is left alone, a row holding others is updated, a
// missing row is inserted under its key, a cleared row that no key of the
// answer reuses is deleted. The database ends exactly as the clearing and
// storing would leave it.

constexpr const char* kPortfolioColumns =
    "portfolio_type, customer_no, user_no, teacher_no, study_code, product_code, thumb_file_name, thumb_path, "
    "message, user_share_yn, share_yn, share_heart_count, regist_dt, upload_seq, upload_dt";
constexpr const char* kMediaColumns =
    "pf_seq, resource_code, resource_type, file_name, org_file_name, file_path, regist_dt, upload_seq, upload_dt";

// The writes that turn a table's cleared rows into the answer's rows.
struct RefillPlan {
    int64_t firstKey = 1;            // the key of the answer's first row
    std::vector<int64_t> deletes;    // cleared rows that no answer row reuses
    std::vector<size_t> updates;     // answer rows whose key holds other values
    std::vector<size_t> inserts;     // answer rows whose key holds no row
};

// Compares the rows of `table` that the clearing removes (upload_seq > 0),
// in key order, with the `count` rows of the answer under the keys they
// would get. `same(row, i)` says whether the stored row (its columns from 1
// on, in `columns` order) holds the answer's row i.
template <class Same>
RefillPlan planRefill(SQLite::Database& db, const char* table, const char* columns, size_t count, Same&& same) {
    RefillPlan plan;
    const int64_t kept = db.execAndGet(IFHelper::format(
        "select coalesce(max(seq), 0) from %s where (upload_seq > 0) is not 1", table)).getInt64();
    plan.firstKey = std::max<int64_t>(kept, 0) + 1;
    SQLite::Statement cleared(db, IFHelper::format(
        "select seq, %s from %s where upload_seq > 0 order by seq", columns, table));
    size_t next = 0;  // the first answer row whose key has not been met
    while (cleared.executeStep()) {
        const int64_t key = cleared.getColumn(0).getInt64();
        while (next < count && plan.firstKey + static_cast<int64_t>(next) < key) plan.inserts.push_back(next++);
        if (next < count && plan.firstKey + static_cast<int64_t>(next) == key) {
            if (!same(cleared, next)) plan.updates.push_back(next);
            ++next;
        } else {
            plan.deletes.push_back(key);
        }
    }
    while (next < count) plan.inserts.push_back(next++);
    return plan;
}

// "a, b" as "a = ?, b = ?".
std::string assignmentsOf(const std::string& columns) {
    std::string assignments;
    size_t from = 0;
    while (from < columns.size()) {
        size_t comma = columns.find(',', from);
        if (comma == std::string::npos) comma = columns.size();
        std::string name = columns.substr(from, comma - from);
        name.erase(0, name.find_first_not_of(' '));
        assignments += (assignments.empty() ? "" : ", ") + name + " = ?";
        from = comma + 1;
    }
    return assignments;
}

// Applies `plan`: `bind(statement, i)` binds the answer row i's values from
// parameter 1 on, in `columns` order; the key follows them.
template <class Bind>
void applyRefill(SQLite::Database& db, const char* table, const char* columns, int columnCount,
                 const RefillPlan& plan, Bind&& bind) {
    const auto keyOf = [&](size_t i) { return static_cast<int64_t>(plan.firstKey + static_cast<int64_t>(i)); };
    if (!plan.deletes.empty()) {
        auto remove = SQLBase::prepared(db, IFHelper::format("delete from %s where seq = ?", table));
        for (int64_t key : plan.deletes) {
            remove->bind(1, key);
            remove->exec();
            remove->reset();
        }
    }
    if (!plan.updates.empty()) {
        auto update = SQLBase::prepared(db, IFHelper::format("update %s set %s where seq = ?", table,
                                                             assignmentsOf(columns).c_str()));
        for (size_t i : plan.updates) {
            bind(*update, i);
            update->bind(columnCount + 1, keyOf(i));
            update->exec();
            update->reset();
        }
    }
    if (!plan.inserts.empty()) {
        std::string marks = "?";
        for (int c = 0; c < columnCount; ++c) marks += ", ?";
        auto insert = SQLBase::prepared(db, IFHelper::format("insert into %s (%s, seq) values(%s)", table, columns,
                                                             marks.c_str()));
        for (size_t i : plan.inserts) {
            bind(*insert, i);
            insert->bind(columnCount + 1, keyOf(i));
            insert->exec();
            insert->reset();
        }
    }
}

struct MediumOf {
    int portfolioKey;
    const PortfolioResource* medium;
};

void refillServerPortfolios(SQLite::Database& db, const std::vector<Portfolio>& portfolios) {
    const RefillPlan plan = planRefill(db, PORTFOLIO, kPortfolioColumns, portfolios.size(),
                                       [&](SQLite::Statement& row, size_t i) {
        const Portfolio& p = portfolios[i];
        return holdsAll(row, 1, p.portfolio_type, p.customer_no, p.user_no, p.teacher_no, p.study_code,
                        p.product_code, p.thumb_file_name, p.thumb_path, p.message, p.user_share_yn, p.share_yn,
                        p.share_heart_count, p.regist_dt, p.upload_seq, p.upload_dt);
    });
    std::vector<MediumOf> media;
    for (size_t i = 0; i < portfolios.size(); ++i) {
        // Keys are ints in the records, as the inserts' last row ids are.
        const int key = static_cast<int>(plan.firstKey + static_cast<int64_t>(i));
        for (const PortfolioResource& m : portfolios[i].arrResource) media.push_back({key, &m});
    }
    const RefillPlan mediaPlan = planRefill(db, PORTFOLIO_RESOURCE, kMediaColumns, media.size(),
                                            [&](SQLite::Statement& row, size_t i) {
        const PortfolioResource& m = *media[i].medium;
        return holdsAll(row, 1, media[i].portfolioKey, m.resource_code, m.resource_type, m.file_name,
                        m.org_file_name, m.file_path, m.regist_dt, m.upload_seq, m.upload_dt);
    });

    applyRefill(db, PORTFOLIO, kPortfolioColumns, 15, plan, [&](SQLite::Statement& s, size_t i) {
        const Portfolio& p = portfolios[i];
        SQLite::bind(s, p.portfolio_type, p.customer_no, p.user_no, p.teacher_no, p.study_code, p.product_code,
                     p.thumb_file_name, p.thumb_path, p.message, p.user_share_yn, p.share_yn, p.share_heart_count,
                     p.regist_dt, p.upload_seq, p.upload_dt);
    });
    applyRefill(db, PORTFOLIO_RESOURCE, kMediaColumns, 9, mediaPlan, [&](SQLite::Statement& s, size_t i) {
        const PortfolioResource& m = *media[i].medium;
        SQLite::bind(s, media[i].portfolioKey, m.resource_code, m.resource_type, m.file_name, m.org_file_name,
                     m.file_path, m.regist_dt, m.upload_seq, m.upload_dt);
    });

    // The key counters as the clearing and the inserts leave them.
    for (const char* table : {PORTFOLIO, PORTFOLIO_RESOURCE})
        db.exec(IFHelper::format("delete from sqlite_sequence where name='%s' COLLATE NOCASE", table));
    auto counter = SQLBase::prepared(db, "insert into sqlite_sequence(name, seq) values(?, ?)");
    if (!portfolios.empty()) {
        counter->bind(1, PORTFOLIO);
        counter->bind(2, plan.firstKey + static_cast<int64_t>(portfolios.size()) - 1);
        counter->exec();
        counter->reset();
    }
    if (!media.empty()) {
        counter->bind(1, PORTFOLIO_RESOURCE);
        counter->bind(2, mediaPlan.firstKey + static_cast<int64_t>(media.size()) - 1);
        counter->exec();
        counter->reset();
    }
}

const char* shareFragment(PORTFOLIO_SHARE_TYPE shareType) {
    switch (shareType) {
        case SHARE_PARENT_FREE: return " and user_no > 0 and user_share_yn = 'Y' and portfolio_type = 2";
        case SHARE_STUDY: return " and user_share_yn = 'Y' and portfolio_type = 1";
        case SHARE_TEACHER_FREE: return " and user_no = 0 and teacher_no > 0 and portfolio_type = 2 and upload_seq > 0";
        case SHARE_CHILD_FREE: return " and user_no = 0 and teacher_no = 0 and user_share_yn = 'Y' and portfolio_type = 2";
    }
    return " and share_yn = 'Y' and portfolio_type = 2";
}

}  // namespace

bool DBInterface::putPortfolio(const Portfolio& portfolio) {
    auto guard = lockStore();
    // A portfolio without a server number was made on the device: it must
    // survive a power loss. The server's portfolios come again with the next
    // synchronisation.
    std::optional<DurableWrites> durable;
    if (portfolio.upload_seq == 0) durable.emplace(*this);
    return insertPortfolio(database, PORTFOLIO, PORTFOLIO_RESOURCE, portfolio);
}

namespace {
// Whether a list holds a portfolio without a server number, one made here.
bool holdsDeviceMade(const std::vector<Portfolio>& portfolios) {
    for (const Portfolio& p : portfolios)
        if (p.upload_seq == 0) return true;
    return false;
}
}  // namespace

bool DBInterface::putPortfolioList(const std::vector<Portfolio>& portfolios) {
    auto guard = lockStore();
    // As putPortfolio: a list holding a portfolio made on the device is
    // durable once stored.
    std::optional<DurableWrites> durable;
    if (holdsDeviceMade(portfolios)) durable.emplace(*this);
    return inTransaction(database, [&] {
        for (const Portfolio& p : portfolios) insertPortfolioRows(database, PORTFOLIO, PORTFOLIO_RESOURCE, p);
        return true;
    });
}

bool DBInterface::replacePortfolioList(const std::vector<Portfolio>& portfolios) {
    auto guard = lockStore();
    // As putPortfolioList: a list holding a portfolio made on the device is
    // durable once stored.
    std::optional<DurableWrites> durable;
    if (holdsDeviceMade(portfolios)) durable.emplace(*this);
    return inTransaction(database, [&] {
        refillServerPortfolios(database, portfolios);
        return true;
    });
}

bool DBInterface::updatePortfolio(const Portfolio& p) {
    auto guard = lockStore();
    return inTransaction(database, [&] {
        SQLite::Statement update(database, IFHelper::format(
            "update %s set portfolio_type = ?, customer_no = ?, user_no = ?, teacher_no = ?, study_code = ?, "
            "product_code = ?, thumb_file_name = ?, thumb_path = ?, message = ?, user_share_yn = ?, share_yn = ?, "
            "share_heart_count = ?, regist_dt = ?, upload_seq = ?, upload_dt = ? where upload_seq = ?", PORTFOLIO));
        execute(update, p.portfolio_type, p.customer_no, p.user_no, p.teacher_no, p.study_code, p.product_code,
                p.thumb_file_name, p.thumb_path, p.message, p.user_share_yn, p.share_yn, p.share_heart_count,
                p.regist_dt, p.upload_seq, p.upload_dt, p.upload_seq);
        int key = database.execAndGet(
            IFHelper::format("select seq from %s where upload_seq = %d", PORTFOLIO, p.upload_seq)).getInt();
        int media = database.execAndGet(
            IFHelper::format("select count(*) from %s where pf_seq=%d", PORTFOLIO_RESOURCE, key)).getInt();
        if (media > 0) {
            SQLite::Statement remove(database, IFHelper::format("delete from %s where pf_seq = ?", PORTFOLIO_RESOURCE));
            execute(remove, key);
        }
        insertMedia(database, PORTFOLIO_RESOURCE, key, p.arrResource);
        return true;
    });
}

bool DBInterface::deletePortfolio(const Portfolio& portfolio) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    return removePortfolio(database, PORTFOLIO, PORTFOLIO_RESOURCE, portfolio);
}

bool DBInterface::updateUploadPortfolio(const Portfolio& p) {
    auto guard = lockStore();
    // The portfolio and its media are marked together: a portfolio marked as
    // uploaded is cleared before the next list is stored, and media left
    // unmarked would stay behind without it. Durable: a mark lost to a power
    // cut would send the portfolio again, and the server would keep it twice.
    DurableWrites durable(*this);
    Savepoint unit(database);
    SQLite::Statement update(database, IFHelper::format(
        "update %s set upload_seq = ?, upload_dt = ? where customer_no = ? and study_code = ? and regist_dt = ?",
        PORTFOLIO));
    int changed = execute(update, p.upload_seq, IFHelper::getCurrentDate(true), p.customer_no, p.study_code, p.regist_dt);
    int key = database.execAndGet(
        IFHelper::format("select seq from %s where upload_seq = %d", PORTFOLIO, p.upload_seq)).getInt();
    SQLite::Statement media(database,
        IFHelper::format("update %s set upload_seq = ?, upload_dt = ? where pf_seq = ?", PORTFOLIO_RESOURCE));
    for (const PortfolioResource& m : p.arrResource) {
        execute(media, m.upload_seq, m.upload_dt, key);
        media.reset();
    }
    unit.release();
    return changed > 0;
}

bool DBInterface::updateSharePortfolio(int uploadSeq, bool shared) {
    auto guard = lockStore();
    SQLite::Statement update(database, IFHelper::format("update %s set share_yn = ? where upload_seq = ?", PORTFOLIO));
    return execute(update, shared ? "Y" : "N", uploadSeq) > 0;
}

bool DBInterface::updateUserSharePortfolio(int uploadSeq, bool shared) {
    auto guard = lockStore();
    SQLite::Statement update(database, IFHelper::format("update %s set user_share_yn = ? where upload_seq = ?", PORTFOLIO));
    return execute(update, shared ? "Y" : "N", uploadSeq) > 0;
}

bool DBInterface::updateHeartCount(const Portfolio& p) {
    auto guard = lockStore();
    auto update = prepared(database, IFHelper::format(
        "update %s set share_heart_count = ? where customer_no = ? and upload_seq = ?", PORTFOLIO));
    return execute(update, p.share_heart_count, p.customer_no, p.upload_seq) > 0;
}

void DBInterface::updateHeartCounts(const std::vector<Portfolio>& portfolios) {
    auto guard = lockStore();
    // The statement of updateHeartCount, without writing a row that holds
    // its count already (IS NOT: a NULL count is written too).
    auto update = prepared(database, IFHelper::format(
        "update %s set share_heart_count = ? where customer_no = ? and upload_seq = ? and share_heart_count is not ?",
        PORTFOLIO));
    for (const Portfolio& p : portfolios) {
        execute(update, p.share_heart_count, p.customer_no, p.upload_seq, p.share_heart_count);
        update->reset();
    }
}

std::vector<Portfolio> DBInterface::getPortfolioList(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no=? and substr(datetime(regist_dt,'+9 month'), 1, 10) > "
        "substr(datetime('now','localtime'), 1, 10) and seq not in (select pf_seq from %s) order by regist_dt desc",
        PORTFOLIO, DELETE_STUDY_PORTFOLIO));
    query.bind(1, customerNo);
    return readWithDefaultMedia(database, query);
}

std::vector<Portfolio> DBInterface::getPortfolioList(int customerNo, const std::string& studyCode) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no=? and study_code = ? and seq not in (select pf_seq from %s) order by "
        "regist_dt desc", PORTFOLIO, DELETE_STUDY_PORTFOLIO));
    SQLite::bind(query, customerNo, studyCode);
    return readWithDefaultMedia(database, query);
}

std::vector<Portfolio> DBInterface::getPortfolioList(int customerNo, PORTFOLIO_TYPE type, bool perProduct) {
    auto guard = lockStore();
    std::string sql = IFHelper::format(
        "select * from %s where customer_no=? and portfolio_type = ? and seq not in (select pf_seq from %s)",
        PORTFOLIO, DELETE_STUDY_PORTFOLIO);
    sql += perProduct ? " group by product_code order by product_code" : " order by regist_dt desc";
    SQLite::Statement query(database, sql);
    SQLite::bind(query, customerNo, static_cast<int>(type));
    return readWithDefaultMedia(database, query);
}

std::vector<Portfolio> DBInterface::getPortfolioList(int customerNo, const std::string& seasonCode, bool perProduct) {
    auto guard = lockStore();
    std::string sql = IFHelper::format(
        "select * from %s p inner join %s i on p.study_code = i.study_code where p.customer_no = ? and "
        "p.portfolio_type = 1 and p.seq not in (select pf_seq from %s) and i.season_code = ?",
        PORTFOLIO, STUDY_INFO, DELETE_STUDY_PORTFOLIO);
    sql += perProduct ? " group by p.product_code order by p.product_code" : " order by p.regist_dt desc";
    SQLite::Statement query(database, sql);
    SQLite::bind(query, customerNo, seasonCode);
    return readWithDefaultMedia(database, query);
}

std::vector<Portfolio> DBInterface::getPortfolioList(int customerNo, PORTFOLIO_SHARE_TYPE shareType) {
    auto guard = lockStore();
    std::string sql = IFHelper::format(
        "select * from %s where substr(datetime(regist_dt,'+8 month'), 1, 10) > "
        "substr(datetime('now','localtime'), 1, 10) and seq not in (select pf_seq from %s) and customer_no = ?",
        PORTFOLIO, DELETE_STUDY_PORTFOLIO);
    sql += shareFragment(shareType);
    sql += " order by regist_dt desc";
    SQLite::Statement query(database, sql);
    query.bind(1, customerNo);
    return readWithDefaultMedia(database, query);
}

std::vector<Portfolio> DBInterface::getPortfolioList(int customerNo, int /*number: not used by the query*/,
                                                     const std::string& productCode, PORTFOLIO_TYPE type,
                                                     ACTIVITY_TYPE activity) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s c where customer_no = ? and product_code = ? and portfolio_type = ? and (select "
        "activity_type from %s r where r.study_code = c.study_code) = ? and substr(datetime(regist_dt,'+8 month'), "
        "1, 10) > substr(datetime('now','localtime'), 1, 10) order by regist_dt desc limit 2", PORTFOLIO, STUDY_INFO));
    SQLite::bind(query, customerNo, productCode, static_cast<int>(type), static_cast<int>(activity));
    SQLite::Statement media(database, IFHelper::format("select * from %s where pf_seq = ? order by seq", PORTFOLIO_RESOURCE));
    return readAllWithChildren(query, media, &Portfolio::arrResource);
}

std::vector<Portfolio> DBInterface::getOfflinePortfolioList() {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where upload_seq=0", PORTFOLIO));
    return readWithDefaultMedia(database, query);
}

bool DBInterface::putLocalPortfolio(const Portfolio& portfolio) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    return insertPortfolio(database, LOCAL_PORTFOLIO, LOCAL_PORTFOLIO_RESOURCE, portfolio);
}

bool DBInterface::deleteLocalPortfolio(const Portfolio& portfolio) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    return removePortfolio(database, LOCAL_PORTFOLIO, LOCAL_PORTFOLIO_RESOURCE, portfolio);
}

std::vector<Portfolio> DBInterface::getLocalPortfolioList(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where customer_no=? and substr(datetime(regist_dt,'+8 month'), 1, 10) > "
        "substr(datetime('now','localtime'), 1, 10) order by regist_dt desc", LOCAL_PORTFOLIO));
    query.bind(1, customerNo);
    return readWithDefaultMedia(database, query, LOCAL_PORTFOLIO_RESOURCE);
}

bool DBInterface::putPortfolioScrap(const Portfolio& p, int teacherNo) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    int count = database.execAndGet(
        IFHelper::format("select count(*) from %s where upload_seq = %d", PORTFOLIO_SCRAP, p.upload_seq)).getInt();
    if (count > 0) return false;
    SQLite::Statement insert(database, IFHelper::format("insert into %s values(null, ?, ?, ?, ?, ?, ?, ?)", PORTFOLIO_SCRAP));
    return execute(insert, p.customer_no, teacherNo, p.study_code, p.product_code, p.regist_dt, p.upload_seq,
                   IFHelper::getCurrentDate(true)) > 0;
}

bool DBInterface::deletePortfolioScrap(const PortfolioScrap& scrap) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    SQLite::Statement remove(database, IFHelper::format("delete from %s where seq = ?", PORTFOLIO_SCRAP));
    return execute(remove, scrap.seq) > 0;
}

std::vector<PortfolioScrap> DBInterface::getPortfolioScrapList(int teacherNo, const std::string& seasonCode) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s s inner join %s i on s.study_code = i.study_code where teacher_no = ? and "
        "i.season_code = ? group by s.product_code order by s.product_code", PORTFOLIO_SCRAP, STUDY_INFO));
    SQLite::bind(query, teacherNo, seasonCode);
    return readAll<PortfolioScrap>(query);
}

std::vector<Portfolio> DBInterface::getPortfolioScrapPortfolioList(const std::string& productCode,
                                                                   ACTIVITY_TYPE activity) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s s inner join %s p on p.upload_seq = s.upload_seq where p.product_code = ? and (select "
        "activity_type from %s i where i.study_code = p.study_code) = ? order by s.scrap_dt desc limit 3",
        PORTFOLIO_SCRAP, PORTFOLIO, STUDY_INFO));
    SQLite::bind(query, productCode, static_cast<int>(activity));
    SQLite::Statement media(database,
        IFHelper::format("select * from %s where pf_seq=? order by upload_dt desc", PORTFOLIO_RESOURCE));
    return readAllWithChildren(query, media, &Portfolio::arrResource);
}

bool DBInterface::deleteStudyPortfolio(const DeleteStudyPortfolio& marker) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    SQLite::Statement insert(database, IFHelper::format("insert into %s values(?, ?)", DELETE_STUDY_PORTFOLIO));
    return execute(insert, marker.pf_seq, marker.customer_no) > 0;
}

std::vector<DeleteStudyPortfolio> DBInterface::getDeleteStudyPortfolioList(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where customer_no = ?", DELETE_STUDY_PORTFOLIO));
    query.bind(1, customerNo);
    return readAll<DeleteStudyPortfolio>(query);
}

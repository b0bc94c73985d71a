// Portfolios with their media, time windows, share filters, removal markers,
// scraps, the device-only tables and the clearing before a resynchronisation.
#include <set>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

// The owner of the portfolios made here; 77 and 99 stand for other children in the tests below.
constexpr int kChild = 1;

// An upload_seq of 0 means that the server has not numbered the medium yet.
PortfolioResource media(const std::string& name, int uploadSeq = 0) {
    PortfolioResource m;
    m.file_name = name;
    m.upload_seq = uploadSeq;
    return m;
}

// The default date is worked out anew at each call, so two calls may differ by a second; a test
// that needs equal rows in two stores must make the portfolio once and pass it to both. The codes
// U1 and P1 match the study unit stored in SetUp.
Portfolio portfolio(const std::string& message, int uploadSeq = 0, const std::string& registDt = localTime()) {
    Portfolio p;
    p.customer_no = kChild;
    p.message = message;
    p.upload_seq = uploadSeq;
    p.regist_dt = registDt;
    p.study_code = "U1";
    p.product_code = "P1";
    p.share_yn = "Y";
    p.user_share_yn = "Y";
    return p;
}

// A set drops both order and duplicates, so the tests that depend on either look at the list's
// size or at single entries instead.
std::set<std::string> messages(const std::vector<Portfolio>& list) {
    std::set<std::string> result;
    for (const Portfolio& p : list) result.insert(p.message);
    return result;
}

class PortfolioStore : public StoreTest {
protected:
    // The portfolios carry only the codes U1 and P1. The season S1 and the activity ACTIVITY_DRAW
    // come from this unit, so without it the lists by season and by activity would find nothing.
    void SetUp() override {
        StoreTest::SetUp();
        StudyInfo unit;
        unit.study_code = "U1";
        unit.product_code = "P1";
        unit.season_code = "S1";
        unit.activity_type = ACTIVITY_DRAW;
        ASSERT_TRUE(store->putStudyInfoList({unit}));
    }
    // A failed ASSERT here leaves only this helper: the failure is recorded, but the calling test
    // runs on.
    void put(const Portfolio& p) { ASSERT_TRUE(store->putPortfolio(p)); }
    // Gives 0 when no portfolio has the message, which is no valid key, as the counters hand out
    // keys from 1. Messages should be unique within a test that uses this.
    int seqOf(const std::string& message) {
        SQLite::Database db = peer();
        SQLite::Statement q(db, "select seq from portfolio where message = ?");
        q.bind(1, message);
        return q.executeStep() ? q.getColumn(0).getInt() : 0;
    }
};

}  // namespace

TEST_F(PortfolioStore, PortfolioAndMediaAreStoredAndRemovedTogether) {
    Portfolio p = portfolio("first");
    p.arrResource = {media("a"), media("b"), media("c")};
    put(p);
    std::vector<Portfolio> offline = store->getOfflinePortfolioList();
    ASSERT_EQ(1u, offline.size());
    ASSERT_EQ(3u, offline[0].arrResource.size());
    // pf_seq ties a medium to the local key of its portfolio, which is known only once the
    // portfolio's row has been stored.
    for (const PortfolioResource& m : offline[0].arrResource) EXPECT_EQ(offline[0].seq, m.pf_seq);

    // A failure in the third media row leaves nothing of the second portfolio.
    failInsertWhen("portfolio_resource", "new.file_name = 'bad'");
    Portfolio broken = portfolio("second");
    broken.arrResource = {media("x"), media("y"), media("bad")};
    // The failure comes back as false, not as an exception. The counts below are still those of
    // the first portfolio, so neither the second one's row nor x and y, listed before the bad
    // medium, were kept.
    EXPECT_FALSE(store->putPortfolio(broken));
    EXPECT_EQ(1, count("select count(*) from portfolio"));
    EXPECT_EQ(3, count("select count(*) from portfolio_resource"));

    // Deleting removes the portfolio and only the media it lists.
    Portfolio stored = offline[0];
    // Taking c off the list makes a and b go with the portfolio while the row of c stays.
    stored.arrResource.pop_back();
    ASSERT_TRUE(store->deletePortfolio(stored));
    EXPECT_EQ(0, count("select count(*) from portfolio"));
    EXPECT_EQ(1, count("select count(*) from portfolio_resource where file_name = 'c'"));
}

TEST_F(PortfolioStore, DeletingAServersPortfolioReadBeforeARefillDeletesThatOne) {
    // A screen read the server's portfolio A; a sign-in has since refilled
    // the list, and A's local key now belongs to a portfolio made on the
    // device. Deleting A deletes A (found by the server's number), never the
    // portfolio made on the device.
    Portfolio a = portfolio("from the server");
    a.upload_seq = 41;
    PortfolioResource m = media("a.jpg");
    m.upload_seq = 410;
    a.arrResource = {m};
    ASSERT_TRUE(store->replacePortfolioList({a}));
    put(portfolio("made on the device"));
    Portfolio stale = a;
    // The copy now contradicts itself: its local key is that of the device's portfolio, while
    // upload_seq still says 41. The server's number has to win.
    stale.seq = seqOf("made on the device");
    stale.arrResource[0].seq = 1;
    stale.arrResource[0].pf_seq = stale.seq;
    ASSERT_TRUE(store->deletePortfolio(stale));
    EXPECT_EQ(0, count("select count(*) from portfolio where upload_seq = 41"));
    // The medium of A goes as well, although pf_seq in the copy names the device's portfolio.
    EXPECT_EQ(0, count("select count(*) from portfolio_resource where upload_seq = 410"));
    EXPECT_EQ(1, count("select count(*) from portfolio where message = 'made on the device'"));
}

TEST_F(PortfolioStore, UpdateReplacesTheMediaOfTheServersPortfolio) {
    Portfolio p = portfolio("old", 30);
    p.arrResource = {media("a"), media("b"), media("c")};
    put(p);
    p.message = "new";
    p.arrResource = {media("d"), media("e")};
    // put takes its argument by const reference, so p never learned its local key; the row is
    // found by the server's number, 30.
    ASSERT_TRUE(store->updatePortfolio(p));
    std::vector<Portfolio> list = store->getPortfolioList(kChild);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("new", list[0].message);
    ASSERT_EQ(2u, list[0].arrResource.size());
    EXPECT_EQ("d", list[0].arrResource[0].file_name);
    // Counts the whole table: the rows of a, b and c are gone, not merely cut off from their
    // portfolio.
    EXPECT_EQ(2, count("select count(*) from portfolio_resource"));

    // No portfolio with that server number: rolled back, false.
    Portfolio unknown = portfolio("ghost", 31);
    unknown.arrResource = {media("z")};
    EXPECT_FALSE(store->updatePortfolio(unknown));
    // Still d and e only, so the medium z of the unknown portfolio was not left behind.
    EXPECT_EQ(2, count("select count(*) from portfolio_resource"));
}

TEST_F(PortfolioStore, UploadAnswerMarksPortfolioAndEveryMediaRow) {
    Portfolio p = portfolio("made here");
    p.arrResource = {media("a"), media("b")};
    put(p);
    // The copy has no local key, since put cannot fill one in; the stored row has to be found by
    // the other fields that the answer repeats.
    Portfolio answer = p;
    answer.upload_seq = 70;
    answer.arrResource = {media("a", 7), media("b", 8)};
    ASSERT_TRUE(store->updateUploadPortfolio(answer));
    // The answer's numbers are not matched to the media one by one: each is written to all rows of
    // the portfolio, so both end with 8, the last one.
    EXPECT_EQ(2, count("select count(*) from portfolio_resource where upload_seq = 8"));
    EXPECT_TRUE(store->getOfflinePortfolioList().empty());
    // The answer brings no upload time; the store writes its own, 19 characters long like
    // "2024-01-01 10:00:00".
    EXPECT_EQ(19u, store->getPortfolioList(kChild)[0].upload_dt.size());

    // The share flags are found by the server's number. They arrive as a bool and are stored as Y
    // or N; a number that no portfolio has, such as 71 below, gives false.
    EXPECT_TRUE(store->updateSharePortfolio(70, false));
    EXPECT_TRUE(store->updateUserSharePortfolio(70, false));
    Portfolio hearts = answer;
    hearts.share_heart_count = 4;
    EXPECT_TRUE(store->updateHeartCount(hearts));
    Portfolio stored = store->getPortfolioList(kChild)[0];
    EXPECT_EQ("N", stored.share_yn);
    EXPECT_EQ("N", stored.user_share_yn);
    EXPECT_EQ(4, stored.share_heart_count);
    EXPECT_FALSE(store->updateSharePortfolio(71, true));

    // No such local portfolio and no portfolio with that number: the key look-up throws.
    Portfolio stray = portfolio("stray", 0, "2001-01-01 00:00:00");
    stray.upload_seq = 99;
    EXPECT_THROW(store->updateUploadPortfolio(stray), SQLite::Exception);
}

// The portfolio and its media are marked together or not at all: a
// portfolio marked without its media would be cleared before the next list,
// leaving its media behind.
TEST_F(PortfolioStore, UploadAnswerThatCannotMarkTheMediaMarksNothing) {
    Portfolio p = portfolio("made here");
    p.arrResource = {media("a")};
    put(p);
    // The trigger refuses updates only, so media could still be inserted. It is made after put all
    // the same, so that the portfolio is stored under normal conditions.
    peer().exec("CREATE TRIGGER fail_media BEFORE UPDATE ON portfolio_resource "
                "BEGIN SELECT RAISE(ABORT, 'injected fault'); END");
    Portfolio answer = p;
    answer.upload_seq = 70;
    answer.arrResource = {media("a", 7)};
    EXPECT_THROW(store->updateUploadPortfolio(answer), SQLite::Exception);
    // The portfolio is still offline and has no number, so its own mark was taken back when the
    // one on the medium failed.
    EXPECT_EQ(1u, store->getOfflinePortfolioList().size());
    EXPECT_EQ(0, count("select count(*) from portfolio where upload_seq > 0"));
}

// A few days past the window, so that month-end normalisation of the date
// arithmetic cannot move a portfolio back into it.
TEST_F(PortfolioStore, TimeWindowsOfTheLists) {
    Portfolio fresh = portfolio("fresh", 1);
    Portfolio eight = portfolio("eight", 2, localTime("-8 months", "-5 days"));
    Portfolio nine = portfolio("nine", 3, localTime("-9 months", "-5 days"));
    for (Portfolio* p : {&fresh, &eight, &nine}) {
        p->portfolio_type = PORTFOLIO_STUDY;
        put(*p);
        // The same three portfolios also go into the device-only tables, whose list has a window
        // of its own.
        ASSERT_TRUE(store->putLocalPortfolio(*p));
    }
    // The plain list still holds the portfolio of 8 months and 5 days but not the one of 9 months
    // and 5 days. The three lists after it have a shorter window and drop both.
    EXPECT_EQ((std::set<std::string>{"fresh", "eight"}), messages(store->getPortfolioList(kChild)));
    EXPECT_EQ((std::set<std::string>{"fresh"}), messages(store->getPortfolioList(kChild, SHARE_STUDY)));
    EXPECT_EQ((std::set<std::string>{"fresh"}),
              messages(store->getPortfolioList(kChild, 0, "P1", PORTFOLIO_STUDY, ACTIVITY_DRAW)));
    EXPECT_EQ((std::set<std::string>{"fresh"}), messages(store->getLocalPortfolioList(kChild)));
    // Lists without a window keep all three.
    EXPECT_EQ(3u, store->getPortfolioList(kChild, "U1").size());
    EXPECT_EQ(3u, store->getPortfolioList(kChild, PORTFOLIO_STUDY, false).size());

    // The activity list holds the two newest only.
    for (const char* when : {"-2 hours", "-1 hours"}) {
        // With these two, three portfolios lie inside the window, made now, one hour ago and two
        // hours ago; the limit of two pushes out the oldest.
        Portfolio p = portfolio(std::string("fresh ") + when, 0, localTime(when));
        p.portfolio_type = PORTFOLIO_STUDY;
        put(p);
    }
    std::vector<Portfolio> newest = store->getPortfolioList(kChild, 0, "P1", PORTFOLIO_STUDY, ACTIVITY_DRAW);
    ASSERT_EQ(2u, newest.size());
    EXPECT_EQ("fresh", newest[0].message);
    EXPECT_EQ("fresh -1 hours", newest[1].message);
}

TEST_F(PortfolioStore, ShareTypeFragments) {
    // user and teacher say who made the portfolio, with 0 for neither; userShare and share are the
    // two flags, and upload is the server's number, 0 for none.
    struct Kind { const char* name; int type; int user; int teacher; const char* userShare; const char* share; int upload; };
    // Several kinds differ from a neighbour in one thing a filter must notice. "parent free
    // unshared" has only userShare turned to N and drops out of the parents' list; "teacher free
    // local" lacks only a server number and drops out of the teachers' list; "shared free" differs
    // from "teacher free" in share, which makes it appear under type 0 as well.
    const Kind kinds[] = {
        {"parent free", PORTFOLIO_FREE, 10, 0, "Y", "N", 1},
        {"parent free unshared", PORTFOLIO_FREE, 10, 0, "N", "N", 2},
        {"study", PORTFOLIO_STUDY, 0, 0, "Y", "N", 3},
        {"teacher free", PORTFOLIO_FREE, 0, 9, "N", "N", 4},
        {"teacher free local", PORTFOLIO_FREE, 0, 9, "N", "N", 0},
        {"child free", PORTFOLIO_FREE, 0, 0, "Y", "N", 5},
        {"shared free", PORTFOLIO_FREE, 0, 9, "N", "Y", 6},
    };
    for (const Kind& k : kinds) {
        Portfolio p = portfolio(k.name, k.upload);
        p.portfolio_type = k.type;
        p.user_no = k.user;
        p.teacher_no = k.teacher;
        // portfolio() sets both flags to Y, so both have to be overwritten for each kind.
        p.user_share_yn = k.userShare;
        p.share_yn = k.share;
        put(p);
    }
    // The type is kept as an int so that 0 can be tried too; the call below casts it. With 0 only
    // share_yn decides, and "shared free" is the one kind that has it at Y.
    struct Case { int shareType; std::set<std::string> expected; };
    const Case cases[] = {
        {SHARE_PARENT_FREE, {"parent free"}},
        {SHARE_STUDY, {"study"}},
        {SHARE_TEACHER_FREE, {"teacher free", "shared free"}},
        {SHARE_CHILD_FREE, {"child free"}},
        {0, {"shared free"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, messages(store->getPortfolioList(kChild, static_cast<PORTFOLIO_SHARE_TYPE>(c.shareType))))
            << "share type " << c.shareType;
    }
}

TEST_F(PortfolioStore, RemovalMarkersHideStudyPortfoliosForEveryChild) {
    Portfolio study = portfolio("study");
    study.portfolio_type = PORTFOLIO_STUDY;
    put(study);
    put(portfolio("other", 5));
    DeleteStudyPortfolio marker;
    // A marker names the portfolio by its local key, not by the server's number, which this one
    // does not have.
    marker.pf_seq = seqOf("study");
    marker.customer_no = 77;  // a marker of another child still hides it
    ASSERT_TRUE(store->deleteStudyPortfolio(marker));
    ASSERT_EQ(1u, store->getDeleteStudyPortfolioList(77).size());
    EXPECT_EQ(marker.pf_seq, store->getDeleteStudyPortfolioList(77)[0].pf_seq);

    EXPECT_EQ((std::set<std::string>{"other"}), messages(store->getPortfolioList(kChild)));
    EXPECT_TRUE(store->getPortfolioList(kChild, PORTFOLIO_STUDY, false).empty());
    // A string together with a bool selects the list by season; the call with "U1" alone, two
    // lines down, selects the list by study unit.
    EXPECT_TRUE(store->getPortfolioList(kChild, std::string("S1"), false).empty());
    EXPECT_TRUE(store->getPortfolioList(kChild, SHARE_STUDY).empty());
    EXPECT_EQ((std::set<std::string>{"other"}), messages(store->getPortfolioList(kChild, "U1")));
    // The one left is the hidden study portfolio, as "other" has a server number: a marker does
    // not keep a portfolio from being uploaded.
    EXPECT_EQ(1u, store->getOfflinePortfolioList().size());
    // The activity list does not apply the markers.
    EXPECT_EQ(1u, store->getPortfolioList(kChild, 0, "P1", PORTFOLIO_STUDY, ACTIVITY_DRAW).size());
}

TEST_F(PortfolioStore, SeasonAndProductGrouping) {
    StudyInfo u1, u2;
    u1.study_code = "U1";
    u1.product_code = "P1";
    u1.season_code = "S1";
    u2 = u1;
    u2.study_code = "U2";
    u2.product_code = "P2";
    // U1 is already there from SetUp. Storing it again must not leave two units, or each portfolio
    // of U1 would be listed twice and the 3 expected below would grow.
    ASSERT_TRUE(store->putStudyInfoList({u1, u2}));
    for (const char* code : {"U1", "U1", "U2"}) {
        Portfolio p = portfolio(code);
        p.portfolio_type = PORTFOLIO_STUDY;
        p.study_code = code;
        // One side has to be a std::string: comparing two char pointers would compare addresses,
        // not text.
        p.product_code = code == std::string("U1") ? "P1" : "P2";
        put(p);
    }
    EXPECT_EQ(3u, store->getPortfolioList(kChild, std::string("S1"), false).size());
    // With true the list keeps one portfolio per product, so the two of U1 shrink to one for P1,
    // and U2 gives the one for P2.
    std::vector<Portfolio> perProduct = store->getPortfolioList(kChild, std::string("S1"), true);
    ASSERT_EQ(2u, perProduct.size());
    EXPECT_EQ("P1", perProduct[0].product_code);
    EXPECT_EQ("P2", perProduct[1].product_code);
    EXPECT_EQ(2u, store->getPortfolioList(kChild, PORTFOLIO_STUDY, true).size());
    // No study unit belongs to season S2.
    EXPECT_TRUE(store->getPortfolioList(kChild, std::string("S2"), false).empty());
}

TEST_F(PortfolioStore, ScrapsAreKeptOncePerPortfolioNewestFirst) {
    for (int i = 1; i <= 4; ++i) {
        Portfolio p = portfolio("p" + std::to_string(i), 100 + i);
        p.portfolio_type = PORTFOLIO_STUDY;
        p.arrResource = {media("m" + std::to_string(i))};
        put(p);
        ASSERT_TRUE(store->putPortfolioScrap(p, 9));
        // The second scrap of the same portfolio by the same teacher is refused with false, and
        // the count below stays at four.
        EXPECT_FALSE(store->putPortfolioScrap(p, 9));
        // Distinct scrap times, p4 the newest.
        peer().exec("update portfolio_scrap set scrap_dt = '2024-01-0" + std::to_string(i) +
                    " 00:00:00' where upload_seq = " + std::to_string(100 + i));
    }
    EXPECT_EQ(4, count("select count(*) from portfolio_scrap"));
    // The list stops at three: p4, p3 and p2 are in it, and p1, the oldest scrap, falls out.
    std::vector<Portfolio> scrapped = store->getPortfolioScrapPortfolioList("P1", ACTIVITY_DRAW);
    ASSERT_EQ(3u, scrapped.size());
    EXPECT_EQ("p4", scrapped[0].message);
    EXPECT_EQ("p2", scrapped[2].message);
    // The portfolio's own columns, which follow the scrap's, fill the record.
    EXPECT_EQ(seqOf("p4"), scrapped[0].seq);
    // The media are loaded along with each scrapped portfolio, not just its own row.
    ASSERT_EQ(1u, scrapped[0].arrResource.size());
    EXPECT_EQ("m4", scrapped[0].arrResource[0].file_name);

    std::vector<PortfolioScrap> scraps = store->getPortfolioScrapList(9, "S1");
    ASSERT_EQ(1u, scraps.size());  // one per product
    EXPECT_EQ(9, scraps[0].teacher_no);
    // Teacher 8 has no scraps, and those of teacher 9 must not show up here.
    EXPECT_TRUE(store->getPortfolioScrapList(8, "S1").empty());
    EXPECT_TRUE(store->deletePortfolioScrap(scraps[0]));
    // Only the scrap passed in is deleted, not the others of the same product.
    EXPECT_EQ(3, count("select count(*) from portfolio_scrap"));
}

TEST_F(PortfolioStore, LocalPortfoliosLiveInTheirOwnTables) {
    Portfolio p = portfolio("local");
    p.arrResource = {media("a"), media("b")};
    ASSERT_TRUE(store->putLocalPortfolio(p));
    // A local portfolio has no server number either, yet it must not be taken for one waiting to
    // be uploaded.
    EXPECT_TRUE(store->getOfflinePortfolioList().empty());
    std::vector<Portfolio> local = store->getLocalPortfolioList(kChild);
    ASSERT_EQ(1u, local.size());
    ASSERT_EQ(2u, local[0].arrResource.size());
    EXPECT_EQ(local[0].seq, local[0].arrResource[0].pf_seq);
    ASSERT_TRUE(store->deleteLocalPortfolio(local[0]));
    EXPECT_TRUE(store->getLocalPortfolioList(kChild).empty());
    // Deleting a local portfolio takes its media along.
    EXPECT_EQ(0, count("select count(*) from LOCAL_PORTFOLIO_RESOURCE"));
}

TEST_F(PortfolioStore, InitKeepsDeviceOnlyRowsAndRestartsTheKeys) {
    Portfolio local = portfolio("local");
    local.arrResource = {media("keep")};
    // Stored first, so it gets key 1 and the three from the server get 2 to 4; that is why the
    // counter stands at 4 below.
    put(local);
    for (int i = 1; i <= 3; ++i) {
        Portfolio p = portfolio("server" + std::to_string(i), i);
        p.arrResource = {media("gone", i)};
        put(p);
    }
    EXPECT_EQ(4, count("select seq from sqlite_sequence where name = 'portfolio'"));
    // Clears the portfolios that have a server number, with their media; one that has never been
    // uploaded exists only here and must survive.
    store->initPortfolioList();
    EXPECT_EQ((std::set<std::string>{"local"}), messages(store->getPortfolioList(kChild)));
    EXPECT_EQ(1, count("select count(*) from portfolio_resource"));
    EXPECT_EQ(1, count("select count(*) from portfolio_resource where file_name = 'keep'"));
    // The counters restart from the highest key still present.
    put(portfolio("next", 9));
    // Only key 1 is left after the clearing, so the next portfolio gets 2; without the reset of
    // the counter it would get 5.
    EXPECT_EQ(2, seqOf("next"));
}

namespace {

// Every row of the portfolio tables and of the key counters, in key order,
// each value with its storage class, so that a value of another type differs.
std::vector<std::string> dumpPortfolioTables(SQLite::Database& db) {
    std::vector<std::string> rows;
    // The rowid of sqlite_sequence is read as well, so counters that hold the same numbers in
    // other rows count as a difference.
    for (const char* sql : {"select * from portfolio order by seq", "select * from portfolio_resource order by seq",
                            "select rowid, * from sqlite_sequence order by rowid"}) {
        SQLite::Statement q(db, sql);
        while (q.executeStep()) {
            // Each row starts with its statement, so rows of different tables cannot be mistaken
            // for each other.
            std::string row = sql;
            for (int c = 0; c < q.getColumnCount(); ++c) {
                const SQLite::Column v = q.getColumn(c);
                // The number in front is SQLite's storage class: an integer 1 becomes "1:1" and a
                // text '1' becomes "3:1". Null becomes "5:", which keeps it apart from an empty
                // text.
                row += " |" + std::to_string(v.getType()) + ":" + v.getString();
            }
            rows.push_back(row);
        }
    }
    return rows;
}

// The same store made twice: one refilled by clearing and storing the list,
// the other by replacePortfolioList.
class PortfolioRefill : public PortfolioStore {
protected:
    // The base class stores the study unit in the first store only. That does not disturb the
    // comparison, which covers the portfolio tables and the key counters.
    void SetUp() override {
        PortfolioStore::SetUp();
        ASSERT_FALSE(otherDir.path().empty());
        other = std::make_unique<DBInterface>(skeletonPath(), otherDir.file("wrenny.sqlite"), 1);
    }
    // Runs `write` on both stores.
    template <class Write>
    void onBoth(Write&& write) {
        // The first store always goes first. A failed ASSERT inside `write` ends only that call,
        // so the other store is still written.
        write(*store);
        write(*other);
    }
    SQLite::Database otherPeer() const {
        return SQLite::Database(otherDir.file("wrenny.sqlite"), SQLite::OPEN_READWRITE);
    }

    // Members are destroyed in reverse order, so the store declared after this is closed before
    // the directory object goes.
    TempDir otherDir;
    std::unique_ptr<DBInterface> other;
};

// The number decides everything else, so two calls with the same arguments give equal portfolios
// whenever they run. For 11 the date is 2024-05-03 (11 % 9 + 1 = 3) and the heart count 3 (11 %
// 4); the day stays between 1 and 9, which suits the fixed "0" before it.
Portfolio fromServer(int uploadSeq, std::vector<PortfolioResource> media) {
    Portfolio p = portfolio("server " + std::to_string(uploadSeq), uploadSeq,
                            "2024-05-0" + std::to_string(uploadSeq % 9 + 1) + " 10:00:00");
    p.share_heart_count = uploadSeq % 4;
    p.arrResource = std::move(media);
    return p;
}

}  // namespace

// Whatever the stored rows and the answer, replacing gives exactly the
// database that clearing and storing gives: the same rows under the same
// keys with values of the same types, the same key counters (the device's
// portfolios kept), and an answer that is already stored writes no row.
TEST_F(PortfolioRefill, ReplacingEndsAsClearingAndStoringWould) {
    // Number 13 has no media and 14 has three, so the cases meet both an empty and a longer list.
    const std::vector<Portfolio> first = {
        fromServer(11, {media("a", 101), media("b", 102)}),
        fromServer(12, {media("c", 103)}),
        fromServer(13, {}),
        fromServer(14, {media("d", 104), media("e", 105), media("f", 106)}),
    };
    // Edits a copy, so every case starts from the same first list.
    auto changed = [&](auto edit) {
        std::vector<Portfolio> list = first;
        edit(list);
        return list;
    };
    struct Case {
        const char* name;
        std::vector<Portfolio> answer;
        const char* before;  // run on both stores after the first list, or nullptr
        bool deviceMadeAfter;  // a device-only portfolio made after the first list
        int writes;          // rows replacing may write (-1: not checked)
    };
    // The writes count rows, not calls: a changed heart count and a changed medium make 2, and the
    // stored values of other types make 4, three portfolios and one medium. The counter moved by
    // hand makes 0, because only the two portfolio tables are logged; the counter itself must
    // still end up the same in both stores.
    const std::vector<Case> cases = {
        {"identical", first, nullptr, false, 0},
        {"one value changed", changed([](auto& l) { l[1].message = "edited"; }), nullptr, false, 1},
        {"heart count and one medium changed",
         changed([](auto& l) { l[0].share_heart_count = 9; l[3].arrResource[1].file_name = "e2"; }), nullptr, false, 2},
        {"reordered", changed([](auto& l) { std::swap(l[0], l[2]); }), nullptr, false, -1},
        {"added in the middle and at the end",
         changed([](auto& l) {
             // Keys follow the order of the list. The local portfolio has key 1 and number 11 key
             // 2, so the new number 15 takes 3 and pushes number 12 from 3 to 4, as clearing and
             // storing would.
             l.insert(l.begin() + 1, fromServer(15, {media("g", 107)}));
             l.push_back(fromServer(16, {media("h", 108), media("i", 109)}));
         }), nullptr, false, -1},
        {"removed first and last", changed([](auto& l) { l.erase(l.begin()); l.pop_back(); }), nullptr, false, -1},
        {"media moved between portfolios",
         changed([](auto& l) { l[2].arrResource.push_back(l[0].arrResource.back()); l[0].arrResource.pop_back(); }),
         nullptr, false, -1},
        {"empty answer", {}, nullptr, false, -1},
        {"device portfolio made after the list", first, nullptr, true, -1},
        {"answer rows without server numbers stay after the next list",
         changed([](auto& l) { l[1].upload_seq = 0; l[3].arrResource[0].upload_seq = 0; }), nullptr, false, -1},
        {"stored values of other types",
         first,
         "update portfolio set message = null where upload_seq = 11; "
         "update portfolio set share_yn = x'59' where upload_seq = 12; "
         "update portfolio set customer_no = 1.5 where upload_seq = 13; "
         "update portfolio_resource set file_name = 'c', resource_type = '0x' where upload_seq = 103",
         false, 4},
        {"a counter moved by hand", first, "update sqlite_sequence set seq = 90 where name = 'portfolio'", false, 0},
        {"uploaded media of a device portfolio", first,
         "update portfolio_resource set upload_seq = 7 where file_name = 'keep'", false, -1},
    };
    // The same values in both stores (the default date is the time of the call).
    Portfolio local = portfolio("local");
    local.arrResource = {media("keep")};
    const Portfolio madeLater = portfolio("made later");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onBoth([&](DBInterface& s) {
            // The tables are reset over a connection of its own, behind the store's back, so the
            // store must not rely on anything it remembers of the rows.
            SQLite::Database db(s.getPath(), SQLite::OPEN_READWRITE);
            // Emptying sqlite_sequence makes the keys start at 1 again in every case. The triggers
            // go before the table they write to, since an insert with a trigger but no write_log
            // would fail. None of them exist in the first case or in the first store, hence "if
            // exists".
            db.exec("delete from portfolio; delete from portfolio_resource; delete from sqlite_sequence;"
                    "drop trigger if exists log_insert; drop trigger if exists log_update; "
                    "drop trigger if exists log_delete; drop trigger if exists log_media_insert; "
                    "drop trigger if exists log_media_update; drop trigger if exists log_media_delete; "
                    "drop table if exists write_log");
            // The local portfolio comes first and takes key 1, so the list gets keys 2 to 5.
            ASSERT_TRUE(s.putPortfolio(local));
            ASSERT_TRUE(s.putPortfolioList(first));
            if (c.deviceMadeAfter) {
                // This one takes key 6 and stays through the refill, so the counter cannot go
                // below 6 and the new list starts at 7 although its content is unchanged.
                ASSERT_TRUE(s.putPortfolio(madeLater));
            }
            // Runs after the lists are stored, so these changes stand for rows that no longer
            // match what the store wrote.
            if (c.before) db.exec(c.before);
        });
        {
            SQLite::Database a = peer(), b = otherPeer();
            // Both stores must start out equal, or a difference found at the end would say nothing
            // about the replacement.
            ASSERT_EQ(dumpPortfolioTables(a), dumpPortfolioTables(b));
            // Every row the replacement writes is logged (in the second store only).
            b.exec("create table write_log(what text)");
            // The log is set up only now, so that the rows stored above are not counted. Inserts,
            // updates and deletes each add one line, for portfolios and media alike.
            for (const char* event : {"insert", "update", "delete"}) {
                b.exec(IFHelper::format("create trigger log_%s after %s on portfolio begin insert into write_log "
                                        "values('%s'); end", event, event, event));
                b.exec(IFHelper::format("create trigger log_media_%s after %s on portfolio_resource begin insert "
                                        "into write_log values('%s'); end", event, event, event));
            }
        }

        // The first store goes the long way and gives the expected result; the second must reach
        // the same with one call.
        store->initPortfolioList();
        ASSERT_TRUE(store->putPortfolioList(c.answer));
        ASSERT_TRUE(other->replacePortfolioList(c.answer));

        SQLite::Database cleared = peer();
        SQLite::Database replaced = otherPeer();
        EXPECT_EQ(dumpPortfolioTables(cleared), dumpPortfolioTables(replaced));
        // Cases with -1 are compared by their end result only, as many rows may change there.
        if (c.writes >= 0) {
            EXPECT_EQ(c.writes, replaced.execAndGet("select count(*) from write_log").getInt());
        }
    }
}

// A write the database refuses takes back the whole replacement, whether it
// is an insert, an update or a delete of the refill.
TEST_F(PortfolioRefill, ARefusedWriteLeavesTheStoredListAsItWas) {
    const std::vector<Portfolio> list = {fromServer(11, {media("a", 101)}), fromServer(12, {media("b", 102)})};
    // Only the second store takes part here; the first one stays empty.
    ASSERT_TRUE(other->replacePortfolioList(list));
    struct Case { const char* trigger; std::vector<Portfolio> answer; };
    std::vector<Portfolio> edited = list;
    // Each answer leads to the kind of write its trigger refuses: the edited message to an update,
    // the added number 13 to an insert of its medium, and the missing number 12 to a delete.
    edited[1].message = "edited";
    std::vector<Portfolio> longer = list;
    longer.push_back(fromServer(13, {media("c", 103)}));
    std::vector<Portfolio> shorter = {list[0]};
    const Case cases[] = {
        {"before update on portfolio", edited},
        {"before insert on portfolio_resource", longer},
        {"before delete on portfolio", shorter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        SQLite::Database db = otherPeer();
        const std::vector<std::string> before = dumpPortfolioTables(db);
        // The case supplies the time, event and table of the trigger; the abort makes the
        // statement inside replacePortfolioList fail.
        db.exec(std::string("create trigger refuse ") + c.trigger + " begin select raise(abort, 'refused'); end");
        EXPECT_FALSE(other->replacePortfolioList(c.answer));
        // The trigger has to go before the next case, which makes one of the same name.
        db.exec("drop trigger refuse");
        // As nothing has changed, the next case starts from the same stored list.
        EXPECT_EQ(before, dumpPortfolioTables(db));
    }
}

// The heart list's counts: a row holding another count (or none) is written,
// one holding its count already is not, and rows of another child or number
// are left alone; a refused write passes its error, the counts before stay.
TEST_F(PortfolioStore, HeartCountsAreWrittenWhereTheyDiffer) {
    for (int uploadSeq : {1, 2, 3}) {
        Portfolio p = portfolio("p" + std::to_string(uploadSeq), uploadSeq);
        p.share_heart_count = 2;
        put(p);
    }
    // The null is written before the trigger exists, so that this update does not get into the
    // log.
    peer().exec("update portfolio set share_heart_count = null where upload_seq = 3; "
                "create table write_log(seq integer); "
                "create trigger log_update after update on portfolio begin insert into write_log values(new.seq); end");
    auto hearts = [](int customerNo, int uploadSeq, int count) {
        Portfolio p;
        p.customer_no = customerNo;
        p.upload_seq = uploadSeq;
        p.share_heart_count = count;
        return p;
    };
    // The first entry differs from the stored 2 and is written, the second equals it and is not,
    // and the third meets the null and is written. The last two find no row: child 99 has no
    // portfolios, and nobody has number 4.
    store->updateHeartCounts({hearts(kChild, 1, 5), hearts(kChild, 2, 2), hearts(kChild, 3, 2), hearts(99, 1, 7),
                              hearts(kChild, 4, 7)});
    // typeof shows that the counts are stored as integers; the inner select puts the rows in key
    // order before they are joined.
    EXPECT_EQ("1:integer5,2:integer2,3:integer2",
              peer().execAndGet("select group_concat(upload_seq || ':' || typeof(share_heart_count) || "
                                "share_heart_count) from (select * from portfolio order by seq)").getString());
    // The log holds p1 and p3 only, so the count that was already right caused no write.
    EXPECT_EQ(std::to_string(seqOf("p1")) + "," + std::to_string(seqOf("p3")),
              peer().execAndGet("select group_concat(seq) from write_log").getString());

    // Refuses only the portfolio with number 2, the second in the list below, so there is one
    // entry before the failure and one after it.
    peer().exec("create trigger refuse before update on portfolio when new.upload_seq = 2 "
                "begin select raise(abort, 'refused'); end");
    EXPECT_THROW(store->updateHeartCounts({hearts(kChild, 1, 6), hearts(kChild, 2, 6), hearts(kChild, 3, 6)}),
                 SQLite::Exception);
    // The entries are written one by one in list order: the 6 of the first stays, the second keeps
    // its 2, and the third is never reached.
    EXPECT_EQ("6,2,2", peer().execAndGet("select group_concat(share_heart_count) from (select * from portfolio "
                                         "order by seq)").getString());
}

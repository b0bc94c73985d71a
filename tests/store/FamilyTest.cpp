// Children and parents, the catalogue, deliveries, settings and game scores.
#include "StoreTestSupport.h"

using namespace storetest;

namespace {

// Gender and age are fixed at values other than a blank record's, so a test can read them back and
// know the columns were stored. The list of linked parents stays empty; tests add parents
// separately through putUserInfoList.
Customer child(int customerNo, int userNo, int teacherNo, const std::string& name) {
    Customer c;
    c.customer_no = customerNo;
    c.user_no = userNo;
    c.teacher_no = teacherNo;
    c.name = name;
    c.gender = true;
    c.age = 5;
    return c;
}

// Teacher 9 is the teacher most children here are given, so the visits fit the teacher lists.
// visit_dt is built from registDt, which lets a test tell from that one text which of several
// visits a query picked.
VisitReport visit(int customerNo, const std::string& registDt, int week) {
    VisitReport v;
    v.customer_no = customerNo;
    v.teacher_no = 9;
    v.product_code = "P1";
    v.season_code = "S1";
    v.week_order = week;
    v.regist_dt = registDt;
    v.visit_dt = "visited " + registDt;
    return v;
}

}  // namespace

using FamilyStore = StoreTest;

TEST_F(FamilyStore, CustomerListUpsertsAndRollsBackWhole) {
    ASSERT_TRUE(store->putCustomerList({child(1, 10, 9, "민지"), child(2, 10, 9, "Tom")}));
    // An empty list is answered with false and leaves the two stored children as they are.
    EXPECT_FALSE(store->putCustomerList({}));

    // An existing child is updated, not inserted again.
    ASSERT_TRUE(store->putCustomerList({child(1, 10, 9, "Minji")}));
    // Still two rows: the customer number decides between update and insert, so the second call
    // for child 1 found its row.
    EXPECT_EQ(2, count("select count(*) from customer"));
    Customer stored = store->getCustomer(1);
    EXPECT_EQ("Minji", stored.name);
    EXPECT_TRUE(stored.gender);
    EXPECT_EQ(5, stored.age);

    // The second update changes no row: nothing of the call remains.
    peer().exec("CREATE TRIGGER skip2 BEFORE UPDATE ON customer WHEN new.customer_no = 2 BEGIN SELECT RAISE(IGNORE); END");
    // RAISE(IGNORE) drops the row's update without an error, so the statement succeeds with zero
    // rows changed. The store has to take that zero as a failure. Child 1 was already updated when
    // child 2 was skipped, so reading "Minji" again proves that the earlier update was undone too.
    EXPECT_FALSE(store->putCustomerList({child(1, 10, 9, "changed"), child(2, 10, 9, "changed")}));
    EXPECT_EQ("Minji", store->getCustomer(1).name);

    // A database error on the second of two new children stores neither.
    failInsertWhen("customer", "new.customer_no = 4");
    // Here the failure is a database error rather than a zero row count, and it also comes back as
    // false, not as an exception. Child 3 on its own would have been stored; the count of 2 shows
    // that it went with child 4.
    EXPECT_FALSE(store->putCustomerList({child(3, 10, 9, "a"), child(4, 10, 9, "b")}));
    EXPECT_EQ(2, count("select count(*) from customer"));
}

TEST_F(FamilyStore, ParentListsCarryTheLinkedParentsInOrder) {
    ASSERT_TRUE(store->putCustomerList({child(1, 10, 9, "a"), child(2, 11, 9, "b")}));
    // Child 1 gets parent 12 before parent 10, the reverse of the order expected below, so the
    // check on the list fails if parents merely come in stored order.
    ASSERT_TRUE(store->putUserInfoList({{1, 12, "dad"}, {1, 10, "mom"}, {2, 11, "x"}}));
    EXPECT_FALSE(store->putUserInfoList({}));

    std::vector<Customer> mine = store->getCustomerList(MEMBER_PARENT, 10);
    ASSERT_EQ(1u, mine.size());
    ASSERT_EQ(2u, mine[0].user_info_arr.size());
    EXPECT_EQ(10, mine[0].user_info_arr[0].user_no);
    EXPECT_EQ("mom", mine[0].user_info_arr[0].p_name);
    EXPECT_EQ(12, mine[0].user_info_arr[1].user_no);
    // The form with one argument takes a parent's number: 10 finds child 1 only, while teacher 9
    // has both children.
    EXPECT_EQ(1u, store->getCustomerList(10).size());
    EXPECT_EQ(2u, store->getCustomerList(MEMBER_CHILD, 9).size());  // other kinds select by teacher

    // An unknown child is no error: the caller gets a blank Customer and recognises it by number
    // 0.
    EXPECT_EQ(0, store->getCustomer(99).customer_no);
    EXPECT_TRUE(store->getCustomer(99).user_info_arr.empty());

    // The parents are cleared while the children are still stored, so the empty parent list comes
    // from this call and not from a missing child.
    EXPECT_TRUE(store->initUserInfoList());
    EXPECT_TRUE(store->getCustomer(1).user_info_arr.empty());
    EXPECT_TRUE(store->initCustomerList());
    EXPECT_TRUE(store->getCustomerList(10).empty());
}

TEST_F(FamilyStore, TeacherListShowsTheNextVisitFromToday) {
    ASSERT_TRUE(store->putCustomerList({child(1, 10, 9, "a"), child(2, 10, 9, "b")}));
    // The call needs its namespace, because the new variable already hides the function of the
    // same name inside its own initialiser. The day is read once so that the stored visit and the
    // expected texts agree.
    const std::string today = storetest::today();
    ASSERT_TRUE(store->putVisitReport(visit(1, localTime("-1 day"), 1)));
    // Nine o'clock may already be past when the test runs. The visit must still count as the next
    // one, so the limit is the start of the day, not the current time; tomorrow's visit loses
    // because it is later.
    ASSERT_TRUE(store->putVisitReport(visit(1, today + " 09:00:00", 2)));
    ASSERT_TRUE(store->putVisitReport(visit(1, localTime("+1 day"), 3)));
    ASSERT_TRUE(store->putVisitReport(visit(2, localTime("-2 days"), 1)));  // past visits only

    std::vector<Customer> list = store->getCustomerList(MEMBER_TEACHER, 9);
    ASSERT_EQ(2u, list.size());
    // The order of the two children is not part of what is tested, so they are told apart by
    // number.
    const Customer& first = list[0].customer_no == 1 ? list[0] : list[1];
    const Customer& second = list[0].customer_no == 1 ? list[1] : list[0];
    EXPECT_EQ(today + " 09:00:00", first.nextVisitDate);
    // The plan joins season, product and week of the chosen visit: S1, P1 and week 2 give
    // "S1-P1-2". Yesterday's visit would end in 1 and tomorrow's in 3, so the plan must come from
    // the same row as the date.
    EXPECT_EQ("S1-P1-2", first.currentVisitStudyPlan);
    EXPECT_EQ("visited " + today + " 09:00:00", first.currentVisit_dt);
    // A child with past visits only stays in the list, with empty texts in place of a visit.
    EXPECT_EQ("", second.nextVisitDate);
    EXPECT_EQ("", second.currentVisitStudyPlan);
    EXPECT_EQ("", second.currentVisit_dt);
}

TEST_F(FamilyStore, LastCustomerListsCarryTheHighestServerNumber) {
    ASSERT_TRUE(store->putCustomerList({child(1, 10, 9, "a"), child(2, 11, 9, "b")}));
    // The highest number is stored in the middle, so neither the first nor the last stored row
    // gives the right answer by chance.
    for (int uploadSeq : {5, 42, 7}) {
        ResultStudy r;
        r.customer_no = 1;
        r.upload_seq = uploadSeq;
        ASSERT_TRUE(store->putResultStudy(r));
    }
    std::vector<Customer> results = store->getLastResultCustomerList(MEMBER_TEACHER, 9);
    ASSERT_EQ(2u, results.size());
    // Child 2 has no result and is still listed, with 0, so a child without uploads must not drop
    // out of the query.
    for (const Customer& c : results) EXPECT_EQ(c.customer_no == 1 ? 42 : 0, c.upload_seq);
    ASSERT_EQ(1u, store->getLastResultCustomerList(MEMBER_PARENT, 11).size());
    EXPECT_EQ(0, store->getLastResultCustomerList(MEMBER_PARENT, 11)[0].upload_seq);

    Portfolio p;
    p.customer_no = 2;
    p.upload_seq = 3;
    ASSERT_TRUE(store->putPortfolio(p));
    // No child has teacher 12345, yet both come back: for a teacher this list ignores the number.
    // For a parent it does filter, as the next call shows.
    EXPECT_EQ(2u, store->getLastPortfolioCustomerList(MEMBER_TEACHER, 12345).size());  // no filter
    std::vector<Customer> parent = store->getLastPortfolioCustomerList(MEMBER_PARENT, 11);
    ASSERT_EQ(1u, parent.size());
    EXPECT_EQ(3, parent[0].upload_seq);

    VisitReport v = visit(2, "2024-01-01 10:00:00", 1);
    v.upload_seq = 77;
    ASSERT_TRUE(store->putVisitReport(v));
    for (const Customer& c : store->getLastReportCustomerList()) EXPECT_EQ(c.customer_no == 2 ? 77 : 0, c.upload_seq);
}

TEST_F(FamilyStore, ProductsAreOneRowPerProductCode) {
    ProductInfo p;
    p.product_code = "P1";
    p.product_order = 1;
    p.product_name = "Book";
    p.season_code = 3;
    ASSERT_TRUE(store->putProductInfo(p));
    ASSERT_TRUE(store->updateProductInfo(p));
    // updateProductInfo stamps the stored row with the download time; 19 characters is the length
    // of "2024-01-01 00:00:00".
    EXPECT_EQ(19u, store->getProductInfo("P1").download_dt.size());

    // An update overwrites every column, download_dt included.
    p.product_name = "Book 2";
    // The stamp went into the row and not into p, whose download_dt is still empty. Storing p
    // again therefore wipes the mark, and a caller who wants to keep it must pass it in.
    ASSERT_TRUE(store->putProductInfo(p));
    ProductInfo stored = store->getProductInfo("P1");
    EXPECT_EQ("Book 2", stored.product_name);
    EXPECT_EQ("", stored.download_dt);
    EXPECT_EQ(3, stored.season_code);

    // A book is one row per product code: another order (or none, a null
    // from the server) updates the row instead of adding a second book.
    for (int order : {2, 0}) {
        p.product_order = order;
        ASSERT_TRUE(store->putProductInfo(p));
        ASSERT_EQ(1u, store->getProductInfoList().size());
        EXPECT_EQ(order, store->getProductInfo("P1").product_order);
        // The download stamp must find the row under its new order too, including order 0.
        ASSERT_TRUE(store->updateProductInfo(p));
    }
    // Two rows of one code (left by an earlier order) become one.
    ASSERT_NO_THROW(peer().exec(
        "insert into product_info select product_code, product_name, 7, thumb_path, season_code, product_url, "
        "update_dt, download_dt, season_code_name from product_info"));
    // The table itself accepts two rows of one code, here with orders 0 and 7. Keeping one row per
    // book is the work of putProductInfo, which removes the surplus even when the order it is
    // given matches one of them.
    ASSERT_EQ(2u, store->getProductInfoList().size());
    p.product_order = 7;
    ASSERT_TRUE(store->putProductInfo(p));
    EXPECT_EQ(1u, store->getProductInfoList().size());
    EXPECT_EQ("", store->getProductInfo("nothing").product_code);
}

TEST_F(FamilyStore, StudyUnitsAreReplacedWholeOrNotAtAll) {
    StudyInfo a;
    a.study_code = "A";
    a.product_code = "P1";
    a.day_order = 1;
    a.activity_type = ACTIVITY_DRAW;
    StudyInfo b = a;
    b.study_code = "B";
    b.product_code = "P2";
    ASSERT_TRUE(store->putStudyInfoList({a, b}));
    ASSERT_TRUE(store->putStudyResourceList({{"R1", "A", "P1", "cat", "", "", ""}, {"R2", "A", "P1", "dog", "", "", ""}}));

    // Units found by product and day arrive with their words attached, in the order in which the
    // words were stored.
    std::vector<StudyInfo> day = store->getStudyInfo("P1", 1);
    ASSERT_EQ(1u, day.size());
    ASSERT_EQ(2u, day[0].arrResource.size());
    EXPECT_EQ("dog", day[0].arrResource[1].content);
    EXPECT_EQ(1u, store->getStudyInfo("A").size());
    EXPECT_EQ(2u, store->getStudyResourceList("A").size());
    EXPECT_EQ(ACTIVITY_DRAW, store->getStudyActivityType("A", "P1"));
    // Unit A exists and product P2 exists, but not together. This lookup throws for a missing
    // pair, unlike the getters that answer with a blank record.
    EXPECT_THROW(store->getStudyActivityType("A", "P2"), SQLite::Exception);

    // A new list replaces the units of every product.
    StudyInfo c = a;
    c.study_code = "C";
    // The new list names only P1, yet unit B of P2 disappears as well: a put is the whole
    // catalogue, not an addition for one product.
    ASSERT_TRUE(store->putStudyInfoList({c}));
    EXPECT_TRUE(store->getStudyInfo("B").empty());

    // A failing insert keeps the previous units.
    failInsertWhen("study_info", "new.study_code = 'bad'");
    StudyInfo bad = a;
    bad.study_code = "bad";
    // Clearing the old units and inserting the new ones is one transaction. Unit A goes in before
    // the bad one fails, so finding C and not A shows that both the clearing and the first insert
    // were undone.
    EXPECT_FALSE(store->putStudyInfoList({a, bad}));
    EXPECT_EQ(1u, store->getStudyInfo("C").size());
    EXPECT_TRUE(store->getStudyInfo("A").empty());
}

// Every row of a catalogue table with its row id, each value with its
// storage class, in row-id order.
std::vector<std::string> dumpWithRowIds(SQLite::Database& db, const std::string& table) {
    std::vector<std::string> rows;
    // The row id is named explicitly because a star leaves out a plain one. The table name is
    // joined into the text since SQLite cannot bind names; callers pass fixed names.
    SQLite::Statement q(db, "select rowid, * from " + table + " order by rowid");
    while (q.executeStep()) {
        std::string row;
        for (int c = 0; c < q.getColumnCount(); ++c) {
            const SQLite::Column v = q.getColumn(c);
            // A NULL and an empty text both read as an empty string, and a blob can read like a
            // text. The type number in front keeps them apart: "|5:" is NULL, "|3:" an empty text.
            row += "|" + std::to_string(v.getType()) + ":" + v.getString();
        }
        rows.push_back(row);
    }
    return rows;
}

// A unit or word list that comes again unchanged is not written again; any
// other list, or stored rows that differ in a value, its type, the order or
// the row ids, end exactly as clearing the table and inserting the list does.
TEST_F(FamilyStore, AnUnchangedCatalogueListIsNotWrittenAgain) {
    StudyInfo a;
    a.study_code = "A";
    a.product_code = "P1";
    a.study_title = "하나";
    StudyInfo b = a;
    b.study_code = "B";
    b.day_order = 2;
    const std::vector<StudyInfo> units = {a, b};
    const std::vector<StudyResource> words = {{"R1", "A", "P1", "cat", "", "", ""},
                                              {"R2", "A", "P1", "dog", "i", "v", "m"}};
    TempDir referenceDir;
    // A second store in its own folder serves as the model: its table is emptied before each put,
    // so it shows what a plain clear and insert leaves behind.
    DBInterface reference(skeletonPath(), referenceDir.file("wrenny.sqlite"), 1);
    SQLite::Database referencePeer(referenceDir.file("wrenny.sqlite"), SQLite::OPEN_READWRITE);

    struct Case {
        const char* name;
        const char* before;  // run on the stored rows first, or nullptr
        bool reversed;       // the list comes in the other order
        // Zero is checked exactly; -1 stands for any number above zero, since how many rows a
        // rewrite touches is not fixed.
        int writes;          // rows the second put writes
    };
    // The edits use only product_code and the row id, which both tables have, so each case runs on
    // either one with the table name filled in for %s.
    const Case cases[] = {
        {"unchanged", nullptr, false, 0},
        {"reordered", nullptr, true, -1},
        {"one value changed", "update %s set product_code = 'P9' where rowid = 2", false, -1},
        {"a value of another type", "update %s set product_code = x'5031' where rowid = 1", false, -1},
        {"a NULL for an empty text", "update %s set product_code = null where rowid = 2", false, -1},
        {"other row ids", "update %s set rowid = rowid + 10", false, -1},
        {"a row more", "insert into %s (product_code) values ('P1')", false, -1},
        {"a row less", "delete from %s where rowid = 2", false, -1},
    };
    for (const char* table : {"study_info", "study_resource"}) {
        const bool isUnits = table == std::string("study_info");
        // Both stores go through this one function, so the tested store and the model always
        // receive the same list in the same order.
        const auto put = [&](DBInterface& s, bool reversed) {
            if (isUnits) return s.putStudyInfoList(reversed ? std::vector<StudyInfo>{b, a} : units);
            return s.putStudyResourceList(reversed ? std::vector<StudyResource>{words[1], words[0]} : words);
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(table) + ": " + c.name);
            // Each case starts from the original list, which also repairs what the previous case
            // changed. This put and the edit after it run before the triggers exist and so are not
            // counted.
            ASSERT_TRUE(put(*store, false));
            if (c.before) peer().exec(IFHelper::format(c.before, table));
            peer().exec("create table write_log(what text)");
            for (const char* event : {"insert", "update", "delete"}) {
                // Triggers belong to the database file, not to the connection that creates them,
                // so they also fire for the store's own writes, once per row.
                peer().exec(IFHelper::format("create trigger log_%s after %s on %s begin insert into write_log "
                                             "values('%s'); end", event, event, table, event));
            }
            ASSERT_TRUE(put(*store, c.reversed));
            // The reference clears the table first, so it inserts every row.
            referencePeer.exec(IFHelper::format("delete from %s", table));
            ASSERT_TRUE(put(reference, c.reversed));
            SQLite::Database db = peer();
            // Row ids are compared too. After the edit to ids 11 and 12 the rows must be back at 1
            // and 2, as in a table that was emptied and filled again.
            EXPECT_EQ(dumpWithRowIds(db, table), dumpWithRowIds(referencePeer, table));
            const int writes = db.execAndGet("select count(*) from write_log").getInt();
            if (c.writes >= 0) {
                EXPECT_EQ(c.writes, writes);
            } else {
                EXPECT_GT(writes, 0);
            }
            // Without this the next case could not create the table and triggers again, and its
            // preparing put would be logged.
            db.exec("drop table write_log; drop trigger log_insert; drop trigger log_delete; drop trigger log_update");
        }
    }
}

TEST_F(FamilyStore, DeliveriesSettingsAndGameScores) {
    Delivery d{1, "1", "K1", "P1", "Book", 0};
    ASSERT_TRUE(store->putDeliveryList({d}));
    // A new product code is inserted although a row of the same kind exists.
    Delivery other{1, "2", "K1", "P2", "Other", 1};
    ASSERT_TRUE(store->putDeliveryList({other}));
    EXPECT_EQ(2u, store->getDeliveryInfoList(1).size());
    // A known product code updates the rows of its kind.
    d.status = 5;
    ASSERT_TRUE(store->putDeliveryList({d}));
    // The list held only P1, but P2 is of kind K1 as well and takes status 5 with it.
    for (const Delivery& stored : store->getDeliveryInfoList(1)) EXPECT_EQ(5, stored.status);
    EXPECT_FALSE(store->putDeliveryList({}));
    EXPECT_EQ(1, store->getDeliveryInfo(1).customer_no);
    EXPECT_TRUE(store->initDeliveryInfoList());
    EXPECT_EQ(0, store->getDeliveryInfo(1).customer_no);

    StudyConfigInfo none = store->getStudyConfigInfo(1);
    // A child without a stored setting is given type 1; seq 0 is what tells this default from a
    // stored row.
    EXPECT_EQ(0, none.seq);
    EXPECT_EQ(1, none.study_config_type);
    StudyConfigInfo config;
    config.customer_no = 1;
    config.study_config_type = 3;
    ASSERT_TRUE(store->putStudyConfigList({config}));
    config.study_config_type = 4;
    ASSERT_TRUE(store->putStudyConfigList({config}));
    EXPECT_EQ(4, store->getStudyConfigInfo(1).study_config_type);
    EXPECT_EQ(1, count("select count(*) from study_config"));

    WordGameInfo game;
    game.customer_no = 1;
    game.high_score = 10;
    game.step6_high_score = 6;
    game.create_dt = "2024-01-01 00:00:00";
    ASSERT_TRUE(store->putWordGame(game));
    game.high_score = 20;
    // On an existing score row the creation time is kept and only the update time moves on, so
    // this text must not turn up below.
    game.create_dt = "ignored";
    game.update_dt = "2024-02-02 00:00:00";
    ASSERT_TRUE(store->putWordGame(game));
    WordGameInfo stored = store->getWordGameInfo(1);
    EXPECT_EQ(20, stored.high_score);
    EXPECT_EQ(6, stored.step6_high_score);
    EXPECT_EQ("2024-01-01 00:00:00", stored.create_dt);
    EXPECT_EQ("2024-02-02 00:00:00", stored.update_dt);
    EXPECT_EQ(0, store->getWordGameInfo(2).customer_no);
}

TEST_F(FamilyStore, RowReadersTurnNullIntoDefaults) {
    // The values go by column position: the first is the child's number and the sixth the gender.
    // Gender is the one other value set, which shows that real values are still read between the
    // NULLs.
    peer().exec("insert into customer values(5, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL)");
    Customer c = store->getCustomer(5);
    EXPECT_EQ(5, c.customer_no);
    EXPECT_EQ(0, c.teacher_no);
    EXPECT_EQ("", c.name);
    EXPECT_TRUE(c.gender);
}

// Rows that a query's ORDER BY does not separate, or that a query without
// ORDER BY returns, come in the order in which they were stored: the first
// delivery is the child's first stored one, a day's units keep the server's
// order, and notices and memos of the same time keep theirs.
TEST_F(FamilyStore, RowsNoOrderSeparatesComeInStoredOrder) {
    // P9 is stored before P1, so sorting by product code would swap the two and fail the checks.
    ASSERT_TRUE(store->putDeliveryList({{1, "1", "K1", "P9", "first", 0}, {1, "2", "K2", "P1", "second", 0}}));
    EXPECT_EQ("first", store->getDeliveryInfo(1).product_name);
    std::vector<Delivery> deliveries = store->getDeliveryInfoList(1);
    ASSERT_EQ(2u, deliveries.size());
    EXPECT_EQ("second", deliveries[1].product_name);

    std::vector<StudyInfo> units;
    for (int order : {3, 1, 2}) {
        StudyInfo unit;
        unit.study_code = "U" + std::to_string(order);
        unit.product_code = "P1";
        unit.day_order = 1;
        unit.study_order = order;
        units.push_back(unit);
    }
    ASSERT_TRUE(store->putStudyInfoList(units));
    std::vector<std::string> codes;
    for (const StudyInfo& unit : store->getStudyInfo("P1", 1)) codes.push_back(unit.study_code);
    // Sorting by study_order or by code would give U1, U2, U3. The extra parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<std::string>{"U3", "U1", "U2"}), codes);

    for (int seq : {1, 2, 3}) {
        Notice notice;
        notice.notice_seq = seq;
        notice.date = "2024-03-01";
        ASSERT_TRUE(store->putNotice(notice));
        Memo memo;
        memo.customer_no = 1;
        memo.regist_dt = "2024-03-01 10:00:00";
        memo.message = std::to_string(seq);
        ASSERT_TRUE(store->putMemo(memo));
    }
    std::vector<Notice> notices = store->getNoticeList();
    ASSERT_EQ(3u, notices.size());
    EXPECT_EQ(1, notices[0].notice_seq);
    EXPECT_EQ(3, notices[2].notice_seq);
    // The memos were stored without setting a type, and they are found under the default one.
    std::vector<Memo> memos = store->getMemoList(1, MEMO_TYPE_DEFAULT);
    ASSERT_EQ(3u, memos.size());
    EXPECT_EQ("1", memos[0].message);
}

// One transaction around a server answer's writes: the rows reach other
// connections only at its commit, every store operation inside keeps its own
// all-or-nothing result, rows stored before a failure stay, and a durable
// write inside has synced the log before it returns.
#include <stdexcept>

#include "StoreTestSupport.h"
#include "tests/store/CountingVfs.h"

using namespace storetest;

namespace {

class AnswerBatch : public ::testing::Test {
protected:
    void SetUp() override {
        countingvfs::install();
        ASSERT_FALSE(dir.path().empty());
        store = std::make_unique<DBInterface>(skeletonPath(), dir.file("wrenny.sqlite"), 1);
    }
    int countOnPeer(const char* table) {
        SQLite::Database peer(dir.file("wrenny.sqlite"), SQLite::OPEN_READONLY);
        return peer.execAndGet(std::string("select count(*) from ") + table).getInt();
    }

    TempDir dir;
    std::unique_ptr<DBInterface> store;
};

ResultStudy result(int n, const char* resourceCode) {
    ResultStudy r;
    r.customer_no = 7;
    r.product_code = "P1";
    r.study_code = IFHelper::format("S%d", n);
    r.regist_dt = "2024-05-01 10:00:00";
    for (int k = 0; k < 2; ++k) {
        ResultResource rr;
        rr.customer_no = 7;
        rr.resource_code = k == 1 ? resourceCode : "R1";
        r.study_resource_result_info.push_back(rr);
    }
    return r;
}

TEST_F(AnswerBatch, RowsCommitTogetherAndARefusedOperationRollsBackAlone) {
    {
        SQLite::Database peer(dir.file("wrenny.sqlite"), SQLite::OPEN_READWRITE);
        peer.exec("create trigger refuse before insert on result_resource when new.resource_code = 'BAD' "
                  "begin select raise(abort, 'refused'); end");
    }
    {
        SQLBase::AnswerBatch batch(*store);
        EXPECT_TRUE(store->putResultStudy(result(1, "R2")));
        EXPECT_FALSE(store->putResultStudy(result(2, "BAD")));  // its result row goes too
        EXPECT_TRUE(store->putResultStudy(result(3, "R2")));
        // A list is one operation: a refused row takes back the whole list.
        EXPECT_FALSE(store->putResultStudyList({result(4, "R2"), result(5, "BAD"), result(6, "R2")}));
        EXPECT_TRUE(store->putResultStudyList({result(7, "R2"), result(8, "R2")}));
        EXPECT_TRUE(store->putResultStudyList({}));
        EXPECT_EQ(countOnPeer("result_study"), 0);  // nothing committed yet
        batch.commit();
    }
    EXPECT_EQ(countOnPeer("result_study"), 4);
    EXPECT_EQ(countOnPeer("result_resource"), 8);
    // The keys of the resources are those of their own results.
    SQLite::Database peer(dir.file("wrenny.sqlite"), SQLite::OPEN_READONLY);
    EXPECT_EQ(peer.execAndGet("select count(*) from result_resource rr join result_study r on r.seq = rr.rs_seq "
                              "and r.customer_no = rr.customer_no").getInt(), 8);
    EXPECT_EQ(peer.execAndGet("select group_concat(study_code) from (select study_code from result_study order by seq)").getString(), "S1,S3,S7,S8");
}

TEST_F(AnswerBatch, WhatWasStoredBeforeAnErrorStays) {
    try {
        SQLBase::AnswerBatch batch(*store);
        ASSERT_TRUE(store->putResultStudy(result(1, "R2")));
        throw std::runtime_error("the completion failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(countOnPeer("result_study"), 1);
    // The connection is out of the transaction: the next write commits alone.
    EXPECT_TRUE(store->putResultStudy(result(2, "R2")));
    EXPECT_EQ(countOnPeer("result_study"), 2);
}

TEST_F(AnswerBatch, ADurableWriteInsideHasSyncedWhenItReturns) {
    MessagePraise praise;
    praise.customer_no = 7;
    praise.regist_dt = localTime();
    SQLBase::AnswerBatch batch(*store);
    ASSERT_TRUE(store->putResultStudy(result(1, "R2")));
    const long before = countingvfs::syncs().load();
    ASSERT_TRUE(store->putPraise(praise));
    EXPECT_GE(countingvfs::syncs().load() - before, 1);
    EXPECT_EQ(countOnPeer("message_praise"), 1);
    // The answer's later rows still commit with the batch.
    ASSERT_TRUE(store->putResultStudy(result(2, "R2")));
    EXPECT_EQ(countOnPeer("result_study"), 1);
    batch.commit();
    EXPECT_EQ(countOnPeer("result_study"), 2);
}

TEST_F(AnswerBatch, ADurableWriteInsideASavepointSyncsAtTheCommit) {
    MessagePraise praise;
    praise.customer_no = 7;
    praise.regist_dt = localTime();
    SQLBase::AnswerBatch batch(*store);
    {
        SQLBase::Savepoint unit(*store);
        ASSERT_TRUE(store->putPraise(praise));
        unit.release();
    }
    const long before = countingvfs::syncs().load();
    batch.commit();
    EXPECT_GE(countingvfs::syncs().load() - before, 1);
    EXPECT_EQ(countOnPeer("message_praise"), 1);
}

// The server's portfolio list as one operation: a refused medium takes back
// the whole list; a list holding a portfolio made on the device (no server
// number) is synced as putPortfolio syncs it, one from the server alone is not.
TEST_F(AnswerBatch, APortfolioListIsStoredWholeOrNotAtAll) {
    {
        SQLite::Database peer(dir.file("wrenny.sqlite"), SQLite::OPEN_READWRITE);
        peer.exec("create trigger refuse before insert on portfolio_resource when new.file_name = 'BAD' "
                  "begin select raise(abort, 'refused'); end");
    }
    const auto portfolio = [](int uploadSeq, const char* fileName) {
        Portfolio p;
        p.customer_no = 7;
        p.upload_seq = uploadSeq;
        p.regist_dt = "2024-05-01 10:00:00";
        PortfolioResource media;
        media.file_name = fileName;
        p.arrResource = {media, media};
        return p;
    };
    SQLBase::AnswerBatch batch(*store);
    EXPECT_FALSE(store->putPortfolioList({portfolio(1, "a.jpg"), portfolio(2, "BAD"), portfolio(3, "c.jpg")}));
    long before = countingvfs::syncs().load();
    EXPECT_TRUE(store->putPortfolioList({portfolio(4, "d.jpg"), portfolio(5, "e.jpg")}));
    EXPECT_EQ(countingvfs::syncs().load(), before);
    EXPECT_EQ(countOnPeer("portfolio"), 0);  // still inside the answer's transaction
    EXPECT_TRUE(store->putPortfolioList({portfolio(6, "f.jpg"), portfolio(0, "made-here.jpg")}));
    EXPECT_GE(countingvfs::syncs().load() - before, 1);
    EXPECT_EQ(countOnPeer("portfolio"), 4);  // the durable write committed what came before it
    batch.commit();
    EXPECT_EQ(countOnPeer("portfolio"), 4);
    EXPECT_EQ(countOnPeer("portfolio_resource"), 8);
    SQLite::Database peer(dir.file("wrenny.sqlite"), SQLite::OPEN_READONLY);
    EXPECT_EQ(peer.execAndGet("select group_concat(upload_seq) from (select upload_seq from portfolio order by seq)").getString(), "4,5,6,0");
    EXPECT_EQ(peer.execAndGet("select count(*) from portfolio_resource m join portfolio p on p.seq = m.pf_seq")
                  .getInt(), 8);
}

}  // namespace

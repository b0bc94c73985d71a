// What the file system sees: a write of an item made on the device has synced
// the write-ahead log before its operation returns; bulk writes of server
// data do not sync per row.
#include <functional>

#include "StoreTestSupport.h"
#include "tests/store/CountingVfs.h"

using namespace storetest;

namespace {

class Durability : public ::testing::Test {
protected:
    void SetUp() override {
        countingvfs::install();
        ASSERT_FALSE(dir.path().empty());
        store = std::make_unique<DBInterface>(skeletonPath(), dir.file("wrenny.sqlite"), 1);
    }

    long syncsOf(const std::function<void()>& write) {
        const long before = countingvfs::syncs().load();
        write();
        return countingvfs::syncs().load() - before;
    }

    TempDir dir;
    std::unique_ptr<DBInterface> store;
};

VisitReport visit() {
    VisitReport v;
    v.customer_no = 7;
    v.schedule_type = 2;
    v.product_code = "P1";
    v.regist_dt = localTime();
    return v;
}

TEST_F(Durability, EveryDeviceMadeWriteHasSyncedWhenItReturns) {
    Portfolio free;
    free.customer_no = 7;
    free.regist_dt = localTime();
    free.arrResource.resize(2);
    MessagePraise praise;
    praise.customer_no = 7;
    praise.regist_dt = localTime();
    MessageChat chat;
    chat.customer_no = 7;
    chat.user_no = 2;
    Memo memo;
    memo.customer_no = 7;
    VisitReport report = visit();
    Customer child;
    child.customer_no = 7;
    ASSERT_TRUE(store->putCustomerList({child}));  // the visit lists join the child
    const std::vector<std::pair<const char*, std::function<bool()>>> writes = {
        {"portfolio", [&] { return store->putPortfolio(free); }},
        {"portfolio delete", [&] { return store->deletePortfolio(store->getOfflinePortfolioList().at(0)); }},
        {"local portfolio", [&] { return store->putLocalPortfolio(free); }},
        {"praise", [&] { return store->putPraise(praise); }},
        {"praise seen",
         [&] {
             MessagePraise seen = store->getPraiseList(7, 1, 10).at(0);
             seen.check_yn = "Y";
             return store->updateCheckPraise(seen);
         }},
        {"chat", [&] { return store->putChat(chat); }},
        {"chat read", [&] { return store->updateReadChat(store->getLastChat().seq, true); }},
        {"chats deleted", [&] { return store->deleteChatList(7, 2); }},
        {"memo", [&] { return store->putMemo(memo); }},
        {"visit", [&] { return store->putVisitReport(report); }},
        {"visit items",
         [&] {
             VisitReport items = report;
             items.arrResult.resize(2);
             return store->updateVisitResult(items);
         }},
        {"visit changed",
         [&] {
             VisitReport changed = store->getVisitReportList(0, "").at(0);
             changed.message = "changed";
             return store->updateVisitReport(changed);
         }},
        {"visit done", [&] { return store->updateVisitStatus(store->getVisitReportList(0, "").at(0)); }},
        {"setting",
         [&] {
             // The answer to a setting the parent made is stored so (the
             // sign-in's completion opens the scope).
             SQLBase::DurableWrites durable(*store);
             StudyConfigInfo setting;
             setting.customer_no = 7;
             setting.study_config_type = 2;
             store->storeStudyConfigList({setting});
             setting.study_config_type = 1;
             store->storeStudyConfigList({setting});
             return store->getStudyConfigInfo(7).study_config_type == 1;
         }},
        {"visit deleted", [&] { return store->deleteVisitReport(store->getVisitReportList(0, "").at(0).seq); }},
        // An upload's answer marks the item with its server number: lost to a
        // power cut, the item would be sent again and the server keep it twice.
        {"portfolio uploaded",
         [&] {
             Portfolio sent = free;
             sent.study_code = "S41";
             store->putPortfolio(sent);
             sent.upload_seq = 41;
             return store->updateUploadPortfolio(sent);
         }},
        {"praise uploaded",
         [&] {
             MessagePraise sent = praise;
             sent.upload_seq = 42;
             return store->updateUploadPraise(sent);
         }},
        {"result uploaded",
         [&] {
             ResultStudy result;
             result.customer_no = 7;
             result.study_code = "S1";
             result.regist_dt = localTime();
             store->putResultStudy(result);
             result.upload_seq = 43;
             return store->updateUploadResultStudy(result);
         }},
        {"visit uploaded",
         [&] {
             VisitReport sent = visit();
             sent.week_order = 44;
             store->putVisitReport(sent);
             sent.upload_seq = 44;
             return store->updateUploadVisitReport(sent);
         }},
        {"server list holding a portfolio made here",
         [&] {
             Portfolio fromServer = free;
             fromServer.upload_seq = 5;
             return store->replacePortfolioList({fromServer, free});
         }},
    };
    for (const auto& entry : writes) {
        SCOPED_TRACE(entry.first);
        const auto& write = entry.second;
        bool stored = false;
        EXPECT_GE(syncsOf([&] { stored = write(); }), 1);
        EXPECT_TRUE(stored);
    }
}

// Inside a caller's transaction a device-made write cannot change the level
// (SQLite refuses it there); it is stored, and the caller's commit decides.
TEST_F(Durability, ADeviceMadeWriteInsideATransactionIsStoredWithIt) {
    Portfolio free;
    free.customer_no = 7;
    {
        SQLBase::Savepoint unit(*store);
        EXPECT_TRUE(store->putPortfolio(free));
        unit.release();
    }
    EXPECT_EQ(store->getOfflinePortfolioList().size(), 1u);
    // The level was left as it was: the next device-made write syncs again.
    EXPECT_GE(syncsOf([&] { store->putPortfolio(free); }), 1);
}

TEST_F(Durability, BulkWritesOfServerDataDoNotSyncPerRow) {
    constexpr int kRows = 3000;
    std::vector<StudyInfo> units(kRows);
    for (int i = 0; i < kRows; ++i) units[i].study_code = "S" + std::to_string(i);
    const long unitSyncs = syncsOf([&] { ASSERT_TRUE(store->putStudyInfoList(units)); });
    std::vector<Portfolio> list(kRows / 3);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].upload_seq = static_cast<int>(i) + 1;
        list[i].arrResource.resize(2);
    }
    const long listSyncs = syncsOf([&] { ASSERT_TRUE(store->replacePortfolioList(list)); });

    constexpr int kItems = 500;
    const long long logBytes = countingvfs::writes(countingvfs::kLog).bytes.load();
    const long itemSyncs = syncsOf([&] {
        for (int i = 1; i <= kItems; ++i) {
            Portfolio fromServer;
            fromServer.customer_no = 7;
            fromServer.upload_seq = i;
            fromServer.arrResource.resize(2);
            ASSERT_TRUE(store->putPortfolio(fromServer));
            ResultStudy result;
            result.customer_no = 7;
            result.upload_seq = i;
            result.study_resource_result_info.resize(3);
            ASSERT_TRUE(store->putResultStudy(result));
            VisitReport report = visit();
            report.upload_seq = i;
            report.arrResult.resize(2);
            ASSERT_TRUE(store->putVisitReportWithResults(report));
        }
    });
    // Log frames: a page and its 24-byte header.
    const long long itemFrames = (countingvfs::writes(countingvfs::kLog).bytes.load() - logBytes) / (4096 + 24);
    // Only the automatic checkpoints (every 1000 log pages, three syncs
    // each as SQLite makes them) sync, however many indexes the rows have.
    EXPECT_LE(unitSyncs, 4) << "syncs for " << kRows << " study units";
    EXPECT_LE(listSyncs, 4) << "syncs for " << kRows << " portfolios and media of the server's list";
    EXPECT_LE(itemSyncs, 3 * (itemFrames / 1000) + 3)
        << "syncs for " << 3 * kItems << " items with children in " << itemFrames << " log pages";
    EXPECT_LT(itemSyncs, kItems / 10) << "syncs for " << 3 * kItems << " items with children";
    RecordProperty("unit_syncs", static_cast<int>(unitSyncs));
    RecordProperty("item_syncs", static_cast<int>(itemSyncs));
    std::printf("syncs: %ld for %d study units, %ld for %d server items with children\n", unitSyncs, kRows,
                itemSyncs, 3 * kItems);
}

}  // namespace

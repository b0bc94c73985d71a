// The screens' reads beside the one writer: a read never waits for a
// transaction of the writer, sees only committed states (never half of an
// answer), sees a thread's own writes inside its transaction, and follows the
// file the writer has open.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "StoreTestSupport.h"

using namespace storetest;

namespace {

Notice notice(int seq) {
    Notice n;
    n.notice_seq = seq;
    n.title = "notice " + std::to_string(seq);
    n.create_dt = "2026-01-01 00:00:00";
    return n;
}

}  // namespace

using ReadConnectionsTest = StoreTest;

TEST_F(ReadConnectionsTest, AReadDuringAnOpenTransactionSeesTheLastCommitAtOnce) {
    ASSERT_TRUE(store->putNotice(notice(1)));
    std::promise<void> written, finish;
    std::thread writer([&] {
        SQLBase::AnswerBatch batch(*store);
        store->putNotice(notice(2));
        // The writer's own reads inside its transaction see its write.
        EXPECT_EQ(store->reading()->getNoticeList().size(), 2u);
        EXPECT_FALSE(store->reading().onReadConnection());
        written.set_value();
        finish.get_future().wait();
        batch.commit();
    });
    written.get_future().wait();
    auto read = std::async(std::launch::async, [&] { return store->reading()->getNoticeList(); });
    const bool returned = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    finish.set_value();
    writer.join();
    ASSERT_TRUE(returned) << "the read waited for the writer's transaction";
    const std::vector<Notice> seen = read.get();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].notice_seq, 1);
    EXPECT_EQ(store->reading()->getNoticeList().size(), 2u);
    EXPECT_TRUE(store->reading().onReadConnection());
}

TEST_F(ReadConnectionsTest, AReadOfSeveralStatementsSeesOneCommittedState) {
    // Each round the writer stores a chat to the two parents of a child in one
    // transaction; the last-chat read asks for each parent's latest in turn,
    // and both answers must come from the same round.
    Customer child;
    child.customer_no = 7;
    for (int user : {1, 2}) {
        UserInfo parent;
        parent.customer_no = 7;
        parent.user_no = user;
        child.user_info_arr.push_back(parent);
    }
    auto chat = [](int user, int round) {
        MessageChat c;
        c.customer_no = 7;
        c.user_no = user;
        c.message = std::to_string(round);
        c.regist_dt = "2026-01-01 00:00:00";
        return c;
    };
    auto storeRound = [&](int round) {
        SQLBase::Savepoint unit(*store);
        store->putChat(chat(1, round));
        store->putChat(chat(2, round));
        unit.release();
    };
    storeRound(0);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::vector<MessageChat> last = store->reading()->getLastChatList({child});
                if (last.size() != 2 || last[0].message != last[1].message) ++torn;
                ++reads;
            }
        });
    }
    for (int round = 1; round <= 400; ++round) storeRound(round);
    stop.store(true);
    for (std::thread& t : readers) t.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(ReadConnectionsTest, AWriteOnAReadConnectionIsRefused) {
    DBInterface::Reader reader = store->reading();
    ASSERT_TRUE(reader.onReadConnection());
    EXPECT_ANY_THROW(reader->putNotice(notice(3)));
    EXPECT_EQ(count("select count(*) from notice"), 0);
}

TEST_F(ReadConnectionsTest, ReadsFollowTheFileTheStoreHasOpen) {
    ASSERT_TRUE(store->putNotice(notice(1)));
    ASSERT_EQ(store->reading()->getNoticeList().size(), 1u);
    // Another database takes the working file's name beside the open store
    // (as when a file is moved aside and rebuilt): the reads keep showing
    // what the store has open and reads, and its new writes.
    {
        DBInterface other(skeletonPath(), dir.file("other.sqlite"), 1);
        ASSERT_TRUE(other.putNotice(notice(9)));
    }
    const std::string aside = dir.file("wrenny.sqlite.damaged");
    ASSERT_EQ(std::rename(databasePath().c_str(), aside.c_str()), 0);
    std::rename((databasePath() + "-wal").c_str(), (aside + "-wal").c_str());
    std::remove((databasePath() + "-shm").c_str());
    ASSERT_EQ(std::rename(dir.file("other.sqlite").c_str(), databasePath().c_str()), 0);
    DBInterface::Reader reader = store->reading();
    EXPECT_FALSE(reader.onReadConnection());
    ASSERT_EQ(reader->getNoticeList().size(), 1u);
    EXPECT_EQ(reader->getNoticeList()[0].notice_seq, 1);

    // A store opened on the new file reads it through read connections again.
    DBInterface reopened(skeletonPath(), databasePath(), 1);
    DBInterface::Reader fresh = reopened.reading();
    EXPECT_TRUE(fresh.onReadConnection());
    ASSERT_EQ(fresh->getNoticeList().size(), 1u);
    EXPECT_EQ(fresh->getNoticeList()[0].notice_seq, 9);
}

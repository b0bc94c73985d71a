// The synchronisation thread's transactions and a screen's writes at the same
// time on the one shared connection: no write of either may be lost, also
// when one of the synchronisation's transactions rolls back.
#include <atomic>
#include <thread>

#include "StoreTestSupport.h"

using namespace storetest;

using ConcurrentStore = StoreTest;

TEST_F(ConcurrentStore, SynchronisationAndScreenWritesAllSurvive) {
    constexpr int kRounds = 300;
    // Every fifth result of the synchronisation fails in its last resource and rolls back.
    failInsertWhen("result_resource", "new.resource_code = 'fails'");

    std::atomic<int> syncStored{0}, syncFailed{0}, screenFailed{0};
    std::thread sync([&] {
        for (int i = 0; i < kRounds; ++i) {
            ResultStudy r;
            r.customer_no = 1;
            r.upload_seq = i + 1;
            r.study_code = "U" + std::to_string(i);
            for (int k = 0; k < 3; ++k) {
                ResultResource rr;
                rr.resource_code = (i % 5 == 4 && k == 2) ? "fails" : "ok";
                r.study_resource_result_info.push_back(rr);
            }
            if (store->putResultStudy(r)) ++syncStored; else ++syncFailed;
            Customer c;
            c.customer_no = 100 + i % 7;
            if (!store->putCustomerList({c})) ++syncFailed;
        }
    });
    std::thread screen([&] {
        for (int i = 0; i < kRounds; ++i) {
            Portfolio p;
            p.customer_no = 2;
            p.message = "screen " + std::to_string(i);
            p.regist_dt = "2024-01-01 00:00:00";
            PortfolioResource m;
            m.file_name = "photo";
            p.arrResource = {m, m};
            if (!store->putPortfolio(p)) ++screenFailed;
            MessagePraise praise;
            praise.customer_no = 2;
            praise.regist_dt = "2024-01-01 00:00:00";
            try {
                if (!store->putPraise(praise)) ++screenFailed;
            } catch (const SQLite::Exception&) {
                ++screenFailed;
            }
        }
    });
    sync.join();
    screen.join();

    EXPECT_EQ(kRounds / 5, syncFailed.load());
    EXPECT_EQ(kRounds - kRounds / 5, syncStored.load());
    EXPECT_EQ(0, screenFailed.load());
    EXPECT_EQ(kRounds - kRounds / 5, count("select count(*) from result_study"));
    EXPECT_EQ(3 * (kRounds - kRounds / 5), count("select count(*) from result_resource"));
    EXPECT_EQ(7, count("select count(*) from customer"));
    EXPECT_EQ(kRounds, count("select count(*) from portfolio"));
    EXPECT_EQ(2 * kRounds, count("select count(*) from portfolio_resource"));
    EXPECT_EQ(kRounds, count("select count(*) from message_praise"));
    // Each portfolio's media point at it.
    EXPECT_EQ(0, count("select count(*) from portfolio_resource m where (select count(*) from portfolio p "
                       "where p.seq = m.pf_seq) = 0"));
}

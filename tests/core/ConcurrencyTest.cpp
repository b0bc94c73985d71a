// The facade under many screens at once: a screen's read beside a completion
// that is storing a large answer, and eight screens' threads calling a mix of
// the facade's operations while faults come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "core/DataInterface.h"
#include "core/Tags.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/SandboxProcess.h"

using namespace coretest;

namespace {

ResultStudy result(int customer, const std::string& unit) {
    ResultStudy r;
    r.customer_no = customer;
    r.product_code = "B1";
    r.study_code = unit;
    r.start_dt = "2026-01-01 10:00:00";
    r.end_dt = "2026-01-01 10:05:00";
    r.upload_seq = 1;
    return r;
}

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override { startFromEmpty(); }
    DataInterface* facade = DataInterface::getInstance();
};

TEST_F(ConcurrencyTest, AScreenReadDoesNotWaitForAnAnswerBeingStored) {
    // The results answer of a sign-in is being stored (its transaction open,
    // part of it written) when a screen reads the results: the read returns
    // at once with the state before the answer, and sees the answer once its
    // completion has committed it.
    StudyInfo unit;
    unit.study_code = "U1";
    unit.product_code = "B1";
    ASSERT_TRUE(DBInterface::getInstance()->putStudyInfoList({unit}));
    std::promise<void> halfStored, finish;
    std::shared_future<void> finishing = finish.get_future().share();
    std::thread completion([&] {
        ResponseData data;
        data.success = true;
        data.tag = tags::kResultStudyList;
        data.read_result_studies = [&](const std::function<bool(std::vector<ResultStudy>&)>& take,
                                       std::string&) {
            std::vector<ResultStudy> chunk{result(5, "U1")};
            take(chunk);
            halfStored.set_value();
            finishing.wait();
            return RowsRead::Whole;
        };
        DataInterface::callback(data);
    });
    halfStored.get_future().wait();
    auto read = std::async(std::launch::async, [&] { return facade->getResultStudyList("U1", 5); });
    const bool returned = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    finish.set_value();
    completion.join();
    ASSERT_TRUE(returned) << "the screen's read waited for the completion's transaction";
    EXPECT_TRUE(read.get().empty()) << "the read saw a transaction that was not committed";
    EXPECT_EQ(facade->getResultStudyList("U1", 5).size(), 1u);
}

}  // namespace

// ---- the mix: many screens at once -------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// How a screen's wait for the process it started ended, as the bridge's
// waits end: on the process's error text, on its last step (or, for an
// answer wait, on its answer), or (never, in a sound run) at the deadline.
struct Waited {
    std::uint64_t exchange = 0;
    std::string kind;
    std::string key;  // what identifies the exchange's request in the sandbox's record
    bool failed = false;
    bool timedOut = false;
    ExchangeState last;
    double ms = 0;
};

constexpr auto kWaitDeadline = std::chrono::seconds(20);

Waited waitOwn(const std::string& kind, const std::string& key,
               const std::function<bool(const ExchangeState&)>& arrived = nullptr) {
    DataInterface* facade = DataInterface::getInstance();
    const std::shared_ptr<Exchange> exchange = facade->exchangeStartedHere();
    Waited w;
    w.exchange = exchange->number();
    w.kind = kind;
    w.key = key;
    const auto start = Clock::now();
    for (;;) {
        const std::uint64_t seen = exchange->version();
        w.last = facade->exchangeState(*exchange);
        if (!w.last.error.empty()) {
            w.failed = true;
            facade->clearError(*exchange);
            break;
        }
        if (arrived && arrived(w.last)) break;
        if (w.last.done >= w.last.total && w.last.total > 0) {
            w.failed = arrived != nullptr;  // counted without its answer
            break;
        }
        if (Clock::now() - start > kWaitDeadline) {
            w.timedOut = true;
            break;
        }
        facade->stateSignal().waitUntil([&] { return exchange->version() != seen; },
                                        std::chrono::milliseconds(100));
    }
    w.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return w;
}

// Whether a request's fault, as the sandbox recorded it, fails the exchange.
bool failingFault(const std::string& fault) {
    return fault.find("status") != std::string::npos || fault.find("drop") != std::string::npos;
}

class ConcurrentMixTest : public ::testing::Test {
protected:
    void SetUp() override {
        startFromEmpty();
        facade->versionSetting(true);
        facade->startLogin("demo", "demo1234");
        ASSERT_EQ(waitForProcess().error, "");
        kids = facade->getActiveCustomerList();
        ASSERT_GE(kids.size(), 2u);
        for (const Customer& kid : kids)
            for (const Portfolio& p : facade->getCustomerPortfolioList(kid.customer_no))
                if (p.upload_seq > 0) uploaded.push_back(p);
        ASSERT_GE(uploaded.size(), 4u);
        sandbox().reset();
    }

    static double mixSeconds() {
        const char* given = std::getenv("PARENTS_MIX_SECONDS");
        return given ? std::atof(given) : 3.0;
    }

    DataInterface* facade = DataInterface::getInstance();
    std::vector<Customer> kids;
    std::vector<Portfolio> uploaded;
};

TEST_F(ConcurrentMixTest, EightScreensAtOnceEachWaitEndsOnItsOwnExchange) {
    const auto until = Clock::now() + std::chrono::duration<double>(mixSeconds());
    std::mutex m;
    std::vector<Waited> waits;               // guarded by m
    std::vector<std::string> localChats;     // made on the device; guarded by m
    std::vector<std::string> localPortfolios;
    std::atomic<long> reads{0};
    std::atomic<int> readErrors{0};
    auto keep = [&](Waited w) {
        std::lock_guard<std::mutex> lock(m);
        waits.push_back(std::move(w));
    };
    const std::string photo = home() + "mix-photo.jpg";
    {
        std::ofstream out(photo, std::ios::binary);
        out << std::string(3000, 'p');
    }
    auto readSome = [&](std::mt19937& rng) {
        const Customer& kid = kids[rng() % kids.size()];
        try {
            switch (rng() % 6) {
                case 0: facade->getCustomerPortfolioList(kid.customer_no); break;
                case 1: facade->getRecentResultStudy(kid.customer_no, ""); break;
                case 2: facade->getMessageChatList(kid.customer_no, facade->getParentNo()); break;
                case 3: facade->getCustomerVisitReportList(kid.customer_no, ""); break;
                case 4: facade->getProductInfoList(); break;
                default: DBInterface::getInstance()->reading()->getNoticeList(); break;
            }
            ++reads;
        } catch (const std::exception&) {
            ++readErrors;
        }
    };

    std::vector<std::thread> screens;
    // The sign-in screen, again and again.
    screens.emplace_back([&] {
        while (Clock::now() < until) {
            facade->startLogin("demo", "demo1234");
            keep(waitOwn("sign-in", ""));
        }
    });
    // Two portfolio screens, each on portfolios of its own: hearts with
    // counts no other exchange sends, changed messages, toggles, lists.
    for (int screen = 0; screen < 2; ++screen) {
        screens.emplace_back([&, screen] {
            std::mt19937 rng(100 + screen);
            int serial = 0;
            while (Clock::now() < until) {
                Portfolio p = uploaded[static_cast<size_t>(screen) + 2 * (rng() % (uploaded.size() / 2))];
                // Counts of one screen never meet the other's, however long the mix runs.
                const int count = 10000000 * (screen + 1) + ++serial;
                switch (rng() % 4) {
                    case 0:
                        facade->sendHeart(p, count);
                        keep(waitOwn("heart", "\"share_heart_count\":" + std::to_string(count) + ","));
                        break;
                    case 1: {
                        const std::string message = "mix " + std::to_string(count);
                        facade->modifyPortfolio(p, message, {}, {}, p.arrResource, RESOURCE_IMAGE);
                        keep(waitOwn("modify", "\"message\":\"" + message + "\""));
                        break;
                    }
                    case 2:
                        facade->toogleHeart(p);
                        keep(waitOwn("toggle", "", [](const ExchangeState& s) {
                            return !s.answers.heartResult.empty() && !s.answers.heartToggleCount.empty();
                        }));
                        break;
                    default: readSome(rng);
                }
            }
        });
    }
    // The chat screen: messages kept on the device and uploads.
    screens.emplace_back([&] {
        std::mt19937 rng(7);
        int serial = 0;
        while (Clock::now() < until) {
            MessageChat chat;
            chat.customer_no = kids[rng() % kids.size()].customer_no;
            chat.user_no = facade->getParentNo();
            chat.teacher_no = facade->getTeacherNo();
            chat.message = "chat " + std::to_string(++serial);
            if (rng() % 2 == 0) {
                facade->putMessageChat(chat);
                std::lock_guard<std::mutex> lock(m);
                localChats.push_back(chat.message);
            } else {
                facade->uploadChatMessage(chat);
                keep(waitOwn("chat", "\"message\":\"" + chat.message + "\""));
            }
            readSome(rng);
        }
    });
    // The notice screen: one notice's content, checked against its number.
    screens.emplace_back([&] {
        std::mt19937 rng(11);
        const std::vector<Notice> notices = facade->getProductInfoList().empty()
                                                ? std::vector<Notice>()
                                                : DBInterface::getInstance()->reading()->getNoticeList();
        while (Clock::now() < until && !notices.empty()) {
            const Notice& n = notices[rng() % notices.size()];
            facade->clearNoticeViews();
            facade->getNoticeView(n.notice_seq);
            Waited w = waitOwn("notice", "notice_seq=" + std::to_string(n.notice_seq),
                               [](const ExchangeState& s) { return !s.answers.noticeViews.empty(); });
            if (!w.failed && !w.timedOut) {
                EXPECT_EQ(w.last.answers.noticeViews.at(0).notice_seq, n.notice_seq)
                    << "a notice view showed another notice";
            }
            keep(std::move(w));
            readSome(rng);
        }
    });
    // A creating screen: portfolios made on the device and uploaded, media uploads.
    screens.emplace_back([&] {
        std::mt19937 rng(13);
        int serial = 0;
        while (Clock::now() < until) {
            if (rng() % 2 == 0) {
                const std::string message = "made " + std::to_string(++serial);
                facade->putFreePortfolio(kids[0], message, {"a.jpg"}, {photo}, RESOURCE_IMAGE);
                {
                    std::lock_guard<std::mutex> lock(m);
                    localPortfolios.push_back(message);
                }
                facade->uploadPortfolio();
                keep(waitOwn("portfolio upload", ""));
            } else {
                facade->fileUpload(kids[0].customer_no, photo);
                keep(waitOwn("file upload", "", [](const ExchangeState& s) {
                    return s.done == s.total && !s.answers.uploadFileName.empty() && !s.answers.uploadFileUrl.empty();
                }));
            }
        }
    });
    // A screen that only reads.
    screens.emplace_back([&] {
        std::mt19937 rng(17);
        while (Clock::now() < until) readSome(rng);
    });
    // Faults now and then, and version checks.
    screens.emplace_back([&] {
        std::mt19937 rng(19);
        const std::vector<std::string> tags = {tags::kPortfolioModify, tags::kChatUpload, tags::kNoticeView,
                                               tags::kHeartToggle, tags::kFileUpload, tags::kPortfolioUpload,
                                               tags::kBookInfo, tags::kVisitReportList};
        const std::vector<std::string> kinds = {",\"status\":503", ",\"drop\":true", ",\"delay_ms\":250"};
        while (Clock::now() < until) {
            sandbox().fault("{\"tag\":\"" + tags[rng() % tags.size()] + "\"" + kinds[rng() % kinds.size()] + "}");
            facade->checkAppVersion();
            keep(waitOwn("version", ""));
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 200));
        }
    });
    for (std::thread& t : screens) t.join();
    settle();

    // Every wait ended, on its own exchange, as the sandbox answered its request.
    const std::vector<sandbox_support::RecordedRequest> record = sandbox().records();
    std::set<std::uint64_t> numbers;
    std::map<std::string, int> byKind;
    for (const Waited& w : waits) {
        SCOPED_TRACE(w.kind + " " + w.key);
        ++byKind[w.kind];
        EXPECT_FALSE(w.timedOut) << "a wait outlived its deadline";
        EXPECT_TRUE(numbers.insert(w.exchange).second) << "two waits on exchange " << w.exchange;
        EXPECT_LE(w.last.done, w.last.total);
        if (w.key.empty()) continue;
        // The one request of this exchange, found by what only it sends.
        std::vector<const sandbox_support::RecordedRequest*> mine;
        for (const auto& r : record)
            if ((r.body.find(w.key) != std::string::npos || r.target.find(w.key) != std::string::npos) &&
                w.kind != "notice")
                mine.push_back(&r);
        if (w.kind == "notice") continue;  // several views may share a notice; its content was checked
        ASSERT_EQ(mine.size(), 1u);
        EXPECT_EQ(w.failed, failingFault(mine[0]->fault))
            << "the wait's outcome is not its request's (fault \"" << mine[0]->fault << "\")";
    }
    EXPECT_GT(byKind["sign-in"], 0);
    EXPECT_GT(byKind["heart"], 0);
    EXPECT_GT(byKind["chat"], 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(readErrors.load(), 0);

    // Nothing made on the device was lost; the store is whole, and a clean
    // sign-in brings it to the server's data.
    sandbox().reset();
    for (const std::string& message : localChats)
        EXPECT_EQ(queryInt("select count(*) from message_chat where message = '" + message + "'"), 1) << message;
    facade->startLogin("demo", "demo1234");
    ProcessResult clean = waitForProcess();
    EXPECT_EQ(clean.error, "");
    EXPECT_EQ(clean.done, clean.total);
    rapidjson::Document family = sandbox().family();
    for (const std::string& message : localPortfolios) {
        int onServer = 0;
        for (const auto& p : family["portfolios"].GetArray())
            if (message == p["message"].GetString()) ++onServer;
        EXPECT_EQ(onServer + queryInt("select count(*) from portfolio where upload_seq = 0 and message = '" +
                                      message + "'"),
                  1)
            << message << ": " << onServer << " on the server";
    }
    EXPECT_EQ(queryRows("pragma integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(queryInt("select count(*) from portfolio where upload_seq > 0"),
              static_cast<int>(family["portfolios"].Size()));
    EXPECT_EQ(queryInt("select count(*) from result_study"), static_cast<int>(family["results"].Size()));
    EXPECT_EQ(queryInt("select count(*) from customer"), static_cast<int>(kids.size()));
    std::printf("mix: %zu waits (", waits.size());
    for (const auto& k : byKind) std::printf("%s %d; ", k.first.c_str(), k.second);
    std::printf("), %ld reads\n", reads.load());
}

}  // namespace

namespace {

TEST_F(ConcurrentMixTest, OverlappingUploadsSendAPortfolioMadeOnTheDeviceOnce) {
    // A sign-in's offline upload is still in flight when the create screen
    // uploads: the screen sends the portfolio no second time (the server
    // would keep two), and both processes still count their steps.
    const std::string photo = home() + "once.jpg";
    {
        std::ofstream out(photo, std::ios::binary);
        out << std::string(1000, 'o');
    }
    facade->putFreePortfolio(kids[0], "made once", {"once.jpg"}, {photo}, RESOURCE_IMAGE);
    sandbox().faultDelay(tags::kPortfolioUpload, 500);
    facade->startLogin("demo", "demo1234");
    const std::shared_ptr<Exchange> signIn = facade->exchangeStartedHere();
    for (int i = 0; i < 1000 && countRequests(tags::kPortfolioUpload) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(countRequests(tags::kPortfolioUpload), 1);
    facade->uploadPortfolio();
    const std::shared_ptr<Exchange> upload = facade->exchangeStartedHere();
    settle();
    int sent = 0;
    for (const auto& r : sandbox().records(tags::kPortfolioUpload))
        if (r.body.find("\"made once\"") != std::string::npos) ++sent;
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(facade->exchangeState(*upload).done, 1);
    const ExchangeState signedIn = facade->exchangeState(*signIn);
    EXPECT_EQ(signedIn.error, "");
    EXPECT_EQ(signedIn.done, signedIn.total);
    int onServer = 0;
    const rapidjson::Document family = sandbox().family();
    for (const auto& p : family["portfolios"].GetArray())
        if (std::string("made once") == p["message"].GetString()) ++onServer;
    EXPECT_EQ(onServer, 1);
}

TEST_F(ConcurrentMixTest, OverlappingUploadsSendAPraiseMadeOnTheDeviceOnce) {
    // As for portfolios: the praise screen uploads while the sign-in's
    // offline upload of the same child's praise is still in flight.
    facade->putMessagePraise(kids[0], "praised once", "Y");
    sandbox().faultDelay(tags::kPraiseUpload, 500);
    facade->startLogin("demo", "demo1234");
    const std::shared_ptr<Exchange> signIn = facade->exchangeStartedHere();
    for (int i = 0; i < 1000 && countRequests(tags::kPraiseUpload) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(countRequests(tags::kPraiseUpload), 1);
    facade->uploadPraiseMessage(kids[0].customer_no);
    const std::shared_ptr<Exchange> upload = facade->exchangeStartedHere();
    settle();
    int sent = 0;
    for (const auto& r : sandbox().records(tags::kPraiseUpload))
        if (r.body.find("\"praised once\"") != std::string::npos) ++sent;
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(facade->exchangeState(*upload).done, 1);
    const ExchangeState signedIn = facade->exchangeState(*signIn);
    EXPECT_EQ(signedIn.error, "");
    EXPECT_EQ(signedIn.done, signedIn.total);
    // Once both have answered nothing stays marked: a praise made now goes
    // with the next upload.
    facade->putMessagePraise(kids[0], "praised later", "N");
    facade->uploadPraiseMessage(kids[0].customer_no);
    settle();
    int later = 0;
    for (const auto& r : sandbox().records(tags::kPraiseUpload))
        if (r.body.find("\"praised later\"") != std::string::npos) ++later;
    EXPECT_EQ(later, 1);
}

TEST_F(ConcurrentMixTest, OnlyTheSignInsOwnUploadAnswerFetchesItsPortfolioList) {
    // A screen's upload answers between the sign-in's member data and the
    // sign-in's own offline upload: the screen's answer must not take the
    // sign-in's turn to fetch the portfolio list, or the sign-in never ends.
    const std::string photo = home() + "turn.jpg";
    {
        std::ofstream out(photo, std::ios::binary);
        out << std::string(1000, 't');
    }
    sandbox().faultDelay(tags::kMemberInfo, 300);
    facade->startLogin("demo", "demo1234");
    const std::shared_ptr<Exchange> signIn = facade->exchangeStartedHere();
    for (int i = 0; i < 1000 && countRequests(tags::kMemberInfo) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(countRequests(tags::kMemberInfo), 1);
    facade->putFreePortfolio(kids[0], "screen's", {"turn.jpg"}, {photo}, RESOURCE_IMAGE);
    facade->uploadPortfolio();
    facade->putFreePortfolio(kids[0], "sign-in's", {"turn.jpg"}, {photo}, RESOURCE_IMAGE);
    settle();
    const ExchangeState signedIn = facade->exchangeState(*signIn);
    EXPECT_EQ(signedIn.error, "");
    EXPECT_EQ(signedIn.total, 11);
    EXPECT_EQ(signedIn.done, signedIn.total);
    EXPECT_EQ(countRequests(tags::kPortfolioUpload), 2);
    EXPECT_EQ(countRequests(tags::kPortfolioList), 1);
}

}  // namespace

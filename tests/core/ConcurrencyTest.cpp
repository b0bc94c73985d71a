// The facade under many screens at once: a screen's read beside a completion
// that is storing a large answer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/DataInterface.h"
#include "core/Tags.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"
#include "tests/core/CoreTestSupport.h"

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

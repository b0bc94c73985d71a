// The facade's upload progress against the sandbox: it moves forward only,
// holds all of the form's bytes before the upload's step is counted, is kept
// in the record of the process as well, and starts again from nothing with
// the next upload. (Its pace on a slow uplink, and a link cut in the middle,
// are the shaped-link test's: tests/edge, scripts/upload-net.sh.)
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "core/DataInterface.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/SandboxProcess.h"

using namespace coretest;

namespace {

DataInterface* facade() { return DataInterface::getInstance(); }

int firstChild() { return sandbox().family()["children"][0]["customer_no"].GetInt(); }

void expectProgress(const UploadProgress& p, long long sent, long long total) {
    EXPECT_EQ(p.sent, sent);
    EXPECT_EQ(p.total, total);
}

TEST(UploadProgress, MovesForwardAndHoldsTheWholeFormBeforeTheStepCounts) {
    startFromEmpty();
    const std::string file = home() + "progress-photo.jpg";
    const long long size = 8 << 20;
    std::ofstream(file, std::ios::binary) << std::string(static_cast<size_t>(size), 'p');

    facade()->fileUpload(firstChild(), file);
    const std::shared_ptr<Exchange> record = facade()->exchangeStartedHere();
    UploadProgress last;
    int done = 0, total = 0, looks = 0;
    std::string error;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        const std::uint64_t seen = facade()->stateSignal().version();
        // The counts first: once the step is counted, the progress read
        // after them must already be whole.
        facade()->backgroundProcessState(done, total, error);
        const UploadProgress p = facade()->fileUploadProgress();
        ++looks;
        EXPECT_GE(p.sent, last.sent) << "backwards at look " << looks;
        if (last.total > 0) {
            EXPECT_EQ(p.total, last.total) << "the form's size changed";
        }
        last = p;
        if (!error.empty() || (total > 0 && done == total)) break;
        facade()->stateSignal().waitForChange(seen, std::chrono::milliseconds(100));
    }
    ASSERT_EQ(error, "");
    ASSERT_EQ(done, 1);
    EXPECT_EQ(last.sent, last.total);
    EXPECT_EQ(last.percent(), 100);
    // The form: the file and a few hundred bytes of part head and boundaries.
    EXPECT_GT(last.total, size);
    EXPECT_LT(last.total, size + 1024);
    expectProgress(facade()->exchangeState(*record).upload, last.sent, last.total);
    ASSERT_EQ(sandbox().family()["files"].Size(), 1u);
    EXPECT_EQ(sandbox().family()["files"][0]["size"].GetInt64(), size);

    // The next upload starts from nothing; a missing file never sends a byte.
    facade()->fileUpload(firstChild(), home() + "no-such-photo.jpg");
    expectProgress(facade()->fileUploadProgress(), 0, 0);
    expectProgress(facade()->exchangeState(*facade()->exchangeStartedHere()).upload, 0, 0);
    clearFacadeError();
}

// Whatever order reports come in (libcurl's own count goes back when it
// rewinds a form), the progress shown never goes back, and a report that
// does not know the size yet keeps the size known.
TEST(UploadProgress, NeverGoesBack) {
    startFromEmpty();
    facade()->fileUpload(firstChild(), home() + "no-such-photo.jpg");  // a started upload, nothing sent
    clearFacadeError();
    const struct {
        long long sent, total;       // reported
        long long showSent, showTotal;  // shown afterwards
    } steps[] = {
        {0, 0, 0, 0}, {100, 1000, 100, 1000}, {50, 1000, 100, 1000}, {400, 0, 400, 1000}, {1000, 1000, 1000, 1000},
        {0, 1000, 1000, 1000},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.sent) + " of " + std::to_string(s.total));
        DataInterface::uploadBytes(s.sent, s.total);
        expectProgress(facade()->fileUploadProgress(), s.showSent, s.showTotal);
        expectProgress(facade()->exchangeState(*facade()->exchangeStartedHere()).upload, s.showSent, s.showTotal);
    }
}

}  // namespace

// Entry point of the catalogue and analysis tests: one writable folder and
// one sandbox for the whole program, prepared before the store opens.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/Settings.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/support/SandboxProcess.h"
#include "tests/support/TestProgramHome.h"

using sandbox_support::SandboxProcess;
using sandbox_support::TestProgramHome;

namespace contenttest {
namespace {

// Owns the folder and the sandbox from SetUp to TearDown; sandbox() may be called only between the
// two.
std::unique_ptr<TestProgramHome> gProgram;

class ContentEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Must come first, since the store is opened by the getInstance call at the end.
        ASSERT_NO_THROW(gProgram = std::make_unique<TestProgramHome>("content_tests"));
        DataInterface::getInstance()->versionSetting(true);
        DBInterface::getInstance();
    }
    void TearDown() override { gProgram.reset(); }
};

}  // namespace

SandboxProcess& sandbox() { return gProgram->sandbox(); }

std::string databasePath() { return DBInterface::getInstance()->getPath(); }

std::string signInDemo() {
    DataInterface* facade = DataInterface::getInstance();
    // An error text left by an earlier sign-in would otherwise be returned by the first poll
    // below.
    facade->clearErrorMessage();
    facade->startLogin("demo", "demo1234");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int done = 0, total = 0;
        std::string error;
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) return error;
        // Zero of zero steps is not the end: the total must be known before done is compared with
        // it.
        if (total > 0 && done >= total) return std::string();
        if (std::chrono::steady_clock::now() > deadline) return "no end of the sign-in in 60 s";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A parse error is recorded without stopping the caller, who still gets the document and must
// check its type before reading members.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

}  // namespace contenttest

// Google Test takes ownership of the environment, so it is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new contenttest::ContentEnvironment);
    return RUN_ALL_TESTS();
}

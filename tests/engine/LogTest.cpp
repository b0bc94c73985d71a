/*
 * Checks the log's output by pointing standard error at a file in a temporary folder while a few
 * log calls run, then comparing the file's whole text with the one line expected.
 */
#include "engine/Log.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"

namespace {

// Runs `body` with standard error sent to a file and returns what was written.
template <typename F>
std::string captureStderr(const std::string& file, F body) {
    // Text still buffered from earlier has to leave before the switch, or it would end up in the
    // captured file.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (saved < 0 || out == nullptr) return "capture failed";
    dup2(fileno(out), STDERR_FILENO);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(out);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LogTest, LinesCarryTheTagAndAppearOnlyWhenEnabled) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const bool before = engine::logEnabled();
    const std::string text = captureStderr(tmp.path() + "err", [] {
        engine::setLogEnabled(false);
        engine::log("HIDDEN", "not shown %d", 1);
        engine::setLogEnabled(true);
        engine::log("TEST JNI MAIN", "step %d of %s", 3, "사인인");
    });
    // The setting outlives this test, so the value found at the start is put back.
    engine::setLogEnabled(before);
    EXPECT_EQ(text, "[TEST JNI MAIN] step 3 of 사인인\n");
}

}  // namespace

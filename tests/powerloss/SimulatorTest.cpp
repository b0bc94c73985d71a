// The power-cut simulator itself: what it keeps and what it may lose at a
// cut, seen through images of a probe program's file operations.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a probe program under the preloaded simulator and checks which file states the disk images
// at chosen cuts may hold. A test usually runs the same ops twice with one seed: a calibration run
// without cuts reports how many steps had been counted after an op, and a second run leaves images
// up to a cut derived from that count. A cut does not end the probe, so one run yields many images
// and should still exit with 0. Outcomes depend on the seed, so tests loop over seeds and collect
// what they saw. Some assertions hold for each image, others only require that a loss or a tear
// turned up at least once.
struct ProbeRun {
    int status = -1;
    std::map<std::string, unsigned long long> stepAfter;  // op -> steps counted after it
    fs::path images;
};

class Simulator : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("powerloss-sim-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same pid may have left, since old images would
        // be read as results of this test.
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override { fs::remove_all(base_); }

    // Runs the probe with `ops` in a fresh folder, cutting at every step up
    // to `cuts` (0: none), with `seed`.
    ProbeRun run(const std::vector<std::string>& ops, unsigned long long cuts, unsigned seed) {
        ProbeRun r;
        const fs::path root = base_ / ("root-" + std::to_string(runs_));
        r.images = base_ / ("images-" + std::to_string(runs_));
        // The counter gives the calibration run and the cutting run separate root and image
        // folders, so neither starts from the other's files.
        ++runs_;
        fs::create_directories(root);
        std::string cutList;
        // A count of 3 gives "1,2,3". With 0 the list stays empty and the command passes "0"
        // instead.
        for (unsigned long long c = 1; c <= cuts; ++c) cutList += (cutList.empty() ? "" : ",") + std::to_string(c);
        std::ostringstream command;
        // Streaming an fs::path writes it in double quotes, which keeps a temp path with spaces as
        // one shell word. The ops get single quotes below, so an op must not contain a single
        // quote itself.
        command << "LD_PRELOAD=" << POWERLOSS_LIBRARY << " PL_ROOT=" << root << " PL_IMAGES=" << r.images
                << " PL_SEED=" << seed << " PL_CUTS=" << (cutList.empty() ? "0" : cutList) << " "
                << POWERLOSS_PROBE << " " << root;
        for (const auto& op : ops) command << " '" << op << "'";
        const fs::path out = base_ / "out";
        command << " >" << out << " 2>&1";
        const int status = std::system(command.str().c_str());
        // A probe ended by a signal has no exit code and becomes -1, which fails the callers'
        // comparison with their expected status.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Line by line: other lines may stand between the probe's (the
        // loader's warning under an emulator, whose own process cannot
        // preload the library).
        std::ifstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string word, op;
            unsigned long long steps = 0;
            // An op that occurs twice keeps the count of its last occurrence. Callers rely on this
            // when a list has two "fsync:." ops and they want the cut after the second.
            if (fields >> word >> op >> steps && word == "after") r.stepAfter[op] = steps;
        }
        return r;
    }

    // Every file of one image, by path relative to the image.
    static std::map<std::string, std::string> image(const ProbeRun& r, unsigned long long cut) {
        std::map<std::string, std::string> files;
        const fs::path top = r.images / ("cut-" + std::to_string(cut));
        // A missing image looks the same as an empty one here, which is why imagesAfter checks for
        // the folder separately.
        if (!fs::exists(top)) return files;
        for (const auto& e : fs::recursive_directory_iterator(top)) {
            // Folders are skipped, so an image that holds only empty folders also gives an empty
            // map.
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            files[fs::relative(e.path(), top).string()] = content.str();
        }
        return files;
    }

    // The images of `seeds` runs at the cut right after the op `after` (a
    // last op is added, so that a step follows).
    std::vector<std::map<std::string, std::string>> imagesAfter(std::vector<std::string> ops,
                                                                const std::string& after, unsigned seeds) {
        ops.push_back("mkdir:end");
        std::vector<std::map<std::string, std::string>> out;
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            const ProbeRun calibration = run(ops, 0, seed);
            EXPECT_EQ(calibration.status, 0);
            // The count after an op is the number of its own last step, so a cut there would still
            // catch the op in flight. If 7 steps were counted, the cut is at 8, the first step of
            // the next op. An op the probe did not report makes at() throw and fails the test.
            const unsigned long long cut = calibration.stepAfter.at(after) + 1;
            // This works only if both runs count the same steps, so ops and seed must match the
            // calibration. Images for the earlier cuts are made too but not read.
            const ProbeRun r = run(ops, cut, seed);
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(fs::exists(r.images / ("cut-" + std::to_string(cut)))) << "no image at step " << cut;
            out.push_back(image(r, cut));
        }
        return out;
    }

    fs::path base_;
    int runs_ = 0;
};

TEST_F(Simulator, SyncedDataAndEntriesSurviveEveryLaterCut) {
    const std::vector<std::string> ops = {"write:a:alpha", "fsync:a",          "fsync:.",       "mkdir:d",
                                          "write:d/x:xx",  "rename:d/x:d/y",   "write:b:beta",  "unlink:b",
                                          "append:c:more", "fsync:c",          "fill:e:E:5000"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const ProbeRun calibration = run(ops, 0, seed);
        ASSERT_EQ(calibration.status, 0);
        const unsigned long long total = calibration.stepAfter.at("fill:e:E:5000");
        const unsigned long long synced = calibration.stepAfter.at("fsync:.");
        const ProbeRun r = run(ops, total + 1, seed);
        ASSERT_EQ(r.status, 0);
        // Starts one step after the folder sync: at the step of the sync itself, the entry is not
        // yet promised to last. The later ops touch other files and must not disturb "a".
        for (unsigned long long cut = synced + 1; cut <= total; ++cut) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", cut " + std::to_string(cut));
            const auto files = image(r, cut);
            ASSERT_TRUE(files.count("a"));
            EXPECT_EQ(files.at("a"), "alpha");
        }
    }
}

TEST_F(Simulator, UnsyncedWritesAreLostKeptOrTorn) {
    const auto images =
        imagesAfter({"write:a:alpha", "fsync:a", "fsync:.", "write:a:omega"}, "write:a:omega", 60);
    std::set<std::string> seen;
    for (const auto& files : images) {
        ASSERT_TRUE(files.count("a"));
        const std::string& a = files.at("a");
        // The replacement truncates and writes five bytes: whatever reached
        // the disk, the file holds the old text, nothing, or five bytes.
        EXPECT_TRUE(a == "alpha" || a.empty() || a.size() == 5) << a;
        seen.insert(a);
    }
    EXPECT_TRUE(seen.count("alpha")) << "no cut lost the unsynced writes";
    // Needs a third state besides the old text and one other, such as the empty file, the full
    // "omega" or a torn mix.
    EXPECT_GT(seen.size(), 2u) << "no cut kept or tore them";
}

TEST_F(Simulator, AnUnsyncedShrinkMayBeUndone) {
    std::set<std::string> seen;
    for (const auto& files :
         imagesAfter({"write:b:0123456789", "fsync:b", "fsync:.", "truncate:b:3"}, "truncate:b:3", 30))
        seen.insert(files.at("b"));
    // Equality demands that both lengths occur across the 30 seeds and that nothing in between
    // does.
    EXPECT_EQ(seen, (std::set<std::string>{"0123456789", "012"}));
}

TEST_F(Simulator, AFileSyncedWithoutItsFolderMayBeMissing) {
    int missing = 0;
    for (const auto& files : imagesAfter({"write:f:data", "fsync:f"}, "fsync:f", 30)) {
        if (!files.count("f")) ++missing;
        else EXPECT_EQ(files.at("f"), "data");
    }
    // Syncing the file saves its data but not its name in the folder, so some seeds must lose the
    // entry. When the entry is there, the data must be whole.
    EXPECT_GT(missing, 0);
    for (const auto& files : imagesAfter({"write:f:data", "fsync:f", "fsync:."}, "fsync:.", 10)) {
        ASSERT_TRUE(files.count("f"));
        EXPECT_EQ(files.at("f"), "data");
    }
}

TEST_F(Simulator, ARenameOrDeleteLastsOnlyOnceItsFolderIsSynced) {
    const std::vector<std::string> replace = {"write:t:one", "fsync:t", "fsync:.", "write:n:two",
                                              "fsync:n",     "rename:n:t"};
    std::set<std::string> seen;
    for (const auto& files : imagesAfter(replace, "rename:n:t", 30)) {
        ASSERT_TRUE(files.count("t")) << "a rename over a synced file never leaves no file";
        seen.insert(files.at("t"));
    }
    // Both the old and the new text must turn up. "two" was synced before the rename, so a torn or
    // empty "t" would be an error.
    EXPECT_EQ(seen, (std::set<std::string>{"one", "two"}));
    std::vector<std::string> synced = replace;
    synced.push_back("fsync:.");
    for (const auto& files : imagesAfter(synced, "fsync:.", 10)) {
        // After the folder sync the old name must be gone as well, not just the new one in place.
        EXPECT_EQ(files.count("n"), 0u);
        EXPECT_EQ(files.at("t"), "two");
    }

    int back = 0;
    for (const auto& files : imagesAfter({"write:f:x", "fsync:f", "fsync:.", "unlink:f"}, "unlink:f", 30)) {
        if (files.count("f")) {
            ++back;
            EXPECT_EQ(files.at("f"), "x");
        }
    }
    EXPECT_GT(back, 0) << "an unsynced delete never came back";
}

// What a download does with a package: a tree of new folders and files,
// made durable by one syncTree. The tree has more files and folders than
// syncTree syncs at once, so some of its threads sync several.
TEST_F(Simulator, SyncTreeMakesAWholeNewFolderDurable) {
    std::vector<std::string> tree = {"mkdir:s", "mkdir:s/b"};
    std::map<std::string, std::string> written;
    // Parents come before children, as "s/b/v" before "s/b/v/u", because the mkdir ops run in this
    // order. Three folders of four files plus "s/b/y" make 13 files, and "s/b/w/f0" holds
    // "s/b/w0", so swapped contents would be noticed.
    for (const std::string folder : {"s/b/w", "s/b/v", "s/b/v/u"}) {
        tree.push_back("mkdir:" + folder);
        for (int i = 0; i < 4; ++i) written[folder + "/f" + std::to_string(i)] = folder + std::to_string(i);
    }
    written["s/b/y"] = "why";
    for (const auto& [name, text] : written) tree.push_back("write:" + name + ":" + text);
    // The map iterates in name order, so this is the write of "s/b/y", and the cut after it comes
    // when the whole tree is written but not synced.
    const std::string last = tree.back();
    auto missing = [&](const std::map<std::string, std::string>& files) {
        std::vector<std::string> wrong;
        for (const auto& [name, text] : written)
            if (!files.count(name) || files.at(name) != text) wrong.push_back(name);
        return wrong;
    };
    int incomplete = 0;
    for (const auto& files : imagesAfter(tree, last, 30))
        if (!missing(files).empty()) ++incomplete;
    // Guards the check below: if unsynced trees always survived, the synced runs would prove
    // nothing about synctree.
    EXPECT_GT(incomplete, 0) << "unsynced, the tree should not always survive";
    std::vector<std::string> synced = tree;
    synced.push_back("synctree:s");
    for (const auto& files : imagesAfter(synced, "synctree:s", 15))
        EXPECT_EQ(missing(files), std::vector<std::string>{});
}

TEST_F(Simulator, TheWriteInFlightIsTornWithinOneSector) {
    const std::vector<std::string> ops = {"fill:a:A:4096", "fsync:a", "fsync:.", "fill:a:B:4096"};
    int mixed = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        const ProbeRun calibration = run(ops, 0, seed);
        ASSERT_EQ(calibration.status, 0);
        // No 1 is added here, unlike in imagesAfter, so that the cut falls on the write while it
        // is in flight.
        const unsigned long long cut = calibration.stepAfter.at("fill:a:B:4096");  // the write itself
        const ProbeRun r = run(ops, cut, seed);
        const std::string a = image(r, cut).at("a");
        ASSERT_EQ(a.size(), 4096u);
        std::set<size_t> garbageSectors;
        bool sawA = false, sawB = false;
        for (size_t i = 0; i < a.size(); ++i) {
            // The 4096 bytes span eight sectors of 512. A byte that is neither old nor new marks
            // its sector as garbage, so a bad byte at 1000 counts for sector 1, and many bad bytes
            // in one sector count once.
            if (a[i] == 'A') sawA = true;
            else if (a[i] == 'B') sawB = true;
            else garbageSectors.insert(i / 512);
        }
        EXPECT_LE(garbageSectors.size(), 1u) << "seed " << seed;
        if (sawA && sawB) ++mixed;
    }
    // At least one seed must leave old and new bytes side by side, or the write was never seen
    // half done.
    EXPECT_GT(mixed, 0);
}

TEST_F(Simulator, StreamWritesAreSeenAndAWriteItCannotSeeEndsTheRun) {
    for (const auto& files : imagesAfter({"fwrite:f:hello", "fsync:f", "fsync:."}, "fsync:.", 5))
        EXPECT_EQ(files.at("f"), "hello");
    // fprintf writes from inside the C library, past the simulator.
    EXPECT_EQ(run({"fprintf:f:hello"}, 0, 1).status, 97);
}

}  // namespace

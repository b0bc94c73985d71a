// parents-cli --download: fetches book packages after the sign-in and shows
// where they went. One book goes through the facade's single download (the
// word screen's path); "all" runs every book without a download date as one
// sequence of a ProductDownloadHelper, each book's row getting its date.
#include "tools/cli_download.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "content/download/ProductDownloadHelper.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"

namespace {

// The limit covers a whole run, because both loops set their deadline once before they start:
// downloadOne spends it on one book, downloadAll on the complete sequence.
constexpr int kDeadlineSeconds = 300;

// Counts regular files in the folder and below it. The folder must end in '/', since entry names
// are appended to it directly; the recursion adds that slash for subfolders. A folder that is
// absent or cannot be opened counts as 0.
size_t countFiles(const std::string& folder) {
    size_t count = 0;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        const std::string path = folder + name;
        // lstat does not follow symbolic links, so a link is neither counted nor entered and a
        // link back to a parent folder cannot make the recursion endless. An entry that vanishes
        // between readdir and here is skipped.
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) count += countFiles(path + "/");
        else if (S_ISREG(st.st_mode)) ++count;
    }
    closedir(dir);
    return count;
}

// One progress line per book, redrawn in place on a terminal.
class ProgressBar {
public:
    // percent must lie between 0 and 100, because the bar is 20 cells of 5 percent and the blanks
    // are 20 minus the filled cells: 47 gives 9 filled and 11 blank. Both loops call this many
    // times a second, so an unchanged state returns at once; otherwise output to a file would gain
    // a line on each poll.
    void show(const std::string& code, int percent) {
        if (code == code_ && percent == percent_) return;
        if (code != code_ && !code_.empty() && terminal_) std::printf("\n");
        code_ = code;
        percent_ = percent;
        const int filled = percent / 5;
        std::printf("%s%-14s [%s%s] %3d%%%s", terminal_ ? "\r" : "", code.c_str(),
                    std::string(filled, '#').c_str(), std::string(20 - filled, ' ').c_str(), percent,
                    terminal_ ? "" : "\n");
        std::fflush(stdout);
    }
    // Closes the line drawn by show, so that other text starts on a fresh one. Forgetting the code
    // makes a second call print nothing, and makes the next show draw even for the same book.
    void end() {
        if (terminal_ && !code_.empty()) std::printf("\n");
        code_.clear();
        percent_ = -1;
    }

private:
    // Decides the drawing style once: a terminal gets "\r" and redraws one line, a pipe or file
    // gets a full line per change.
    const bool terminal_ = isatty(fileno(stdout));
    std::string code_;
    int percent_ = -1;
};

// The row is read again from the store because the caller's copy of the book was taken before the
// download and still lacks its date.
void printResult(const ProductInfo& book) {
    const std::string folder = ProductDownloadHelper::storagePathFor(book);
    const ProductInfo row = DBInterface::getInstance()->getProductInfo(book.product_code);
    std::printf("  %-10s %s (%zu files), downloaded %s\n", book.product_code.c_str(), folder.c_str(),
                countFiles(folder), row.download_dt.empty() ? "-" : row.download_dt.c_str());
}

// Starts the download and then polls the facade about every 5 ms. An error is looked at before
// completion, so a state that reports both counts as failed.
int downloadOne(const ProductInfo& book) {
    DataInterface* facade = DataInterface::getInstance();
    ProgressBar bar;
    facade->downloadSingleProductResource(book);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    for (;;) {
        std::string code, error;
        int progress = 0;
        bool complete = false;
        facade->fileDownloadState(code, progress, error, complete);
        if (!error.empty()) {
            bar.end();
            const std::string cause = facade->getFailureCause();  // cleared with the text
            facade->clearErrorMessage();
            std::fprintf(stderr, "download of %s failed: %s\n", book.product_code.c_str(),
                         error.c_str());
            if (!cause.empty()) std::fprintf(stderr, "  cause: %s\n", cause.c_str());
            return 1;
        }
        bar.show(book.product_code, complete ? 100 : progress);
        if (complete) break;
        // Checked after completion, so a download that finishes just past the limit still
        // succeeds. Giving up ends the waiting; nothing here cancels the download.
        if (std::chrono::steady_clock::now() > deadline) {
            bar.end();
            std::fprintf(stderr, "download of %s did not finish\n", book.product_code.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bar.end();
    printResult(book);
    return 0;
}

// What the sequence's threads report, read by the main thread.
struct SequenceState {
    // Guards the fields below. The callbacks hold the state by shared_ptr, so it stays valid for
    // them even when downloadAll has already returned on an error or at its deadline.
    std::mutex mutex;
    std::condition_variable changed;
    std::string code;        // guarded by mutex
    int percent = 0;         // guarded by mutex
    // Grows at the end and is never shortened, which lets the main thread remember its place as a
    // plain count.
    std::vector<ProductInfo> finished;  // guarded by mutex
    std::string error;       // guarded by mutex
    bool ended = false;      // guarded by mutex
};

int downloadAll(const std::vector<ProductInfo>& books) {
    DataInterface* facade = DataInterface::getInstance();
    auto state = std::make_shared<SequenceState>();
    // Turns the downloader's code into the service's error text: a network error takes the
    // "cdn_access" text, any other code the "inapp" one.
    auto failure = [facade](ZQFileDownloader::ErrorCode code) {
        return facade->getErrorMessage(
            facade->getErrorCode(code == ZQFileDownloader::NETWORK_ERROR ? "cdn_access" : "inapp"));
    };
    std::shared_ptr<ProductDownloadHelper> helper = ProductDownloadHelper::create(books);
    // Does not notify: the main loop wakes every 20 ms anyway and then picks up the latest
    // percentage.
    helper->setProgressCallback([state](ProductInfo p, int percent) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->code = p.product_code;
        state->percent = percent;
    });
    helper->setSuccessCallback([state, failure](ProductInfo p) {
        std::string error;
        try {
            // Stored before the book is put in finished, because printResult reads the row back
            // from the store. It also runs before the lock is taken, so the main thread does not
            // wait on the database. A failed write ends the run as an error although the book's
            // files have arrived.
            DBInterface::getInstance()->updateProductInfo(p);
        } catch (const std::exception&) {
            error = failure(ZQFileDownloader::CREATE_FILE_ERROR);
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->finished.push_back(p);
        if (!error.empty()) {
            state->error = error;
            state->ended = true;
        }
        state->changed.notify_all();
    });
    helper->setErrorCallback([state, failure](ProductInfo p, ZQFileDownloader::ErrorCode code) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->code = p.product_code;
        state->error = failure(code);
        state->ended = true;
        state->changed.notify_all();
    });
    helper->setCompleteCallback([state](bool) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ended = true;
        state->changed.notify_all();
    });
    helper->download();
    helper.reset();  // the running sequence keeps itself alive

    ProgressBar bar;
    size_t printed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    for (;;) {
        std::unique_lock<std::mutex> lock(state->mutex);
        // No predicate is needed: a timeout, a spurious wakeup and a real notification all lead to
        // the same fresh copy of the state.
        state->changed.wait_for(lock, std::chrono::milliseconds(20));
        const std::string code = state->code;
        const int percent = state->percent;
        // Copies the books not yet printed: with 3 finished and 2 printed, just the third.
        std::vector<ProductInfo> finished(state->finished.begin() + static_cast<long>(printed),
                                          state->finished.end());
        const bool ended = state->ended;
        const std::string error = state->error;
        // Released before printing, so the download threads are not held up by the terminal, the
        // file count or the database read.
        lock.unlock();
        if (!code.empty()) bar.show(code, percent);
        for (const ProductInfo& book : finished) {
            bar.show(book.product_code, 100);
            bar.end();
            printResult(book);
            ++printed;
        }
        // Comes after the finished books, so those that arrived before the failure are still
        // listed.
        if (!error.empty()) {
            bar.end();
            std::fprintf(stderr, "download of %s failed: %s\n", code.c_str(), error.c_str());
            return 1;
        }
        // ended was copied under the same lock as finished, so books reported before the end have
        // been printed by now.
        if (ended) break;
        if (std::chrono::steady_clock::now() > deadline) {
            bar.end();
            std::fprintf(stderr, "the downloads did not finish\n");
            return 1;
        }
    }
    bar.end();
    std::printf("%zu books downloaded\n", printed);
    return 0;
}

}  // namespace

namespace {

// "all" is tested before the product codes and so is a reserved word. Having nothing left to fetch
// is a success, an unknown code a failure.
int run(const std::string& which, const std::vector<ProductInfo>& books) {
    if (which == "all") {
        std::vector<ProductInfo> missing;
        for (const ProductInfo& book : books)
            if (book.download_dt.empty()) missing.push_back(book);
        if (missing.empty()) {
            std::printf("  every book is downloaded already\n");
            return 0;
        }
        return downloadAll(missing);
    }
    for (const ProductInfo& book : books)
        if (book.product_code == which) return downloadOne(book);
    std::fprintf(stderr, "no book %s in the store\n", which.c_str());
    return 1;
}

}  // namespace

// The list is fetched a second time because the first copy holds the dates from before the run.
// The totals are printed after a failure too, so a sequence that stopped halfway shows how far it
// came.
int downloadBooks(const std::string& which) {
    std::printf("\nDownloads\n");
    const int status = run(which, DataInterface::getInstance()->getProductInfoList());
    // The store's view afterwards, as the word screen sees it.
    const std::vector<ProductInfo> after = DataInterface::getInstance()->getProductInfoList();
    size_t downloaded = 0;
    for (const ProductInfo& book : after) downloaded += book.download_dt.empty() ? 0 : 1;
    std::printf("Books downloaded: %zu of %zu\n", downloaded, after.size());
    return status;
}

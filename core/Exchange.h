#pragma once
// One process the facade started (a sign-in, an upload, a heart, ...), and
// the answer texts its completions deliver. The facade keeps one record per
// recent process beside its single process state; a screen's wait watches
// the record of the process it started, so that a late answer of another
// process can neither count into it nor end it.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Records.h"

// The answer texts a completion hands to the screen that waits for it. The
// facade holds one set for its single process state and one per record.
struct AnswerTexts {
    std::string uploadFileName;
    std::string uploadFileUrl;
    std::string appVersion;
    std::string appUrl;
    std::string heartResult;
    std::string heartToggleCount;
    std::string heartCount;
    std::vector<NoticeView> noticeViews;
};

// How far a file upload has come: the bytes of its multipart form sent so
// far and the form's whole size (0 while not yet known). `sent` never moves
// backwards within one upload and equals `total` once the server took it.
struct UploadProgress {
    long long sent = 0;
    long long total = 0;
    // sent / total in whole percent, truncated; 0 while the size is unknown.
    int percent() const {
        return total > 0 ? static_cast<int>(std::min(sent, total) * 100 / total) : 0;
    }
};

// A copy of one process's state, as a wait reads it.
struct ExchangeState {
    std::uint64_t number = 0;
    int done = 0;
    int total = 0;
    std::string error;
    AnswerTexts answers;
    UploadProgress upload;
};

// The record itself. Its fields are written under the facade's mutex; the
// version moves on after every change, so that a wait sleeps until its own
// process changed.
class Exchange {
public:
    explicit Exchange(std::uint64_t number) { state.number = number; }
    std::uint64_t number() const { return state.number; }
    std::uint64_t version() const { return version_.load(); }

private:
    friend class DataInterface;
    ExchangeState state;  // guarded by the facade's mutex
    std::string cause;    // guarded by the facade's mutex
    std::atomic<std::uint64_t> version_{0};
};

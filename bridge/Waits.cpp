#include "bridge/Waits.h"

#include <chrono>

#include "bridge/JniSupport.h"
#include "core/DataInterface.h"

namespace bridge {
namespace {

constexpr std::chrono::milliseconds kSafetyNet{100};

// One wait's bookkeeping. A wait watches the process its entry point has
// just started (on this thread): every poll reads a copy of that process's
// record, and a sleep ends once that record changed (or at the safety net).
// The version is read before the poll looks at the state, so that a change
// made during the poll wakes the next sleep.
class Poller {
public:
    Poller()
        : facade_(DataInterface::getInstance()), exchange_(facade_->exchangeStartedHere()) {}
    DataInterface* facade() const { return facade_; }
    Exchange& exchange() const { return *exchange_; }
    // Starts a poll: the process's state as it stands.
    const ExchangeState& startPoll() {
        seen_ = exchange_->version();
        state_ = facade_->exchangeState(*exchange_);
        return state_;
    }
    void sleep() {
        const Exchange& watched = *exchange_;
        const std::uint64_t seen = seen_;
        facade_->stateSignal().waitUntil([&] { return watched.version() != seen; }, kSafetyNet);
    }
    bool overrun() const { return state_.done > state_.total; }

private:
    DataInterface* facade_;
    std::shared_ptr<Exchange> exchange_;
    std::uint64_t seen_ = 0;
    ExchangeState state_;
};

void callText(JNIEnv* env, jobject screen, jmethodID method, const std::string& text) {
    LocalRef<jstring> value = toJava(env, text);
    env->CallVoidMethod(screen, method, value.get());
}

// Hands the screen the error text, which is then cleared: the wait ends.
void showError(JNIEnv* env, jobject screen, jmethodID error, const std::string& text, Poller& poll) {
    callText(env, screen, error, text);
    poll.facade()->clearError(poll.exchange());
    checkJava(env);
}

}  // namespace

int percentOf(int done, int total) {
    if (total == 0) return 0;
    return static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 100.0f);
}

void countingWait(JNIEnv* env, jclass screenClass, jmethodID progress, jmethodID error) {
    Poller poll;
    for (;;) {
        const ExchangeState& state = poll.startPoll();
        if (poll.overrun()) return;
        env->CallStaticVoidMethod(screenClass, progress, percentOf(state.done, state.total));
        checkJava(env);
        if (!state.error.empty()) {
            LocalRef<jstring> value = toJava(env, state.error);
            env->CallStaticVoidMethod(screenClass, error, value.get());
            poll.facade()->clearError(poll.exchange());
            checkJava(env);
            return;
        }
        if (state.done == state.total) return;
        poll.sleep();
    }
}

void percentWait(JNIEnv* env, jobject screen, jmethodID progress, jmethodID error) {
    Poller poll;
    for (;;) {
        const ExchangeState& state = poll.startPoll();
        if (poll.overrun()) return;
        const int percent = percentOf(state.done, state.total);
        env->CallVoidMethod(screen, progress, percent);
        checkJava(env);
        if (!state.error.empty()) {
            showError(env, screen, error, state.error, poll);
            return;
        }
        if (percent == 100) return;
        poll.sleep();
    }
}

void versionWait(JNIEnv* env, jobject screen, jmethodID done, jmethodID error) {
    Poller poll;
    for (;;) {
        const ExchangeState& state = poll.startPoll();
        if (poll.overrun()) return;
        if (!state.error.empty()) {
            showError(env, screen, error, state.error, poll);
            return;
        }
        if (state.done == state.total) {
            LocalRef<jstring> version = toJava(env, state.answers.appVersion);
            LocalRef<jstring> url = toJava(env, state.answers.appUrl);
            env->CallVoidMethod(screen, done, version.get(), url.get());
            checkJava(env);
            return;
        }
        poll.sleep();
    }
}

void uploadWait(JNIEnv* env, jobject screen, jmethodID done, jmethodID error,
                const std::string& missingAnswerText) {
    Poller poll;
    for (;;) {
        const ExchangeState& state = poll.startPoll();
        if (poll.overrun()) return;
        const std::string& name = state.answers.uploadFileName;
        const std::string& url = state.answers.uploadFileUrl;
        const int percent = percentOf(state.done, state.total);
        if (!state.error.empty()) {
            showError(env, screen, error, state.error, poll);
            return;
        }
        if (percent == 100 && !name.empty() && !url.empty()) {
            LocalRef<jstring> nameText = toJava(env, name);
            LocalRef<jstring> urlText = toJava(env, url);
            env->CallVoidMethod(screen, done, nameText.get(), urlText.get(), 100);
            poll.facade()->clearUploadFileInfo(poll.exchange());
            checkJava(env);
            return;
        }
        if (percent == 100) {
            // Counted, but the answer named no stored file: nothing more will
            // arrive, so the screen hears of the failure instead of waiting.
            callText(env, screen, error, missingAnswerText);
            checkJava(env);
            return;
        }
        poll.sleep();
    }
}

AnswerOutcome answerWait(const std::function<bool(const ExchangeState&)>& arrived,
                         std::string& error, std::shared_ptr<Exchange>* watched) {
    Poller poll;
    if (watched) *watched = poll.facade()->exchangeStartedHere();
    for (;;) {
        const ExchangeState& state = poll.startPoll();
        if (poll.overrun()) return AnswerOutcome::Stopped;
        if (arrived(state)) return AnswerOutcome::Arrived;
        error = state.error;
        if (!error.empty()) return AnswerOutcome::Failed;
        if (state.done == state.total) return AnswerOutcome::Failed;
        poll.sleep();
    }
}

}  // namespace bridge

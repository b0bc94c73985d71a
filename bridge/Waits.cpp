#include "bridge/Waits.h"

#include <chrono>

#include "bridge/JniSupport.h"
#include "core/DataInterface.h"

namespace bridge {
namespace {

constexpr std::chrono::milliseconds kSafetyNet{100};

// One poll's bookkeeping: the state version seen before the poll looked at
// the state, so that a change made during the poll wakes the next sleep.
class Poller {
public:
    Poller() : facade_(DataInterface::getInstance()) {}
    DataInterface* facade() const { return facade_; }
    void startPoll() { seen_ = facade_->stateSignal().version(); }
    void sleep() { facade_->stateSignal().waitForChange(seen_, kSafetyNet); }
    bool overrun() const { return facade_->getStepDone() > facade_->getStepTotal(); }

private:
    DataInterface* facade_;
    std::uint64_t seen_ = 0;
};

void callText(JNIEnv* env, jobject screen, jmethodID method, const std::string& text) {
    LocalRef<jstring> value = toJava(env, text);
    env->CallVoidMethod(screen, method, value.get());
}

// Hands the screen the error text, which is then cleared: the wait ends.
void showError(JNIEnv* env, jobject screen, jmethodID error, const std::string& text, DataInterface* facade) {
    callText(env, screen, error, text);
    facade->clearErrorMessage();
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
        poll.startPoll();
        if (poll.overrun()) return;
        int done = 0, total = 0;
        std::string text;
        poll.facade()->backgroundProcessState(done, total, text);
        env->CallStaticVoidMethod(screenClass, progress, percentOf(done, total));
        checkJava(env);
        if (!text.empty()) {
            LocalRef<jstring> value = toJava(env, text);
            env->CallStaticVoidMethod(screenClass, error, value.get());
            poll.facade()->clearErrorMessage();
            checkJava(env);
            return;
        }
        if (done == total) return;
        poll.sleep();
    }
}

void percentWait(JNIEnv* env, jobject screen, jmethodID progress, jmethodID error) {
    Poller poll;
    for (;;) {
        poll.startPoll();
        if (poll.overrun()) return;
        int done = 0, total = 0;
        std::string text;
        poll.facade()->backgroundProcessState(done, total, text);
        const int percent = percentOf(poll.facade()->getStepDone(), poll.facade()->getStepTotal());
        env->CallVoidMethod(screen, progress, percent);
        checkJava(env);
        if (!text.empty()) {
            showError(env, screen, error, text, poll.facade());
            return;
        }
        if (percent == 100) return;
        poll.sleep();
    }
}

void versionWait(JNIEnv* env, jobject screen, jmethodID done, jmethodID error) {
    Poller poll;
    for (;;) {
        poll.startPoll();
        if (poll.overrun()) return;
        const std::string text = poll.facade()->currentErrorMessage();
        if (!text.empty()) {
            showError(env, screen, error, text, poll.facade());
            return;
        }
        if (poll.facade()->getStepDone() == poll.facade()->getStepTotal()) {
            LocalRef<jstring> version = toJava(env, poll.facade()->getAppVersion());
            LocalRef<jstring> url = toJava(env, poll.facade()->getAppUrl());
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
        poll.startPoll();
        if (poll.overrun()) return;
        int stepsDone = 0, total = 0;
        std::string name, url, text;
        poll.facade()->fileUploadProcessState(stepsDone, total, name, url, text);
        const int percent = percentOf(stepsDone, total);
        if (!text.empty()) {
            showError(env, screen, error, text, poll.facade());
            return;
        }
        if (percent == 100 && !name.empty() && !url.empty()) {
            LocalRef<jstring> nameText = toJava(env, name);
            LocalRef<jstring> urlText = toJava(env, url);
            env->CallVoidMethod(screen, done, nameText.get(), urlText.get(), 100);
            poll.facade()->clearUploadFileInfo();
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

AnswerOutcome answerWait(const std::function<bool()>& arrived, std::string& error) {
    Poller poll;
    for (;;) {
        poll.startPoll();
        if (poll.overrun()) return AnswerOutcome::Stopped;
        if (arrived()) return AnswerOutcome::Arrived;
        error = poll.facade()->currentErrorMessage();
        if (!error.empty()) return AnswerOutcome::Failed;
        if (poll.facade()->getStepDone() == poll.facade()->getStepTotal() && !arrived())
            return AnswerOutcome::Failed;
        poll.sleep();
    }
}

}  // namespace bridge

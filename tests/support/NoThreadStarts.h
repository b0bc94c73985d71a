#pragma once
// Test helper: while an instance lives, no new thread of the process can
// start. The default thread stack size is set to more address space than
// there is, so pthread_create (and std::thread) fail; the destructor puts the
// saved default back. Only for test programs, on the thread that tests run on.
#include <pthread.h>

#include <cstddef>
#include <cstdlib>

class NoThreadStarts {
public:
    NoThreadStarts() {
        armed_ = pthread_getattr_default_np(&saved_) == 0;
        pthread_attr_init(&huge_);
        pthread_attr_setstacksize(&huge_, std::size_t{1} << 46);
        armed_ = armed_ && pthread_setattr_default_np(&huge_) == 0;
    }
    ~NoThreadStarts() {
        if (armed_) pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&huge_);
        pthread_attr_destroy(&saved_);
    }
    NoThreadStarts(const NoThreadStarts&) = delete;
    NoThreadStarts& operator=(const NoThreadStarts&) = delete;

    // False when the default could not be changed (the test then proves nothing).
    bool armed() const { return armed_; }

    // Under user-mode emulation the emulator maps the guest's thread stacks
    // itself and does not refuse an impossible size, so this way of stopping
    // threads does not exist there (the arm64 run sets the variable).
    static bool unavailable() { return std::getenv("PARENTS_UNDER_EMULATION") != nullptr; }

private:
    pthread_attr_t saved_{};
    pthread_attr_t huge_{};
    bool armed_ = false;
};

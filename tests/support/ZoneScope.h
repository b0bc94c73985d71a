#pragma once
// Sets the time zone (TZ) for the life of the object and restores the
// previous value, for tests of local dates. Not thread-safe: the process's
// zone changes for every thread.
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <string>

namespace testsupport {

class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (hadOld_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace testsupport

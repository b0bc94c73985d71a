// parsingDate on any text, with and without the time of day, and the round
// trip with getCurrentDate's own texts: a date text made from the time
// parsingDate returned names the same date again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/IFHelper.h"

namespace {

std::string localText(std::time_t when, bool withTime) {
    std::tm t{};
    if (localtime_r(&when, &t) == nullptr) return std::string();
    if (withTime)
        return IFHelper::format("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return IFHelper::format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The zone the app's users live in, so that the local-time paths run.
    setenv("TZ", "Asia/Seoul", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool withTime = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)IFHelper::parsingDate(text, withTime);

    // A text in the form getCurrentDate writes, built from fuzzed fields of a
    // date that exists (Seoul has had no daylight saving since 1988).
    if (size >= 7) {
        const int year = 1990 + data[1] % 48;  // 1990 .. 2037: inside the int range of seconds
        const int month = 1 + data[2] % 12;
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
        const int day = 1 + data[3] % days;
        const std::string date =
            withTime ? IFHelper::format("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, data[4] % 24,
                                        data[5] % 60, data[6] % 60)
                     : IFHelper::format("%04d-%02d-%02d", year, month, day);
        const int seconds = IFHelper::parsingDate(date, withTime);
        const std::string back = localText(static_cast<std::time_t>(seconds), withTime);
        if (back != date) {
            std::fprintf(stderr, "parsingDate(\"%s\") = %d names \"%s\"\n", date.c_str(), seconds,
                         back.c_str());
            std::abort();
        }
    }
    return 0;
}

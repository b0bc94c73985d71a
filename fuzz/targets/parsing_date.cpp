// parsingDate on any text, with and without the time of day, and the round
// trip with getCurrentDate's own texts: a date text made from the time
// parsingDate returned names the same date again, in the zone of the app's
// users and in zones with daylight saving. Input: byte 0 holds the flag and
// the zone, bytes 1-6 the date fields of the round trip; bytes 1.. are also
// the free text.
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

// Switches the process's zone only when it changes (tzset reads the zone file).
void useZone(const char* zone) {
    static const char* current = nullptr;
    if (current == zone) return;
    setenv("TZ", zone, 1);
    tzset();
    current = zone;
}

const char* const kZones[] = {"Asia/Seoul", "Europe/Berlin", "America/New_York", "Australia/Sydney"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    useZone(kZones[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool withTime = (data[0] & 1) != 0;
    useZone(kZones[(data[0] >> 1) % (sizeof kZones / sizeof kZones[0])]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)IFHelper::parsingDate(text, withTime);

    // A text in the form getCurrentDate writes, built from fuzzed fields of a
    // date and time that exist once in every zone above: the switches of
    // daylight saving lie between 00:00 and 04:00, which the hours leave out.
    if (size >= 7) {
        const int year = 1990 + data[1] % 48;  // 1990 .. 2037: inside the int range of seconds
        const int month = 1 + data[2] % 12;
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
        const int day = 1 + data[3] % days;
        const std::string date =
            withTime ? IFHelper::format("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, 4 + data[4] % 20,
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

#pragma once
// Stateless helpers used by every layer: printf-style formatting into a string
// of any length, the system's date and duration texts, and the presence rule
// for members of server JSON. No instances, no data; safe from any thread.
#include <string>

#include <rapidjson/fwd.h>

#include "base/PrintfFormat.h"

class IFHelper {
public:
    IFHelper() = delete;

    // printf-style formatting; the result is returned whole, whatever its length.
    static std::string format(const char* fmt, ...) PARENTS_PRINTF_FORMAT(1, 2);

    // Local time as "YYYY-MM-DD hh:mm:ss" (withTime) or "YYYY-MM-DD".
    static std::string getCurrentDate(bool withTime);

    // Inverse of getCurrentDate: seconds since the epoch of the local time the
    // text names. Fields not read (the time of day when withTime is false) keep
    // the values of the moment of the call; whether daylight saving applies is
    // decided for the named date.
    static int parsingDate(const std::string& date, bool withTime);

    // "%02d:%02d" of whole hours and minutes; seconds are dropped.
    static std::string getDuration(int seconds);

    // A member counts as present only when it exists, is not null, and is a
    // non-empty string or an integer that fits in 32 bits (signed).
    static bool validateField(const char* name, const rapidjson::Value& object);
};

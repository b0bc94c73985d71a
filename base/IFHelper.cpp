#include "base/IFHelper.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <rapidjson/document.h>

std::string IFHelper::format(const char* fmt, ...) {
    // Most texts fit in the first buffer and cost one pass; a longer one is
    // formatted a second time into a buffer of exactly its size.
    constexpr size_t kFirstSize = 512;
    char first[kFirstSize];

    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(first, kFirstSize, fmt, args);
    va_end(args);

    std::string result;
    if (length < 0) {
        // An encoding error of the formatter: there is no text to return.
    } else if (static_cast<size_t>(length) < kFirstSize) {
        result.assign(first, static_cast<size_t>(length));
    } else {
        const size_t size = static_cast<size_t>(length) + 1;
        std::unique_ptr<char[]> buffer(new char[size]);
        const int written = std::vsnprintf(buffer.get(), size, fmt, again);
        if (written >= 0) result.assign(buffer.get(), std::min(static_cast<size_t>(written), size - 1));
    }
    va_end(again);
    return result;
}

namespace {

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

// atoi of the characters [pos, pos + count) of the text; characters past its
// end are absent, so a field beyond a short text reads as 0.
int fieldAt(const std::string& text, size_t pos, size_t count) {
    if (pos >= text.size()) return 0;
    return std::atoi(text.substr(pos, count).c_str());
}

}  // namespace

std::string IFHelper::getCurrentDate(bool withTime) {
    const std::tm t = localNow();
    if (withTime) {
        return format("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
    }
    return format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

int IFHelper::parsingDate(const std::string& date, bool withTime) {
    std::tm t = localNow();
    t.tm_year = fieldAt(date, 0, 4) - 1900;
    t.tm_mon = fieldAt(date, 5, 2) - 1;
    t.tm_mday = fieldAt(date, 8, 2);
    if (withTime) {
        t.tm_hour = fieldAt(date, 11, 2);
        t.tm_min = fieldAt(date, 14, 2);
        t.tm_sec = fieldAt(date, 17, 2);
    }
    // Whether daylight saving applies is the named date's, not today's: with
    // today's flag a summer date read in winter (or the reverse) came out one
    // hour off in every zone that switches.
    t.tm_isdst = -1;
    return static_cast<int>(std::mktime(&t));
}

std::string IFHelper::getDuration(int seconds) {
    return format("%02d:%02d", seconds / 3600, (seconds / 60) % 60);
}

bool IFHelper::validateField(const char* name, const rapidjson::Value& object) {
    if (name == nullptr || !object.IsObject()) return false;
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd()) return false;
    const rapidjson::Value& value = member->value;
    if (value.IsString()) return value.GetStringLength() > 0;
    return value.IsInt();
}

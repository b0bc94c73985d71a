// The bridge's pure parts: UTF-8 <-> UTF-16 as Java strings need it, and the
// progress percentage of the waits. (Everything that touches a JVM is checked
// by the JVM suite under java/.)
#include <gtest/gtest.h>

#include <string>

#include "bridge/JniSupport.h"
#include "bridge/Waits.h"

namespace {

using bridge::utf16ToUtf8;
using bridge::utf8ToUtf16;

std::string back(const std::u16string& units) { return utf16ToUtf8(units.data(), units.size()); }

TEST(StringConversion, ValidTextSurvivesBothWays) {
    const std::string texts[] = {
        "",
        "plain ASCII & # ?",
        "오늘도 잘했어요",                 // 3-byte UTF-8
        "\xF0\x9F\x92\x96 heart",         // 4-byte UTF-8: a surrogate pair in UTF-16
        std::string("before\0after", 12),  // embedded NUL
        "\xC2\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF",  // 2-, 3- and the largest 4-byte sequence
    };
    for (const std::string& text : texts) EXPECT_EQ(text, back(utf8ToUtf16(text))) << text;
}

TEST(StringConversion, SurrogatesAndNulAreEncodedAsJavaExpects) {
    EXPECT_EQ(u"\U0001F496", utf8ToUtf16("\xF0\x9F\x92\x96"));
    EXPECT_EQ(std::u16string(u"a\0b", 3), utf8ToUtf16(std::string("a\0b", 3)));
    EXPECT_EQ("\xF0\x9F\x92\x96", back(u"\U0001F496"));
}

TEST(StringConversion, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"\xFF", u"\uFFFD"},                       // never a UTF-8 byte
        {"a\x80z", u"a\uFFFDz"},                   // lone continuation byte
        {"\xE4\xB8", u"\uFFFD"},                   // cut short at the end
        {"\xE4z", u"\uFFFDz"},                     // cut short by a new character
        {"\xC0\xAF", u"\uFFFD"},                   // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD"},               // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},           // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, utf8ToUtf16(c.utf8)) << c.utf8;

    const char16_t lone[] = {u'a', 0xD83D, u'b', 0xDC96};
    EXPECT_EQ("a\xEF\xBF\xBD" "b\xEF\xBF\xBD", utf16ToUtf8(lone, 4)) << "unpaired surrogates";
}

TEST(WaitProgress, PercentOfStepsIsTruncatedSinglePrecision) {
    struct Case {
        int done, total, percent;
    } cases[] = {{0, 0, 0}, {5, 0, 0}, {0, 10, 0}, {1, 10, 10}, {1, 3, 33}, {2, 3, 66},
                 {9, 10, 90}, {10, 10, 100}, {7, 7, 100}, {11, 10, 110}};
    for (const Case& c : cases)
        EXPECT_EQ(c.percent, bridge::percentOf(c.done, c.total)) << c.done << "/" << c.total;
}

}  // namespace

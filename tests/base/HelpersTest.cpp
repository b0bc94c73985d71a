// Formatting, dates, durations, URL encoding and SHA-256.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/IFHelper.h"
#include "base/SHA256.h"
#include "base/UrlEncode.h"
#include "tests/support/ZoneScope.h"

namespace {

// A buffer of 512 bytes holds 511 characters and the ending NUL, so 511 is the last length that
// fits, 512 the first that does not, and 100000 is far beyond.
TEST(FormatTest, ResultsAroundTheFirstBufferAreReturnedWhole) {
    for (const size_t length : {size_t{0}, size_t{1}, size_t{511}, size_t{512}, size_t{513}, size_t{100000}}) {
        std::string body(length, 'x');
        // back() of an empty string is undefined, so length 0 goes without the marker. The
        // differing last byte shows a cut by one character, which a run of equal letters would
        // show only by its length.
        if (length > 0) body.back() = 'E';  // the last byte survives
        EXPECT_EQ(IFHelper::format("%s", body.c_str()), body) << length;
    }
}

// The 600 filler characters push the result past 512, and the number and "tail" come after them.
// Arguments that a first pass had already used up would show here as wrong values behind the
// filler.
TEST(FormatTest, FormatsTheArgumentsAgainForTheLongPass) {
    const std::string filler(600, 'a');
    const std::string out = IFHelper::format("%s/%d/%s", filler.c_str(), 42, "tail");
    EXPECT_EQ(out, filler + "/42/tail");
    EXPECT_EQ(IFHelper::format("%s/customers/%d/upload", "http://h:8181", 7), "http://h:8181/customers/7/upload");
}

TEST(DateTest, CurrentDateHasTheTwoForms) {
    const std::string full = IFHelper::getCurrentDate(true);
    const std::string day = IFHelper::getCurrentDate(false);
    ASSERT_EQ(full.size(), 19u);
    ASSERT_EQ(day.size(), 10u);
    // In "YYYY-MM-DD HH:MM:SS" the separators stand at 4, 7, 10, 13 and 16; the other 14 places
    // must be digits.
    for (size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (i == 4 || i == 7) EXPECT_EQ(c, '-');
        else if (i == 10) EXPECT_EQ(c, ' ');
        else if (i == 13 || i == 16) EXPECT_EQ(c, ':');
        else EXPECT_TRUE(c >= '0' && c <= '9') << full;
    }
    // Both are read from the clock now; around midnight the day may move on.
    const std::string again = IFHelper::getCurrentDate(false);
    EXPECT_TRUE(full.compare(0, 10, day) == 0 || full.compare(0, 10, again) == 0);
}

// The text carries whole seconds, just as time() does, so the parsed value must lie between the
// two clock readings, both ends included.
TEST(DateTest, ParsingIsTheInverseOfTheCurrentDate) {
    const std::time_t before = std::time(nullptr);
    const std::string full = IFHelper::getCurrentDate(true);
    const std::time_t after = std::time(nullptr);
    const int parsed = IFHelper::parsingDate(full, true);
    EXPECT_GE(parsed, before);
    EXPECT_LE(parsed, after);
}

TEST(DateTest, ParsingKnownTextsInLocalTime) {
    // A fixed text is read as local wall-clock time; whether daylight saving
    // was in force is that date's, not the moment of the call's.
    std::tm t{};
    t.tm_year = 2016 - 1900;
    // Months count from 0, so 4 is May; the year counts from 1900.
    t.tm_mon = 4;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 5;
    // With -1, mktime works out from the date itself whether daylight saving applied. A fixed 0 or
    // 1 could shift the expected value by an hour in some zones.
    t.tm_isdst = -1;
    const std::time_t expected = std::mktime(&t);
    EXPECT_EQ(IFHelper::parsingDate("2016-05-03 09:07:05", true), static_cast<int>(expected));
    // The text is not changed and a second parse agrees.
    const std::string text = "2016-05-03 09:07:05";
    EXPECT_EQ(IFHelper::parsingDate(text, true), IFHelper::parsingDate(text, true));
    EXPECT_EQ(text, "2016-05-03 09:07:05");
}

using testsupport::ZoneScope;

// Writes an instant as local wall-clock text in the same 19-character form that parsingDate reads,
// so that a round trip can be compared as text.
std::string localText(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    return IFHelper::format("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                            t.tm_hour, t.tm_min, t.tm_sec);
}

TEST(DateTest, ParsingIsTheInverseOfLocalTimeOnBothSidesOfDaylightSaving) {
    // One of a January and a July date lies on the other side of the switch
    // from today, whenever the test runs; both must come back as written.
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Seoul"}) {
        // Declared inside the loop, so one zone's scope ends before the next begins. Berlin and
        // New York have daylight saving in July, Sydney in January, and Seoul has none on these
        // dates.
        ZoneScope scope(zone);
        for (const char* text : {"2024-01-15 12:00:00", "2024-07-15 12:00:00", "2023-12-31 23:59:59"}) {
            EXPECT_EQ(localText(IFHelper::parsingDate(text, true)), text) << zone;
        }
    }
    // The zones exist on this machine (tzdata): a zone with daylight saving
    // is in force for only part of the year.
    ZoneScope berlin("Europe/Berlin");
    std::tm january{}, july{};
    const std::time_t jan = 1705320000, jul = 1721044800;  // 2024-01-15 and 2024-07-15, 12:00 UTC
    localtime_r(&jan, &january);
    localtime_r(&jul, &july);
    // Without zone data both flags would be equal, and the loop above would pass without ever
    // crossing a switch. Berlin gives 0 for January and a positive flag for July.
    EXPECT_NE(january.tm_isdst, july.tm_isdst) << "no zone data for Europe/Berlin (tzdata)";
}

// With false as second argument the hours, minutes and seconds come from the clock, so today's
// date must give about the present moment.
TEST(DateTest, ParsingTheDayAloneKeepsTheCurrentTimeOfDay) {
    const std::string day = IFHelper::getCurrentDate(false);
    const std::time_t before = std::time(nullptr);
    const int parsed = IFHelper::parsingDate(day, false);
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(parsed, before);
    EXPECT_LE(parsed, after + 1);
    // A day in the past at the current time of day.
    const int past = IFHelper::parsingDate("2001-02-03", false);
    // localtime_r takes a pointer to time_t, and the parsed value is an int, so it is widened into
    // a variable of its own first.
    const std::time_t pastTime = past;
    std::tm parts{};
    localtime_r(&pastTime, &parts);
    // Year 101 is 2001 and month 1 is February, since tm counts years from 1900 and months from 0.
    EXPECT_EQ(parts.tm_year, 101);
    EXPECT_EQ(parts.tm_mon, 1);
    EXPECT_EQ(parts.tm_mday, 3);
}

TEST(DateTest, ShortTextsDoNotReadPastTheirEnd) {
    // Missing fields read as 0, like a field without digits.
    const int a = IFHelper::parsingDate("2016-05-03", true);
    const int b = IFHelper::parsingDate("2016-05-03 00:00:00", true);
    EXPECT_EQ(a, b);
}

TEST(DurationTest, HoursAndMinutesTruncated) {
    const struct { int seconds; const char* text; } cases[] = {
        {0, "00:00"}, {59, "00:00"}, {60, "00:01"}, {3599, "00:59"}, {3600, "01:00"},
        {3725, "01:02"}, {100 * 3600, "100:00"}, {100 * 3600 + 59 * 60 + 59, "100:59"},
    };
    // Seconds are dropped, not rounded: 3725 is 1 h 2 min 5 s and gives "01:02". Two digits are
    // the least for the hours, not the most, so 100 hours keep all three.
    for (const auto& c : cases) EXPECT_EQ(IFHelper::getDuration(c.seconds), c.text) << c.seconds;
}

TEST(UrlEncodeTest, UnreservedBytesStayOthersBecomeUpperCaseEscapes) {
    EXPECT_EQ(urlEncode("AZaz09-._~"), "AZaz09-._~");
    // A space becomes "%20" here, not "+", and a literal "+" is escaped, so the decoder's reading
    // of "+" as a space cannot confuse the two.
    EXPECT_EQ(urlEncode("a b+c&d=e#f/%"), "a%20b%2Bc%26d%3De%23f%2F%25");
    // Escaping goes byte by byte: one Korean syllable is three UTF-8 bytes and gives three
    // escapes.
    EXPECT_EQ(urlEncode("\xEA\xB0\x80"), "%EA%B0%80");
    EXPECT_EQ(urlEncode(""), "");
    for (int b = 0; b < 256; ++b) {
        // Values from 128 on may be negative as char. If the sign were carried into the number,
        // the escape would come out longer than three characters and fail the size check.
        const std::string out = urlEncode(std::string(1, static_cast<char>(b)));
        EXPECT_TRUE(out.size() == 1 || out.size() == 3) << b;
        if (out.size() == 3) {
            EXPECT_EQ(out[0], '%');
            EXPECT_EQ(out, IFHelper::format("%%%02X", b));
        }
    }
}

// The length is given because a string built from the bare literal would end at the NUL.
TEST(UrlEncodeTest, NulByteIsEncodedNotCut) {
    EXPECT_EQ(urlEncode(std::string("ab\0cd", 5)), "ab%00cd");
}

TEST(UrlEncodeTest, DecodeReadsEscapesAndPlus) {
    EXPECT_EQ(urlDecode("a+b%2Bc"), "a b+c");
    EXPECT_EQ(urlDecode("%ea%B0%8a"), "\xEA\xB0\x8A");
    // A "%" without two hexadecimal digits after it stays as it is.
    EXPECT_EQ(urlDecode("100%"), "100%");
    EXPECT_EQ(urlDecode("%4"), "%4");
    // A broken escape uses up only its own "%", so the valid "%41" right behind it is still
    // decoded to "A".
    EXPECT_EQ(urlDecode("%zz%41"), "%zzA");
}

TEST(UrlEncodeTest, EveryByteValueComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // This round trip includes the NUL byte, which must come back inside the string without
    // shortening it.
    EXPECT_EQ(urlDecode(urlEncode(all)), all);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(urlDecode(IFHelper::format("%%%02X", b)), one) << b;
        EXPECT_EQ(urlDecode(IFHelper::format("%%%02x", b)), one) << b;
        if (b != 0) {
            EXPECT_EQ(urlDecode(urlEncode(one)), one) << b;
        }
    }
}

// The 56-byte text no longer fits one 64-byte block with its marker byte and 8-byte length (56 + 9
// = 65), so padding takes a second one. A million bytes are exactly 15625 blocks, which leaves the
// padding a block of its own.
TEST(Sha256Test, StandardVectors) {
    EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, HashesEveryByteIncludingNul) {
    // A hash that stopped at the first NUL would see only "a" in both texts.
    EXPECT_NE(sha256(std::string("a\0b", 3)), sha256("a"));
    EXPECT_EQ(sha256(std::string(1, '\0')), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
}

TEST(Sha256Test, StreamingInPiecesMatchesOneUpdate) {
    // Lengths around the block and padding boundaries, fed in uneven pieces.
    for (const size_t length : {size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65}, size_t{119}, size_t{1000}}) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        // Pieces of 64 hand over whole blocks, while 7 and 100 leave part of a block to be carried
        // to the next update. Of the lengths, 55 and 119 are the longest whose padding still fits
        // one and two blocks (55 + 9 = 64, 119 + 9 = 128).
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{100}}) {
            SHA256 hasher;
            hasher.init();
            for (size_t at = 0; at < length; at += piece) {
                // The last piece is cut to what is left: 119 bytes in pieces of 100 are fed as 100
                // and 19.
                const size_t n = std::min(piece, length - at);
                hasher.update(reinterpret_cast<const unsigned char*>(text.data() + at), n);
            }
            unsigned char digest[SHA256::DIGEST_SIZE];
            hasher.final(digest);
            std::string hex;
            // Two digits for each byte keep a leading zero; without it the text would be shorter
            // than 64 digits.
            for (unsigned char d : digest) hex += IFHelper::format("%02x", d);
            EXPECT_EQ(hex, sha256(text)) << length << "/" << piece;
        }
    }
}

TEST(Sha256Test, OutputIsSixtyFourLowerCaseHexDigits) {
    for (const char* text : {"", "password", "\xED\x95\x9C"}) {
        const std::string out = sha256(text);
        ASSERT_EQ(out.size(), 64u);
        for (char c : out) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << out;
    }
}

}  // namespace

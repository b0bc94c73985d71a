// JSON toolbox, the presence rule, the error-code table and its message.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <rapidjson/document.h>

#include "base/IFHelper.h"
#include "base/JsonParser.h"
#include "base/ServiceError.h"
#include "base/Settings.h"

namespace {

// A private asset folder for one test; settings are restored afterwards.
class AssetFolder : public ::testing::Test {
protected:
    // Each test gets a fresh folder and points the asset setting at it before its body runs.
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/base_tests_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        settings::setAssetDir(dir_);
        // The output stream in write() creates files but no folders, so "json" must exist before a
        // table can be written.
        ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/json'").c_str()), 0);
    }
    // Runs after a failed test too, so neither the changed asset folder nor the files reach the
    // next test.
    void TearDown() override {
        settings::resetToDefaults();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // Replaces the whole file, byte for byte (NULs included). The stream closes when the method
    // returns, so a read that follows sees the full content.
    void write(const std::string& name, const std::string& content) {
        std::ofstream out(dir_ + "/" + name, std::ios::binary);
        out << content;
    }
    // The lookup reads this path below the asset folder, so whatever is written here is the table
    // that code() searches.
    void writeTable(const std::string& content) { write("json/error_codes.json", content); }
    int code(const std::string& key) { return JsonParser::getInstance()->getErrorCodeFromJson(key); }

    std::string dir_;
};

TEST(JsonParserTest, IsOneSharedInstance) {
    EXPECT_NE(JsonParser::getInstance(), nullptr);
    EXPECT_EQ(JsonParser::getInstance(), JsonParser::getInstance());
}

// A parse failure is not thrown: it stays in the returned document, and callers must ask
// HasParseError() before they touch a member.
TEST(JsonParserTest, StringToDocumentKeepsTheParseResult) {
    JsonParser* p = JsonParser::getInstance();
    const rapidjson::Document good = p->stringToDocument(R"({"a":1,"b":[true,null,"x"]})");
    ASSERT_FALSE(good.HasParseError());
    EXPECT_EQ(good["a"].GetInt(), 1);
    EXPECT_EQ(good["b"].Size(), 3u);

    // The last text is a complete object followed by more characters, which counts as an error
    // here. Only getJsonFromResource cuts such a tail off first.
    for (const char* bad : {"", "{", "{\"a\":}", "<html>captive portal</html>", "{} trailing"}) {
        EXPECT_TRUE(p->stringToDocument(bad).HasParseError()) << bad;
    }
}

TEST(JsonParserTest, DocumentToStringIsCompactInMemberOrder) {
    JsonParser* p = JsonParser::getInstance();
    const rapidjson::Document d =
        p->stringToDocument("{ \"z\" : 1 ,\n \"a\": [ -2, 3.5, \"\xED\x95\x9C \\\"q\\\"\", {} , [] ],\t\"n\": null, \"t\": true }");
    ASSERT_FALSE(d.HasParseError());
    // Members keep the order of the source (z, a, n, t) rather than being sorted. White space
    // between tokens goes, Korean text stays as raw UTF-8, and the quotes inside the string are
    // escaped again.
    EXPECT_EQ(p->documentToString(d), "{\"z\":1,\"a\":[-2,3.5,\"\xED\x95\x9C \\\"q\\\"\",{},[]],\"n\":null,\"t\":true}");
    // This is 2 to the 32nd, one more than 32 bits hold, and it must come back as the same digits
    // and not as a fraction or exponent.
    EXPECT_EQ(p->documentToString(p->stringToDocument("4294967296")), "4294967296");
    EXPECT_EQ(p->documentToString(p->stringToDocument("[]")), "[]");

    rapidjson::Document built;
    built.SetObject();
    // Members have to be made with the allocator of the document that holds them, so that their
    // memory lives as long as it does.
    built.AddMember("customer_no", 7, built.GetAllocator());
    built.AddMember("message", "", built.GetAllocator());
    EXPECT_EQ(p->documentToString(built), R"({"customer_no":7,"message":""})");
}

// Runs the function on a thread with a small stack, like a worker thread's.
template <typename F>
void onSmallStack(F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // At 256 KiB, recursion that would go unnoticed on a main thread's larger stack crashes here.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create takes; the
    // callable itself travels as the void pointer argument.
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<F*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &f), 0);
    // The thread works on f, which lives in this call, so the call must not return before the
    // thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// With the depth limit lifted, the parse, the reading, the writing and the
// destruction of a very deep document still need no recursion.
TEST(JsonParserTest, DeepNestingIsParsedReadWrittenAndDestroyedWithoutRecursion) {
    // 200000 levels on a 262144-byte stack leave little more than one byte for each, so even the
    // smallest stack frame per level would overflow.
    constexpr size_t kDepth = 200000;
    const std::string deep = "{\"a\":" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
    // The outer object is a level too: one object and 200000 arrays nest 200001 deep.
    settings::setJsonDepthLimit(kDepth + 1);
    // The outcome is carried out in plain variables and checked after the thread has ended, since
    // the document itself does not outlive the lambda.
    bool parsed = false;
    size_t depth = 0;
    bool sameText = false;
    onSmallStack([&] {
        JsonParser* p = JsonParser::getInstance();
        rapidjson::Document d = p->stringToDocument(deep);
        parsed = !d.HasParseError();
        if (!parsed) return;
        for (const rapidjson::Value* v = &d["a"]; v->IsArray(); v = &(*v)[0]) {
            ++depth;
            // The innermost array is empty, and taking element 0 of it would be out of range. It
            // is counted before the loop stops, so the total is the full 200000.
            if (v->Empty()) break;
        }
        sameText = p->documentToString(d) == deep;
    });  // the document is destroyed on that thread too
    // Put back before the checks, so the raised limit does not reach other tests whatever the
    // outcome.
    settings::resetToDefaults();
    EXPECT_TRUE(parsed);
    EXPECT_EQ(depth, kDepth);
    EXPECT_TRUE(sameText);
}

// Nesting up to the limit (512 by default) parses; one level more is read as
// not JSON, whatever follows, and only the part up to the limit is parsed
// (64 MiB of "[" once took 1.6 GB). Brackets inside strings do not count.
// What a text member reads as after parsing.
std::string textOf(const std::string& json) {
    const rapidjson::Document d = JsonParser::getInstance()->stringToDocument(json);
    // The marker stands for every way of not getting a text, and none of the expected texts equals
    // it, so a failed parse cannot pass as a repaired one.
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("t") || !d["t"].IsString()) return "<not read>";
    // Built with the length so that a NUL inside the text would not cut it short.
    return std::string(d["t"].GetString(), d["t"].GetStringLength());
}

// An unpaired surrogate escape becomes one U+FFFD, and a high one followed by a valid pair leaves
// that pair whole. For raw bytes, the start of a sequence that could still have been completed
// counts as one error: ED 95 gives one U+FFFD. In ED A0 80 the second byte can never follow the
// first, so each of the three bytes gets its own.
TEST(JsonParserTest, BrokenTextIsReadAsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string json;
        std::string text;
    } cases[] = {
        {"lone high surrogate", R"({"t":"a\ud800b"})", "a" + fffd + "b"},
        {"lone low surrogate", R"({"t":"a\uDC00"})", "a" + fffd},
        {"high surrogate at the end", R"({"t":"\ud83d"})", fffd},
        {"two high surrogates", R"({"t":"\ud83d\ud83d\ude00"})", fffd + "\xF0\x9F\x98\x80"},
        {"a pair stays", R"({"t":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
        {"an escaped backslash is no escape", R"({"t":"\\ud800"})", "\\ud800"},
        {"raw byte FF", "{\"t\":\"a\xFF" "b\"}", "a" + fffd + "b"},
        {"cut 3-byte sequence", "{\"t\":\"\xED\x95\"}", fffd},
        {"encoded surrogate", "{\"t\":\"\xED\xA0\x80\"}", fffd + fffd + fffd},
        {"overlong slash", "{\"t\":\"\xC0\xAF\"}", fffd + fffd},
        {"beyond U+10FFFF", "{\"t\":\"\xF4\x90\x80\x80\"}", fffd + fffd + fffd + fffd},
        {"cut 4-byte sequence then ASCII", "{\"t\":\"\xF0\x9F\x98z\"}", fffd + "z"},
        {"Korean and emoji stay", "{\"t\":\"한글 \xF0\x9F\x98\x80\"}", "한글 \xF0\x9F\x98\x80"},
        {"long ASCII stays", "{\"t\":\"" + std::string(100, 'x') + "\"}", std::string(100, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(c.json), c.text);
    }
    // Valid text needs no repair (and no copy).
    std::string repaired = "untouched";
    // In JSON terms this holds a proper surrogate pair and an escaped backslash followed by the
    // letters "ud800". Neither is broken, although both contain something that looks like a
    // surrogate.
    const std::string clean = "{\"t\":\"한글 \\ud83d\\ude00 \\\\ud800\"}";
    // False means that nothing had to be replaced. The output string is then left as it was, so
    // the caller must go on using the original text.
    EXPECT_FALSE(JsonParser::repairText(clean.data(), clean.size(), repaired));
    EXPECT_EQ(repaired, "untouched");
}

// A text that arrives in pieces (the streamed results list) is repaired
// exactly as the whole text would be, wherever the pieces are cut: inside a
// UTF-8 sequence, an escape, a surrogate pair or a run of backslashes.
TEST(JsonParserTest, ATextRepairedInPiecesIsTheWholeTextRepaired) {
    // The runs of backslashes matter. Two before "ud800" are an escaped backslash and plain
    // letters, while three before "ud83d" are an escaped backslash and then a real escape. A cut
    // inside a run must not lose that count.
    const std::string text = std::string("{\"t\":\"a\\ud800b \\ud83d\\ude00 \\\\ud800 \\\\\\ud83d\\ude00 \\n ") +
                             "\xFF\xED\x95 한글 \xF0\x9F\x98\x80 \xF0\x9F\x98z \\ud83d\\ud83d\\ude00 end\\ud83d\"}";
    std::string whole;
    // The repair in one go is the reference, and it must report true because the text does hold
    // broken parts.
    ASSERT_TRUE(JsonParser::repairText(text.data(), text.size(), whole));
    // A surrogate pair written as escapes takes 12 characters, so sizes 1 to 13 run from cutting
    // it everywhere to holding it in one piece.
    for (size_t piece = 1; piece <= 13; ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        std::string out, pending;
        for (size_t at = 0; at < text.size(); at += piece) {
            // append() stops at the end of the text, so the last piece may be shorter.
            pending.append(text, at, piece);
            // With false, more text may follow. The call adds to the output what it can already
            // decide and returns how many bytes that used; an unfinished tail stays with the
            // caller.
            const size_t used = JsonParser::repairPiece(pending.data(), pending.size(), false, out);
            // The longest tail that has to wait is a pair of escapes lacking its last digit, 12 -
            // 1 = 11 characters, so the buffer stays small however long the stream is.
            ASSERT_LE(pending.size() - used, 11u);
            // Only the used bytes go. The rest must stay in front of the next piece, or the
            // sequence cut in two would never be joined.
            pending.erase(0, used);
        }
        // With true nothing more can follow, so whatever is still waiting is settled now and
        // nothing may be left over.
        const size_t used = JsonParser::repairPiece(pending.data(), pending.size(), true, out);
        EXPECT_EQ(used, pending.size());
        EXPECT_EQ(out, whole);
    }
}

TEST(JsonParserTest, NestingBeyondTheLimitIsNotJson) {
    JsonParser* p = JsonParser::getInstance();
    // Wraps a "1" in the given number of levels: two levels of "[" and "]" give "[[1]]".
    auto nested = [](size_t levels, const std::string& open, const std::string& close) {
        std::string text;
        for (size_t i = 0; i < levels; ++i) text += open;
        text += "1";
        for (size_t i = 0; i < levels; ++i) text += close;
        return text;
    };
    // Depth is what is open at the same time, over arrays and objects together: one object around
    // 512 arrays is 513 and fails. The siblings never go beyond 2, and the 2000 brackets inside a
    // string, even after an escaped quote, leave the depth at 1.
    const struct {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"512 arrays", nested(512, "[", "]"), true},
        {"513 arrays", nested(513, "[", "]"), false},
        {"512 objects", nested(512, "{\"k\":", "}"), true},
        {"513 objects", nested(513, "{\"k\":", "}"), false},
        {"mixed 513", "{\"a\":" + nested(512, "[", "]") + "}", false},
        {"brackets in strings", "[\"" + std::string(2000, '[') + "\\\"[\"]", true},
        {"siblings do not add up", "[" + std::string(600, ' ') + "[[]],[[]],[[]]" + "]", true},
        {"64 MiB of [", std::string(size_t{64} << 20, '['), false},
    };
    for (const auto& c : cases) {
        const rapidjson::Document d = p->stringToDocument(c.text);
        EXPECT_EQ(!d.HasParseError(), c.parses) << c.name;
    }
    const rapidjson::Document tooDeep = p->stringToDocument(std::string(size_t{64} << 20, '['));
    // The bracket that breaks the limit is the 513th, at offset 512, and the error is placed just
    // behind it. So parsing gave up after 513 of 67108864 characters.
    EXPECT_EQ(tooDeep.GetErrorOffset(), 513u);

    // The limit is read at parse time, so a new value applies to the shared parser at once: two
    // levels pass, three fail.
    settings::setJsonDepthLimit(2);
    EXPECT_FALSE(p->stringToDocument("[[1]]").HasParseError());
    EXPECT_TRUE(p->stringToDocument("[[[1]]]").HasParseError());
    settings::resetToDefaults();
}

TEST_F(AssetFolder, GetJsonFromFileReturnsCompactTextOrError) {
    JsonParser* p = JsonParser::getInstance();
    write("good.json", "{ \"a\" : [1, 2] }\n");
    write("bad.json", "{ \"a\" : [1, 2 }");
    rapidjson::Document d;
    // The call gives its result twice: the document is filled for reading, and the return value is
    // the same content without the white space.
    EXPECT_EQ(p->getJsonFromFile(d, dir_ + "/good.json"), R"({"a":[1,2]})");
    EXPECT_EQ(d["a"][1].GetInt(), 2);
    rapidjson::Document bad;
    // A broken and a missing file give the same word. It has no quotes, so it is not valid JSON
    // itself and cannot be mistaken for a file's content.
    EXPECT_EQ(p->getJsonFromFile(bad, dir_ + "/bad.json"), "error");
    rapidjson::Document missing;
    EXPECT_EQ(p->getJsonFromFile(missing, dir_ + "/missing.json"), "error");
}

TEST_F(AssetFolder, ResourceIgnoresEverythingAfterTheLastBrace) {
    JsonParser* p = JsonParser::getInstance();
    // The length is needed to get the two NULs into the file. The 22 bytes are 13 of JSON, a line
    // end of two, the NULs and five letters of the tail.
    write("json/padded.json", std::string("{\"a\":{\"b\":2}}\r\n\0\0garbage]", 22));
    const rapidjson::Document d = p->getJsonFromResource("json/padded.json");
    ASSERT_FALSE(d.HasParseError());
    EXPECT_EQ(d["a"]["b"].GetInt(), 2);
    // An absolute path is read as it stands.
    EXPECT_FALSE(p->getJsonFromResource(dir_ + "/json/padded.json").HasParseError());

    // A valid array, yet it fails: the text is kept only up to its last closing brace, and here
    // there is none.
    write("json/nobrace.json", "[1,2,3]");
    EXPECT_TRUE(p->getJsonFromResource("json/nobrace.json").HasParseError());
    EXPECT_TRUE(p->getJsonFromResource("json/missing.json").HasParseError());
}

TEST_F(AssetFolder, ErrorCodeLookupTakesTheFirstPositiveMatch) {
    // Members are searched in file order. Only strings inside arrays are compared, so the 5, the
    // null, the plain string and the object are passed over, and the line after the last brace is
    // ignored.
    writeTable(R"({
  "0": ["zero-only", "both-zero-first"],
  "1001": ["first", "dup", 5, null, "Case"],
  "1002": ["dup", "later", "both-zero-first"],
  "1003": "not an array",
  "-4": ["negative-then-positive"],
  "1004": ["negative-then-positive", "not an array"],
  "1005": {"x": ["in-object"]},
  "1006": ["", "%s/customers/%d/upload"]
}
trailing line
)");
    const struct { const char* key; int code; } cases[] = {
        {"first", 1001},
        {"dup", 1001},                      // listed twice: the first member wins
        {"later", 1002},
        {"both-zero-first", 1002},          // a member named 0 does not stop the search
        {"zero-only", 0},
        {"negative-then-positive", 1004},
        {"not an array", 1004},             // the member 1003 is skipped
        {"in-object", 0},
        {"case", 0},                        // comparison is case-sensitive
        {"Case", 1001},
        {"firs", 0},
        {"first ", 0},
        {"%s/customers/%d/upload", 1006},
        {"", 1006},
        {"unknown", 0},
    };
    // A match under a name that is not positive does not end the search: the entry under "-4" is
    // found again under "1004", which wins. Keys are compared whole and unformatted, so
    // "%s/customers/%d/upload" has to match character for character, and even an empty key can be
    // listed.
    for (const auto& c : cases) EXPECT_EQ(code(c.key), c.code) << c.key;
}

// The second table replaces the first without any reset in between, so a copy kept from the first
// lookup would still answer 7.
TEST_F(AssetFolder, TheTableIsReadAnewOnEveryLookup) {
    writeTable(R"({"7":["k"]})");
    EXPECT_EQ(code("k"), 7);
    writeTable(R"({"8":["k"]})");
    EXPECT_EQ(code("k"), 8);
}

TEST_F(AssetFolder, AMissingOrBrokenTableGivesZero) {
    // SetUp makes only the empty "json" folder, so the table is missing until the loop writes one.
    EXPECT_EQ(code("HTTP_FILE_DOWNLOAD"), 0);  // no file at all
    // Some of these would give 1001 to a reader that kept what it had parsed before the error. One
    // fault anywhere makes the whole table count as empty.
    for (const char* broken : {"", "garbage", R"({"1001":["k"],})", R"({"1001":["k"])", "[\"k\"]",
                               "{\"1001\":[\"k\"]", "\xFF\xFE{}"}) {
        writeTable(broken);
        EXPECT_EQ(code("k"), 0) << broken;
    }
    // Code 0 still gives a complete message for the user, with 0 in the place of the number.
    EXPECT_EQ(serviceErrorMessage(code("k")), "서비스 오류:0, 고객센터 " + settings::supportPhoneNumber() + "로 문의해주세요.");
}

TEST(ServiceErrorTest, MessageCarriesTheCodeAndTheSupportNumber) {
    settings::setSupportPhoneNumber("02-123-4567");
    EXPECT_EQ(serviceErrorMessage(3001), "서비스 오류:3001, 고객센터 02-123-4567로 문의해주세요.");
    EXPECT_EQ(serviceErrorMessage(-1), "서비스 오류:-1, 고객센터 02-123-4567로 문의해주세요.");
    settings::resetToDefaults();
    // The default number is taken from the settings rather than written out, so a change of the
    // default does not break this check.
    EXPECT_EQ(serviceErrorMessage(0), "서비스 오류:0, 고객센터 " + settings::supportPhoneNumber() + "로 문의해주세요.");
}

TEST(ValidateFieldTest, PresenceRule) {
    const rapidjson::Document d = JsonParser::getInstance()->stringToDocument(R"({
        "text": "a", "blank": " ", "empty": "", "zero": 0, "negative": -7,
        "max": 2147483647, "min": -2147483648, "over": 2147483648, "under": -2147483649,
        "big": 4294967295, "fraction": 1.5, "whole_double": 1.0, "exponent": 1e2,
        "yes": true, "no": false, "null": null, "object": {"a": 1}, "array": [1],
        "numeric_text": "12"})");
    ASSERT_FALSE(d.HasParseError());
    // Present means a text that is not empty or a whole number that fits an int: 2147483647
    // passes, 2147483648 does not. 1.0 and 1e2 are whole in value but are parsed as doubles, so
    // they count as absent. A blank text and the number 0 are present.
    const struct { const char* name; bool present; } cases[] = {
        {"text", true}, {"blank", true}, {"empty", false}, {"zero", true}, {"negative", true},
        {"max", true}, {"min", true}, {"over", false}, {"under", false}, {"big", false},
        {"fraction", false}, {"whole_double", false}, {"exponent", false}, {"yes", false},
        {"no", false}, {"null", false}, {"object", false}, {"array", false},
        {"numeric_text", true}, {"missing", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IFHelper::validateField(c.name, d), c.present) << c.name;

    // Not an object, or no name: nothing is present, and nothing throws.
    const rapidjson::Document array = JsonParser::getInstance()->stringToDocument("[1]");
    // An array has no named members; "0" is not taken as an index.
    EXPECT_FALSE(IFHelper::validateField("0", array));
    EXPECT_FALSE(IFHelper::validateField(nullptr, d));
}

// The shipped table gives every request tag and download key a number of its
// own. The tags are written out here independently of the asset.
TEST(ShippedErrorTable, EveryFailureKeyHasItsOwnNumber) {
    settings::resetToDefaults();
    // From here the lookups read the real table in the asset folder that the macro names, not one
    // written by a test.
    settings::setAssetDir(PARENTS_SOURCE_ASSET_DIR);
    // The placeholders stay unfilled in these tags, because the table lists the templates
    // themselves and the lookup compares text as it stands.
    const std::string mc = "%s/mc_io/cust/requestData?p_nm=";
    const std::string versionPath =
        "/tulo/cust/requestData?p_nm=WlFNVVNFUi5aUU1fUEtHX0NfQ09NTU9OLlNQX0xfQVBQX1ZFUlNJT04=&in1=NBE_PARENT&in2=ANDROID&out1=cursor&out2=int";
    const std::vector<std::string> keys = {
        "%s/login/authenticate?id=%s&logintype=%s&password=%s",
        "%s/login/getMemberInfo?id=%s&logintype=%s",
        "%s/getBookInfo", "%s/study", "%s/study/resource",
        "%s/api/notice_list.do?notice_seq=%d", "%s/api/notice_view.do?notice_seq=%d",
        "%s/api/toggleHeart.do?uploadSeq=%d&customerNo=%d", "%s/api/findHeart.do?uploadSeq=%d&customerNo=%d",
        "%s/api/findHeartList.do?customerNo=%d",
        "%s/customers/%d/portfolio/%d/share", "%s/customers/%d/portfolio/%d/share_to_user",
        "%s/customers/%d/portfolio/%d/delete",
        mc + "WlFNVVNFUi5aUU1fUEtHX0NfQ09NTU9OLlNQX0xfTE9HSU4=&in1=%s&in2=%s&in3=%s&in4=&out1=cursor&out2=int",
        mc + "WlFMQVJLVVNFUi5RVFBfUEtHX1NZTkNBTEwuU1BfTF9TWU5DX0lORk8=&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor&out6=string&out7=int",
        mc + "WlFMQVJLVVNFUi5RVFBfUEtHX1NZTkNBTEwuU1BfTF9TWU5DX0lORk9fVjI=&in1=%d&in2=&in3=&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor&out6=cursor&out7=string&out8=int",
        mc + "WlFMQVJLVVNFUi5RVFBfUEtHX1NZTkMuU1BfTF9NT1NBSUNfQ1VTVE9NRVJfTElTVA==&in1=%s&in2=%s&out1=cursor&out2=int",
        mc + "WlFMQVJLVVNFUi5RVFBfUEtHX0FETUlOLlNQX0xfQUxMX0NPTlRFTlRT&out1=cursor&out2=int",
        "%s/customers/%d/study/result?upload_seq=%d", "%s/customers/%d/portfolio?upload_seq=%d",
        "%s/customers/%d/portfolio/share", "%s/customers/%d/message/praise?upload_seq=%d",
        "%s/customers/%d/visit/report?upload_seq=%d", "%s/customers/%d/wordgame/result",
        "%s/customers/study/result/list", "%s/customers/study/result", "%s/customers/portfolio/list",
        "%s/customers/portfolio", "%s/customers/%d/portfolio/%d", "%s/customers/portfolio/list/delete",
        "%s/customers/%d/message/praise", "%s/customers/%d/message/chat", "%s/customers/visit/report/list",
        "%s/customers/visit/report", "%s/push_token", "%s/customers/study/config",
        "%s/customers/study/config/list", "%s/customers/%d/wordgame", "%s/api/saveMystory.do",
        "%s/api/findHeartMultiList.do",
        "%s/customers/%d/upload", "%s/customers/%d/upload/profile", "HTTP_FILE_DOWNLOAD",
        "inapp", "cdn_access",
    };
    std::set<int> numbers;
    for (const std::string& key : keys) {
        const int n = JsonParser::getInstance()->getErrorCodeFromJson(key);
        EXPECT_GT(n, 0) << key;
        // insert() reports false when the number is already in the set, which means an earlier key
        // has it as well. The message names the later of the two.
        EXPECT_TRUE(numbers.insert(n).second) << "number " << n << " given twice, again to " << key;
    }
    // The version check is tagged with its formatted URL: both default hosts
    // share one number, which no other key has.
    const settings::BaseUrlPair proc = settings::baseUrls(settings::Server::Procedure);
    // Here the host is already part of the key, so the table needs an entry for each default host.
    // A changed default address without a matching entry would give 0 and fail below.
    const int dev = JsonParser::getInstance()->getErrorCodeFromJson(proc.development + versionPath);
    const int prod = JsonParser::getInstance()->getErrorCodeFromJson(proc.production + versionPath);
    EXPECT_GT(dev, 0);
    EXPECT_EQ(dev, prod);
    // The number was looked up but not inserted, so finding it in the set would mean that one of
    // the keys above shares it.
    EXPECT_EQ(numbers.count(dev), 0u);
    EXPECT_EQ(JsonParser::getInstance()->getErrorCodeFromJson(""), 0);  // a missing upload file
    settings::resetToDefaults();
}

}  // namespace

// The row-by-row reader of a list answer against the whole-document reading
// it replaces: the same rows, in the same order, built the same way, and the
// same bodies refused.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/JsonParser.h"
#include "base/Settings.h"
#include "net/AnswerShape.h"
#include "net/JsonRead.h"
#include "net/RowStream.h"

namespace {

std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// What the dispatcher takes from a whole document: nothing when the body does
// not parse as an object or its first member "rows" is not an array of
// objects (missing, another type, an element that is not an object), else
// those rows.
struct Read {
    bool readable = false;
    std::vector<std::string> rows;
};

Read fromDocument(const std::string& body) {
    Read read;
    const rapidjson::Document document = JsonParser::getInstance()->parse(body.data(), body.size());
    if (body.empty() || document.HasParseError() || !document.IsObject()) return read;
    if (!answershape::list("rows", answershape::kPlainRow)(document).empty()) return read;
    read.readable = true;
    jsonread::forEachRow(document, "rows", [&](const rapidjson::Value& row) { read.rows.push_back(compact(row)); });
    return read;
}

// A pull source handing out `body` in pieces of at most `piece` bytes, as
// an answer arrives.
rowstream::ReadFn pieces(const std::string& body, size_t piece) {
    auto at = std::make_shared<size_t>(0);
    return [&body, piece, at](char* buffer, size_t size) {
        const size_t n = std::min({piece, size, body.size() - *at});
        std::memcpy(buffer, body.data() + *at, n);
        *at += n;
        return n;
    };
}

// The rows read from memory (piece 0) or from a pull source in pieces.
Read fromStream(const std::string& body, size_t piece = 0) {
    Read read;
    const rowstream::RowFn keep = [&](const rapidjson::Value& row) {
        read.rows.push_back(compact(row));
        return true;
    };
    const rowstream::Outcome outcome =
        piece == 0 ? rowstream::forEachRootRow(body.data(), body.size(), "rows", keep)
                   : rowstream::forEachRootRow(pieces(body, piece), "rows", keep, 0);
    EXPECT_NE(outcome, rowstream::Outcome::Stopped);
    read.readable = outcome == rowstream::Outcome::Whole;
    if (!read.readable) read.rows.clear();
    return read;
}

TEST(RowStream, GivesTheRowsAndRefusalsOfTheWholeDocument) {
    const std::vector<std::string> bodies = {
        // Rows of every value type, nested arrays and objects, duplicate
        // members, escapes and UTF-8 texts, numbers of every width.
        R"({"a":1,"rows":[{"n":null,"t":true,"f":false,"i":-5,"u":4000000000,"l":-9000000000,)"
        R"("ul":18000000000000000000,"d":1.5e-3,"s":"x\"\\\u00e9\ud83d\ude00","s":"dup",)"
        R"("o":{"k":[1,{"z":[]},"w"]},"e":{}},{"k":"두번째"}],"b":[{"not":"rows"}]})",
        // Elements that are not objects make the list the wrong type; a
        // member of the same name deeper down is not the list.
        R"({"x":{"rows":[{"deep":1}]},"rows":[1,"s",[{"in":"array"}],null,{"ok":1},{}]})",
        R"({"x":{"rows":[{"deep":1}]},"rows":[{"ok":1},{}]})",
        // The first member of the name counts, whatever its type (another
        // type, or none at all, is refused).
        R"({"rows":{"k":1},"rows":[{"second":1}]})",
        R"({"rows":"text","rows":[{"second":1}]})",
        R"({"rows":[{"first":1}],"rows":[{"second":1}]})",
        R"({"other":[{"k":1}]})",
        R"({"rows":[]})",
        " \t\n{\"rows\" : [ { \"k\" : 1 } ] } \n",
        "\xEF\xBB\xBF{\"rows\":[{\"bom\":1}]}",
        // Broken text is repaired the same way (U+FFFD).
        R"({"rows":[{"t":"a\ud800b"},{"t":"\udc00"}]})",
        "{\"rows\":[{\"t\":\"a\xFF\xC0\xAF" "b\"}]}",
        // Refused: not JSON, not an object, cut off, trailing text.
        "",
        "<html>Sign in to the Wi-Fi first</html>",
        R"([{"rows":[{"k":1}]}])",
        "5",
        R"("text")",
        R"({"rows":[{"k":1},{"k":2},{"k")",
        R"({"rows":[{"k":1}]} x)",
        R"({"rows":[{"k":1}]}{})",
        std::string("{\"rows\":[{\"k\":1}]}\0", 20),
        R"({"rows":[{"k":01}]})",
    };
    for (const std::string& body : bodies) {
        const Read expected = fromDocument(body);
        // From memory, and as an answer arriving a byte, 7 bytes or all at
        // a time.
        for (const size_t piece : {size_t{0}, size_t{1}, size_t{7}, size_t{1} << 20}) {
            SCOPED_TRACE(body + " in pieces of " + std::to_string(piece));
            const Read streamed = fromStream(body, piece);
            EXPECT_EQ(streamed.readable, expected.readable);
            EXPECT_EQ(streamed.rows, expected.rows);
        }
    }
    EXPECT_TRUE(fromStream(bodies[0]).readable);
    EXPECT_FALSE(fromStream(bodies[1]).readable);
    EXPECT_EQ(fromStream(bodies[2]).rows.size(), 2u);
    EXPECT_FALSE(fromStream(bodies[13]).readable);
    EXPECT_EQ(fromStream(bodies[10]).rows, (std::vector<std::string>{"{\"t\":\"a\xEF\xBF\xBD" "b\"}",
                                                                     "{\"t\":\"\xEF\xBF\xBD\"}"}));

    // What was wrong with the shape, as the failure cause tells it.
    const struct {
        const char* body;
        const char* problem;
    } shapes[] = {
        {R"({"other":[]})", "member \"rows\" is missing"},
        {R"({"rows":{"k":1}})", "member \"rows\" is not an array"},
        {R"({"rows":"text"})", "member \"rows\" is not an array"},
        {R"({"rows":[{"k":1},7,{"k":2}]})", "element 1 of \"rows\" is not an object"},
        {R"({"rows":[{"k":1},{"k":2},[{"k":3}]]})", "element 2 of \"rows\" is not an object"},
    };
    for (const auto& c : shapes) {
        std::string problem;
        EXPECT_EQ(rowstream::forEachRootRow(c.body, std::strlen(c.body), "rows",
                                            [](const rapidjson::Value&) { return true; }, &problem),
                  rowstream::Outcome::WrongShape)
            << c.body;
        EXPECT_EQ(problem, c.problem) << c.body;
    }
}

TEST(RowStream, HonoursTheDepthLimitOfTheParser) {
    settings::setJsonDepthLimit(4);
    const std::string atLimit = R"({"rows":[{"k":[1]}]})";    // 4 levels
    const std::string beyond = R"({"rows":[{"k":[[1]]}]})";   // 5 levels, inside a row
    const std::string besides = R"({"rows":[{"k":1}],"x":[[[[1]]]]})";  // 5 levels after the list
    for (const std::string& body : {atLimit, beyond, besides}) {
        SCOPED_TRACE(body);
        const Read expected = fromDocument(body);
        const Read streamed = fromStream(body);
        EXPECT_EQ(streamed.readable, expected.readable);
        EXPECT_EQ(streamed.rows, expected.rows);
    }
    EXPECT_TRUE(fromStream(atLimit).readable);
    EXPECT_FALSE(fromStream(beyond).readable);
    EXPECT_FALSE(fromStream(besides).readable);
    settings::setJsonDepthLimit(512);

    // Deep nesting far beyond the stack's reach is refused, not a crash.
    const std::string deep = "{\"rows\":[" + std::string(200000, '[') + std::string(200000, ']') + "]}";
    EXPECT_EQ(rowstream::forEachRootRow(deep.data(), deep.size(), "rows",
                                        [](const rapidjson::Value&) { return true; }),
              rowstream::Outcome::Unreadable);
}

TEST(RowStream, StopsWhenAskedAndReadsNoFurther) {
    const std::string body = R"({"rows":[{"k":1},{"k":2},{"k":3}]})";
    int seen = 0;
    EXPECT_EQ(rowstream::forEachRootRow(body.data(), body.size(), "rows",
                                        [&](const rapidjson::Value&) { return ++seen < 2; }),
              rowstream::Outcome::Stopped);
    EXPECT_EQ(seen, 2);
}

// The row cap bounds what one row, or one value outside the rows, may take
// of the text, never the list: a list far longer than the cap reads whole.
TEST(RowStream, TheRowCapBoundsEachRowAndValueNotTheList) {
    constexpr size_t kCap = 64;
    std::string many = "{\"rows\":[";
    for (int i = 0; i < 1000; ++i) many += (i ? "," : "") + std::string("{\"k\":") + std::to_string(i) + "}";
    many += "]}";
    const std::string row(kCap - 8, 'x');  // {"k":"..."} is exactly the cap
    const struct {
        const char* name;
        std::string body;
        rowstream::Outcome outcome;
        size_t rows;
    } cases[] = {
        {"a list of 1000 small rows", many, rowstream::Outcome::Whole, 1000},
        {"a row of exactly the cap", "{\"rows\":[{\"k\":\"" + row + "\"}]}", rowstream::Outcome::Whole, 1},
        {"a row one byte past it", "{\"rows\":[{\"k\":\"" + row + "x\"}]}", rowstream::Outcome::RowTooLarge, 0},
        {"a row past it after good ones", "{\"rows\":[{},{\"k\":\"" + row + "xx\"}]}",
         rowstream::Outcome::RowTooLarge, 1},
        {"a long text outside the rows", "{\"x\":\"" + std::string(200, 'y') + "\",\"rows\":[]}",
         rowstream::Outcome::RowTooLarge, 0},
        {"endless blanks", "{\"rows\":[{}" + std::string(100000, ' '), rowstream::Outcome::RowTooLarge, 1},
        {"a long skipped element", "{\"rows\":[\"" + std::string(200, 'z') + "\"]}",
         rowstream::Outcome::RowTooLarge, 0},
    };
    // Pieces smaller than, near and larger than the cap, so that the ends
    // of the pieces fall before, at and after the ends of the budgets.
    for (size_t piece : {size_t{1}, size_t{5}, kCap - 1, kCap, size_t{4096}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            size_t rows = 0;
            EXPECT_EQ(rowstream::forEachRootRow(pieces(c.body, piece), "rows",
                                                [&](const rapidjson::Value&) { return ++rows > 0; }, kCap),
                      c.outcome);
            EXPECT_EQ(rows, c.rows);
        }
    }
}

}  // namespace

// Catalogue lookups: books and their pictures, study codes, activity titles,
// people's names and the catalogue files.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "content/DataHelper.h"
#include "core/DataInterface.h"
#include "core/Tags.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/core/FacadeTestSeam.h"
#include "tests/support/SandboxProcess.h"

using namespace contenttest;

namespace {

// The number comes before the season: book("B7", 7, 2) is order 7 of season 2. The name may be
// left out where a test looks only at codes, orders or units.
ProductInfo book(const std::string& code, int order, int season, const std::string& name = "") {
    ProductInfo p;
    p.product_code = code;
    p.product_order = order;
    p.season_code = season;
    p.product_name = name;
    return p;
}

// Takes the book's code first and the unit's own code second; both are plain texts, so swapped
// arguments would still compile.
StudyInfo unit(const std::string& product, const std::string& code, const std::string& title) {
    StudyInfo u;
    u.product_code = product;
    u.study_code = code;
    u.study_title = title;
    return u;
}

// Hands study units to the facade as the study-units answer of a sign-in does.
void receiveUnits(std::vector<StudyInfo> units) {
    // The units arrive by value and are moved into the answer, so a caller can pass the same named
    // vector several times, as the repeated sign-ins below do.
    ResponseData data;
    data.success = true;
    data.tag = tags::kStudyInfo;
    data.study_infos = std::move(units);
    // No startLogin runs here, so the step total is set by hand, to 1 for the single answer
    // delivered next.
    DataInterfaceTestSeam::setStepTotal(*DataInterface::getInstance(), 1);
    DataInterface::callback(data);
}

// Fixture over the two process-wide singletons. SetUp empties the store's tables but calls nothing
// that resets the lists held in memory, so the tests set their own products or sign in, and use
// book codes of their own (SC1, RB1) for units.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { clearStore(); }
    DataHelper* helper = DataHelper::getInstance();
    DataInterface* facade = DataInterface::getInstance();
};

TEST_F(CatalogueTest, BookLookupsAndPictureNames) {
    // B7 is listed twice with different order, season and name, to show which entry a look-up by
    // code picks and that a look-up by number and season still reaches the second one.
    facade->setProducts({book("A3", 3, 1, "Colors"), book("B7", 7, 2, "Weather"),
                         book("B13", 13, 2, "Extra"), book("C2", 2, 3, "Other season"),
                         book("A12", 12, 1, "Night"), book("B7", 9, 1, "Second B7")});
    // Expected answers per code. The cover pads the number to two digits and the blur picture does
    // not: order 3 gives image_lesson03 but blur3. Order 13 and season 3 have no picture of their
    // own and fall back to lesson 1 of season 1, while title, number and season stay the book's.
    // An unknown code gives an empty title, number 1 and season "0".
    struct Case {
        const char* code;
        const char* title;
        int number;
        const char* season;
        const char* cover;
        const char* blur;
    } cases[] = {
        {"A3", "Colors", 3, "1", "image_lesson03", "lesson01_blur3_bg"},
        {"A12", "Night", 12, "1", "image_lesson12", "lesson01_blur12_bg"},
        // The first product with a code answers.
        {"B7", "Weather", 7, "2", "image_s2_lesson07", "lesson02_blur7_bg"},
        {"B13", "Extra", 13, "2", "image_lesson01", "lesson01_blur1_bg"},
        {"C2", "Other season", 2, "3", "image_lesson01", "lesson01_blur1_bg"},
        {"nope", "", 1, "0", "image_lesson01", "lesson01_blur1_bg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(helper->getBookTitle(c.code), c.title);
        EXPECT_EQ(helper->getBookNumber(c.code), c.number);
        EXPECT_EQ(helper->getBookSeasonCode(c.code), c.season);
        EXPECT_EQ(helper->getBookCoverImage(c.code), c.cover);
        EXPECT_EQ(helper->getBlurImage(c.code), c.blur);
    }
    // Number and season must match together: (7, 2) and (9, 1) each find one of the B7 entries,
    // while (7, 1) mixes the two and finds nothing.
    EXPECT_EQ(helper->getBookId(7, 2), "B7");
    EXPECT_EQ(helper->getBookId(9, 1), "B7");
    EXPECT_EQ(helper->getBookId(7, 1), "");
    // The codes come in list order and duplicates are kept, hence B7 twice.
    EXPECT_EQ(helper->getAllBookIDs(),
              (std::vector<std::string>{"A3", "B7", "B13", "C2", "A12", "B7"}));
    // The second B7 belongs to season 1, so the code appears once here.
    EXPECT_EQ(helper->getAllSeasonBookIDs("2"), (std::vector<std::string>{"B7", "B13"}));
    // Seasons compare as decimal texts: "01" is not season 1.
    EXPECT_TRUE(helper->getAllSeasonBookIDs("01").empty());
    EXPECT_TRUE(helper->getAllSeasonBookIDs(" 1").empty());
}

TEST_F(CatalogueTest, DownloadedBooksComeFromTheStore) {
    // Only this book carries a download time. D0 is stored without one and must be left out, so
    // the test shows both the filter and where the list is read from.
    ProductInfo fetched = book("D1", 1, 1);
    fetched.download_dt = "2026-01-02 03:04:05";
    DBInterface::getInstance()->putProductInfo(book("D0", 2, 1));
    DBInterface::getInstance()->putProductInfo(fetched);
    facade->setProducts({book("D0", 2, 1)});  // the in-memory list is not asked
    EXPECT_EQ(helper->getDownloadedBookIDs(), std::vector<std::string>{"D1"});
}

TEST_F(CatalogueTest, StudyTitlesAreExactTexts) {
    const std::pair<const char*, int> cases[] = {
        {"Watch Me", 0},          {"Watch Me +", 1},        {"Listen to Me", 2},
        {"Listen to Me +", 3},    {"Sing with Me", 4},      {"Sing with Me +", 5},
        {"Play with Me 01", 6},   {"Play with Me 04", 9},   {"Play with Me 05", 10},
        {"Play with Me + 01", 11}, {"Play with Me + 02", 12}, {"Play with Me + 05", 15},
        // Outside the table: 0.
        {"Watch Me+", 0},         {"Play with Me 06", 0},   {"play with me 04", 0}, {"", 0},
    };
    // 0 is the value of "Watch Me" as well as the answer for an unknown text, so a caller can't
    // tell the two apart by the number. The space before the plus counts: "Watch Me +" gives 1,
    // "Watch Me+" gives 0.
    for (const auto& c : cases) EXPECT_EQ(helper->getStudyTitle(c.first), c.second) << c.first;
}

TEST_F(CatalogueTest, ActivityTitles) {
    const std::pair<const char*, const char*> cases[] = {
        {"Watch Me", "애니메이션 보기"},          {"Watch Me+", "애니메이션+상호작용 활동"},
        {"Listen to Me", "E-book 보기"},          {"Listen to Me+", "E-book+녹음 활동"},
        {"Sing with Me", "노래와 율동 보기"},     {"Sing with Me+", "노래 녹음 활동"},
        {"Play with Me", "단어/내용 이해 활동"},  {"Play with Me+", "문장/의사소통 활동"},
        {"Watch Me +", "Watch Me +"},             {"단어 이해", "단어 이해"},
    };
    // These keys are written without a space before the plus, unlike those of getStudyTitle. A
    // text outside the table comes back unchanged, so "Watch Me +" is returned as it is.
    for (const auto& c : cases) EXPECT_EQ(helper->getActivityTitle(c.first), c.second) << c.first;
}

TEST_F(CatalogueTest, TheLastMatchingUnitWins) {
    // Two books share a unit title below, so a look-up that ignored the book would return the
    // wrong code.
    facade->setProducts({book("SC1", 1, 1), book("SC2", 2, 1)});
    receiveUnits({unit("SC1", "first04", "Play with Me 04"), unit("SC2", "other04", "Play with Me 04"),
                  unit("SC1", "odd", "Play with Me 06"), unit("SC1", "sentence", "Play with Me + 05")});
    // A second answer with the same book and title but another code: "later04" must now win over
    // "first04", although both were received.
    receiveUnits({unit("SC1", "later04", "Play with Me 04"), unit("SC1", "watch", "Watch Me")});
    EXPECT_EQ(helper->getBookStudyCode("SC1", STUDY_TITLE_PLAY_WITH_ME_04), "later04");
    // The plain number 9 is what getStudyTitle gives for "Play with Me 04", so it finds the same
    // unit as the named constant above.
    EXPECT_EQ(helper->getBookStudyCode("SC1", 9), "later04");
    // The later unit of SC1 leaves the one of SC2 in place.
    EXPECT_EQ(helper->getBookStudyCode("SC2", 9), "other04");
    EXPECT_EQ(helper->getBookStudyCode("SC1", 15), "sentence");
    // 12 is a valid title value, but SC1 received no unit with that title; SC3 received no units
    // at all. Both give an empty code.
    EXPECT_EQ(helper->getBookStudyCode("SC1", 12), "");
    EXPECT_EQ(helper->getBookStudyCode("SC3", 9), "");
    // Value 0 also matches titles outside the table; the later unit wins.
    facade->setProducts({book("SC1", 1, 1)});
    // "Play with Me 07" is not in the title table and counts as 0, the same as "Watch Me". It
    // arrives after the unit "watch", so "odd2" is the answer for 0.
    receiveUnits({unit("SC1", "odd2", "Play with Me 07")});
    EXPECT_EQ(helper->getBookStudyCode("SC1", 0), "odd2");
    // The title values run from 0 to 15. One step beyond either end matches no unit, not even
    // those with unknown titles.
    EXPECT_EQ(helper->getBookStudyCode("SC1", 16), "");
    EXPECT_EQ(helper->getBookStudyCode("SC1", -1), "");
}

TEST_F(CatalogueTest, RepeatedSignInsKeepTheUnitsListBounded) {
    // Every sign-in receives the family's units again: the list the catalogue
    // reads must not grow by the whole answer each time (a phone signs in for
    // years), while every look-up answers as when all answers were kept.
    facade->setProducts({book("RB1", 1, 1), book("RB2", 2, 1)});
    // p4 and p4b share book and title inside one answer, so the rule that the later unit wins is
    // tested within an answer as well as between answers.
    const std::vector<StudyInfo> answer = {unit("RB1", "w1", "Watch Me"), unit("RB1", "p4", "Play with Me 04"),
                                           unit("RB1", "p4b", "Play with Me 04"), unit("RB2", "w2", "Watch Me")};
    receiveUnits(answer);
    // The size is taken after the first answer and used as a reference, not compared with a fixed
    // number, because the facade outlives each test and may still hold other units.
    const size_t afterOne = facade->getStudyInfos().size();
    for (int i = 0; i < 3; ++i) receiveUnits(answer);
    EXPECT_EQ(facade->getStudyInfos().size(), afterOne);
    EXPECT_EQ(helper->getBookStudyCode("RB1", STUDY_TITLE_PLAY_WITH_ME_04), "p4b");
    // A later answer without a book's unit leaves the earlier unit found.
    receiveUnits({unit("RB1", "w1new", "Watch Me")});
    // The new code is found for its title, while titles and books that the short answer did not
    // mention keep their earlier units.
    EXPECT_EQ(helper->getBookStudyCode("RB1", STUDY_TITLE_WATCH_ME), "w1new");
    EXPECT_EQ(helper->getBookStudyCode("RB1", STUDY_TITLE_PLAY_WITH_ME_04), "p4b");
    EXPECT_EQ(helper->getBookStudyCode("RB2", STUDY_TITLE_WATCH_ME), "w2");
    // w1new is a code not received before, yet the size must not change: a superseded unit may not
    // stay beside its successor.
    EXPECT_EQ(facade->getStudyInfos().size(), afterOne);
}

TEST_F(CatalogueTest, NamesOfTheFamily) {
    ASSERT_EQ(signInDemo(), "");
    std::vector<Customer> children = facade->getActiveCustomerList();
    ASSERT_FALSE(children.empty());
    const Customer first = children.front();
    // This look-up must come before the rename further down, so that the helper has already read
    // the children under their first names.
    EXPECT_EQ(helper->getCustomerName(first.customer_no), first.name);
    EXPECT_FALSE(first.name.empty());
    // An unknown customer number gives an empty name.
    EXPECT_EQ(helper->getCustomerName(-5), "");
    EXPECT_EQ(helper->getTeacherName(), facade->getTeacherName());
    EXPECT_FALSE(helper->getTeacherName().empty());

    // The children are read once: a renamed child keeps the first name here.
    execSql("update customer set name = 'Renamed' where customer_no = " +
            std::to_string(first.customer_no));
    // The facade reads the changed row, the helper answers from what it read earlier; the two
    // differ on purpose.
    EXPECT_EQ(facade->getActiveCustomerList().front().name, "Renamed");
    EXPECT_EQ(helper->getCustomerName(first.customer_no), first.name);
}

TEST_F(CatalogueTest, CatalogueFilesDescribeTheSandboxBooks) {
    ASSERT_EQ(signInDemo(), "");
    JsonDocument info = helper->loadJsonFile(DATA_TYPE_STUDY_BOOK_INFO);
    JsonDocument sounds = helper->loadJsonFile(DATA_TYPE_STUDY_BOOK_SOUNDS);
    // Both documents must have loaded before get() is used. The json_t pointers taken from them
    // below are borrowed, so info and sounds have to stay alive until the end of the test.
    ASSERT_TRUE(info && sounds);
    json_t* books = json_object_get(info.get(), "books");
    json_t* soundBooks = json_object_get(sounds.get(), "sounds");
    const std::vector<ProductInfo> products = facade->getProducts();
    ASSERT_EQ(products.size(), 24u);
    ASSERT_EQ(json_array_size(books), products.size());
    ASSERT_EQ(json_array_size(soundBooks), products.size());
    const std::vector<StudyInfo> units = facade->getStudyInfos();
    // Entry i of either file is compared with product i, so the order of the files is checked
    // along with their contents.
    for (size_t i = 0; i < products.size(); ++i) {
        const ProductInfo& p = products[i];
        json_t* b = json_array_get(books, i);
        SCOPED_TRACE(p.product_code);
        EXPECT_STREQ(json_string_value(json_object_get(b, "product_code")), p.product_code.c_str());
        EXPECT_EQ(json_integer_value(json_object_get(b, "season_code")), p.season_code);
        EXPECT_EQ(json_integer_value(json_object_get(b, "product_order")), p.product_order);
        EXPECT_STREQ(json_string_value(json_object_get(b, "title")), p.product_name.c_str());
        EXPECT_EQ(json_string_value(json_object_get(b, "cover")), helper->getBookCoverImage(p.product_code));
        EXPECT_EQ(json_string_value(json_object_get(b, "blur")), helper->getBlurImage(p.product_code));
        // Every unit the file lists for the book is a unit the server sent.
        json_t* soundUnits = json_object_get(json_array_get(soundBooks, i), "units");
        // (Each sign-in appends its units again; distinct codes count.)
        std::set<std::string> received;
        for (const StudyInfo& u : units)
            if (u.product_code == p.product_code) received.insert(u.study_code);
        // The number of units is compared per book. The loop after it then looks each code up
        // among the received units of all books.
        EXPECT_EQ(json_array_size(soundUnits), received.size());
        for (size_t k = 0; k < json_array_size(soundUnits); ++k) {
            const char* code = json_string_value(json_object_get(json_array_get(soundUnits, k), "study_code"));
            // A missing code stops the test here, because comparing a std::string with a null
            // pointer is undefined.
            ASSERT_NE(code, nullptr);
            bool known = false;
            for (const StudyInfo& u : units) known = known || u.study_code == code;
            EXPECT_TRUE(known) << code;
        }
    }
    // Values other than the two catalogue files give an empty document.
    EXPECT_FALSE(helper->loadJsonFile(static_cast<DataType>(3)));
    EXPECT_FALSE(helper->loadJsonFile(static_cast<DataType>(0)));
}

TEST_F(CatalogueTest, BuffersParseExactlyTheirLength) {
    const char text[] = "{\"a\":[1,2]}trailing";
    // The object is 11 characters long, so the text after it is not seen by the parser.
    JsonDocument whole = helper->loadJsonObjectFromBuffer(text, 11);
    ASSERT_TRUE(whole);
    EXPECT_EQ(json_array_size(json_object_get(whole.get(), "a")), 2u);
    // With the full length the trailing word belongs to the input, and the whole text is refused.
    // A length of 5 cuts the object off after the colon, and 0 leaves nothing to parse.
    EXPECT_FALSE(helper->loadJsonObjectFromBuffer(text, std::strlen(text)));
    EXPECT_FALSE(helper->loadJsonObjectFromBuffer(text, 5));
    EXPECT_FALSE(helper->loadJsonObjectFromBuffer(text, 0));
    EXPECT_FALSE(helper->loadJsonObjectFromBuffer("not json", 8));
}

}  // namespace

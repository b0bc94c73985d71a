// Catalogue lookups of DataHelper: books, study units, activity and people
// names, and the two catalogue files.
#include "content/DataHelper.h"

#include <utility>

#include "base/IFHelper.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"

namespace {

// Pairs a unit's title text with its enum value; getStudyTitle searches these rows in order.
struct TitleRow {
    const char* text;
    StudyTitle value;
};

// Exact texts; anything else reads as STUDY_TITLE_WATCH_ME.
const TitleRow kStudyTitles[] = {
    {"Watch Me", STUDY_TITLE_WATCH_ME},
    {"Watch Me +", STUDY_TITLE_WATCH_ME_PLUS},
    {"Listen to Me", STUDY_TITLE_LISTEN_TO_ME},
    {"Listen to Me +", STUDY_TITLE_LISTEN_TO_ME_PLUS},
    {"Sing with Me", STUDY_TITLE_SING_WITH_ME},
    {"Sing with Me +", STUDY_TITLE_SING_WITH_ME_PLUS},
    {"Play with Me 01", STUDY_TITLE_PLAY_WITH_ME_01},
    {"Play with Me 02", STUDY_TITLE_PLAY_WITH_ME_02},
    {"Play with Me 03", STUDY_TITLE_PLAY_WITH_ME_03},
    {"Play with Me 04", STUDY_TITLE_PLAY_WITH_ME_04},
    {"Play with Me 05", STUDY_TITLE_PLAY_WITH_ME_05},
    {"Play with Me + 01", STUDY_TITLE_PLAY_WITH_ME_PLUS_01},
    {"Play with Me + 02", STUDY_TITLE_PLAY_WITH_ME_PLUS_02},
    {"Play with Me + 03", STUDY_TITLE_PLAY_WITH_ME_PLUS_03},
    {"Play with Me + 04", STUDY_TITLE_PLAY_WITH_ME_PLUS_04},
    {"Play with Me + 05", STUDY_TITLE_PLAY_WITH_ME_PLUS_05},
};

// Pairs an activity's name with the Korean title that getActivityTitle returns for it.
struct ActivityRow {
    const char* name;
    const char* title;
};

// Names here are written without a space before the plus ("Watch Me+"), unlike the unit titles
// above ("Watch Me +"), so a text that matches one table's plus rows does not match the other's.
const ActivityRow kActivityTitles[] = {
    {"Watch Me", "애니메이션 보기"},
    {"Watch Me+", "애니메이션+상호작용 활동"},
    {"Listen to Me", "E-book 보기"},
    {"Listen to Me+", "E-book+녹음 활동"},
    {"Sing with Me", "노래와 율동 보기"},
    {"Sing with Me+", "노래 녹음 활동"},
    {"Play with Me", "단어/내용 이해 활동"},
    {"Play with Me+", "문장/의사소통 활동"},
};

// Bounds the numbers that may be formatted into a picture name; 0 or 13 makes both picture lookups
// return the first book's picture.
bool inPictureRange(int number) { return number >= 1 && number <= 12; }

}  // namespace

DataHelper* DataHelper::getInstance() {
    // Kept until the process ends, like every singleton of the core.
    static DataHelper* const instance = new DataHelper(DataInterface::getInstance());
    return instance;
}

DataHelper::DataHelper(DataInterface* facade) : facade(facade) {}

// The returned pointer points into the caller's vector, so callers keep that vector in a named
// local for as long as they read the product. The first match wins; null means the code is
// unknown.
const ProductInfo* DataHelper::findProduct(const std::vector<ProductInfo>& products,
                                           const std::string& productCode) const {
    for (const ProductInfo& product : products)
        if (product.product_code == productCode) return &product;
    return nullptr;
}

std::string DataHelper::getBookTitle(const std::string& productCode) {
    const std::vector<ProductInfo> products = facade->getProducts();
    const ProductInfo* product = findProduct(products, productCode);
    return product ? product->product_name : std::string();
}

// An unknown code counts as book 1. AndroidAnalysisHelper::setAnalysisData adds this number minus
// 1 to its index, so a child without any study leaves the index where it was, while book 5 moves
// it by 4.
int DataHelper::getBookNumber(const std::string& productCode) {
    const std::vector<ProductInfo> products = facade->getProducts();
    const ProductInfo* product = findProduct(products, productCode);
    return product ? product->product_order : 1;
}

// Order and season must both match; the first such product wins, and no match gives an empty text.
std::string DataHelper::getBookId(int productOrder, int seasonCode) {
    for (const ProductInfo& product : facade->getProducts())
        if (product.product_order == productOrder && product.season_code == seasonCode)
            return product.product_code;
    return std::string();
}

// An unknown code gives "0", which equals neither season the picture lookups test for and so leads
// to their default.
std::string DataHelper::getBookSeasonCode(const std::string& productCode) {
    const std::vector<ProductInfo> products = facade->getProducts();
    const ProductInfo* product = findProduct(products, productCode);
    return std::to_string(product ? product->season_code : 0);
}

// Gives the bare name; the caller adds folder and extension. Book 3 of season 2 gives
// "image_s2_lesson03". An unknown code passes the range check as number 1, but its season "0"
// falls through to the last return.
std::string DataHelper::getBookCoverImage(const std::string& productCode) {
    const int number = getBookNumber(productCode);
    const std::string season = getBookSeasonCode(productCode);
    if (!inPictureRange(number)) return "image_lesson01";
    if (season == "1") return IFHelper::format("image_lesson%02d", number);
    if (season == "2") return IFHelper::format("image_s2_lesson%02d", number);
    return "image_lesson01";
}

// Here the two digits after "lesson" carry the season and the book number is not padded: book 3 of
// season 2 gives "lesson02_blur3_bg".
std::string DataHelper::getBlurImage(const std::string& productCode) {
    const int number = getBookNumber(productCode);
    const std::string season = getBookSeasonCode(productCode);
    if (!inPictureRange(number)) return "lesson01_blur1_bg";
    if (season == "1") return IFHelper::format("lesson01_blur%d_bg", number);
    if (season == "2") return IFHelper::format("lesson02_blur%d_bg", number);
    return "lesson01_blur1_bg";
}

// Keeps the facade's order, which matters because AndroidAnalysisHelper selects a book by its
// position in this list.
std::vector<std::string> DataHelper::getAllBookIDs() {
    std::vector<std::string> ids;
    for (const ProductInfo& product : facade->getProducts()) ids.push_back(product.product_code);
    return ids;
}

// Seasons are compared as decimal text, so "1" matches season 1 but "01" matches nothing.
std::vector<std::string> DataHelper::getAllSeasonBookIDs(const std::string& seasonCode) {
    std::vector<std::string> ids;
    for (const ProductInfo& product : facade->getProducts())
        if (std::to_string(product.season_code) == seasonCode) ids.push_back(product.product_code);
    return ids;
}

// A product counts as downloaded when its download_dt is non-empty.
std::vector<std::string> DataHelper::getDownloadedBookIDs() {
    std::vector<std::string> ids;
    for (const ProductInfo& product : facade->getProductInfoList())
        if (!product.download_dt.empty()) ids.push_back(product.product_code);
    return ids;
}

StudyTitle DataHelper::getStudyTitle(const std::string& studyTitle) {
    for (const TitleRow& row : kStudyTitles)
        if (studyTitle == row.text) return row.value;
    return STUDY_TITLE_WATCH_ME;
}

// A name without a row is returned unchanged.
std::string DataHelper::getActivityTitle(const std::string& activityName) {
    for (const ActivityRow& row : kActivityTitles)
        if (activityName == row.name) return row.title;
    return activityName;
}

// front() is valid because the result has one entry per requested title, even when no unit
// matches.
std::string DataHelper::getBookStudyCode(const std::string& productCode, StudyTitle title) {
    return getBookStudyCodes(productCode, {title}).front();
}

std::vector<std::string> DataHelper::getBookStudyCodes(const std::string& productCode,
                                                       const std::vector<StudyTitle>& titles) {
    // Each synchronisation appends its units, so the last match is the most
    // recently received unit.
    std::vector<std::string> codes(titles.size());
    // One pass serves all requested titles: codes[i] belongs to titles[i] and stays empty without
    // a match. The inner loop does not stop at a hit, so a title requested twice is filled in both
    // places.
    for (const StudyInfo& unit : facade->getStudyInfos()) {
        if (unit.product_code != productCode) continue;
        const StudyTitle title = getStudyTitle(unit.study_title);
        for (size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title) codes[i] = unit.study_code;
    }
    return codes;
}

std::string DataHelper::getBookStudyCode(const std::string& productCode, int title) {
    // A number outside the table matches no unit (no title reads as it).
    if (title < STUDY_TITLE_WATCH_ME || title > STUDY_TITLE_PLAY_WITH_ME_PLUS_05) return std::string();
    return getBookStudyCode(productCode, static_cast<StudyTitle>(title));
}

// The list is fetched only while the cache is empty, so an empty answer is asked for again on the
// next call. The mutex is held during the fetch and is not recursive: the facade must not call
// back into this method on the same thread.
std::string DataHelper::getCustomerName(int customerNo) {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    if (customerCache.empty()) customerCache = facade->getActiveCustomerList();
    for (const Customer& child : customerCache)
        if (child.customer_no == customerNo) return child.name;
    return std::string();
}

std::string DataHelper::getTeacherName() { return facade->getTeacherName(); }

// Another type, or a file that yields no bytes, gives a default-constructed document.
JsonDocument DataHelper::loadJsonFile(DataType type) {
    const char* name = nullptr;
    switch (type) {
        case DATA_TYPE_STUDY_BOOK_INFO: name = "json/study_book_info.json"; break;
        case DATA_TYPE_STUDY_BOOK_SOUNDS: name = "json/study_book_sounds.json"; break;
        default: return JsonDocument();
    }
    const std::vector<unsigned char> bytes = engine::FileUtils::getInstance()->getDataFromFile(name, "rt");
    if (bytes.empty()) return JsonDocument();
    return loadJsonObjectFromBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The length is passed on, so the buffer needs no terminating zero. With flags 0 the parser
// accepts only an object or array at the top level; on a parse failure it returns null, which the
// document then wraps, and the error details are dropped.
JsonDocument DataHelper::loadJsonObjectFromBuffer(const char* bytes, size_t length) {
    if (bytes == nullptr || length == 0) return JsonDocument();
    json_error_t error;
    return JsonDocument(json_loadb(bytes, length, 0, &error));
}

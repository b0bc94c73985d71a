#pragma once
// DataHelper: the book catalogue and the report texts of the analysis screens.
//
// Lookups answer the screens' and the analysis' questions about books (title,
// number, season, cover and blurred-cover picture names, ids, the study code
// of a unit, activity titles, children's and the teacher's names). They read
// the facade's product and study-unit lists as they are at the time of the
// call, so answers follow each synchronisation. The report builders turn
// records into the compact JSON texts the web views draw (member order and
// JSON types are fixed; Korean is written as UTF-8 bytes).
//
// Ownership: one shared instance from getInstance(), never destroyed. Every
// result is a new value owned by the caller; loadJsonFile and
// loadJsonObjectFromBuffer hand over a jansson document that releases itself.
//
// Threads: the lookups and builders may be called from any thread (they read
// the facade's lists as copies taken under its lock). The one piece of own
// state, the children's cache of getCustomerName, is guarded by a mutex.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <jansson.h>

#include "model/Records.h"

class DataInterface;

// Which catalogue file of the app package loadJsonFile reads.
enum DataType {
    DATA_TYPE_STUDY_BOOK_INFO = 1,    // "json/study_book_info.json"
    DATA_TYPE_STUDY_BOOK_SOUNDS = 2,  // "json/study_book_sounds.json"
};

// The kind of a study unit, read from its exact study_title. Every title that
// is not one of these reads as STUDY_TITLE_WATCH_ME (0).
enum StudyTitle {
    STUDY_TITLE_WATCH_ME = 0,              // "Watch Me"
    STUDY_TITLE_WATCH_ME_PLUS = 1,         // "Watch Me +"
    STUDY_TITLE_LISTEN_TO_ME = 2,          // "Listen to Me"
    STUDY_TITLE_LISTEN_TO_ME_PLUS = 3,     // "Listen to Me +"
    STUDY_TITLE_SING_WITH_ME = 4,          // "Sing with Me"
    STUDY_TITLE_SING_WITH_ME_PLUS = 5,     // "Sing with Me +"
    STUDY_TITLE_PLAY_WITH_ME_01 = 6,       // "Play with Me 01"
    STUDY_TITLE_PLAY_WITH_ME_02 = 7,
    STUDY_TITLE_PLAY_WITH_ME_03 = 8,
    STUDY_TITLE_PLAY_WITH_ME_04 = 9,       // the word unit of a book
    STUDY_TITLE_PLAY_WITH_ME_05 = 10,
    STUDY_TITLE_PLAY_WITH_ME_PLUS_01 = 11, // "Play with Me + 01"
    STUDY_TITLE_PLAY_WITH_ME_PLUS_02 = 12, // the sentence result unit
    STUDY_TITLE_PLAY_WITH_ME_PLUS_03 = 13,
    STUDY_TITLE_PLAY_WITH_ME_PLUS_04 = 14,
    STUDY_TITLE_PLAY_WITH_ME_PLUS_05 = 15, // the sentence unit
};

// A jansson document; dropping it releases the caller's reference.
struct JsonDecref {
    void operator()(json_t* value) const { json_decref(value); }
};
using JsonDocument = std::unique_ptr<json_t, JsonDecref>;

class DataHelper {
public:
    static DataHelper* getInstance();

    // --- books -------------------------------------------------------------
    // product_name of the first product with this code; "" when none.
    std::string getBookTitle(const std::string& productCode);
    // product_order of that product; 1 when none.
    int getBookNumber(const std::string& productCode);
    // product_code of the first product with this order and season; "" when none.
    std::string getBookId(int productOrder, int seasonCode);
    // The product's season_code in decimal; "0" when none.
    std::string getBookSeasonCode(const std::string& productCode);
    // Picture names (no folder, no extension) of the book's cover and blurred cover.
    std::string getBookCoverImage(const std::string& productCode);
    std::string getBlurImage(const std::string& productCode);
    // product_code of every product, in list order.
    std::vector<std::string> getAllBookIDs();
    // Those whose season_code in decimal equals `seasonCode` exactly.
    std::vector<std::string> getAllSeasonBookIDs(const std::string& seasonCode);
    // Products of the local store whose package has been downloaded, in store order.
    std::vector<std::string> getDownloadedBookIDs();

    // --- study units and activities -------------------------------------------
    StudyTitle getStudyTitle(const std::string& studyTitle);
    // The Korean title of an activity name; the name itself when unknown.
    std::string getActivityTitle(const std::string& activityName);
    // study_code of the last unit of the facade's list (the most recently
    // received) of this book whose title reads as `title`; "" when none.
    std::string getBookStudyCode(const std::string& productCode, StudyTitle title);
    // The same for several titles from one reading of the list, in their order.
    std::vector<std::string> getBookStudyCodes(const std::string& productCode, const std::vector<StudyTitle>& titles);
    // The same with the title's number (the bridge passes 9, 12 and 15).
    std::string getBookStudyCode(const std::string& productCode, int title);

    // --- people --------------------------------------------------------------
    // Name of a child of the family. The children are loaded once, on the
    // first call, and never refreshed. "" when the number is unknown.
    std::string getCustomerName(int customerNo);
    std::string getTeacherName();

    // --- catalogue files ------------------------------------------------------
    // The document of a catalogue file; empty for another type, a missing or
    // empty file, or a text that does not parse.
    JsonDocument loadJsonFile(DataType type);
    // Parses exactly `length` bytes; empty when they do not parse.
    JsonDocument loadJsonObjectFromBuffer(const char* bytes, size_t length);

    // --- report texts (compact JSON) ------------------------------------------
    // [{"url":cover,"blurUrl":blur},...], one object per cover address. A
    // missing blurred address (shorter list) is written as "".
    std::string getBookThumbInfoJsonString(std::vector<std::string> coverUrls,
                                           std::vector<std::string> blurUrls);
    // The latest study result and its day states ("day_orders").
    std::string getCurrentStudyResultJsonString(ResultStudy study, std::vector<int> dayStates);
    // [{"content":...},...]
    std::string getBookGoalWordsSentencesJsonString(std::vector<StudyResource> resources);
    // [{"result":1 or ""},...] by dayOfStudyCount.
    std::string getActivityResultJsonString(std::vector<ResultStudyDetailInfo> details);
    // Titles, counts (capped as "50+" with weight 100) and study time per entry.
    std::string getResultGraphJsonString(std::vector<ResultStudyDetailInfo> details);
    // The child's results for the resources of a study unit (reads the store
    // through the facade).
    std::string getResourceResultJsonString(std::vector<StudyResource> resources,
                                            std::string studyCode, int customerNo);
    // 18 objects: both seasons' weekdays Monday..Sunday, their sums and averages.
    std::string getDayOfWeekInfoJsonString(std::vector<ResultStudy> season1Week,
                                           std::vector<ResultStudy> season2Week);

    DataHelper(const DataHelper&) = delete;
    DataHelper& operator=(const DataHelper&) = delete;

private:
    explicit DataHelper(DataInterface* facade);

    const ProductInfo* findProduct(const std::vector<ProductInfo>& products,
                                   const std::string& productCode) const;

    DataInterface* facade;  // the process-wide facade; not owned
    std::mutex cacheMutex_;
    std::vector<Customer> customerCache;  // guarded by cacheMutex_
};

#pragma once
// AndroidAnalysisHelper: the data behind the analysis screens. For the
// selected book of the selected child it gathers the latest study result, the
// state of the book's six study days, the book's words and sentences and the
// statistics per activity unit, study type and learning goal; for the
// selected calendar week (Monday to Sunday) the child's minutes per weekday,
// per season. The getters hand those to DataHelper's report builders and
// return the JSON texts.
//
// Selection: the setters only store a value; setAnalysisData() applies the
// index, season and initialize flag, setWeekData() the week offset. A book
// index outside the catalogue (also after the season shift, or before any
// book is known) selects no book: empty texts, zero statistics, six day
// states of 0.
//
// Ownership: one shared instance from getInstance(), created on first use
// (after sign-in and the choice of the child: construction reads the
// facade's current child) and kept until the process ends. Tests and host
// programs may construct their own instance.
//
// Threads: not thread-safe and takes no lock. The bridge calls it from one
// thread at a time; the first getInstance() must not race with another call.
// "Now" (the week and its Sunday rule) comes from base::Clock.
#include <string>
#include <vector>

#include "model/Records.h"

class DataHelper;

class AndroidAnalysisHelper {
public:
    static AndroidAnalysisHelper* getInstance();

    // Runs initAnalysisData, setAnalysisData (initializing: it selects the
    // book of the child's latest study), initWeekData and setWeekData in this
    // order, then sets the initialize flag to true.
    AndroidAnalysisHelper();
    AndroidAnalysisHelper(const AndroidAnalysisHelper&) = delete;
    AndroidAnalysisHelper& operator=(const AndroidAnalysisHelper&) = delete;

    // --- selection -------------------------------------------------------------
    int getCurrentIndex();
    void setCurrentIndex(int index);
    void setCurrentSeasonCode(std::string seasonCode);
    void setHelperInitialize(bool initialize);
    void setWeekOffset(int offset);

    // --- computation -----------------------------------------------------------
    // Catalogue instance, book ids and the cover and blurred-cover addresses.
    void initAnalysisData();
    // Everything that depends on the selected book. Season "2" adds 12 to the
    // stored index; the initialize flag selects the latest studied book.
    void setAnalysisData();
    // The week offset's start value: -1 on a Sunday, else 0.
    void initWeekData();
    // The selected week's dates and both seasons' minutes per weekday.
    void setWeekData();

    // --- helpers ---------------------------------------------------------------
    // The seven dates "%04d-%02d-%02d", Monday to Sunday, of the week `offset`
    // weeks from the current one; a Sunday belongs to the week before it.
    std::vector<std::string> daysInWeek(int offset);
    // "2016-08-01" -> "2016년08월01일" (the pieces keep their zeros).
    std::string calculator(std::string date);
    // "<first day> ~ <last day>" of the selected week, both in calculator form.
    std::string getTitle();
    // "&", "'", "<", ">" as entities, "&" first; the double quote stays.
    std::string encodeHTMLEntities(std::string text);
    // Every occurrence of `from` replaced by `to`; inserted text is not searched again.
    std::string replaceAll(std::string text, std::string from, std::string to);

    // --- report texts ----------------------------------------------------------
    std::string getThumbPathJson();
    std::string getRecentActivityJson();
    std::string getWordJson();
    std::string getSentenceJson();
    std::string getResultJson();
    std::string getActivityResultJson();
    std::string getActivityGraphJson();
    std::string getGoalGraphJson();
    std::string getDayOfWeekJson();

    // --- read-only views of the state (for hosts and tests) ---------------------
    const std::vector<std::string>& getBookIds() const { return bookIds; }
    // The selected book's id; "" when the index selects no book.
    std::string getSelectedBookId() const;
    const ResultStudy& getRecentStudy() const { return recentStudy; }
    const std::vector<int>& getDayStates() const { return dayStates; }
    const std::vector<std::string>& getWeekDays() const { return weekDays; }
    int getWeekOffset() const { return weekOffset; }
    // The week's groups per weekday: only dayOfWeek and current_study_time are filled.
    const std::vector<ResultStudy>& getWeekStudySeason1() const { return weekStudySeason1; }
    const std::vector<ResultStudy>& getWeekStudySeason2() const { return weekStudySeason2; }
    const Customer& getSelectedCustomer() const { return selectedCustomer; }

private:
    bool indexSelectsBook() const;

    Customer selectedCustomer;
    ResultStudy recentStudy;
    std::vector<int> dayStates;
    std::vector<std::string> coverImagePaths;
    std::vector<std::string> blurImagePaths;
    std::vector<StudyResource> wordResources;
    std::vector<StudyResource> sentenceResources;
    std::vector<ResultStudyDetailInfo> activityResults;
    std::vector<ResultStudyDetailInfo> activityGraph;
    std::vector<ResultStudyDetailInfo> goalGraph;
    std::vector<std::string> bookIds;
    DataHelper* dataHelper = nullptr;  // the shared catalogue; not owned
    int currentIndex = 0;
    std::string currentSeasonCode = "1";
    bool helperInitialize = true;  // the constructor's first analysis initializes
    std::string resultStudyCode;
    int weekOffset = 0;
    std::vector<std::string> weekDays;
    std::vector<ResultStudy> weekStudySeason1;
    std::vector<ResultStudy> weekStudySeason2;
};

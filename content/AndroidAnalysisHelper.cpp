// The weekly analysis: what goes into the report texts of the selected book
// and week.
#include "content/AndroidAnalysisHelper.h"

#include <ctime>
#include <map>
#include <utility>

#include "base/CivilDate.h"
#include "base/Clock.h"
#include "base/IFHelper.h"
#include "content/DataHelper.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "engine/Log.h"

namespace {

const char* const kLogTag = "ANALYSIS";
const char* const kAssetFolder = "file:///android_asset/res/";

// (day_order, study_order) of the ten units the activity view marks.
const std::pair<int, int> kActivityUnits[] = {{1, 2}, {1, 3}, {3, 3}, {3, 4}, {2, 3},
                                              {4, 3}, {4, 4}, {6, 3}, {6, 4}, {5, 3}};

const std::pair<STUDY_TYPE, const char*> kStudyTypes[] = {
    {STUDY_WATCH_ME, "Watch Me"},         {STUDY_WATCH_ME_PLUS, "Watch Me+"},
    {STUDY_LISTEN_TO_ME, "Listen to Me"}, {STUDY_LISTEN_TO_ME_PLUS, "Listen to Me+"},
    {STUDY_PLAY_WITH_ME, "Play with Me"}, {STUDY_PLAY_WITH_ME_PLUS, "Play with Me+"},
    {STUDY_SING_WITH_ME, "Sing with Me"}, {STUDY_SING_WITH_ME_PLUS, "Sing with Me+"},
};

const std::pair<GOAL_TYPE, const char*> kGoals[] = {
    {GOAL_WORD_UNDERSTANDING, "단어 이해"},      {GOAL_WORD_EXPRESSION, "단어 표현"},
    {GOAL_CONTENT_UNDERSTANDING, "내용 이해"},   {GOAL_SENTENCE_UNDERSTANDING, "문장 이해"},
    {GOAL_SENTENCE_EXPRESSION, "문장 표현"},     {GOAL_COMMUNICATION, "의사소통"},
};

std::tm localTime(std::time_t moment) {
    std::tm t{};
    localtime_r(&moment, &t);
    return t;
}

}  // namespace

AndroidAnalysisHelper* AndroidAnalysisHelper::getInstance() {
    // Kept until the process ends, like every singleton of the core.
    static AndroidAnalysisHelper* const instance = new AndroidAnalysisHelper();
    return instance;
}

AndroidAnalysisHelper::AndroidAnalysisHelper() {
    initAnalysisData();
    setAnalysisData();
    initWeekData();
    setWeekData();
    helperInitialize = true;
}

int AndroidAnalysisHelper::getCurrentIndex() { return currentIndex; }
void AndroidAnalysisHelper::setCurrentIndex(int index) { currentIndex = index; }
void AndroidAnalysisHelper::setCurrentSeasonCode(std::string seasonCode) {
    currentSeasonCode = std::move(seasonCode);
}
void AndroidAnalysisHelper::setHelperInitialize(bool initialize) { helperInitialize = initialize; }
void AndroidAnalysisHelper::setWeekOffset(int offset) { weekOffset = offset; }

void AndroidAnalysisHelper::initAnalysisData() {
    dataHelper = DataHelper::getInstance();
    bookIds = dataHelper->getAllBookIDs();
    coverImagePaths.clear();
    blurImagePaths.clear();
    for (const std::string& id : bookIds) {
        coverImagePaths.push_back(kAssetFolder + dataHelper->getBookCoverImage(id) + ".png");
        blurImagePaths.push_back(kAssetFolder + dataHelper->getBlurImage(id) + ".png");
    }
}

bool AndroidAnalysisHelper::indexSelectsBook() const {
    return currentIndex >= 0 && static_cast<size_t>(currentIndex) < bookIds.size();
}

std::string AndroidAnalysisHelper::getSelectedBookId() const {
    return indexSelectsBook() ? bookIds[static_cast<size_t>(currentIndex)] : std::string();
}

void AndroidAnalysisHelper::setAnalysisData() {
    DataInterface* facade = DataInterface::getInstance();
    activityResults.clear();
    activityGraph.clear();
    goalGraph.clear();
    dayStates.clear();
    wordResources.clear();
    sentenceResources.clear();
    resultStudyCode.clear();

    selectedCustomer = facade->getCurrentCustomerInfo();
    const int child = selectedCustomer.customer_no;

    // The stored index moves: the same book again needs the index set again.
    if (currentSeasonCode == "2") currentIndex += 12;

    // A book's latest result with its totals and its statistics are read in
    // one pass; the first analysis reads those of the child's latest book.
    BookAnalysis analysis;
    if (helperInitialize) {
        engine::log(kLogTag, "isInit true");
        analysis = facade->getLatestBookAnalysis(child);
        recentStudy = analysis.recent;
        currentIndex = currentIndex + dataHelper->getBookNumber(recentStudy.product_code) - 1;
    } else {
        engine::log(kLogTag, "isInit false");
    }
    engine::log(kLogTag, "selectedInex = %d", currentIndex);

    // An index outside the catalogue selects no book: the texts are those of
    // a book without any result (empty study, no day marked, no words), and
    // the statistics are the store's answers for no book, all zero.
    const bool selected = indexSelectsBook();
    const std::string book = getSelectedBookId();
    if (!helperInitialize || analysis.book != book) {
        BookAnalysis ofBook = facade->getBookAnalysis(child, book);
        if (!helperInitialize) recentStudy = std::move(ofBook.recent);
        analysis.statistics = std::move(ofBook.statistics);
    }
    if (!selected) recentStudy = ResultStudy();
    // A unit, type or goal without results is asked on its own, which gives
    // the store's answer for no rows.
    const BookStatistics& stats = analysis.statistics;
    for (int day = 1; day <= 6; ++day) {
        int state = selected ? stats.dayState(day) : 0;
        if (!recentStudy.product_code.empty() && day == recentStudy.day_order) state = 3;
        dayStates.push_back(state);
    }

    if (selected) {
        recentStudy.study_title = encodeHTMLEntities(dataHelper->getBookTitle(book));
        recentStudy.seq = currentIndex + 1;
        const std::vector<std::string> codes = dataHelper->getBookStudyCodes(
            book, {STUDY_TITLE_PLAY_WITH_ME_04, STUDY_TITLE_PLAY_WITH_ME_PLUS_05, STUDY_TITLE_PLAY_WITH_ME_PLUS_02});
        wordResources = facade->getStudyResourceList(codes[0]);
        for (StudyResource& resource : wordResources)
            resource.content = encodeHTMLEntities(resource.content);
        sentenceResources = facade->getStudyResourceList(codes[1]);
        for (StudyResource& resource : sentenceResources)
            resource.content = encodeHTMLEntities(resource.content);
        resultStudyCode = codes[2];
    }

    for (const auto& unit : kActivityUnits) {
        const auto found = stats.units.find(unit);
        activityResults.push_back(found != stats.units.end()
                                      ? found->second
                                      : facade->getResultStudyDetialInfo(child, book, unit.first, unit.second));
    }
    // A study type's or goal's statistics, titled for its graph.
    const auto titled = [&](const std::map<int, ResultStudyDetailInfo>& known, auto key, const char* title) {
        const auto found = known.find(static_cast<int>(key));
        ResultStudyDetailInfo info =
            found != known.end() ? found->second : facade->getResultStudyDetialInfo(child, book, key);
        info.study_title = title;
        return info;
    };
    for (const auto& type : kStudyTypes) activityGraph.push_back(titled(stats.types, type.first, type.second));
    for (const auto& goal : kGoals) goalGraph.push_back(titled(stats.goals, goal.first, goal.second));
}

void AndroidAnalysisHelper::initWeekData() {
    // A Sunday closes the week that began six days earlier, so on a Sunday
    // "this week" is the previous Monday's week.
    weekOffset = localTime(base::Clock::now()).tm_wday == 0 ? -1 : 0;
}

std::vector<std::string> AndroidAnalysisHelper::daysInWeek(int offset) {
    // Calendar days from the local date of now: in a zone with daylight
    // saving a day of 23 or 25 hours would move a step of 86,400 seconds
    // onto the wrong date, and a week of 604,800 seconds onto the wrong day.
    const std::tm today = localTime(base::Clock::now());
    const long long sinceMonday = today.tm_wday == 0 ? 6 : today.tm_wday - 1;
    const long long monday = base::daysFromCivil(today.tm_year + 1900LL, today.tm_mon + 1, today.tm_mday) - sinceMonday +
                             7LL * offset;
    std::vector<std::string> days;
    for (int i = 0; i < 7; ++i) {
        long long year = 0;
        int month = 0, day = 0;
        base::civilFromDays(monday + i, year, month, day);
        days.push_back(IFHelper::format("%04lld-%02d-%02d", year, month, day));
    }
    return days;
}

void AndroidAnalysisHelper::setWeekData() {
    DataInterface* facade = DataInterface::getInstance();
    selectedCustomer = facade->getCurrentCustomerInfo();
    weekDays = daysInWeek(weekOffset);
    const int child = selectedCustomer.customer_no;
    // Only each day's minutes are shown: the groups without their other columns.
    std::vector<std::vector<ResultStudy>> weeks =
        facade->getDayOfWeekMinutes(child, weekDays.front(), weekDays.back(), {"1", "2"});
    weekStudySeason1 = std::move(weeks[0]);
    weekStudySeason2 = std::move(weeks[1]);
}

std::string AndroidAnalysisHelper::calculator(std::string date) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t dash = date.find('-', start);
        pieces.push_back(date.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    // A text with fewer than three pieces gives empty ones rather than a bad read.
    pieces.resize(pieces.size() < 3 ? 3 : pieces.size());
    return IFHelper::format("%s년%s월%s일", pieces[0].c_str(), pieces[1].c_str(), pieces[2].c_str());
}

std::string AndroidAnalysisHelper::getTitle() {
    if (weekDays.empty()) return std::string();
    return IFHelper::format("%s ~ %s", calculator(weekDays.front()).c_str(),
                            calculator(weekDays.back()).c_str());
}

std::string AndroidAnalysisHelper::encodeHTMLEntities(std::string text) {
    // "&" first, so that the "&" of the inserted entities is not encoded again.
    static const std::vector<std::pair<std::string, std::string>> entities = {
        {"&", "&amp;"}, {"'", "&apos;"}, {"<", "&lt;"}, {">", "&gt;"}};
    for (const auto& entity : entities) text = replaceAll(std::move(text), entity.first, entity.second);
    return text;
}

std::string AndroidAnalysisHelper::replaceAll(std::string text, std::string from, std::string to) {
    if (from.empty()) return text;  // an empty pattern would match forever
    size_t position = text.find(from);
    while (position != std::string::npos) {
        text.replace(position, from.size(), to);
        position = text.find(from, position + to.size());
    }
    return text;
}

std::string AndroidAnalysisHelper::getThumbPathJson() {
    return dataHelper->getBookThumbInfoJsonString(coverImagePaths, blurImagePaths);
}
std::string AndroidAnalysisHelper::getRecentActivityJson() {
    return dataHelper->getCurrentStudyResultJsonString(recentStudy, dayStates);
}
std::string AndroidAnalysisHelper::getWordJson() {
    return dataHelper->getBookGoalWordsSentencesJsonString(wordResources);
}
std::string AndroidAnalysisHelper::getSentenceJson() {
    return dataHelper->getBookGoalWordsSentencesJsonString(sentenceResources);
}
std::string AndroidAnalysisHelper::getResultJson() {
    return dataHelper->getResourceResultJsonString(sentenceResources, resultStudyCode,
                                                   selectedCustomer.customer_no);
}
std::string AndroidAnalysisHelper::getActivityResultJson() {
    return dataHelper->getActivityResultJsonString(activityResults);
}
std::string AndroidAnalysisHelper::getActivityGraphJson() {
    return dataHelper->getResultGraphJsonString(activityGraph);
}
std::string AndroidAnalysisHelper::getGoalGraphJson() {
    return dataHelper->getResultGraphJsonString(goalGraph);
}
std::string AndroidAnalysisHelper::getDayOfWeekJson() {
    return dataHelper->getDayOfWeekInfoJsonString(weekStudySeason1, weekStudySeason2);
}

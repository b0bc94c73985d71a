// The report texts of DataHelper: compact JSON written with rapidjson's
// writer, members in the fixed order the web views read, UTF-8 as it stands
// (Korean as bytes, not escapes).
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "content/DataHelper.h"
#include "core/DataInterface.h"

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The explicit length writes a value whole even when it holds a zero byte; the writer escapes
// quotes, backslashes and control characters. An object must be open, since this writes a key with
// its value.
void putString(Writer& w, const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void putInt(Writer& w, const char* key, int value) {
    w.Key(key);
    w.Int(value);
}

std::string text(const rapidjson::StringBuffer& buffer) {
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A count up to 50 is shown with twice its value as weight; above 50 the
// weight stays at 100 and the count reads "50+".
void putCapped(Writer& w, const char* weightKey, const char* countKey, int count) {
    // The JSON type of the count changes at the limit: 50 gives weight 100 and the number 50,
    // while 51 gives weight 100 and the string "50+". A count of 7 gives 14 and 7.
    if (count <= 50) {
        putInt(w, weightKey, count * 2);
        putInt(w, countKey, count);
    } else {
        putInt(w, weightKey, 100);
        putString(w, countKey, "50+");
    }
}

void putDay(Writer& w, int dayOfWeek, int minutes) {
    w.StartObject();
    putInt(w, "dayOfWeek", dayOfWeek);
    putInt(w, "values", minutes);
    putString(w, "tooltip", std::to_string(minutes));
    w.EndObject();
}

void putValues(Writer& w, int value) {
    w.StartObject();
    putInt(w, "values", value);
    w.EndObject();
}

// Weekdays 1..6 look only at the first seven rows; Sunday counts only when a
// Sunday row is among the first six, and then the first Sunday row of the
// whole list gives the minutes. The sum counts every row.
int putSeasonWeek(Writer& w, const std::vector<ResultStudy>& rows) {
    const size_t firstSeven = rows.size() < 7 ? rows.size() : 7;
    // Each weekday writes one object, found or not, so the place in the array tells the day even
    // where dayOfWeek is -1. Of several rows for one day the first wins; the others count only in
    // the sum.
    for (int day = 1; day <= 6; ++day) {
        const ResultStudy* found = nullptr;
        for (size_t i = 0; i < firstSeven && !found; ++i)
            if (rows[i].dayOfWeek == day) found = &rows[i];
        if (found) putDay(w, day, found->current_study_time);
        else putDay(w, -1, 0);
    }
    bool sundayEarly = false;
    // A Sunday row at index 6 does not set the flag: with Monday to Saturday at 0 to 5 and Sunday
    // at 6, the Sunday slot reads -1 and 0, while its minutes are still in the sum.
    for (size_t i = 0; i < rows.size() && i < 6; ++i)
        if (rows[i].dayOfWeek == 0) sundayEarly = true;
    const ResultStudy* sunday = nullptr;
    if (sundayEarly)
        for (size_t i = 0; i < rows.size() && !sunday; ++i)
            if (rows[i].dayOfWeek == 0) sunday = &rows[i];
    if (sunday) putDay(w, 0, sunday->current_study_time);
    else putDay(w, -1, 0);

    int sum = 0;
    for (const ResultStudy& row : rows) sum += row.current_study_time;
    // The sum is the season's eighth object, after six weekdays and Sunday. It is also returned,
    // because the averages are written only after both seasons.
    putValues(w, sum);
    return sum;
}

}  // namespace

std::string DataHelper::getBookThumbInfoJsonString(std::vector<std::string> coverUrls,
                                                   std::vector<std::string> blurUrls) {
    // The writer keeps a reference to the buffer, so the buffer is declared first and outlives it.
    // The other builders keep the same order.
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    // The cover list sets the number of objects, and blurred addresses beyond it are dropped.
    // Three covers with one blurred address give three objects, the last two with an empty
    // blurUrl.
    for (size_t i = 0; i < coverUrls.size(); ++i) {
        w.StartObject();
        putString(w, "url", coverUrls[i]);
        putString(w, "blurUrl", i < blurUrls.size() ? blurUrls[i] : std::string());
        w.EndObject();
    }
    w.EndArray();
    return text(buffer);
}

std::string DataHelper::getCurrentStudyResultJsonString(ResultStudy study, std::vector<int> dayStates) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    putString(w, "regist_dt", study.regist_dt);
    putString(w, "recent_study_time", study.recent_study_time);
    // The ending _time does not tell the JSON type: current_study_time and total_study_time are
    // numbers, the other times are strings.
    putInt(w, "current_study_time", study.current_study_time);
    putInt(w, "total_study_count", study.total_study_count);
    putInt(w, "total_study_time", study.total_study_time);
    putString(w, "study_title", study.study_title);
    putString(w, "current_word_time", study.current_word_time);
    putString(w, "current_draw_time", study.current_draw_time);
    putString(w, "current_speak_time", study.current_speak_time);
    putString(w, "current_sentence_time", study.current_sentence_time);
    putInt(w, "seq", study.seq);
    // The key is written directly because its value is an array. States 0 and 2 give
    // [{"count":0},{"count":2}]; an empty list gives [].
    w.Key("day_orders");
    w.StartArray();
    for (int state : dayStates) {
        w.StartObject();
        putInt(w, "count", state);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return text(buffer);
}

std::string DataHelper::getBookGoalWordsSentencesJsonString(std::vector<StudyResource> resources) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const StudyResource& resource : resources) {
        w.StartObject();
        putString(w, "content", resource.content);
        w.EndObject();
    }
    w.EndArray();
    return text(buffer);
}

std::string DataHelper::getActivityResultJsonString(std::vector<ResultStudyDetailInfo> details) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    // Entries not studied get an object too, so the results keep the positions of the input.
    for (const ResultStudyDetailInfo& detail : details) {
        w.StartObject();
        // The web view tests the member for truth: 1 when studied, "" when not.
        if (detail.dayOfStudyCount > 0) putInt(w, "result", 1);
        else putString(w, "result", "");
        w.EndObject();
    }
    w.EndArray();
    return text(buffer);
}

std::string DataHelper::getResultGraphJsonString(std::vector<ResultStudyDetailInfo> details) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const ResultStudyDetailInfo& detail : details) {
        w.StartObject();
        putString(w, "activity_title", getActivityTitle(detail.study_title));
        putCapped(w, "total_count_weight", "total_count", detail.totalStudyCount);
        putCapped(w, "today_count_weight", "today_count", detail.todayStudyCount);
        putString(w, "study_time", detail.activityStudyTime);
        w.EndObject();
    }
    w.EndArray();
    return text(buffer);
}

std::string DataHelper::getResourceResultJsonString(std::vector<StudyResource> resources,
                                                    std::string studyCode, int customerNo) {
    // The resource results of the child's latest result of the unit.
    const std::vector<ResultResource> answers = facade->getLatestResultResources(studyCode, customerNo);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    if (!answers.empty()) {
        // Answers and resources are paired by index alone, so their order decides which content
        // gets which verdict. The shorter list ends the array: five answers and three resources
        // give three objects.
        for (size_t i = 0; i < answers.size() && i < resources.size(); ++i) {
            w.StartObject();
            putString(w, "result", answers[i].study_result_code == "1" ? "문장을 듣고 뜻을 이해할 수 있어요."
                                                                       : "활동이 더 필요해요.");
            putString(w, "content", resources[i].content);
            w.EndObject();
        }
    } else {
        // Without answers at most the first four resources are listed, each with an empty result.
        // This limit does not apply to the branch above.
        for (size_t i = 0; i < resources.size() && i < 4; ++i) {
            w.StartObject();
            putString(w, "result", "");
            putString(w, "content", resources[i].content);
            w.EndObject();
        }
    }
    w.EndArray();
    return text(buffer);
}

std::string DataHelper::getDayOfWeekInfoJsonString(std::vector<ResultStudy> season1Week,
                                                   std::vector<ResultStudy> season2Week) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    // Each call writes its objects as it runs, so the order of these statements fixes the layout:
    // season 1 at indexes 0 to 7, season 2 at 8 to 15, the averages at 16 and 17.
    const int sum1 = putSeasonWeek(w, season1Week);
    const int sum2 = putSeasonWeek(w, season2Week);
    // Integer division by seven, however many rows the week has: a sum of 100 gives 14, a sum of 6
    // gives 0.
    putValues(w, sum1 / 7);
    putValues(w, sum2 / 7);
    w.EndArray();
    return text(buffer);
}

/*
 * Describes finished study runs and the figures computed about them. ResultStudy serves two
 * purposes: its first eleven table rows are the result itself, exchanged with the server, and the
 * rest are filled only by queries that return such columns. ResultStudyDetailInfo passes query
 * figures on to the screens, and ResultCountTime only receives them. Because rows are matched by
 * name, one record can serve several queries, and the members a query does not return keep the
 * values they had, so start each row with a new record.
 */
#pragma once
// Study result records: a finished study run with its per-resource results,
// and the statistics rows that the store's queries fill. Plain values.
#include <string>
#include <vector>

#include "model/Conversions.h"
#include "model/Fields.h"

class ResultResource {
public:
    int seq = 0;
    int rs_seq = 0;
    int customer_no = 0;
    std::string product_code;
    std::string study_code;
    std::string resource_code;
    std::string study_result_code;
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;
    int day_order = 0;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
};

class ResultStudy {
public:
    int seq = 0;
    int customer_no = 0;
    std::string product_code;
    std::string study_code;
    std::string start_dt;
    std::string end_dt;
    int study_count = 0;
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;
    // The per-resource results of this run, outside the field table. setData and setJsonObject
    // leave the list alone, so code that loads or sends a complete run has to convert each
    // ResultResource itself and attach the list.
    std::vector<ResultResource> study_resource_result_info;
    int day_order = 0;
    std::string study_title;
    std::string recent_study_time;
    int current_study_time = 0;
    int total_study_count = 0;
    int total_study_time = 0;
    // This and the three texts after it hold hours and minutes already formatted from a seconds
    // column. They cannot be added up as numbers; use the seconds in the query for sums.
    std::string current_word_time;
    std::string current_sentence_time;
    std::string current_draw_time;
    std::string current_speak_time;
    int dayOfWeek = -1;  // 0 = Sunday; -1 = not filled by a day-of-week query

    ResultStudy() = default;
    ResultStudy(const ResultStudy&) = default;
    // Moving hands over the resource list without copying its entries, and noexcept lets a growing
    // std::vector<ResultStudy> use the move. Without the keyword and with a move that might throw,
    // the vector would copy each run with its whole list.
    ResultStudy(ResultStudy&&) noexcept = default;
    ResultStudy& operator=(const ResultStudy&) = default;
    ResultStudy& operator=(ResultStudy&&) noexcept = default;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
};

class ResultStudyDetailInfo {
public:
    std::string study_title;
    int totalStudyCount = 0;
    int totalStudyTime = 0;
    int averageStudyCount = 0;
    // A text, unlike the int totals around it: the row reader turns the seconds into
    // hours:minutes, and setObject then passes that text on unchanged.
    std::string activityStudyTime;
    int todayStudyCount = 0;
    int dayOfStudyCount = 0;
    int dayOfStudyTime = 0;
    int curDayOrder = 0;
    int curStudyOrder = 0;
    int week1StudyTime = 0;
    int week2StudyTime = 0;
    // Read from the row but not passed to the screens, so it is there for native code to tell
    // which unit the figures belong to.
    std::string study_code;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
};

class ResultCountTime {
public:
    int lastStudyTime = 0;
    int totalCount = 0;
    int totalStudyTime = 0;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
};

namespace model {

// The server is sent neither row number.
template <>
struct FieldsOf<ResultResource> {
    using R = ResultResource;
    // Nine rows are sent, starting with customer_no and day_order. day_order is the last member of
    // the class but stands early here, because the table and not the class sets the order of the
    // JSON.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column | FromJson},
        {"rs_seq", &R::rs_seq, Column | FromJson},
        {"customer_no", &R::customer_no, Column | FromJson | ToJson},
        {"day_order", &R::day_order, Column | FromJson | ToJson},
        {"product_code", &R::product_code, Column | FromJson | ToJson},
        {"study_code", &R::study_code, Column | FromJson | ToJson},
        {"resource_code", &R::resource_code, Column | FromJson | ToJson},
        {"study_result_code", &R::study_result_code, Column | FromJson | ToJson},
        {"regist_dt", &R::regist_dt, Column | FromJson | ToJson},
        {"upload_seq", &R::upload_seq, Column | FromJson | ToJson},
        {"upload_dt", &R::upload_dt, Column | FromJson | ToJson},
    };
};

// The server is sent the result without its row number; the fields after
// upload_dt are statistics columns of the store's queries, and the activity
// times arrive as seconds.
template <>
struct FieldsOf<ResultStudy> {
    using R = ResultStudy;
    // Ten members are sent, customer_no to upload_dt. A new statistics row belongs after them with
    // Column alone; adding ToJson would put a query figure into the uploaded result.
    // Rule::Duration is given directly, not through fromJson, since it concerns the column: such a
    // row must be a text with the Column use, or wellFormed fails the build.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column | FromJson},
        {"customer_no", &R::customer_no, Column | FromJson | ToJson},
        {"day_order", &R::day_order, Column | FromJson | ToJson},
        {"product_code", &R::product_code, Column | FromJson | ToJson},
        {"study_code", &R::study_code, Column | FromJson | ToJson},
        {"start_dt", &R::start_dt, Column | FromJson | ToJson},
        {"end_dt", &R::end_dt, Column | FromJson | ToJson},
        {"study_count", &R::study_count, Column | FromJson | ToJson},
        {"regist_dt", &R::regist_dt, Column | FromJson | ToJson},
        {"upload_seq", &R::upload_seq, Column | FromJson | ToJson},
        {"upload_dt", &R::upload_dt, Column | FromJson | ToJson},
        {"study_title", &R::study_title, Column},
        {"recent_study_time", &R::recent_study_time, Column},
        {"current_study_time", &R::current_study_time, Column},
        {"total_study_count", &R::total_study_count, Column},
        {"total_study_time", &R::total_study_time, Column},
        {"current_word_time", &R::current_word_time, Column, Rule::Duration},
        {"current_sentence_time", &R::current_sentence_time, Column, Rule::Duration},
        {"current_draw_time", &R::current_draw_time, Column, Rule::Duration},
        {"current_speak_time", &R::current_speak_time, Column, Rule::Duration},
        {"dayOfWeek", &R::dayOfWeek, Column},
    };
};

// The screens get every field but the study unit's code.
template <>
struct FieldsOf<ResultStudyDetailInfo> {
    using R = ResultStudyDetailInfo;
    // The names serve twice, as the columns the query must return and as the fields of the
    // platform class, so a rename has to be made in all three places. Twelve of the thirteen rows
    // reach the screens; ToObject without FromObject means that nothing is read back.
    static constexpr Field<R> fields[] = {
        {"study_title", &R::study_title, Column | ToObject},
        {"totalStudyCount", &R::totalStudyCount, Column | ToObject},
        {"totalStudyTime", &R::totalStudyTime, Column | ToObject},
        {"averageStudyCount", &R::averageStudyCount, Column | ToObject},
        {"activityStudyTime", &R::activityStudyTime, Column | ToObject, Rule::Duration},
        {"todayStudyCount", &R::todayStudyCount, Column | ToObject},
        {"dayOfStudyCount", &R::dayOfStudyCount, Column | ToObject},
        {"dayOfStudyTime", &R::dayOfStudyTime, Column | ToObject},
        {"curDayOrder", &R::curDayOrder, Column | ToObject},
        {"curStudyOrder", &R::curStudyOrder, Column | ToObject},
        {"week1StudyTime", &R::week1StudyTime, Column | ToObject},
        {"week2StudyTime", &R::week2StudyTime, Column | ToObject},
        {"study_code", &R::study_code, Column},
    };
};

template <>
struct FieldsOf<ResultCountTime> {
    using R = ResultCountTime;
    // Three whole numbers from one query row, with no Duration rule, so the times stay as the
    // numbers the query gives. With no ToObject use, they cannot be handed to a screen through the
    // table.
    static constexpr Field<R> fields[] = {
        {"lastStudyTime", &R::lastStudyTime, Column},
        {"totalCount", &R::totalCount, Column},
        {"totalStudyTime", &R::totalStudyTime, Column},
    };
};

}  // namespace model

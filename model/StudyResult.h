#pragma once
// Study result records: a finished study run with its per-resource results,
// and the statistics rows that the store's queries fill. Plain values.
#include <string>
#include <vector>

#include "model/Conversions.h"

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

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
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
    std::vector<ResultResource> study_resource_result_info;
    int day_order = 0;
    std::string study_title;
    std::string recent_study_time;
    int current_study_time = 0;
    int total_study_count = 0;
    int total_study_time = 0;
    std::string current_word_time;
    std::string current_sentence_time;
    std::string current_draw_time;
    std::string current_speak_time;
    int dayOfWeek = -1;  // 0 = Sunday; -1 = not filled by a day-of-week query

    ResultStudy() = default;
    ResultStudy(const ResultStudy&) = default;
    ResultStudy(ResultStudy&&) noexcept = default;
    ResultStudy& operator=(const ResultStudy&) = default;
    ResultStudy& operator=(ResultStudy&&) noexcept = default;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
};

class ResultStudyDetailInfo {
public:
    std::string study_title;
    int totalStudyCount = 0;
    int totalStudyTime = 0;
    int averageStudyCount = 0;
    std::string activityStudyTime;
    int todayStudyCount = 0;
    int dayOfStudyCount = 0;
    int dayOfStudyTime = 0;
    int curDayOrder = 0;
    int curStudyOrder = 0;
    int week1StudyTime = 0;
    int week2StudyTime = 0;
    std::string study_code;

    void setData(SQLite::Statement& row);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
};

class ResultCountTime {
public:
    int lastStudyTime = 0;
    int totalCount = 0;
    int totalStudyTime = 0;

    void setData(SQLite::Statement& row);
};

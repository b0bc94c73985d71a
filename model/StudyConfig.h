#pragma once
// A child's study setting and word-game high scores. Plain values.
#include <string>

#include "model/Conversions.h"
#include "model/Enums.h"

class StudyConfigInfo {
public:
    int seq = 0;
    int customer_no = 0;
    int study_config_type = STUDY_CONFIG_TYPE_DEFAULT;

    void setData(SQLite::Statement& row);
};

class WordGameInfo {
public:
    int customer_no = 0;
    int high_score = 0;
    int step1_high_score = 0;
    int step2_high_score = 0;
    int step3_high_score = 0;
    int step4_high_score = 0;
    int step5_high_score = 0;
    int step6_high_score = 0;
    std::string create_dt;
    std::string update_dt;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
};

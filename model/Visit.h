#pragma once
// Visit records: a teacher's visit (planned or done) with its report, and the
// report's items. Plain values; copies are deep.
#include <string>
#include <vector>

#include "model/Conversions.h"
#include "model/Family.h"

class VisitResult {
public:
    int seq = 0;
    int vr_seq = 0;
    int customer_no = 0;
    std::string product_code;
    int week_order = 0;
    std::string report_item_code;
    std::string report_result_code;
    std::string regist_dt;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
    void setObject(JniEnvType* env, JniClass cls, JniObject& object, VisitResult& record);
};

class VisitReport {
public:
    int seq = 0;
    int customer_no = 0;
    int teacher_no = 0;
    std::vector<UserInfo> user_info_arr;
    int schedule_type = 2;  // 2 = a visit
    std::string product_code;
    int week_order = 0;
    std::string season_code;
    std::string message;
    std::string result_message;
    std::string visit_dt;
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;
    std::vector<VisitResult> arrResult;
    int user_no = 0;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
    void setObject(JniEnvType* env, JniClass cls, JniObject& object, VisitReport& record);
};

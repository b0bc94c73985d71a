#pragma once
// Family records: a child with its parents and teacher, the parent links, and
// the products delivered to a child. Plain values; copies are deep.
#include <string>
#include <vector>

#include "model/Conversions.h"

class UserInfo {
public:
    int customer_no = 0;
    int user_no = 0;
    std::string p_name;

    void setData(SQLite::Statement& row);
};

class Customer {
public:
    int teacher_no = 0;
    int customer_no = 0;
    int user_no = 0;
    std::string name;
    std::string p_name;
    int age = 0;
    std::string contact;
    bool gender = false;
    std::string remain_addr;
    std::string profile_url;
    std::string nextVisitDate;
    std::string currentVisitStudyPlan;
    std::string currentVisit_dt;
    std::vector<UserInfo> user_info_arr;
    int upload_seq = 0;

    Customer() = default;
    Customer(const Customer&) = default;
    Customer(Customer&&) noexcept = default;
    Customer& operator=(const Customer&) = default;
    Customer& operator=(Customer&&) noexcept = default;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
};

class Delivery {
public:
    int customer_no = 0;
    std::string product_no;
    std::string product_kind;
    std::string product_code;
    std::string product_name;
    int status = 0;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
};

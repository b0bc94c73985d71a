#pragma once
// Catalogue records: products (books) with their content package, their study
// units, and the words and sentences of a unit. Plain values; copies are deep.
#include <string>
#include <vector>

#include "model/Conversions.h"
#include "model/Enums.h"

class ProductInfo {
public:
    std::string product_code;
    std::string product_name;
    int product_order = 0;
    std::string thumb_path;
    int season_code = 0;
    std::string product_url;
    std::string update_dt;
    std::string download_dt;
    std::string season_code_name;

    ProductInfo() = default;
    ProductInfo(const ProductInfo&) = default;
    ProductInfo(ProductInfo&&) noexcept = default;
    ProductInfo& operator=(const ProductInfo&) = default;
    ProductInfo& operator=(ProductInfo&&) noexcept = default;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
};

class StudyResource {
public:
    std::string resource_code;
    std::string study_code;
    std::string product_code;
    std::string content;
    std::string resource_image;
    std::string resource_voice;
    std::string resource_movie;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
};

class StudyInfo {
public:
    std::string study_code;
    std::string season_code;
    std::string product_code;
    int study_type = STUDY_LISTEN_TO_ME;
    int goal_type = 0;
    int activity_type = ACTIVITY_NONE;
    int day_order = 0;
    int study_order = 0;
    std::string study_title;
    std::vector<StudyResource> arrResource;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
};

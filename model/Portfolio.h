#pragma once
// Portfolio records: a child's work (photos or a movie with a message), its
// media files, scraps (bookmarks), removal markers and the server's answer to
// an uploaded file. Plain values; copies are deep.
#include <string>
#include <vector>

#include "model/Conversions.h"
#include "model/Enums.h"

class PortfolioResource {
public:
    int seq = 0;
    int pf_seq = 0;
    std::string resource_code;
    int resource_type = RESOURCE_IMAGE;
    std::string file_name;
    std::string org_file_name;
    std::string file_path;
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setJsonObject(rapidjson::Value& object, JsonAllocator& allocator) const;
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
    void setObject(JniEnvType* env, JniClass cls, JniObject& object, PortfolioResource& record);
};

class Portfolio {
public:
    int seq = 0;
    int portfolio_type = PORTFOLIO_FREE;
    int customer_no = 0;
    int user_no = 0;
    int teacher_no = 0;
    std::string study_code;
    std::string product_code;
    std::string thumb_file_name;
    std::string thumb_path;
    std::string message;
    std::string user_share_yn;
    std::string share_yn;
    int share_heart_count = 0;
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;
    std::vector<PortfolioResource> arrResource;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setJsonObject(rapidjson::Value& object, JsonAllocator& allocator) const;
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
    void setObject(JniEnvType* env, JniClass cls, JniObject& object, Portfolio& record);
};

class PortfolioScrap {
public:
    int seq = 0;
    int customer_no = 0;
    int teacher_no = 0;
    std::string study_code;
    std::string product_code;
    std::string regist_dt;
    int upload_seq = 0;
    std::string scrap_dt;

    void setData(SQLite::Statement& row);
};

class DeleteStudyPortfolio {
public:
    int pf_seq = 0;
    int customer_no = 0;

    void setData(SQLite::Statement& row);
};

class UploadFileInfo {
public:
    std::string file_name;
    std::string file_url;

    void setData(const rapidjson::Value& object);
};

#pragma once
// Message records: praise and chat messages, teacher memos, notices and a
// notice's detail. Plain values.
#include <string>

#include "model/Conversions.h"
#include "model/Enums.h"

class MessagePraise {
public:
    int seq = 0;
    int customer_no = 0;
    int user_no = 0;
    int teacher_no = 0;
    std::string study_code;
    int message_type = 2;
    std::string message;
    std::string image_file_name;
    std::string image_path;
    std::string voice_file_name;
    std::string voice_path;
    std::string heart_yn = "N";
    std::string check_yn = "N";
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
};

class MessageChat {
public:
    int seq = 0;
    int customer_no = 0;
    int user_no = 0;
    int teacher_no = 0;
    int message_type = MESSAGE_CHAT_TYPE_DEFAULT;
    std::string message;
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;
    std::string read_yn = "N";

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
    void setObject(JniEnvType* env, JniClass cls, JniObject& object, MessageChat& record);
};

class Memo {
public:
    int seq = 0;
    int teacher_no = 0;
    int customer_no = 0;
    int memo_type = MEMO_TYPE_DEFAULT;
    std::string message;
    std::string regist_dt;

    void setData(SQLite::Statement& row);
};

class Notice {
public:
    int notice_seq = 0;
    std::string title;
    std::string content_url;
    std::string top_yn;
    std::string create_dt;
    std::string update_dt;
    std::string check_yn = "N";
    std::string date;

    void setData(SQLite::Statement& row);
    void setData(const rapidjson::Value& object);
    void setObject(JniEnvType* env, JniClass cls, JniObject& object) const;
};

class NoticeView {
public:
    int notice_seq = 0;
    std::string title;
    std::string content;
    std::string date;

    void setData(const rapidjson::Value& object);
};

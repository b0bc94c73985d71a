/*
 * Carries messages, memos and notices between the store, the server and the screens. Each record
 * forwards its set methods to model::read or model::write, and its FieldsOf table decides what
 * each direction touches. The directions differ on purpose: some members live only in database
 * rows, some arrive from the server but are not sent back, and NoticeView comes from JSON alone.
 * When a use bit is changed, check the opposite direction as well, since a value dropped on one
 * leg falls back to the member's default.
 */
#pragma once
// Message records: praise and chat messages, teacher memos, notices and a
// notice's detail. Plain values.
#include <string>

#include "model/Conversions.h"
#include "model/Enums.h"
#include "model/Fields.h"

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
    // Has only the Column use, so a praise newly built from server JSON keeps this "N" until the
    // code that owns the record sets it. Storing such a record over an existing row would lose a
    // "Y" held there unless that value is carried over first.
    std::string check_yn = "N";
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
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
    // Travels neither in JSON nor in the screens' object. A chat that goes out through setObject
    // and comes back through setFromObject into a new record therefore has "N" here, whatever the
    // first record held.
    std::string read_yn = "N";

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
    // The counterpart of setObject: it fills the nine members marked Object and leaves read_yn
    // alone. Both walk the table in the same order, and names are matched with the fields of the
    // platform class.
    template <class Env, class Class, class Object>
    void setFromObject(Env* env, Class cls, Object& object) { model::read(*this, env, cls, object); }
};

class Memo {
public:
    int seq = 0;
    int teacher_no = 0;
    int customer_no = 0;
    int memo_type = MEMO_TYPE_DEFAULT;
    std::string message;
    std::string regist_dt;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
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
    // Filled from server JSON and passed on to the screens, but rows are matched by column name,
    // so a row without this column leaves the member as it was.
    std::string date;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
};

class NoticeView {
public:
    int notice_seq = 0;
    std::string title;
    std::string content;
    std::string date;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
};

namespace model {

// The row number and whether the praise was seen are the device's own; the
// server is sent neither, nor the upload number and time.
template <>
struct FieldsOf<MessagePraise> {
    using R = MessagePraise;
    // Of the sixteen rows, twelve have ToJson, and the server receives them in this order, from
    // customer_no to regist_dt. upload_seq and upload_dt are read from the server's JSON but not
    // written into it, so an upload cannot send back old values of them.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column},
        {"customer_no", &R::customer_no, Column | FromJson | ToJson},
        {"user_no", &R::user_no, Column | FromJson | ToJson},
        {"teacher_no", &R::teacher_no, Column | FromJson | ToJson},
        {"study_code", &R::study_code, Column | FromJson | ToJson},
        {"message_type", &R::message_type, Column | FromJson | ToJson},
        {"message", &R::message, Column | FromJson | ToJson},
        {"image_file_name", &R::image_file_name, Column | FromJson | ToJson},
        {"image_path", &R::image_path, Column | FromJson | ToJson},
        {"voice_file_name", &R::voice_file_name, Column | FromJson | ToJson},
        {"voice_path", &R::voice_path, Column | FromJson | ToJson},
        {"heart_yn", &R::heart_yn, Column | FromJson | ToJson},
        {"check_yn", &R::check_yn, Column},
        {"regist_dt", &R::regist_dt, Column | FromJson | ToJson},
        {"upload_seq", &R::upload_seq, Column | FromJson},
        {"upload_dt", &R::upload_dt, Column | FromJson},
    };
};

// Whether a message was read is the device's own. The server is sent the
// message's kind first, and neither the row number nor the upload number
// and time.
template <>
struct FieldsOf<MessageChat> {
    using R = MessageChat;
    // The order differs from the class on purpose, because JSON is written in table order. seq
    // stands first but lacks ToJson, so the JSON begins with message_type, then customer_no,
    // user_no, teacher_no, message and regist_dt. Moving a row changes what the server is sent.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column | FromJson | Object},
        {"message_type", &R::message_type, Column | FromJson | ToJson | Object},
        {"customer_no", &R::customer_no, Column | FromJson | ToJson | Object},
        {"user_no", &R::user_no, Column | FromJson | ToJson | Object},
        {"teacher_no", &R::teacher_no, Column | FromJson | ToJson | Object},
        {"message", &R::message, Column | FromJson | ToJson | Object},
        {"regist_dt", &R::regist_dt, Column | FromJson | ToJson | Object},
        {"upload_seq", &R::upload_seq, Column | FromJson | Object},
        {"upload_dt", &R::upload_dt, Column | FromJson | Object},
        {"read_yn", &R::read_yn, Column},
    };
};

template <>
struct FieldsOf<Memo> {
    using R = Memo;
    // Every row is Column only, so memos can be filled from the store and nowhere else. Asking for
    // FieldsWith<Memo, FromJson> stops the build, because its field count would be 0.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column},
        {"teacher_no", &R::teacher_no, Column},
        {"customer_no", &R::customer_no, Column},
        {"memo_type", &R::memo_type, Column},
        {"message", &R::message, Column},
        {"regist_dt", &R::regist_dt, Column},
    };
};

// The notice table has no date column: a notice read back from the store
// has an empty date.
template <>
struct FieldsOf<Notice> {
    using R = Notice;
    // Uses ToObject rather than Object: a notice goes out to the screens and is not read back,
    // which is why the class has no setFromObject.
    static constexpr Field<R> fields[] = {
        {"notice_seq", &R::notice_seq, Column | FromJson | ToObject},
        {"title", &R::title, Column | FromJson | ToObject},
        {"content_url", &R::content_url, Column | FromJson | ToObject},
        {"top_yn", &R::top_yn, Column | FromJson | ToObject},
        {"create_dt", &R::create_dt, Column | FromJson | ToObject},
        {"update_dt", &R::update_dt, Column | FromJson | ToObject},
        {"check_yn", &R::check_yn, Column | FromJson | ToObject},
        {"date", &R::date, Column | FromJson | ToObject},
    };
};

template <>
struct FieldsOf<NoticeView> {
    using R = NoticeView;
    // No row has Column, so a notice's detail cannot be read from a database row;
    // FieldsWith<NoticeView, Column> does not compile. A stored copy would need that use added
    // here first.
    static constexpr Field<R> fields[] = {
        {"notice_seq", &R::notice_seq, FromJson},
        {"title", &R::title, FromJson},
        {"content", &R::content, FromJson},
        {"date", &R::date, FromJson},
    };
};

}  // namespace model

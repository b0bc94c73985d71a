/*
 * Carries a child's work and its media files between the store, the server and the screens, with
 * smaller records for scraps, removals and upload answers. Portfolio and PortfolioResource go
 * every way, including back from the screens; the others are only read, from rows or from JSON.
 * The field tables cover single values only, so a portfolio and its arrResource are converted
 * separately, and a caller that needs both must handle the list itself.
 */
#pragma once
// Portfolio records: a child's work (photos or a movie with a message), its
// media files, scraps (bookmarks), removal markers and the server's answer to
// an uploaded file. Plain values; copies are deep.
#include <string>
#include <vector>

#include "model/Conversions.h"
#include "model/Enums.h"
#include "model/Fields.h"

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

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
    template <class Env, class Class, class Object>
    void setFromObject(Env* env, Class cls, Object& object) { model::read(*this, env, cls, object); }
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
    // This and share_yn start empty, not "N" as MessageChat::read_yn does. Until something fills
    // them they equal neither "Y" nor "N", so a test for "N" does not match a new record.
    std::string user_share_yn;
    std::string share_yn;
    int share_heart_count = 0;
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;
    // Owned by value, so copying a Portfolio copies every resource. None of the set methods
    // touches it: after setData on a record used before, the old entries are still here unless the
    // caller clears them.
    std::vector<PortfolioResource> arrResource;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
    // Overwrites the sixteen members of the table from the screens' object. seq is among them, so
    // the row number survives a trip to a screen and back; without its Object use a new record
    // would come back with seq 0.
    template <class Env, class Class, class Object>
    void setFromObject(Env* env, Class cls, Object& object) { model::read(*this, env, cls, object); }
};

// A scrap as the store holds it. It has scrap_dt where Portfolio has upload_dt, so a query shared
// between the two must name its columns to suit the record it fills.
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

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
};

class DeleteStudyPortfolio {
public:
    int pf_seq = 0;
    int customer_no = 0;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
};

class UploadFileInfo {
public:
    std::string file_name;
    std::string file_url;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
};

namespace model {

// The server sends the row numbers but is sent neither; the screens get
// and give back every field.
template <>
struct FieldsOf<PortfolioResource> {
    using R = PortfolioResource;
    // Eight rows have ToJson, from resource_code to upload_dt. Unlike the message records,
    // upload_seq and upload_dt are sent as well as read, so what they hold when setJsonObject runs
    // reaches the server.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column | FromJson | Object},
        {"pf_seq", &R::pf_seq, Column | FromJson | Object},
        {"resource_code", &R::resource_code, Column | FromJson | ToJson | Object},
        {"resource_type", &R::resource_type, Column | FromJson | ToJson | Object},
        {"file_name", &R::file_name, Column | FromJson | ToJson | Object},
        {"org_file_name", &R::org_file_name, Column | FromJson | ToJson | Object},
        {"file_path", &R::file_path, Column | FromJson | ToJson | Object},
        {"regist_dt", &R::regist_dt, Column | FromJson | ToJson | Object},
        {"upload_seq", &R::upload_seq, Column | FromJson | ToJson | Object},
        {"upload_dt", &R::upload_dt, Column | FromJson | ToJson | Object},
    };
};

// The server sends the heart count as "heartCount" and is sent it as
// "share_heart_count"; it is not sent the row number.
template <>
struct FieldsOf<Portfolio> {
    using R = Portfolio;
    // share_heart_count shows how two names meet: fromJson sets the name read to "heartCount" and
    // adds FromJson, while the plain ToJson bit keeps the row's own name for writing. Replacing it
    // with asJson("heartCount") would change the member sent to the server. Object stands for both
    // ToObject and FromObject; has() is true if either bit matches, so it cannot tell whether a
    // row has both.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column | FromJson | Object},
        {"portfolio_type", &R::portfolio_type, Column | FromJson | ToJson | Object},
        {"customer_no", &R::customer_no, Column | FromJson | ToJson | Object},
        {"user_no", &R::user_no, Column | FromJson | ToJson | Object},
        {"teacher_no", &R::teacher_no, Column | FromJson | ToJson | Object},
        {"study_code", &R::study_code, Column | FromJson | ToJson | Object},
        {"product_code", &R::product_code, Column | FromJson | ToJson | Object},
        {"thumb_file_name", &R::thumb_file_name, Column | FromJson | ToJson | Object},
        {"thumb_path", &R::thumb_path, Column | FromJson | ToJson | Object},
        {"message", &R::message, Column | FromJson | ToJson | Object},
        {"user_share_yn", &R::user_share_yn, Column | FromJson | ToJson | Object},
        {"share_yn", &R::share_yn, Column | FromJson | ToJson | Object},
        {"share_heart_count", &R::share_heart_count, Column | ToJson | Object, fromJson("heartCount")},
        {"regist_dt", &R::regist_dt, Column | FromJson | ToJson | Object},
        {"upload_seq", &R::upload_seq, Column | FromJson | ToJson | Object},
        {"upload_dt", &R::upload_dt, Column | FromJson | ToJson | Object},
    };
};

template <>
struct FieldsOf<PortfolioScrap> {
    using R = PortfolioScrap;
    // Rows only. Each name must equal the column name the query returns; renaming one here without
    // the query leaves that member unfilled.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column},
        {"customer_no", &R::customer_no, Column},
        {"teacher_no", &R::teacher_no, Column},
        {"study_code", &R::study_code, Column},
        {"product_code", &R::product_code, Column},
        {"regist_dt", &R::regist_dt, Column},
        {"upload_seq", &R::upload_seq, Column},
        {"scrap_dt", &R::scrap_dt, Column},
    };
};

template <>
struct FieldsOf<DeleteStudyPortfolio> {
    using R = DeleteStudyPortfolio;
    // The two numbers are read from a database row and go no further through the table: no row has
    // a JSON or screen use.
    static constexpr Field<R> fields[] = {
        {"pf_seq", &R::pf_seq, Column},
        {"customer_no", &R::customer_no, Column},
    };
};

template <>
struct FieldsOf<UploadFileInfo> {
    using R = UploadFileInfo;
    // Both members come from the server's JSON under their own names. With no Column use, the
    // answer cannot be loaded from the store through setData.
    static constexpr Field<R> fields[] = {
        {"file_name", &R::file_name, FromJson},
        {"file_url", &R::file_url, FromJson},
    };
};

}  // namespace model

// Server JSON to records (setData) and the two records the server receives
// back as JSON objects (setJsonObject). A member is read only when it passes
// the presence rule; otherwise the field keeps its value, so an empty or null
// server value never overwrites a field.
#include <ctime>
#include <string>

#include <rapidjson/document.h>

#include "model/Records.h"
#include "net/JsonRead.h"

using jsonread::readInt;
using jsonread::readText;
using rapidjson::Value;

void UploadFileInfo::setData(const Value& o) {
    readText(o, "file_name", file_name);
    readText(o, "file_url", file_url);
}

void StudyInfo::setData(const Value& o) {
    readText(o, "study_code", study_code);
    readText(o, "season_code", season_code);
    readText(o, "product_code", product_code);
    readInt(o, "study_type", study_type);
    readInt(o, "goal_type", goal_type);
    readInt(o, "activity_type", activity_type);
    readInt(o, "day_order", day_order);
    readInt(o, "study_order", study_order);
    readText(o, "study_title", study_title);
}

void StudyResource::setData(const Value& o) {
    readText(o, "resource_code", resource_code);
    readText(o, "study_code", study_code);
    readText(o, "product_code", product_code);
    readText(o, "content", content);
    readText(o, "resource_image", resource_image);
    readText(o, "resource_voice", resource_voice);
    readText(o, "resource_movie", resource_movie);
}

void Notice::setData(const Value& o) {
    readInt(o, "notice_seq", notice_seq);
    readText(o, "title", title);
    readText(o, "content_url", content_url);
    readText(o, "top_yn", top_yn);
    readText(o, "create_dt", create_dt);
    readText(o, "update_dt", update_dt);
    readText(o, "check_yn", check_yn);
    readText(o, "date", date);
}

void NoticeView::setData(const Value& o) {
    readInt(o, "notice_seq", notice_seq);
    readText(o, "title", title);
    readText(o, "content", content);
    readText(o, "date", date);
}

void ResultStudy::setData(const Value& o) {
    readInt(o, "seq", seq);
    readInt(o, "customer_no", customer_no);
    readText(o, "product_code", product_code);
    readText(o, "study_code", study_code);
    readText(o, "start_dt", start_dt);
    readText(o, "end_dt", end_dt);
    readInt(o, "study_count", study_count);
    readText(o, "regist_dt", regist_dt);
    readInt(o, "upload_seq", upload_seq);
    readText(o, "upload_dt", upload_dt);
    readInt(o, "day_order", day_order);
}

void ResultResource::setData(const Value& o) {
    readInt(o, "seq", seq);
    readInt(o, "rs_seq", rs_seq);
    readInt(o, "customer_no", customer_no);
    readText(o, "product_code", product_code);
    readText(o, "study_code", study_code);
    readText(o, "resource_code", resource_code);
    readText(o, "study_result_code", study_result_code);
    readText(o, "regist_dt", regist_dt);
    readInt(o, "upload_seq", upload_seq);
    readText(o, "upload_dt", upload_dt);
    readInt(o, "day_order", day_order);
}

void PortfolioResource::setData(const Value& o) {
    readInt(o, "seq", seq);
    readInt(o, "pf_seq", pf_seq);
    readText(o, "resource_code", resource_code);
    readInt(o, "resource_type", resource_type);
    readText(o, "file_name", file_name);
    readText(o, "org_file_name", org_file_name);
    readText(o, "file_path", file_path);
    readText(o, "regist_dt", regist_dt);
    readInt(o, "upload_seq", upload_seq);
    readText(o, "upload_dt", upload_dt);
}

void MessagePraise::setData(const Value& o) {
    readInt(o, "customer_no", customer_no);
    readInt(o, "user_no", user_no);
    readInt(o, "teacher_no", teacher_no);
    readText(o, "study_code", study_code);
    readInt(o, "message_type", message_type);
    readText(o, "message", message);
    readText(o, "image_file_name", image_file_name);
    readText(o, "image_path", image_path);
    readText(o, "voice_file_name", voice_file_name);
    readText(o, "voice_path", voice_path);
    readText(o, "heart_yn", heart_yn);
    readText(o, "regist_dt", regist_dt);
    readInt(o, "upload_seq", upload_seq);
    readText(o, "upload_dt", upload_dt);
}

void MessageChat::setData(const Value& o) {
    readInt(o, "seq", seq);
    readInt(o, "customer_no", customer_no);
    readInt(o, "user_no", user_no);
    readInt(o, "teacher_no", teacher_no);
    readInt(o, "upload_seq", upload_seq);
    readInt(o, "message_type", message_type);
    readText(o, "message", message);
    readText(o, "regist_dt", regist_dt);
    readText(o, "upload_dt", upload_dt);
}

void VisitReport::setData(const Value& o) {
    readInt(o, "seq", seq);
    readInt(o, "customer_no", customer_no);
    readInt(o, "teacher_no", teacher_no);
    readText(o, "product_code", product_code);
    readInt(o, "week_order", week_order);
    readText(o, "season_code", season_code);
    readText(o, "message", result_message);
    readText(o, "regist_dt", regist_dt);
    readInt(o, "upload_seq", upload_seq);
    readText(o, "upload_dt", upload_dt);
}

void VisitResult::setData(const Value& o) {
    readInt(o, "customer_no", customer_no);
    readText(o, "product_code", product_code);
    readInt(o, "week_order", week_order);
    readText(o, "report_item_code", report_item_code);
    readText(o, "report_result_code", report_result_code);
    readText(o, "regist_dt", regist_dt);
}

void WordGameInfo::setData(const Value& o) {
    readInt(o, "customer_no", customer_no);
    readInt(o, "high_score", high_score);
    readInt(o, "step1_high_score", step1_high_score);
    readInt(o, "step2_high_score", step2_high_score);
    readInt(o, "step3_high_score", step3_high_score);
    readInt(o, "step4_high_score", step4_high_score);
    readInt(o, "step5_high_score", step5_high_score);
    readInt(o, "step6_high_score", step6_high_score);
    readText(o, "create_dt", create_dt);
    readText(o, "update_dt", update_dt);
}

void Portfolio::setData(const Value& o) {
    readInt(o, "seq", seq);
    readInt(o, "portfolio_type", portfolio_type);
    readInt(o, "customer_no", customer_no);
    readInt(o, "user_no", user_no);
    readInt(o, "teacher_no", teacher_no);
    readText(o, "study_code", study_code);
    readText(o, "product_code", product_code);
    readText(o, "thumb_file_name", thumb_file_name);
    readText(o, "thumb_path", thumb_path);
    readText(o, "message", message);
    readText(o, "user_share_yn", user_share_yn);
    readText(o, "share_yn", share_yn);
    readInt(o, "heartCount", share_heart_count);
    readText(o, "regist_dt", regist_dt);
    readInt(o, "upload_seq", upload_seq);
    readText(o, "upload_dt", upload_dt);
}

namespace {

int currentLocalYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Every "DRM" becomes "DRM_PARENT"; the search goes on behind the replaced
// text, so each occurrence of the received text is replaced exactly once. The
// result is built in one pass: replacing in place would move the rest of the
// text for every occurrence, and a long address full of "DRM" would hold the
// worker thread for minutes.
std::string rewritePackageAddress(const std::string& url) {
    const std::string kFrom = "DRM";
    const std::string kTo = "DRM_PARENT";
    std::string rewritten;
    rewritten.reserve(url.size());
    size_t from = 0;
    for (size_t at = url.find(kFrom); at != std::string::npos; at = url.find(kFrom, from)) {
        rewritten.append(url, from, at - from);
        rewritten += kTo;
        from = at + kFrom.size();
    }
    rewritten.append(url, from, std::string::npos);
    return rewritten;
}

}  // namespace

void Customer::setData(const Value& o) {
    readInt(o, "MANAGE_TEACHER_NO", teacher_no);
    readInt(o, "CHILD_NO", customer_no);
    readInt(o, "PARENT_NO", user_no);
    readText(o, "CHILD_NAME", name);
    readText(o, "PARENT_NAME", p_name);
    if (IFHelper::validateField("BIRTH_YMD", o)) {
        const std::string birth = jsonread::textOf(o["BIRTH_YMD"]);
        const int year = jsonread::atoiText(birth.data(), birth.size() < 4 ? birth.size() : 4);
        age = currentLocalYear() - year + 1;
    }
    readText(o, "mobile_phone", contact);
    int genderNumber = 0;
    if (IFHelper::validateField("GENDER", o)) {
        readInt(o, "GENDER", genderNumber);
        gender = genderNumber != 0;
    }
    readText(o, "remain_addr", remain_addr);
    readText(o, "profile", profile_url);
}

void Delivery::setData(const Value& o) {
    readInt(o, "CHILD_NO", customer_no);
    std::string number;
    readText(o, "PRODUCT_NO", number);
    if (number == "1001") {
        product_no = "1";
    } else if (number == "1002") {
        product_no = "2";
    }
    readText(o, "PRODUCT_KIND", product_kind);
    readText(o, "PRODUCT_CODE", product_code);
    readText(o, "PRODUCT_NAME", product_name);
    readInt(o, "STATUS", status);
}

void ProductInfo::setData(const Value& o) {
    readText(o, "product_code", product_code);
    readText(o, "product_name", product_name);
    readInt(o, "product_order", product_order);
    readText(o, "thumb_path", thumb_path);
    readInt(o, "season_code", season_code);
    if (IFHelper::validateField("product_cdn_url", o)) {
        product_url = rewritePackageAddress(jsonread::textOf(o["product_cdn_url"]));
    }
    readText(o, "last_update_dt", update_dt);
    readText(o, "season_code_name", season_code_name);
}

namespace {
using Allocator = JsonAllocator;

void putInt(Value& object, const char* key, int number, Allocator& a) {
    object.AddMember(rapidjson::StringRef(key), Value(number), a);
}
void putText(Value& object, const char* key, const std::string& text, Allocator& a) {
    object.AddMember(rapidjson::StringRef(key),
                     Value(rapidjson::StringRef(text.data(), text.size())), a);
}
}  // namespace

void Portfolio::setJsonObject(Value& object, JsonAllocator& a) const {
    if (!object.IsObject()) object.SetObject();
    putInt(object, "portfolio_type", portfolio_type, a);
    putInt(object, "customer_no", customer_no, a);
    putInt(object, "user_no", user_no, a);
    putInt(object, "teacher_no", teacher_no, a);
    putText(object, "study_code", study_code, a);
    putText(object, "product_code", product_code, a);
    putText(object, "thumb_file_name", thumb_file_name, a);
    putText(object, "thumb_path", thumb_path, a);
    putText(object, "message", message, a);
    putText(object, "user_share_yn", user_share_yn, a);
    putText(object, "share_yn", share_yn, a);
    putInt(object, "share_heart_count", share_heart_count, a);
    putText(object, "regist_dt", regist_dt, a);
    putInt(object, "upload_seq", upload_seq, a);
    putText(object, "upload_dt", upload_dt, a);
}

void PortfolioResource::setJsonObject(Value& object, JsonAllocator& a) const {
    if (!object.IsObject()) object.SetObject();
    putText(object, "resource_code", resource_code, a);
    putInt(object, "resource_type", resource_type, a);
    putText(object, "file_name", file_name, a);
    putText(object, "org_file_name", org_file_name, a);
    putText(object, "file_path", file_path, a);
    putText(object, "regist_dt", regist_dt, a);
    putInt(object, "upload_seq", upload_seq, a);
    putText(object, "upload_dt", upload_dt, a);
}

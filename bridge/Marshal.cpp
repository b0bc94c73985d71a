// Records to and from the screens' jni/struct objects: the fields each class
// has, in the order in which they are written. Fields that a record has and
// its platform class lacks are neither written nor read.
#include "bridge/JniSupport.h"
#include "model/Records.h"

using bridge::FieldReader;
using bridge::FieldWriter;

// Fills an existing Java object; it neither creates one nor takes ownership. The object comes in
// as a jobject&, which binds only to a named variable, so the list helpers copy element.get() into
// a local before the call. The reference is not reassigned here, and assigning it would change
// only that local, not the LocalRef that owns the object.
void PortfolioResource::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    // A new writer per object starts its cursor at 0. With a list of two resources, the second
    // object's ten writes repeat the first one's sequence, so their IDs are found at the cursor.
    // Keep the order fixed and free of conditions; a skipped or moved field would cost a search.
    FieldWriter w(env, cls, object);
    w.setInt("seq", seq);
    w.setInt("pf_seq", pf_seq);
    w.setText("resource_code", resource_code);
    w.setInt("resource_type", resource_type);
    w.setText("file_name", file_name);
    w.setText("org_file_name", org_file_name);
    w.setText("file_path", file_path);
    w.setText("regist_dt", regist_dt);
    w.setInt("upload_seq", upload_seq);
    w.setText("upload_dt", upload_dt);
}

// The overload with a fourth argument goes the other way: it copies the Java object into record
// and leaves the object unchanged. It uses no member of its own, so the result is only in record.
void PortfolioResource::setObject(JNIEnv* env, jclass cls, jobject& object,
                                  PortfolioResource& record) {
    FieldReader r(env, cls, object);
    record.seq = r.getInt("seq");
    record.pf_seq = r.getInt("pf_seq");
    // A null Java string arrives as empty text, so after the read a field that was never set and
    // one set to "" cannot be told apart.
    record.resource_code = r.getText("resource_code");
    record.resource_type = r.getInt("resource_type");
    record.file_name = r.getText("file_name");
    record.org_file_name = r.getText("org_file_name");
    record.file_path = r.getText("file_path");
    record.regist_dt = r.getText("regist_dt");
    record.upload_seq = r.getInt("upload_seq");
    record.upload_dt = r.getText("upload_dt");
}

// Nine of the sixteen fields are text, and each needs a temporary Java string. As the writer
// releases each one once it is set, a list of 100 portfolios does not pile up 900 local references
// during one native call.
void Portfolio::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setInt("seq", seq);
    w.setInt("portfolio_type", portfolio_type);
    w.setInt("customer_no", customer_no);
    w.setInt("user_no", user_no);
    w.setInt("teacher_no", teacher_no);
    w.setText("study_code", study_code);
    w.setText("product_code", product_code);
    w.setText("thumb_file_name", thumb_file_name);
    w.setText("thumb_path", thumb_path);
    w.setText("message", message);
    // Both _yn fields cross as strings, so the Java fields must be declared String; a boolean
    // there would make the look-up by signature fail.
    w.setText("user_share_yn", user_share_yn);
    w.setText("share_yn", share_yn);
    w.setInt("share_heart_count", share_heart_count);
    w.setText("regist_dt", regist_dt);
    w.setInt("upload_seq", upload_seq);
    w.setText("upload_dt", upload_dt);
}

// Mirrors the writer above field for field. A field added to only one of the two would be lost in
// one direction without any error, because nothing compares the two lists.
void Portfolio::setObject(JNIEnv* env, jclass cls, jobject& object, Portfolio& record) {
    FieldReader r(env, cls, object);
    record.seq = r.getInt("seq");
    record.portfolio_type = r.getInt("portfolio_type");
    record.customer_no = r.getInt("customer_no");
    record.user_no = r.getInt("user_no");
    record.teacher_no = r.getInt("teacher_no");
    record.study_code = r.getText("study_code");
    record.product_code = r.getText("product_code");
    record.thumb_file_name = r.getText("thumb_file_name");
    record.thumb_path = r.getText("thumb_path");
    record.message = r.getText("message");
    record.user_share_yn = r.getText("user_share_yn");
    record.share_yn = r.getText("share_yn");
    record.share_heart_count = r.getInt("share_heart_count");
    record.regist_dt = r.getText("regist_dt");
    record.upload_seq = r.getInt("upload_seq");
    record.upload_dt = r.getText("upload_dt");
}

// There is no reading counterpart here: a customer goes out to Java only. teacher_no comes first,
// unlike in the other records, which is harmless because values are matched by name and not by
// position.
void Customer::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setInt("teacher_no", teacher_no);
    w.setInt("customer_no", customer_no);
    w.setInt("user_no", user_no);
    w.setText("name", name);
    w.setText("p_name", p_name);
    w.setInt("age", age);
    w.setText("contact", contact);
    // The one boolean among these records. FieldReader has no getter for booleans, so reading this
    // field back would need one added first.
    w.setBool("gender", gender);
    w.setText("remain_addr", remain_addr);
    w.setText("profile_url", profile_url);
}

void MessageChat::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setInt("seq", seq);
    w.setInt("customer_no", customer_no);
    w.setInt("user_no", user_no);
    w.setInt("teacher_no", teacher_no);
    w.setInt("message_type", message_type);
    w.setText("message", message);
    w.setText("regist_dt", regist_dt);
    w.setInt("upload_seq", upload_seq);
    w.setText("upload_dt", upload_dt);
}

// Expects cls to be the object's own class or a superclass of it, since the field IDs are looked
// up in cls and then used on the object.
void MessageChat::setObject(JNIEnv* env, jclass cls, jobject& object, MessageChat& record) {
    FieldReader r(env, cls, object);
    record.seq = r.getInt("seq");
    record.customer_no = r.getInt("customer_no");
    record.user_no = r.getInt("user_no");
    record.teacher_no = r.getInt("teacher_no");
    record.message_type = r.getInt("message_type");
    record.message = r.getText("message");
    record.regist_dt = r.getText("regist_dt");
    record.upload_seq = r.getInt("upload_seq");
    record.upload_dt = r.getText("upload_dt");
}

// Fields of one type can be mixed up unnoticed: day_order and study_order are both int, so
// swapping their values would compile and raise no Java exception. Check each name against its
// member when editing.
void StudyInfo::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setText("study_code", study_code);
    w.setText("season_code", season_code);
    w.setText("product_code", product_code);
    w.setInt("study_type", study_type);
    w.setInt("goal_type", goal_type);
    w.setInt("activity_type", activity_type);
    w.setInt("day_order", day_order);
    w.setInt("study_order", study_order);
    w.setText("study_title", study_title);
}

// All seven fields are text and are passed on as the record holds them; no path is built or
// checked here.
void StudyResource::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setText("resource_code", resource_code);
    w.setText("study_code", study_code);
    w.setText("product_code", product_code);
    w.setText("content", content);
    w.setText("resource_image", resource_image);
    w.setText("resource_voice", resource_voice);
    w.setText("resource_movie", resource_movie);
}

void Delivery::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setInt("customer_no", customer_no);
    // Sent as text although customer_no just above is an int, so the suffix does not tell the Java
    // type.
    w.setText("product_no", product_no);
    w.setText("product_kind", product_kind);
    w.setText("product_code", product_code);
    w.setText("product_name", product_name);
    w.setInt("status", status);
}

void Notice::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    // The name must match the Java field exactly: this class uses notice_seq where other records
    // use seq.
    w.setInt("notice_seq", notice_seq);
    w.setText("title", title);
    w.setText("content_url", content_url);
    w.setText("top_yn", top_yn);
    w.setText("create_dt", create_dt);
    w.setText("update_dt", update_dt);
    w.setText("check_yn", check_yn);
    w.setText("date", date);
}

// If a look-up fails, JavaPending leaves at that line and the fields already written stay set. The
// list helpers then drop the half-filled object with its LocalRef, so it never reaches Java.
void VisitReport::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setInt("seq", seq);
    w.setInt("customer_no", customer_no);
    w.setInt("teacher_no", teacher_no);
    w.setInt("schedule_type", schedule_type);
    w.setText("product_code", product_code);
    w.setInt("week_order", week_order);
    w.setText("season_code", season_code);
    w.setText("message", message);
    w.setText("result_message", result_message);
    w.setText("visit_dt", visit_dt);
    w.setText("regist_dt", regist_dt);
    w.setInt("upload_seq", upload_seq);
    w.setText("upload_dt", upload_dt);
}

// Fills record in place, so a failure leaves it partly read. If week_order could not be found, the
// five fields before it would hold new values and the other eight their old ones. Use the record
// only after a normal return.
void VisitReport::setObject(JNIEnv* env, jclass cls, jobject& object, VisitReport& record) {
    FieldReader r(env, cls, object);
    record.seq = r.getInt("seq");
    record.customer_no = r.getInt("customer_no");
    record.teacher_no = r.getInt("teacher_no");
    record.schedule_type = r.getInt("schedule_type");
    record.product_code = r.getText("product_code");
    record.week_order = r.getInt("week_order");
    record.season_code = r.getText("season_code");
    record.message = r.getText("message");
    record.result_message = r.getText("result_message");
    record.visit_dt = r.getText("visit_dt");
    record.regist_dt = r.getText("regist_dt");
    record.upload_seq = r.getInt("upload_seq");
    record.upload_dt = r.getText("upload_dt");
}

// vr_seq is written as a plain number beside seq; nothing here checks that it matches another
// record.
void VisitResult::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setInt("seq", seq);
    w.setInt("vr_seq", vr_seq);
    w.setInt("customer_no", customer_no);
    w.setText("product_code", product_code);
    w.setInt("week_order", week_order);
    w.setText("report_item_code", report_item_code);
    w.setText("report_result_code", report_result_code);
    w.setText("regist_dt", regist_dt);
}

// Reads the same eight fields that the writer above sets, so a record written and read back keeps
// them all.
void VisitResult::setObject(JNIEnv* env, jclass cls, jobject& object, VisitResult& record) {
    FieldReader r(env, cls, object);
    record.seq = r.getInt("seq");
    record.vr_seq = r.getInt("vr_seq");
    record.customer_no = r.getInt("customer_no");
    record.product_code = r.getText("product_code");
    record.week_order = r.getInt("week_order");
    record.report_item_code = r.getText("report_item_code");
    record.report_result_code = r.getText("report_result_code");
    record.regist_dt = r.getText("regist_dt");
}

void ResultStudyDetailInfo::setObject(JNIEnv* env, jclass cls, jobject& object) const {
    FieldWriter w(env, cls, object);
    w.setText("study_title", study_title);
    w.setInt("totalStudyCount", totalStudyCount);
    w.setInt("totalStudyTime", totalStudyTime);
    // An int, so any fraction of the average is gone before the value reaches this call.
    w.setInt("averageStudyCount", averageStudyCount);
    // Text among numeric neighbours: the other study times here are ints, and the Java field must
    // be a String.
    w.setText("activityStudyTime", activityStudyTime);
    w.setInt("todayStudyCount", todayStudyCount);
    w.setInt("dayOfStudyCount", dayOfStudyCount);
    w.setInt("dayOfStudyTime", dayOfStudyTime);
    w.setInt("curDayOrder", curDayOrder);
    w.setInt("curStudyOrder", curStudyOrder);
    w.setInt("week1StudyTime", week1StudyTime);
    w.setInt("week2StudyTime", week2StudyTime);
}

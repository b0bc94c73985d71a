// Entry points of the chat, praise, notice and teacher-visit screens and the
// list of the parent's children (class com.fz.common.JNIActivity).
#include <ctime>

#include "base/IFHelper.h"
#include "bridge/Exports.h"
#include "bridge/JniSupport.h"
#include "bridge/Waits.h"
#include "core/DataInterface.h"
#include "engine/Log.h"
#include "store/DBInterface.h"

using namespace bridge;

namespace {
constexpr const char* kMainTag = "TEST JNI MAIN";
constexpr const char* kVisitTag = "TEST JNI VISIT";
// Slashes are the form JNI's class look-up expects. The upload's callbacks belong to this class,
// although its native method is declared on com.fz.common.JNIActivity.
constexpr const char* kMessageView = "com/plover/nbe/parents/MessageViewActivity";

// Gives the device's local time as fixed-width text. tm_year counts from 1900 and tm_mon from 0,
// hence the two corrections: tm_year 124, tm_mon 2, tm_mday 5 at 9:07:03 becomes "2024-03-05
// 09:07:03". The zero padding keeps alphabetical order equal to time order.
std::string localTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // localtime_r fills the caller's own buffer, where localtime would share a static one between
    // threads.
    localtime_r(&now, &parts);
    return IFHelper::format("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                            parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                            parts.tm_sec);
}

// Turns a Java chat object into the native record for both the storing and the uploading entry. It
// throws for a null object, so it must be called inside a guard.
MessageChat readChat(JNIEnv* env, jobject object) {
    MessageChat chat;
    // Checked before classOf, because JNI's GetObjectClass must not be given null.
    if (!object) throw std::runtime_error("no chat message given");
    LocalRef<jclass> cls = classOf(env, object);
    chat.setFromObject(env, cls.get(), object);
    return chat;
}
}  // namespace

extern "C" {

PARENTS_EXPORT jobject JNICALL Java_com_fz_common_JNIActivity_getActiveCustomerList(JNIEnv* env,
                                                                                   jobject) {
    return guarded(env, jobject(nullptr), [&] {
        // The class name decides which Java type the list's elements get, so it has to be the Java
        // counterpart of the records the facade returns.
        return recordList(env, "jni/struct/Customer",
                          DataInterface::getInstance()->getActiveCustomerList());
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNIPutMessageChat(JNIEnv* env,
                                                                            jobject,
                                                                            jobject object) {
    guardedVoid(env, [&] {
        // The object is read completely before the facade is called, so a null object changes
        // nothing in the store. The registration time stays as the object gave it, unlike in the
        // upload entry.
        MessageChat chat = readChat(env, object);
        engine::log(kMainTag, "JNIPutMessageChat %s", chat.message.c_str());
        DataInterface::getInstance()->putMessageChat(chat);
        engine::log(kMainTag, "JNIPutMessageChat end");
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNIUploadMessageChat(JNIEnv* env,
                                                                               jobject screen,
                                                                               jobject object) {
    guardedVoid(env, [&] {
        MessageChat chat = readChat(env, object);
        // Set after the object was read, so this device's time stands whatever the object held;
        // done the other way round, the read could overwrite it.
        chat.regist_dt = localTimeNow();
        // The method IDs come from MessageViewActivity and are used on the screen object, so the
        // caller must be an instance of that class or of a subclass.
        LocalRef<jclass> cls = findClass(env, kMessageView);
        jmethodID progress = methodId(env, cls.get(), "callback", "(I)V");
        jmethodID error = methodId(env, cls.get(), "callback_errmsg", "(Ljava/lang/String;)V");
        // The callbacks are looked up first, so if a look-up throws, no upload has begun that
        // nobody would wait for.
        DataInterface::getInstance()->uploadChatMessage(chat);
        // Runs while the class reference is still held and reports on the screen object, whose
        // instance methods the two IDs name.
        percentWait(env, screen, progress, error);
    });
}

PARENTS_EXPORT jobject JNICALL Java_com_fz_common_JNIActivity_JNIGetMessageChat(JNIEnv* env,
                                                                               jobject,
                                                                               jint customerNo,
                                                                               jint userNo) {
    return guarded(env, jobject(nullptr), [&] {
        return recordList(env, "jni/struct/MessageChat",
                          DataInterface::getInstance()->getMessageChatList(customerNo, userNo));
    });
}

PARENTS_EXPORT jboolean JNICALL Java_com_fz_common_JNIActivity_JNIDeleteMessageChat(
    JNIEnv* env, jobject, jint customerNo, jint userNo) {
    return guarded(env, jboolean(JNI_FALSE), [&] {
        const int deleted = DataInterface::getInstance()->deleteChatList(customerNo, userNo);
        // The count is reduced to a yes or no: 3 deleted messages give true, while 0 or a negative
        // result gives false.
        return deleted > 0 ? jboolean(JNI_TRUE) : jboolean(JNI_FALSE);
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_putPraise(JNIEnv* env, jobject,
                                                                    jint customerNo,
                                                                    jstring message,
                                                                    jstring heart) {
    guardedVoid(env, [&] {
        DataInterface* facade = DataInterface::getInstance();
        // The praise is stored with the child's whole record, while Java passes only the number,
        // so the record is fetched first.
        Customer child = facade->getCustomerInfo(customerNo);
        facade->putMessagePraise(child, fromJava(env, message), fromJava(env, heart));
        // The upload is given only the customer number and not the text, so the praise must have
        // been put before this call.
        facade->uploadPraiseMessage(customerNo);
    });
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_getLastPraiseDate(JNIEnv* env,
                                                                               jobject,
                                                                               jint customerNo) {
    return guarded(env, jstring(nullptr), [&] {
        // Only the upload date of the last praise is returned; the rest of the record is dropped.
        return toJava(env, DBInterface::getInstance()->reading()->getLastPraise(customerNo).upload_dt)
            .release();
    });
}

PARENTS_EXPORT jobject JNICALL Java_com_fz_common_JNIActivity_JNINoticeList(JNIEnv* env,
                                                                           jobject) {
    return guarded(env, jobject(nullptr), [&] {
        return recordList(env, "jni/struct/Notice", DBInterface::getInstance()->reading()->getNoticeList());
    });
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetNoticeView(JNIEnv* env,
                                                                              jobject,
                                                                              jint noticeSeq) {
    return guarded(env, jstring(nullptr), [&] {
        DataInterface* facade = DataInterface::getInstance();
        // The wait below accepts whatever views it finds and does not compare numbers. A view left
        // from notice 4 would otherwise be taken as the answer for notice 7.
        facade->clearNoticeViews();
        // The wait ends on an error text, so a stale one from an earlier
        // exchange must not end it before this request has been answered.
        facade->clearErrorMessage();
        // Sent only after both clears; clearing afterwards could wipe out an answer or an error
        // that had come quickly.
        facade->getNoticeView(noticeSeq);
        std::vector<NoticeView> views;
        std::string error;
        // Blocks the calling thread until a view is there or the wait gives up. The condition
        // takes the views out of the exchange's state into the local list, so they can still be
        // read once the wait is over.
        const AnswerOutcome outcome = answerWait(
            [&](const ExchangeState& state) {
                views = state.answers.noticeViews;
                // One view is enough to end the wait. It also guarantees that front() below has an
                // element, since front() is reached only when the outcome is Arrived.
                return !views.empty();
            },
            error);
        // Without an answer the screen gets empty text; the error text stays
        // in the facade for the next process to clear.
        const std::string content =
            outcome == AnswerOutcome::Arrived ? views.front().content : std::string();
        return toJava(env, content).release();
    });
}

PARENTS_EXPORT jobject JNICALL Java_com_fz_common_JNIActivity_JNIVisitReport(JNIEnv* env,
                                                                            jobject,
                                                                            jint customerNo,
                                                                            jstring date) {
    return guarded(env, jobject(nullptr), [&] {
        const std::string given = fromJava(env, date);  // read, but every date lists the same
        (void)given;
        const std::string used;
        engine::log(kVisitTag, "VISIT REPORT CUSTOMER_NO : %d", customerNo);
        engine::log(kVisitTag, "VISIT REPORT regist_dt : %s", used.c_str());
        std::vector<VisitReport> reports =
            DataInterface::getInstance()->getCustomerVisitReportList(customerNo, used);
        // size() returns a size_t, which is wider than int on 64-bit systems; a variadic call does
        // not convert it, so the cast has to match %d.
        engine::log(kVisitTag, "test start VisitReport set count : %d",
                    static_cast<int>(reports.size()));
        // Builds two levels at once: each report becomes a VisitReport object, and its results
        // become VisitResult objects in that object's "arrResult" field. The field is found by its
        // name, so renaming it in Java means changing the text here.
        return nestedRecordList(env, "jni/struct/VisitReport", "jni/struct/VisitResult",
                                "arrResult", reports,
                                [](const VisitReport& r) -> const std::vector<VisitResult>& {
                                    // The explicit reference return type matters: without it the
                                    // lambda would return a copy of the whole result list for
                                    // every report.
                                    return r.arrResult;
                                });
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNIPutVisitReport(JNIEnv* env,
                                                                            jobject,
                                                                            jobject object) {
    guardedVoid(env, [&] {
        if (!object) throw std::runtime_error("no visit report given");
        VisitReport report;
        LocalRef<jclass> cls = classOf(env, object);
        // Fills the report from the object; its two lists are then read separately below, through
        // a FieldReader on the same object.
        report.setFromObject(env, cls.get(), object);
        FieldReader fields(env, cls.get(), object);

        LocalRef<jobject> users = fields.getList("user_info_arr");
        ListReader userList(env, users.get());
        engine::log(kVisitTag, "UserInfo count : %d", userList.size());
        for (int i = 0; i < userList.size(); ++i) {
            // Each element's references, and those of its class, end with the pass, so the length
            // of the list does not use up JNI's local references.
            LocalRef<jobject> element = userList.get(i);
            // Empty places are skipped, not stored as blank users: a list of three with a null in
            // the middle gives two users, in their original order. The count logged above still
            // says 3.
            if (!element.get()) continue;
            LocalRef<jclass> elementClass = classOf(env, element.get());
            FieldReader user(env, elementClass.get(), element.get());
            // Only the three members read here are set; the others keep the values a new UserInfo
            // starts with.
            UserInfo info;
            info.p_name = user.getText("p_name");
            info.customer_no = user.getInt("customer_no");
            info.user_no = user.getInt("user_no");
            report.user_info_arr.push_back(info);
        }

        LocalRef<jobject> results = fields.getList("arrResult");
        // Replaces the report's result list as a whole with what the Java list holds. The log
        // below gives the number of records read, not the size of the Java list.
        report.arrResult = readRecordList<VisitResult>(env, results.get());
        engine::log(kVisitTag, "VisitResult count : %d", static_cast<int>(report.arrResult.size()));

        engine::log(kVisitTag, "VisitReport put start");
        // Both lists must be filled by now, because this call and the store update after it
        // receive the same report.
        DataInterface::getInstance()->putVisitReport(report);
        engine::log(kVisitTag, "VisitReport put end - VisitResult put start");
        // The results are updated directly in the store as a second step, after the facade has
        // taken the report. If the facade call throws, this step is not reached.
        DBInterface::getInstance()->updateVisitResult(report);
        engine::log(kVisitTag, "VisitResult put end");
    });
}

}  // extern "C"

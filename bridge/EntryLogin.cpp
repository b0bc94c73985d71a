// Entry points of the sign-in screen and start-up: server choice, version
// check, sign-in with progress, the teacher's name, the push token and the
// current child.
#include "bridge/Exports.h"
#include "bridge/JniSupport.h"
#include "bridge/Waits.h"
#include "core/DataInterface.h"

using namespace bridge;

namespace {
// JNI looks classes up by names with slashes; the dotted form used in Java source would not be
// found.
constexpr const char* kLoginActivity = "com/plover/nbe/parents/LoginActivity";
}

extern "C" {

PARENTS_EXPORT void JNICALL
Java_com_plover_nbe_parents_LoginActivity_JNISendVersionInfo(JNIEnv* env, jobject, jboolean dev) {
    // Any non-zero jboolean counts as true, since only JNI_FALSE is 0.
    guardedVoid(env, [&] { DataInterface::getInstance()->versionSetting(dev != JNI_FALSE); });
}

PARENTS_EXPORT void JNICALL
Java_com_plover_nbe_parents_LoginActivity_JNIVersionCheck(JNIEnv* env, jobject screen) {
    guardedVoid(env, [&] {
        // The check is started before the callbacks are looked up, and versionWait then deals with
        // its outcome.
        DataInterface::getInstance()->checkAppVersion();
        LocalRef<jclass> cls = findClass(env, kLoginActivity);
        // The signature must match the Java method exactly: two strings in, void out. Changing the
        // callback's parameters in Java means changing this text too, as the compiler cannot check
        // it.
        jmethodID done = methodId(env, cls.get(), "version_check_callback",
                                  "(Ljava/lang/String;Ljava/lang/String;)V");
        jmethodID error =
            methodId(env, cls.get(), "version_check_error_callback", "(Ljava/lang/String;)V");
        // These are instance methods, so the wait needs the screen object as well as the two
        // method IDs. The class reference lives until the lambda ends and so outlasts the wait.
        versionWait(env, screen, done, error);
    });
}

PARENTS_EXPORT void JNICALL Java_com_plover_nbe_parents_LoginActivity_JNILogin(JNIEnv* env,
                                                                              jobject,
                                                                              jstring id,
                                                                              jstring password) {
    guardedVoid(env, [&] {
        // Both texts are converted before the sign-in starts, so an exception here means that no
        // sign-in has begun.
        std::string userId = fromJava(env, id);
        std::string secret = fromJava(env, password);
        DataInterface::getInstance()->startLogin(userId, secret);
        LocalRef<jclass> progressClass = findClass(env, kLoginActivity);
        LocalRef<jclass> errorClass = findClass(env, kLoginActivity);
        // Looked up as static methods, unlike the version check's callbacks. That is why this
        // entry leaves its jobject unnamed and hands the wait a class instead of a screen.
        jmethodID progress = staticMethodId(env, progressClass.get(), "callback", "(I)V");
        jmethodID error =
            staticMethodId(env, errorClass.get(), "callback_errmsg", "(Ljava/lang/String;)V");
        // The sign-in must have been started by now, as the wait follows its progress and reports
        // through the two callbacks. Both IDs belong to the same class, so the one class reference
        // serves for either call.
        countingWait(env, progressClass.get(), progress, error);
    });
}

PARENTS_EXPORT jstring JNICALL
Java_com_plover_nbe_parents_LoginActivity_JNIGetEncryptPassword(JNIEnv* env, jobject,
                                                                jstring text) {
    return guarded(env, jstring(nullptr),
                   [&] { return toJava(env, fromJava(env, text)).release(); });
}

PARENTS_EXPORT jstring JNICALL
Java_com_plover_nbe_parents_fragment_BaseFragment_currentTeacherName(JNIEnv* env, jobject) {
    return guarded(env, jstring(nullptr), [&] {
        // The name is asked for on each call and not kept here, so Java gets what the facade holds
        // at that time.
        return toJava(env, DataInterface::getInstance()->getTeacherName()).release();
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNIPutToken(JNIEnv* env, jobject,
                                                                      jstring token) {
    guardedVoid(env, [&] { DataInterface::getInstance()->putDeviceToken(fromJava(env, token)); });
}

PARENTS_EXPORT void JNICALL
Java_com_fz_common_JNIActivity_JNISetCurrentCustomer(JNIEnv* env, jobject, jint customerNo) {
    guardedVoid(env, [&] { DataInterface::getInstance()->setCurrentCustomerInfo(customerNo); });
}

}  // extern "C"

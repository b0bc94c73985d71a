// Entry points of the analysis web views: selection setters, the two
// recomputations and the JSON text getters of the weekly analysis. Each
// calls exactly one operation of the one AndroidAnalysisHelper; none waits.
#include "bridge/Exports.h"
#include "bridge/JniSupport.h"
#include "content/AndroidAnalysisHelper.h"

using namespace bridge;

namespace {
// Getter is a pointer to a member function of the helper, bound to the one instance with ->*. It
// must take no arguments and return something toJava accepts, so a further text entry needs only
// its own export and one line. The instance is fetched inside the guard, when the entry runs, not
// when the pointer is formed.
template <typename Getter>
jstring analysisText(JNIEnv* env, Getter getter) {
    // The whole chain of fetching the helper, building the text and making the Java string runs
    // inside guarded, because a C++ exception must not leave a native method. release() gives up
    // the LocalRef's ownership; otherwise its destructor would drop the reference before Java
    // received it.
    return guarded(env, jstring(nullptr), [&] {
        return toJava(env, (AndroidAnalysisHelper::getInstance()->*getter)()).release();
    });
}
}  // namespace

extern "C" {

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNISetHelperInitialize(JNIEnv* env, jobject, jboolean initialize) {
    guardedVoid(env, [&] {
        AndroidAnalysisHelper* helper = AndroidAnalysisHelper::getInstance();
        // jboolean is an unsigned byte and JNI_FALSE is 0, so the comparison gives a clean bool: 0
        // becomes false, 1 becomes true, and so would another non-zero byte.
        helper->setHelperInitialize(initialize != JNI_FALSE);
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNISetCurrentSeasonCode(JNIEnv* env, jobject, jstring seasonCode) {
    guardedVoid(env, [&] {
        AndroidAnalysisHelper* helper = AndroidAnalysisHelper::getInstance();
        // The text is converted inside the guard, so an exception from the conversion is handled
        // there like one from the helper.
        helper->setCurrentSeasonCode(fromJava(env, seasonCode));
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNISetCurrentIndex(JNIEnv* env, jobject, jint index) {
    guardedVoid(env, [&] {
        AndroidAnalysisHelper* helper = AndroidAnalysisHelper::getInstance();
        // The index is passed on unchanged, negative values included; which values make sense is
        // for the helper to decide.
        helper->setCurrentIndex(index);
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNISetAnalysisData(JNIEnv* env, jobject) {
    guardedVoid(env, [&] {
        AndroidAnalysisHelper* helper = AndroidAnalysisHelper::getInstance();
        // No selection travels with this call. Whatever it depends on must already be in the
        // shared helper, so the screen has to run the setters first and read the texts afterwards.
        helper->setAnalysisData();
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNISetWeekOffset(JNIEnv* env, jobject, jint offset) {
    guardedVoid(env, [&] {
        AndroidAnalysisHelper* helper = AndroidAnalysisHelper::getInstance();
        // The offset stays signed on its way to the helper, so -1 arrives as -1.
        helper->setWeekOffset(offset);
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNISetWeekData(JNIEnv* env, jobject) {
    guardedVoid(env, [&] {
        AndroidAnalysisHelper* helper = AndroidAnalysisHelper::getInstance();
        // Like setAnalysisData this takes no arguments, so a week offset that is meant to count
        // must have been set by an earlier call.
        helper->setWeekData();
    });
}

PARENTS_EXPORT jint JNICALL Java_com_fz_common_JNIActivity_JNIGetCurrentIndex(JNIEnv* env, jobject) {
    // The guard is given 0 as its plain value, which is also a possible index, so Java cannot tell
    // the two apart by the number.
    return guarded(env, jint(0),
                   [&] { return jint(AndroidAnalysisHelper::getInstance()->getCurrentIndex()); });
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetThumbPathJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getThumbPathJson);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetRecentActivityJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getRecentActivityJson);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetWordJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getWordJson);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetSentenceJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getSentenceJson);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetResultJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getResultJson);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetActivityResultJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getActivityResultJson);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetActivityGraphJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getActivityGraphJson);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetGoalGraphJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getGoalGraphJson);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetTitle(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getTitle);
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIGetDayOfWeekJson(JNIEnv* env, jobject) {
    return analysisText(env, &AndroidAnalysisHelper::getDayOfWeekJson);
}

}  // extern "C"

// Entry points of the book catalogue look-ups and the word screen's sound
// package download.
#include "bridge/Exports.h"
#include "bridge/JniSupport.h"
#include "content/DataHelper.h"
#include "core/DataInterface.h"
#include "engine/Log.h"

using namespace bridge;

namespace {
constexpr const char* kShareTag = "JNI_SHARE";
constexpr const char* kMainTag = "TEST JNI MAIN";

// Has no guard of its own, so it must be called from inside a guarded lambda, as the two sentence
// entries do. The title number selects which study code of the book is looked up; callers pass it
// as a constant. The returned reference has been released and belongs to the caller.
jstring bookStudyCode(JNIEnv* env, jstring productCode, int title) {
    return toJava(env, DataHelper::getInstance()->getBookStudyCode(fromJava(env, productCode), title))
        .release();
}
}  // namespace

extern "C" {

PARENTS_EXPORT jstring JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_getBookID(
    JNIEnv* env, jobject, jint productOrder, jint seasonCode) {
    return guarded(env, jstring(nullptr), [&] {
        // Both arguments are plain integers, so swapping them would still compile; the product
        // order comes first and the season code second.
        return toJava(env, DataHelper::getInstance()->getBookId(productOrder, seasonCode)).release();
    });
}

PARENTS_EXPORT jobject JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_getAllBookIDs(
    JNIEnv* env, jobject) {
    return guarded(env, jobject(nullptr), [&] {
        // The builder owns the Java list until release() hands it over, so an exception in the
        // middle of the loop leaves no half-filled list for Java to see.
        ListBuilder list(env);
        for (const std::string& id : DataHelper::getInstance()->getAllBookIDs()) {
            // The string's local reference ends with each pass. JNI guarantees room for only 16
            // local references unless more are requested, so a catalogue of several hundred books
            // must not keep one for each title.
            LocalRef<jstring> text = toJava(env, id);
            list.add(text.get());
        }
        return list.release();
    });
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIWordStudyCode(JNIEnv* env,
                                                                              jobject,
                                                                              jstring productCode) {
    return guarded(env, jstring(nullptr), [&] {
        // Converted once and kept in a local, because the log line and the look-up both need the
        // text.
        const std::string product = fromJava(env, productCode);
        engine::log(kShareTag, "Java_com_fz_common_JNIActivity_JNIgetBookStudyCode_word_study_code start");
        engine::log(kShareTag, "product_code: %s", product.c_str());
        // The same look-up as bookStudyCode makes, with 9 as the title, written out here so that
        // the start and end lines of the log enclose just the look-up. If it throws, the end line
        // is not logged.
        std::string code = DataHelper::getInstance()->getBookStudyCode(product, 9);
        engine::log(kShareTag, "Java_com_fz_common_JNIActivity_JNIgetBookStudyCode_word_study_code end");
        return toJava(env, code).release();
    });
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNISentenceStudyCode(
    JNIEnv* env, jobject, jstring productCode) {
    // The guard stands here because bookStudyCode brings none. Title 15 is what sets this entry
    // apart from the word entry (9) and the sentence result entry (12).
    return guarded(env, jstring(nullptr), [&] { return bookStudyCode(env, productCode, 15); });
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNISentenceResultStudySode(
    JNIEnv* env, jobject, jstring productCode) {
    return guarded(env, jstring(nullptr), [&] { return bookStudyCode(env, productCode, 12); });
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIgetBookTitle(JNIEnv* env,
                                                                             jobject,
                                                                             jstring productCode) {
    return guarded(env, jstring(nullptr), [&] {
        return toJava(env, DataHelper::getInstance()->getBookTitle(fromJava(env, productCode)))
            .release();
    });
}

PARENTS_EXPORT jint JNICALL Java_com_fz_common_JNIActivity_JNIgetBookNumber(JNIEnv* env, jobject,
                                                                           jstring productCode) {
    return guarded(env, jint(0), [&] {
        // The cast makes the lambda's result a jint, the same type as the 0 given to guarded.
        return jint(DataHelper::getInstance()->getBookNumber(fromJava(env, productCode)));
    });
}

PARENTS_EXPORT jstring JNICALL Java_com_fz_common_JNIActivity_JNIgetBookSeasonCode(
    JNIEnv* env, jobject, jstring productCode) {
    return guarded(env, jstring(nullptr), [&] {
        return toJava(env, DataHelper::getInstance()->getBookSeasonCode(fromJava(env, productCode)))
            .release();
    });
}

PARENTS_EXPORT void JNICALL Java_com_plover_nbe_parents_WordActivity_JNISoundDownload(
    JNIEnv* env, jobject, jstring productCode) {
    guardedVoid(env, [&] {
        DataInterface* facade = DataInterface::getInstance();
        // The product's record is read into a local, and the checks below work on its state at
        // this moment.
        ProductInfo info = facade->getProductInfo(fromJava(env, productCode));
        engine::log(kMainTag, "jni download dt = %s", info.download_dt.c_str());
        engine::log(kMainTag, "jni product_url = %s", info.product_url.c_str());
        // A download starts only for a product with no download date and with an address to fetch
        // from. An empty date with an address starts one; a date that is set, or an empty address,
        // does nothing. The method returns void, so the screen is not told which case applied.
        if (info.download_dt.empty() && !info.product_url.empty())
            facade->downloadSingleProductResource(info);
    });
}

}  // extern "C"

// Entry points of the study plan, the result summaries and the word screen's
// sound check (fragment.BaseFragment, JNIActivity, WordActivity). All read
// and return at once.
#include "bridge/Exports.h"
#include "bridge/JniSupport.h"
#include "core/DataInterface.h"
#include "engine/Log.h"
#include "store/DBInterface.h"

using namespace bridge;

namespace {
constexpr const char* kStudyTag = "JNI STUDY";

// Returns a reference, so nestedRecordList can reach the resources of each unit without copying
// them.
const std::vector<StudyResource>& resourcesOf(const StudyInfo& unit) { return unit.arrResource; }

// A non-zero byCode looks up by studyCode and ignores productCode and day; 0 does the opposite.
// Only the string of the chosen way is converted, so the other one may be null.
std::vector<StudyInfo> studyUnits(JNIEnv* env, jint byCode, jstring productCode, jint day,
                                  jstring studyCode) {
    DataInterface* facade = DataInterface::getInstance();
    return byCode != 0 ? facade->getStudyInfo(fromJava(env, studyCode))
                       : facade->getStudyInfo(fromJava(env, productCode), day);
}

// The text "res is NULL" in the log means an empty vector; there is no null result on the native
// side.
void logUnits(const std::vector<StudyInfo>& units) {
    engine::log(kStudyTag, "StudyList Get res");
    if (!units.empty())
        engine::log(kStudyTag, "StudyList Size : %d", static_cast<int>(units.size()));
    else
        engine::log(kStudyTag, "res is NULL");
}

jobject studyList(JNIEnv* env, const std::vector<StudyInfo>& units) {
    return nestedRecordList(env, "jni/struct/StudyInfo", "jni/struct/StudyResource",
                            "arrResource", units, resourcesOf);
}

// The latest result of a season whatever its product, as the product code passed is empty. Callers
// take a single member from the record, and each call looks it up afresh, so code, count and time
// fetched in three calls may come from different results if a new one is stored in between.
ResultStudy recentInSeason(JNIEnv* env, jint customerNo, jstring seasonCode) {
    return DataInterface::getInstance()->getRecentResultStudy(customerNo, "",
                                                              fromJava(env, seasonCode));
}
}  // namespace

extern "C" {

// Differs from the JNIActivity version only in what it logs; both share studyUnits and studyList,
// so a change there reaches both screens.
PARENTS_EXPORT jobject JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_StudyList(
    JNIEnv* env, jobject, jint byCode, jstring productCode, jint day, jstring studyCode) {
    return guarded(env, jobject(nullptr), [&] {
        engine::log(kStudyTag, "StudyList Start");
        std::vector<StudyInfo> units = studyUnits(env, byCode, productCode, day, studyCode);
        logUnits(units);
        return studyList(env, units);
    });
}

PARENTS_EXPORT jobject JNICALL Java_com_fz_common_JNIActivity_StudyList(JNIEnv* env, jobject,
                                                                       jint byCode,
                                                                       jstring productCode,
                                                                       jint day,
                                                                       jstring studyCode) {
    return guarded(env, jobject(nullptr), [&] {
        engine::log(kStudyTag, byCode != 0 ? "StudyList Start study_code" : "StudyList Start day");
        std::vector<StudyInfo> units = studyUnits(env, byCode, productCode, day, studyCode);
        logUnits(units);
        // front() is valid only on a non-empty vector. The size logged is that of the first unit,
        // not a total over all units.
        if (!units.empty())
            engine::log(kStudyTag, "StudyResource Size : %d",
                        static_cast<int>(units.front().arrResource.size()));
        return studyList(env, units);
    });
}

// Returns the resources of one study code as a flat list, without the StudyInfo objects around
// them.
PARENTS_EXPORT jobject JNICALL Java_com_fz_common_JNIActivity_JNIStudyResourceList(
    JNIEnv* env, jobject, jstring studyCode) {
    return guarded(env, jobject(nullptr), [&] {
        return recordList(env, "jni/struct/StudyResource",
                          DataInterface::getInstance()->getStudyResourceList(
                              fromJava(env, studyCode)));
    });
}

// Builds one Java object from two look-ups: the last study time comes from getLastResultInfo, the
// count and total time from getResultStudyTotalStudyInfo. Both must be asked with the same
// customer and product or the object mixes unrelated figures.
PARENTS_EXPORT jobject JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_getLastResultInfo(
    JNIEnv* env, jobject, jint customerNo, jstring productCode) {
    return guarded(env, jobject(nullptr), [&] {
        DataInterface* facade = DataInterface::getInstance();
        const std::string product = fromJava(env, productCode);
        ResultCountTime last = facade->getLastResultInfo(customerNo, product);
        LocalRef<jclass> cls = findClass(env, "jni/struct/ResultCountTime");
        LocalRef<jobject> object = newObject(env, cls.get());
        ResultStudyDetailInfo totals = facade->getResultStudyTotalStudyInfo(customerNo, product);
        FieldWriter fields(env, cls.get(), object.get());
        fields.setInt("lastStudyTime", last.lastStudyTime);
        // The names differ on the two sides: Java's totalCount takes the native totalStudyCount.
        fields.setInt("totalCount", totals.totalStudyCount);
        fields.setInt("totalStudyTime", totals.totalStudyTime);
        return object.release();
    });
}

// Hands over the detail record of the last result, while getLastResultInfo above uses the totals
// for the same Java-side figures.
PARENTS_EXPORT jobject JNICALL
Java_com_plover_nbe_parents_fragment_BaseFragment_ResultStudyDetailInfo(JNIEnv* env, jobject,
                                                                       jint customerNo,
                                                                       jstring productCode) {
    return guarded(env, jobject(nullptr), [&] {
        return recordObject(env, "jni/struct/ResultStudyDetailInfo",
                            DataInterface::getInstance()->getLastResultStudyDetialInfo(
                                customerNo, fromJava(env, productCode)));
    });
}

// Returns the end_dt text of the latest result. The Java side gives season before product, but the
// facade wants product before season, so the two are swapped in the call; both are strings and the
// compiler would not notice a mix-up.
PARENTS_EXPORT jstring JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_RecentUploadDate(
    JNIEnv* env, jobject, jint customerNo, jstring seasonCode, jstring productCode) {
    return guarded(env, jstring(nullptr), [&] {
        ResultStudy recent = DataInterface::getInstance()->getRecentResultStudy(
            customerNo, fromJava(env, productCode), fromJava(env, seasonCode));
        return toJava(env, recent.end_dt).release();
    });
}

// Uses the form without a season, so the latest result counts whatever its season or product.
PARENTS_EXPORT jstring JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_RecentProductCode(
    JNIEnv* env, jobject, jint customerNo) {
    return guarded(env, jstring(nullptr), [&] {
        return toJava(env,
                      DataInterface::getInstance()->getRecentResultStudy(customerNo, "").product_code)
            .release();
    });
}

PARENTS_EXPORT jstring JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_RecentStudyCode(
    JNIEnv* env, jobject, jint customerNo, jstring seasonCode) {
    return guarded(env, jstring(nullptr), [&] {
        return toJava(env, recentInSeason(env, customerNo, seasonCode).study_code).release();
    });
}

// The jint conversion makes the lambda's result the same type as the fallback value given to
// guarded.
PARENTS_EXPORT jint JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_RecentStudyCount(
    JNIEnv* env, jobject, jint customerNo, jstring seasonCode) {
    return guarded(env, jint(0), [&] {
        return jint(recentInSeason(env, customerNo, seasonCode).total_study_count);
    });
}

PARENTS_EXPORT jint JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_RecentStudyTime(
    JNIEnv* env, jobject, jint customerNo, jstring seasonCode) {
    return guarded(env, jint(0), [&] {
        return jint(recentInSeason(env, customerNo, seasonCode).total_study_time);
    });
}

PARENTS_EXPORT jint JNICALL
Java_com_plover_nbe_parents_fragment_BaseFragment_getCheckResultStudyDayOrder(
    JNIEnv* env, jobject, jint customerNo, jstring productCode, jint day) {
    return guarded(env, jint(0), [&] {
        return jint(DataInterface::getInstance()->checkResultStudyDayOrder(
            customerNo, fromJava(env, productCode), day));
    });
}

// Asks the database's reading part directly and not the facade. Both branches are cast to jboolean
// because the JNI constants are plain integers and the lambda needs one return type.
PARENTS_EXPORT jboolean JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_isCompleteBook(
    JNIEnv* env, jobject, jint customerNo, jstring productCode) {
    return guarded(env, jboolean(JNI_FALSE), [&] {
        return DBInterface::getInstance()->reading()->isCompleteBook(customerNo, fromJava(env, productCode))
                   ? jboolean(JNI_TRUE)
                   : jboolean(JNI_FALSE);
    });
}

PARENTS_EXPORT jobject JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_getDeliveryList(
    JNIEnv* env, jobject, jint customerNo) {
    return guarded(env, jobject(nullptr), [&] {
        return recordList(env, "jni/struct/Delivery",
                          DataInterface::getInstance()->getDeliveryInfoList(customerNo));
    });
}

// A product counts as having its sound when its download_dt is filled. No file is looked for on
// the device.
PARENTS_EXPORT jboolean JNICALL Java_com_plover_nbe_parents_WordActivity_JNISoundExists(
    JNIEnv* env, jobject, jstring productCode) {
    return guarded(env, jboolean(JNI_FALSE), [&] {
        ProductInfo info = DataInterface::getInstance()->getProductInfo(fromJava(env, productCode));
        return info.download_dt.empty() ? jboolean(JNI_FALSE) : jboolean(JNI_TRUE);
    });
}

// Made to be polled. The answer is one string with three meanings: an error text, the progress as
// a number such as "40", or "101" once the download is complete. The product code argument is
// ignored; the state is whatever fileDownloadState reports.
PARENTS_EXPORT jstring JNICALL Java_com_plover_nbe_parents_WordActivity_JNISoundDownloadCheck(
    JNIEnv* env, jobject, jstring) {
    return guarded(env, jstring(nullptr), [&] {
        DataInterface* facade = DataInterface::getInstance();
        std::string code, error;
        int progress = 0;
        bool complete = false;
        facade->fileDownloadState(code, progress, error, complete);
        if (!error.empty()) {
            // An error takes precedence over progress and completion. Clearing it means the next
            // poll does not report the same message again. The message is shared with other
            // requests of the facade, such as the heart toggle.
            facade->clearErrorMessage();
            return toJava(env, error).release();
        }
        // 101 lies just above 100, so completion can be told from a progress of 100 percent.
        return toJava(env, std::to_string(complete ? 101 : progress)).release();
    });
}

}  // extern "C"

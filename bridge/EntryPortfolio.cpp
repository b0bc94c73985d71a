// Entry points of the portfolio screens: lists with media, file upload,
// create, change, delete, hearts, sharing, deleted-study markers.
#include "bridge/Exports.h"
#include "bridge/JniSupport.h"
#include "bridge/Waits.h"
#include "core/DataInterface.h"
#include "engine/Log.h"
#include "net/Endpoints.h"
#include "store/DBInterface.h"

using namespace bridge;

namespace {
constexpr const char* kMainTag = "TEST JNI MAIN";
constexpr const char* kShareTag = "JNI_SHARE";
// Class names in JNI form, with slashes. Callback method IDs are looked up on these two classes
// and then called on `screen`, so the object passed as `screen` has to be an instance of the class
// used in that entry point, or of a subclass.
constexpr const char* kCreateActivity = "com/plover/nbe/parents/PortfolioCreateActivity";
constexpr const char* kViewActivity = "com/plover/nbe/parents/PortfolioViewActivity";
// sharePortfolio compares userNo with this value before its other cases, so the number cannot also
// be used for sharing with a single user.
constexpr int kWebShareUser = 99999999;

// A portfolio from the screen: defaults first, then the object's fields;
// with `withMedia` also the resources in its arrResource list.
Portfolio readPortfolio(JNIEnv* env, jobject object, bool withMedia) {
    // classOf hands the object to GetObjectClass, which must not be given a null reference, so
    // null is refused before that call.
    if (!object) throw std::runtime_error("no portfolio given");
    Portfolio portfolio;
    LocalRef<jclass> cls = classOf(env, object);
    portfolio.setFromObject(env, cls.get(), object);
    if (withMedia) {
        // The list comes back in a LocalRef of its own, so the temporary reader may end with this
        // statement while `media` is still read below.
        LocalRef<jobject> media = FieldReader(env, cls.get(), object).getList("arrResource");
        portfolio.arrResource = readRecordList<PortfolioResource>(env, media.get());
    }
    return portfolio;
}

// Only 1 selects an image. Every other value, such as 0, 2 or -1, gives a movie.
RESOURCE_TYPE resourceKind(jint kind) { return kind == 1 ? RESOURCE_IMAGE : RESOURCE_MOVIE; }

// Names and paths as pairs: only the pairs that exist in both lists.
void readNamesAndPaths(JNIEnv* env, jobject names, jobject paths, std::vector<std::string>& n,
                       std::vector<std::string>& p) {
    // The number of names limits how many paths are read, then the names are cut to the paths
    // found. With 3 names and 2 paths both end at 2; with 2 names and 3 paths the third path is
    // not read. Afterwards n[i] and p[i] belong together at each index, and one empty list leaves
    // both empty.
    n = readTextList(env, names);
    p = readTextList(env, paths, static_cast<int>(n.size()));
    n.resize(p.size());
}

// The class reference travels with the two IDs because a method ID is valid only while its class
// stays loaded.
struct ScreenCallbacks {
    LocalRef<jclass> cls;
    jmethodID progress;
    jmethodID error;
};

// The named class must have callback(int) and callback_errmsg(String), both returning void; a
// missing one throws. The entry points call this before they start a request, so a wrong class or
// method name fails with nothing sent.
ScreenCallbacks percentCallbacks(JNIEnv* env, const char* className) {
    LocalRef<jclass> cls = findClass(env, className);
    jmethodID progress = methodId(env, cls.get(), "callback", "(I)V");
    jmethodID error = methodId(env, cls.get(), "callback_errmsg", "(Ljava/lang/String;)V");
    return ScreenCallbacks{std::move(cls), progress, error};
}

jobject portfolioList(JNIEnv* env, const std::vector<Portfolio>& portfolios) {
    return nestedRecordList(env, "jni/struct/Portfolio", "jni/struct/PortfolioResource",
                            "arrResource", portfolios,
                            [](const Portfolio& p) -> const std::vector<PortfolioResource>& {
                                // The lambda's declared return type keeps this a reference. With a
                                // deduced type each call would copy the whole resource vector.
                                return p.arrResource;
                            });
}
}  // namespace

extern "C" {

// Uploads one file for the customer. The callbacks are looked up first, then the old answer is
// cleared, and only then does the upload start and the wait begin. Clearing after fileUpload could
// throw away the answer to this very upload.
PARENTS_EXPORT void JNICALL Java_com_plover_nbe_parents_PortfolioCreateActivity_JNIFileUpload(
    JNIEnv* env, jobject screen, jint customerNo, jstring path) {
    guardedVoid(env, [&] {
        const std::string file = fromJava(env, path);
        engine::log(kMainTag, "std_path = %s", file.c_str());
        LocalRef<jclass> cls = findClass(env, kCreateActivity);
        jmethodID done =
            methodId(env, cls.get(), "file_upload_callback", "(Ljava/lang/String;Ljava/lang/String;I)V");
        jmethodID error = methodId(env, cls.get(), "callback_errmsg", "(Ljava/lang/String;)V");
        DataInterface* facade = DataInterface::getInstance();
        // A name and address left from an earlier upload must not be taken
        // for this upload's answer.
        facade->clearUploadFileInfo();
        facade->fileUpload(customerNo, file);
        engine::log(kMainTag, "file uploading...");
        // The error text is worked out here, before the wait begins, and handed in ready-made.
        uploadWait(env, screen, done, error,
                   facade->getErrorMessage(facade->getErrorCode(endpoints::kFileUpload)));
    });
}

// Stores a new portfolio and uploads it, reporting to the create screen through percentWait. The
// one `kind` applies to all files of the call, so images and movies cannot be mixed in it.
// Unpaired names or paths are dropped by readNamesAndPaths.
PARENTS_EXPORT void JNICALL Java_com_plover_nbe_parents_PortfolioCreateActivity_JNIPutPortfolio(
    JNIEnv* env, jobject screen, jint customerNo, jstring message, jobject names, jobject paths,
    jint kind) {
    guardedVoid(env, [&] {
        std::vector<std::string> fileNames, filePaths;
        readNamesAndPaths(env, names, paths, fileNames, filePaths);
        const std::string text = fromJava(env, message);
        ScreenCallbacks callbacks = percentCallbacks(env, kCreateActivity);
        DataInterface* facade = DataInterface::getInstance();
        // A portfolio without media is not stored and nothing is sent.
        if (fileNames.empty()) return;
        // The early return above leaves only the lambda, and it skips percentWait too, so a call
        // without media brings no callback from here.
        Customer child = facade->getCustomerInfo(customerNo);
        facade->putFreePortfolio(child, text, fileNames, filePaths, resourceKind(kind));
        // uploadPortfolio takes no argument, so the portfolio has to be put before this call.
        facade->uploadPortfolio();
        percentWait(env, screen, callbacks.progress, callbacks.error);
    });
}

// Changes an existing portfolio. `resources` holds the media that stay, `names` and `paths` the
// files to add. Unlike JNIPutPortfolio this does not stop when there are no new files, so a change
// of the text alone still goes through.
PARENTS_EXPORT void JNICALL
Java_com_plover_nbe_parents_PortfolioCreateActivity_JNIModifyPortfolio(JNIEnv* env, jobject screen,
                                                                      jstring message,
                                                                      jobject object,
                                                                      jobject names, jobject paths,
                                                                      jobject resources,
                                                                      jint kind) {
    guardedVoid(env, [&] {
        // The object's own resource list is not read, because the `resources` argument replaces it
        // a few lines below.
        Portfolio portfolio = readPortfolio(env, object, false);
        std::vector<std::string> fileNames, filePaths;
        readNamesAndPaths(env, names, paths, fileNames, filePaths);
        std::vector<PortfolioResource> kept = readRecordList<PortfolioResource>(env, resources);
        // The kept resources go into the portfolio and are also passed separately to
        // modifyPortfolio; both must be the same list.
        portfolio.arrResource = kept;
        const std::string text = fromJava(env, message);
        ScreenCallbacks callbacks = percentCallbacks(env, kCreateActivity);
        DataInterface::getInstance()->modifyPortfolio(portfolio, text, fileNames, filePaths, kept,
                                                      resourceKind(kind));
        percentWait(env, screen, callbacks.progress, callbacks.error);
    });
}

PARENTS_EXPORT void JNICALL Java_com_plover_nbe_parents_PortfolioViewActivity_JNIDeletePortfolio(
    JNIEnv* env, jobject screen, jobject object) {
    guardedVoid(env, [&] {
        // The media are read too, so the portfolio handed to the delete call carries its resource
        // list.
        Portfolio portfolio = readPortfolio(env, object, true);
        ScreenCallbacks callbacks = percentCallbacks(env, kViewActivity);
        DataInterface::getInstance()->deletePofrfolio(portfolio);
        percentWait(env, screen, callbacks.progress, callbacks.error);
    });
}

// Switches the heart and waits for the server's two texts, the result and the new count. An
// arrived answer goes to callback_toggle and a failure to callback_errmsg; any other outcome calls
// neither.
PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNIToggleHeart(JNIEnv* env,
                                                                         jobject screen,
                                                                         jobject object) {
    guardedVoid(env, [&] {
        Portfolio portfolio = readPortfolio(env, object, false);
        // The IDs come from the view activity although the entry point belongs to JNIActivity, so
        // `screen` has to be a view activity here.
        LocalRef<jclass> cls = findClass(env, kViewActivity);
        jmethodID toggled =
            methodId(env, cls.get(), "callback_toggle", "(Ljava/lang/String;Ljava/lang/String;)V");
        jmethodID error = methodId(env, cls.get(), "callback_errmsg", "(Ljava/lang/String;)V");
        DataInterface* facade = DataInterface::getInstance();
        // The wait ends on an error text: a stale one must not end it early.
        facade->clearErrorMessage();
        // The wait below accepts any pair of non-empty texts. A result left from an earlier toggle
        // would satisfy it at once and be shown as the new one, so it is cleared before the
        // request starts.
        facade->clearHeartToggleResult();
        facade->toogleHeart(portfolio);
        std::string result, count, failure;
        std::shared_ptr<Exchange> exchange;
        const AnswerOutcome outcome = answerWait(
            [&](const ExchangeState& state) {
                // The texts are copied out of the state, so they can still be used after the wait
                // has returned. Both must be filled: a result without a count keeps the wait
                // going.
                result = state.answers.heartResult;
                count = state.answers.heartToggleCount;
                return !result.empty() && !count.empty();
            },
            failure, &exchange);
        if (outcome == AnswerOutcome::Arrived) {
            LocalRef<jstring> resultText = toJava(env, result);
            LocalRef<jstring> countText = toJava(env, count);
            env->CallVoidMethod(screen, toggled, resultText.get(), countText.get());
            // Cleared before checkJava, which throws when the callback raised a Java exception; in
            // the other order the shown result would stay behind in that case. The exchange is the
            // one the wait returned.
            facade->clearHeartToggleResult(*exchange);
            checkJava(env);
        } else if (outcome == AnswerOutcome::Failed) {
            if (failure.empty())  // answered, but without both heart texts
                failure = facade->getErrorMessage(facade->getErrorCode(endpoints::kHeartToggle));
            LocalRef<jstring> text = toJava(env, failure);
            env->CallVoidMethod(screen, error, text.get());
            // Same order as above: the error is cleared even when the callback itself has thrown.
            facade->clearError(*exchange);
            checkJava(env);
        }
    });
}

PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_JNISendHeart(JNIEnv* env,
                                                                       jobject screen,
                                                                       jobject object,
                                                                       jint count) {
    guardedVoid(env, [&] {
        Portfolio portfolio = readPortfolio(env, object, true);
        engine::log(kMainTag, "currentPortfolio customer_no = %d", portfolio.customer_no);
        // The media are read and their file names logged before the hearts are sent; the loop
        // changes nothing in the portfolio.
        for (const PortfolioResource& r : portfolio.arrResource)
            engine::log(kMainTag, "res file name = %s", r.file_name.c_str());
        ScreenCallbacks callbacks = percentCallbacks(env, kViewActivity);
        DataInterface::getInstance()->sendHeart(portfolio, count);
        percentWait(env, screen, callbacks.progress, callbacks.error);
    });
}

// Chooses one of four ways to share from userNo and teacherNo. The web number wins whatever the
// teacher is; 0 and 0 is the user's own sharing; 0 with a teacher is the free form; any other user
// goes to the teacher form. `share` matters only in the first two, `userShareYn` only in the last
// two. The screen object is not used, so no callback is made.
PARENTS_EXPORT void JNICALL Java_com_fz_common_JNIActivity_sharePortfolio(
    JNIEnv* env, jobject, jobject object, jint customerNo, jboolean share, jint userNo,
    jstring userShareYn, jint teacherNo) {
    guardedVoid(env, [&] {
        const std::string text = fromJava(env, userShareYn);
        Portfolio portfolio = readPortfolio(env, object, true);
        const bool flag = share != JNI_FALSE;
        DataInterface* facade = DataInterface::getInstance();
        if (userNo == kWebShareUser) {
            engine::log(kShareTag, "SharedPortfolio :: web plover");
            facade->sharedPortfolio(portfolio, customerNo, flag);
            std::string failure;
            // Only the web case waits, because its second request depends on the first. The
            // condition holds when the finished count reaches the total, for example 3 of 3.
            const AnswerOutcome outcome = answerWait(
                [](const ExchangeState& state) { return state.done == state.total; }, failure);
            // The web page is only made for a portfolio the server has shared.
            if (outcome != AnswerOutcome::Arrived) return;
            engine::log(kShareTag, "SharedPortfolio :: web plover // webShared");
            facade->webSharePortfolio(portfolio);
        } else if (userNo == 0 && teacherNo == 0) {
            engine::log(kShareTag, "userSharedPortfolio");
            facade->userSharedPortfolio(portfolio, customerNo, flag);
        } else if (userNo == 0) {
            // Reached only with a teacher number other than 0, as the case before has already
            // taken userNo 0 with teacherNo 0. Swapping the two tests would make that case
            // unreachable.
            engine::log(kShareTag, "freeSharePortfolio");
            facade->freeSharePortfolio(portfolio, 0, text);
        } else {
            engine::log(kShareTag, "teacherSharePortfolio");
            facade->teacherSharePortfolio(portfolio, userNo, teacherNo, text);
        }
    });
}

// Returns the portfolios that `kind` selects: 0 all of a customer, 1 filtered by number, product
// and types, 2 straight from the database by type, 3 the one for the most recently studied
// product. Arguments a kind does not need are ignored.
PARENTS_EXPORT jobject JNICALL Java_com_plover_nbe_parents_fragment_BaseFragment_PortfolioList(
    JNIEnv* env, jobject, jint kind, jint customerNo, jint number, jstring productCode,
    jint portfolioType, jint activityType, jstring seasonCode) {
    return guarded(env, jobject(nullptr), [&] {
        const std::string product = fromJava(env, productCode);
        DataInterface* facade = DataInterface::getInstance();
        std::vector<Portfolio> list;
        switch (kind) {
            case 0: list = facade->getCustomerPortfolioList(customerNo); break;
            case 1:
                // The two type numbers are cast as they come, so the Java constants have to match
                // the values of the native enums.
                list = facade->getCustomerPortfolioList(customerNo, number, product,
                                                        static_cast<PORTFOLIO_TYPE>(portfolioType),
                                                        static_cast<ACTIVITY_TYPE>(activityType));
                break;
            case 2:
                list = DBInterface::getInstance()->reading()->getPortfolioList(
                    customerNo, static_cast<PORTFOLIO_TYPE>(portfolioType), false);
                break;
            case 3: {
                std::vector<Portfolio> all = facade->getCustomerPortfolioList(customerNo);
                // The empty product code leaves the season as the only filter passed besides the
                // customer.
                ResultStudy latest =
                    facade->getRecentResultStudy(customerNo, "", fromJava(env, seasonCode));
                // At most one portfolio is returned: the first in list order whose product code
                // equals that of the latest result. Without a match the list stays empty.
                for (const Portfolio& p : all) {
                    if (p.product_code == latest.product_code) {
                        list.push_back(p);
                        break;
                    }
                }
                break;
            }
            // An unknown kind is no error; it gives an empty list.
            default: break;
        }
        return portfolioList(env, list);
    });
}

PARENTS_EXPORT jobject JNICALL
Java_com_plover_nbe_parents_fragment_BaseFragment_DeleteStudyPortfolioList(JNIEnv* env, jobject,
                                                                          jint customerNo) {
    return guarded(env, jobject(nullptr), [&] {
        std::vector<DeleteStudyPortfolio> markers =
            DataInterface::getInstance()->getDeleteStudyPortfolioList(customerNo);
        ListBuilder list(env);
        LocalRef<jclass> found = findClass(env, "jni/struct/DeleteStudyPortfolio");
        // Works with the cache's global reference, so newObject and FieldWriter find the class by
        // comparing pointers. `found` must live on through the loop, because with a full cache
        // cachedClass returns that same local reference.
        const jclass cls = cachedClass(env, found.get());
        for (const DeleteStudyPortfolio& marker : markers) {
            // The reference belongs to one pass of the loop, so the number of live local
            // references does not grow with the list.
            LocalRef<jobject> element = newObject(env, cls);
            FieldWriter fields(env, cls, element.get());
            // Writing the fields in the same order for each object lets the writer's slot guess
            // hit; another order would still work, only with a search.
            fields.setInt("pf_seq", marker.pf_seq);
            fields.setInt("customer_no", marker.customer_no);
            list.add(element.get());
        }
        return list.release();
    });
}

}  // extern "C"

// The bridge's biggest list conversions, from a real JVM started in this
// process (the JNI invocation API, class path = the compiled jni.struct
// classes): 6,000 StudyInfo with 3 StudyResource each (the study lists'
// shape, 24,000 objects) and 600 Portfolio with 4 PortfolioResource each
// (3,000 objects), converted with the bridge's own nestedRecordList and the
// records' setObject. Beside each, the floor: the same objects created and
// the same fields set in a minimal loop with the classes, constructors and
// field IDs looked up once, texts converted the same way (exact UTF-16 with
// NewString), and local references freed as the bridge frees them. The
// reading direction too: the portfolios' 2,400 PortfolioResource objects
// read back into records with the bridge's readRecordList, beside a floor
// that reads the same fields with cached IDs and the same UTF-16 conversion.
//
// Threads: the main thread creates the JVM and runs everything on it.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bridge/JniSupport.h"
#include "model/Records.h"

namespace {

JavaVM* gVm = nullptr;
// A JNIEnv is valid only on the thread it was obtained for, here the main thread.
JNIEnv* gEnv = nullptr;
bool gSmoke = false;
// The keys are the benchmark names, which must match those in main's pairs for a figure to be
// printed.
std::map<std::string, double> gMeans;  // name -> mean seconds per iteration

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Joins a prefix and a number: text("img_", 2) gives "img_2".
std::string text(const char* prefix, int n) { return prefix + std::to_string(n); }

// Builds the same units on every call, with values derived from the index. For i = 25 the product
// code is "S1B1", study_type, goal_type and day_order are 2, and study_order is 1. With 6,000
// units of 3 resources this makes 6,000 + 18,000 = 24,000 objects.
std::vector<StudyInfo> makeUnits(int count, int resources) {
    std::vector<StudyInfo> units(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        StudyInfo& u = units[static_cast<size_t>(i)];
        u.study_code = text("S1B01_D4_", i);
        u.season_code = "1";
        u.product_code = text("S1B", i % 24);
        u.study_type = i % 8 + 1;
        u.goal_type = i % 6 + 1;
        u.activity_type = 1;
        u.day_order = i % 6 + 1;
        u.study_order = i % 5 + 1;
        // Hangul takes three bytes per syllable in UTF-8 but one UTF-16 unit, so the text
        // conversion has real work and a byte count cannot pass for a length.
        u.study_title = text("Play with Me+ 활동 ", i);
        for (int r = 0; r < resources; ++r) {
            StudyResource res;
            // Numbers the resources without a gap or repeat across units: unit 2, resource 1 of 3
            // gives 2 * 3 + 1 = 7, "R7".
            res.resource_code = text("R", i * resources + r);
            res.study_code = u.study_code;
            res.product_code = u.product_code;
            res.content = "I like apples & bananas. 사과를 좋아해요.";
            res.resource_image = text("img_", r) + ".png";
            res.resource_voice = text("snd_", r) + ".mp3";
            res.resource_movie = "";
            u.arrResource.push_back(res);
        }
    }
    return units;
}

// The counterpart of makeUnits for the portfolio lists, again fully determined by the index. 600
// portfolios with 4 media give 600 + 2,400 = 3,000 objects.
std::vector<Portfolio> makePortfolios(int count, int media) {
    std::vector<Portfolio> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Portfolio& p = list[static_cast<size_t>(i)];
        p.seq = i + 1;
        p.portfolio_type = i % 3 + 1;
        p.customer_no = 101011;
        p.user_no = 5001;
        p.teacher_no = 9001;
        p.study_code = text("S1B01_D2_", i % 5);
        p.product_code = "S1B01";
        p.thumb_file_name = text("thumb_", i) + ".jpg";
        p.thumb_path = text("/portfolio/2026/12/thumb_", i) + ".jpg";
        p.message = "오늘도 잘 했어요! Great job today.";
        p.user_share_yn = "Y";
        p.share_yn = "N";
        p.share_heart_count = i % 17;
        p.regist_dt = "2026-12-20 17:42:05";
        p.upload_seq = i + 1;
        p.upload_dt = "2026-12-20 17:45:00";
        for (int m = 0; m < media; ++m) {
            PortfolioResource r;
            // Runs on from 1 over all portfolios: with 4 media, portfolio index 1 and medium index
            // 2 give 1 * 4 + 2 + 1 = 7. The codes and file names below are built from it.
            r.seq = i * media + m + 1;
            // Ties the medium to its portfolio, so one placed under the wrong parent shows up in
            // the comparison.
            r.pf_seq = p.seq;
            r.resource_code = text("PR", r.seq);
            r.resource_type = m % 2 + 1;
            r.file_name = text("media_", r.seq) + ".mp4";
            r.org_file_name = text("VID_2026122", m) + ".mp4";
            r.file_path = text("/portfolio/2026/12/media_", r.seq) + ".mp4";
            r.regist_dt = p.regist_dt;
            r.upload_seq = r.seq;
            r.upload_dt = p.upload_dt;
            p.arrResource.push_back(r);
        }
    }
    return list;
}

// --- the floor's cached IDs ------------------------------------------------------
struct Fields {
    // Keeps the class loaded, and the method and field IDs stay valid only as long as it is.
    jclass cls = nullptr;  // global reference
    jmethodID init = nullptr;
    // Runs parallel to kinds, in the order of the list given to cache(). The floor loops address
    // fields by position, so that order and their indexes must change together.
    std::vector<jfieldID> ids;
    std::vector<char> kinds;  // 'I' int, 'S' text, 'L' list
};

// Looks up one class with its no-argument constructor and the named fields. A failed lookup shows
// as a pending Java exception, which main checks once after all the lookups.
Fields cache(JNIEnv* env, const char* name, const std::vector<std::pair<const char*, const char*>>& fields) {
    Fields f;
    jclass local = env->FindClass(name);
    f.cls = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    f.init = env->GetMethodID(f.cls, "<init>", "()V");
    for (const auto& field : fields) {
        f.ids.push_back(env->GetFieldID(f.cls, field.first, field.second));
        // Reads the kind off the signature. Position 6 of "Ljava/util/ArrayList;" is 'u' and of
        // "Ljava/lang/String;" is 'l', which tells lists from texts. The test for 'I' must come
        // first, because the signature "I" is too short to have a position 6. A new field type
        // needs a new case here.
        f.kinds.push_back(field.second[0] == 'I' ? 'I' : field.second[6] == 'u' ? 'L' : 'S');
    }
    return f;
}

// JNI type signatures; cache() takes a field's kind from them as well.
const char* const S = "Ljava/lang/String;";
const char* const I = "I";
const char* const L = "Ljava/util/ArrayList;";

// gList has no fields of its own and serves for its class and constructor.
Fields gUnit, gResource, gPortfolio, gMedia, gList;
jmethodID gAdd = nullptr;

// Stores one text in a field of a Java object. NewString takes UTF-16 units with a length, whereas
// NewStringUTF expects JNI's modified UTF-8, which differs for zero characters and for those
// beyond the basic plane. An empty value becomes an empty Java string, not null.
void setText(JNIEnv* env, jobject o, jfieldID id, const std::string& value) {
    const std::u16string units = bridge::utf8ToUtf16(value);
    jstring s = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    env->SetObjectField(o, id, s);
    // The object now holds the string. One list of units sets 4 + 3 * 7 = 25 texts per unit, so
    // without this call 150,000 local references would pile up.
    env->DeleteLocalRef(s);
}

// One PortfolioResource object, its fields set through the cached IDs.
jobject floorMedium(JNIEnv* env, const PortfolioResource& r) {
    // The positions follow the field list given for gMedia in cacheFloorIds. An index that points
    // to a field of another type makes the JNI call undefined.
    const auto& m = gMedia.ids;
    jobject x = env->NewObject(gMedia.cls, gMedia.init);
    env->SetIntField(x, m[0], r.seq);
    env->SetIntField(x, m[1], r.pf_seq);
    setText(env, x, m[2], r.resource_code);
    env->SetIntField(x, m[3], r.resource_type);
    setText(env, x, m[4], r.file_name);
    setText(env, x, m[5], r.org_file_name);
    setText(env, x, m[6], r.file_path);
    setText(env, x, m[7], r.regist_dt);
    env->SetIntField(x, m[8], r.upload_seq);
    setText(env, x, m[9], r.upload_dt);
    // The caller owns this local reference and must delete it.
    return x;
}

// Builds the outer list, the units and their inner lists in one pass, and returns a local
// reference that the caller deletes. At any time it holds just a handful of local references,
// however long the input is.
jobject floorUnits(JNIEnv* env, const std::vector<StudyInfo>& units) {
    jobject list = env->NewObject(gList.cls, gList.init);
    const auto& u = gUnit.ids;
    const auto& r = gResource.ids;
    for (const StudyInfo& unit : units) {
        jobject o = env->NewObject(gUnit.cls, gUnit.init);
        setText(env, o, u[0], unit.study_code);
        setText(env, o, u[1], unit.season_code);
        setText(env, o, u[2], unit.product_code);
        env->SetIntField(o, u[3], unit.study_type);
        env->SetIntField(o, u[4], unit.goal_type);
        env->SetIntField(o, u[5], unit.activity_type);
        env->SetIntField(o, u[6], unit.day_order);
        env->SetIntField(o, u[7], unit.study_order);
        setText(env, o, u[8], unit.study_title);
        jobject inner = env->NewObject(gList.cls, gList.init);
        for (const StudyResource& res : unit.arrResource) {
            jobject x = env->NewObject(gResource.cls, gResource.init);
            setText(env, x, r[0], res.resource_code);
            setText(env, x, r[1], res.study_code);
            setText(env, x, r[2], res.product_code);
            setText(env, x, r[3], res.content);
            setText(env, x, r[4], res.resource_image);
            setText(env, x, r[5], res.resource_voice);
            setText(env, x, r[6], res.resource_movie);
            // The list keeps the object alive from here on, so its local reference can go.
            // ArrayList.add returns true in every case, and the result is ignored.
            env->CallBooleanMethod(inner, gAdd, x);
            env->DeleteLocalRef(x);
        }
        // Position 9 is arrResource, the last name in the list for gUnit.
        env->SetObjectField(o, u[9], inner);
        env->DeleteLocalRef(inner);
        env->CallBooleanMethod(list, gAdd, o);
        env->DeleteLocalRef(o);
    }
    return list;
}

// Follows the same pattern as floorUnits with the 17 fields of a portfolio. The media come from
// floorMedium, which makeMediaList uses as well.
jobject floorPortfolios(JNIEnv* env, const std::vector<Portfolio>& list) {
    jobject out = env->NewObject(gList.cls, gList.init);
    const auto& f = gPortfolio.ids;
    for (const Portfolio& p : list) {
        jobject o = env->NewObject(gPortfolio.cls, gPortfolio.init);
        env->SetIntField(o, f[0], p.seq);
        env->SetIntField(o, f[1], p.portfolio_type);
        env->SetIntField(o, f[2], p.customer_no);
        env->SetIntField(o, f[3], p.user_no);
        env->SetIntField(o, f[4], p.teacher_no);
        setText(env, o, f[5], p.study_code);
        setText(env, o, f[6], p.product_code);
        setText(env, o, f[7], p.thumb_file_name);
        setText(env, o, f[8], p.thumb_path);
        setText(env, o, f[9], p.message);
        setText(env, o, f[10], p.user_share_yn);
        setText(env, o, f[11], p.share_yn);
        env->SetIntField(o, f[12], p.share_heart_count);
        setText(env, o, f[13], p.regist_dt);
        env->SetIntField(o, f[14], p.upload_seq);
        setText(env, o, f[15], p.upload_dt);
        jobject inner = env->NewObject(gList.cls, gList.init);
        for (const PortfolioResource& r : p.arrResource) {
            jobject x = floorMedium(env, r);
            env->CallBooleanMethod(inner, gAdd, x);
            env->DeleteLocalRef(x);
        }
        // Position 16 is arrResource; the 16 plain fields come before it.
        env->SetObjectField(o, f[16], inner);
        env->DeleteLocalRef(inner);
        env->CallBooleanMethod(out, gAdd, o);
        env->DeleteLocalRef(o);
    }
    return out;
}

// --- the reading direction ---------------------------------------------------------
jmethodID gSize = nullptr, gGet = nullptr;

// One flat Java list of every portfolio's resources, made once.
jobject makeMediaList(JNIEnv* env, const std::vector<Portfolio>& list) {
    // Made with the floor's own code and not with the bridge, so the input for both readers does
    // not depend on the code being measured.
    jobject out = env->NewObject(gList.cls, gList.init);
    for (const Portfolio& p : list) {
        for (const PortfolioResource& r : p.arrResource) {
            jobject x = floorMedium(env, r);
            env->CallBooleanMethod(out, gAdd, x);
            env->DeleteLocalRef(x);
        }
    }
    return out;
}

// The reverse of setText. A Java null and an empty string both come back as an empty text.
std::string getText(JNIEnv* env, jobject o, jfieldID id) {
    auto s = static_cast<jstring>(env->GetObjectField(o, id));
    if (!s) return std::string();
    // Counts UTF-16 units, not bytes or characters, which is the size the buffer needs.
    const jsize length = env->GetStringLength(s);
    std::u16string units(static_cast<size_t>(length), u'\0');
    // Copies into the buffer, so there is no pinned memory to release and the string's reference
    // can be deleted before the conversion.
    if (length > 0) env->GetStringRegion(s, 0, length, reinterpret_cast<jchar*>(&units[0]));
    env->DeleteLocalRef(s);
    return bridge::utf16ToUtf8(units.data(), units.size());
}

// Reads the list element by element through the IDs in gMedia. The size is asked for once and the
// vector reserved, so it does not grow during the timed loop.
std::vector<PortfolioResource> floorReadMedia(JNIEnv* env, jobject list) {
    const auto& m = gMedia.ids;
    const int n = env->CallIntMethod(list, gSize);
    std::vector<PortfolioResource> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        jobject x = env->CallObjectMethod(list, gGet, i);
        PortfolioResource r;
        r.seq = env->GetIntField(x, m[0]);
        r.pf_seq = env->GetIntField(x, m[1]);
        r.resource_code = getText(env, x, m[2]);
        r.resource_type = env->GetIntField(x, m[3]);
        r.file_name = getText(env, x, m[4]);
        r.org_file_name = getText(env, x, m[5]);
        r.file_path = getText(env, x, m[6]);
        r.regist_dt = getText(env, x, m[7]);
        r.upload_seq = env->GetIntField(x, m[8]);
        r.upload_dt = getText(env, x, m[9]);
        // Frees the element before the next one is fetched; otherwise the whole list would sit in
        // local references by the end.
        env->DeleteLocalRef(x);
        out.push_back(std::move(r));
    }
    return out;
}

// Compares all ten fields in list order, so the same records in another order count as different.
bool sameMedia(const std::vector<PortfolioResource>& a, const std::vector<PortfolioResource>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const PortfolioResource &x = a[i], &y = b[i];
        if (x.seq != y.seq || x.pf_seq != y.pf_seq || x.resource_code != y.resource_code ||
            x.resource_type != y.resource_type || x.file_name != y.file_name ||
            x.org_file_name != y.org_file_name || x.file_path != y.file_path || x.regist_dt != y.regist_dt ||
            x.upload_seq != y.upload_seq || x.upload_dt != y.upload_dt)
            return false;
    }
    return true;
}

// Must run before any floor function and before sameList, which use these globals. gList comes
// first because its class is needed for the three method IDs.
void cacheFloorIds(JNIEnv* env) {
    gList = cache(env, "java/util/ArrayList", {});
    gAdd = env->GetMethodID(gList.cls, "add", "(Ljava/lang/Object;)Z");
    gSize = env->GetMethodID(gList.cls, "size", "()I");
    gGet = env->GetMethodID(gList.cls, "get", "(I)Ljava/lang/Object;");
    // The order of names sets the positions used in floorUnits: study_code is 0, study_title 8 and
    // arrResource 9. A name inserted in the middle shifts every later index.
    gUnit = cache(env, "jni/struct/StudyInfo",
                  {{"study_code", S}, {"season_code", S}, {"product_code", S}, {"study_type", I},
                   {"goal_type", I}, {"activity_type", I}, {"day_order", I}, {"study_order", I},
                   {"study_title", S}, {"arrResource", L}});
    gResource = cache(env, "jni/struct/StudyResource",
                      {{"resource_code", S}, {"study_code", S}, {"product_code", S}, {"content", S},
                       {"resource_image", S}, {"resource_voice", S}, {"resource_movie", S}});
    // Read by position in floorPortfolios, and by kind in sameObject.
    gPortfolio = cache(env, "jni/struct/Portfolio",
                       {{"seq", I}, {"portfolio_type", I}, {"customer_no", I}, {"user_no", I},
                        {"teacher_no", I}, {"study_code", S}, {"product_code", S},
                        {"thumb_file_name", S}, {"thumb_path", S}, {"message", S},
                        {"user_share_yn", S}, {"share_yn", S}, {"share_heart_count", I},
                        {"regist_dt", S}, {"upload_seq", I}, {"upload_dt", S}, {"arrResource", L}});
    // Shared by writing and reading: floorMedium and floorReadMedia use the same positions.
    gMedia = cache(env, "jni/struct/PortfolioResource",
                   {{"seq", I}, {"pf_seq", I}, {"resource_code", S}, {"resource_type", I},
                    {"file_name", S}, {"org_file_name", S}, {"file_path", S}, {"regist_dt", S},
                    {"upload_seq", I}, {"upload_dt", S}});
}

// Built on the first call and kept until the program ends. The comparison in main makes that first
// call, so the building falls outside every timing.
const std::vector<StudyInfo>& units() {
    static const std::vector<StudyInfo> u = makeUnits(6000, 3);
    return u;
}
const std::vector<Portfolio>& portfolios() {
    static const std::vector<Portfolio> p = makePortfolios(600, 4);
    return p;
}

jobject bridgeUnits(JNIEnv* env) {
    return bridge::nestedRecordList(env, "jni/struct/StudyInfo", "jni/struct/StudyResource", "arrResource",
                                    units(), [](const StudyInfo& u) -> const std::vector<StudyResource>& {
                                        // The return type is written out as a reference, because a
                                        // lambda without it would return a copy of the vector, and
                                        // the copying would be counted as the bridge's time.
                                        return u.arrResource;
                                    });
}
jobject bridgePortfolios(JNIEnv* env) {
    return bridge::nestedRecordList(env, "jni/struct/Portfolio", "jni/struct/PortfolioResource", "arrResource",
                                    portfolios(), [](const Portfolio& p) -> const std::vector<PortfolioResource>& {
                                        // Returns a reference for the same reason as in
                                        // bridgeUnits.
                                        return p.arrResource;
                                    });
}

// Runs one conversion per iteration; the list is dropped at once (its
// objects become garbage for the JVM to collect, as after a screen's use).
template <typename Convert>
void run(benchmark::State& state, const std::string& name, Convert convert) {
    JNIEnv* env = gEnv;
    double total = 0;
    for (auto _ : state) {
        const double t0 = now();
        jobject list = convert(env);
        // Stops the time before the checks and before the list is dropped.
        const double t = now() - t0;
        // A Java exception does not interrupt native code, so it has to be asked for.
        // ExceptionDescribe prints it and also clears it, which leaves the JVM usable for the next
        // benchmark.
        if (!list || env->ExceptionCheck()) {
            env->ExceptionDescribe();
            state.SkipWithError("the conversion failed");
            break;
        }
        // Needed in every iteration, since a held reference would keep all 24,000 objects of a
        // list alive.
        env->DeleteLocalRef(list);
        state.SetIterationTime(t);
        total += t;
    }
    if (state.iterations() > 0) gMeans[name] = total / static_cast<double>(state.iterations());
}

// Reads the media list (a global reference made before the runs) into
// records once per iteration.
jobject gMediaList = nullptr;

// The counterpart of run() for Java to records. It takes the reader as a parameter, so the bridge
// and the floor go through the same timing code.
template <typename Read>
void runRead(benchmark::State& state, const std::string& name, Read read) {
    JNIEnv* env = gEnv;
    double total = 0;
    for (auto _ : state) {
        const double t0 = now();
        std::vector<PortfolioResource> records = read(env, gMediaList);
        const double t = now() - t0;
        // The list holds 2,400 objects, so an empty result means that the reading failed.
        if (records.empty() || env->ExceptionCheck()) {
            env->ExceptionDescribe();
            state.SkipWithError("the reading failed");
            break;
        }
        benchmark::DoNotOptimize(records.data());
        state.SetIterationTime(t);
        total += t;
    }
    if (state.iterations() > 0) gMeans[name] = total / static_cast<double>(state.iterations());
}

// The bridge's list and the floor's list hold the same values: every field
// of every element, nested lists' elements too, compared by kind.
bool sameList(JNIEnv* env, jobject a, jobject b, const Fields& f, const Fields* nested);

// Goes through the fields in cached order and stops at the first difference. It calls sameList for
// a list field, and sameList calls it again for each element, which is why one of the two is
// declared ahead.
bool sameObject(JNIEnv* env, jobject x, jobject y, const Fields& f, const Fields* nested) {
    jclass objects = env->FindClass("java/util/Objects");
    // Objects.equals accepts null: two nulls are equal, and a null against a text is not.
    jmethodID equals = env->GetStaticMethodID(objects, "equals", "(Ljava/lang/Object;Ljava/lang/Object;)Z");
    bool same = true;
    for (size_t k = 0; k < f.ids.size() && same; ++k) {
        if (f.kinds[k] == 'I') {
            same = env->GetIntField(x, f.ids[k]) == env->GetIntField(y, f.ids[k]);
            continue;
        }
        // Fetched as plain objects, which suits both texts and lists.
        jobject vx = env->GetObjectField(x, f.ids[k]);
        jobject vy = env->GetObjectField(y, f.ids[k]);
        if (f.kinds[k] == 'S')
            same = env->CallStaticBooleanMethod(objects, equals, vx, vy) == JNI_TRUE;
        else
            same = nested && vx && vy && sameList(env, vx, vy, *nested, nullptr);
        // Deleting a null reference is allowed, so unset fields need no case of their own.
        env->DeleteLocalRef(vx);
        env->DeleteLocalRef(vy);
    }
    env->DeleteLocalRef(objects);
    return same;
}

// Compares sizes first and then elements by position. The nested description goes to the elements'
// list fields, while inner lists are compared with none: a list inside an inner element would
// count as different.
bool sameList(JNIEnv* env, jobject a, jobject b, const Fields& f, const Fields* nested) {
    jmethodID size = env->GetMethodID(gList.cls, "size", "()I");
    jmethodID get = env->GetMethodID(gList.cls, "get", "(I)Ljava/lang/Object;");
    const int n = env->CallIntMethod(a, size);
    bool same = n == env->CallIntMethod(b, size);
    for (int i = 0; i < n && same; ++i) {
        jobject x = env->CallObjectMethod(a, get, i);
        jobject y = env->CallObjectMethod(b, get, i);
        same = sameObject(env, x, y, f, nested);
        env->DeleteLocalRef(x);
        env->DeleteLocalRef(y);
    }
    // A pending exception makes the values read before it meaningless, so it counts as a
    // difference.
    return same && !env->ExceptionCheck();
}

}  // namespace

// Starts the JVM, caches the IDs, proves that bridge and floor produce equal data, and only then
// measures. A failure in any of the first three steps ends the program with 1.
int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) gSmoke = true;
        else args.push_back(argv[i]);
    }
    // The class directory is a string fixed when the program is built.
    std::string classPath = std::string("-Djava.class.path=") + PARENTS_JAVA_CLASSES;
    JavaVMOption options[1];
    // The option points into classPath, which must therefore live until the JVM has been created.
    // The cast is needed because JNI declares the field as a plain char pointer.
    options[0].optionString = const_cast<char*>(classPath.c_str());
    JavaVMInitArgs vmArgs{};
    vmArgs.version = JNI_VERSION_1_8;
    vmArgs.nOptions = 1;
    vmArgs.options = options;
    // An option the JVM does not know makes the start fail instead of being passed over.
    vmArgs.ignoreUnrecognized = JNI_FALSE;
    void* env = nullptr;
    if (JNI_CreateJavaVM(&gVm, &env, &vmArgs) != JNI_OK) {
        std::fprintf(stderr, "bridge_bench: the JVM did not start\n");
        return 1;
    }
    gEnv = static_cast<JNIEnv*>(env);
    cacheFloorIds(gEnv);
    // Collects a missing class, field or method from the lookups above. Java reports these as
    // pending exceptions, and the printed one names what was not found.
    if (gEnv->ExceptionCheck()) {
        gEnv->ExceptionDescribe();
        return 1;
    }
    // Both ways give the same objects.
    bool same = true;
    {
        // This comparison also creates the test data and loads the Java classes before the first
        // measured iteration.
        jobject b = bridgeUnits(gEnv), f = floorUnits(gEnv, units());
        same = same && sameList(gEnv, b, f, gUnit, &gResource);
        // Dropped before the portfolio lists are made, so the large unit lists can be collected.
        gEnv->DeleteLocalRef(b);
        gEnv->DeleteLocalRef(f);
        b = bridgePortfolios(gEnv);
        f = floorPortfolios(gEnv, portfolios());
        same = same && sameList(gEnv, b, f, gPortfolio, &gMedia);
        gEnv->DeleteLocalRef(b);
        gEnv->DeleteLocalRef(f);
    }
    {
        jobject local = makeMediaList(gEnv, portfolios());
        // A global reference stays valid until it is deleted and does not depend on a local frame.
        // Both read benchmarks share this one list.
        gMediaList = gEnv->NewGlobalRef(local);
        gEnv->DeleteLocalRef(local);
        // Two comparisons are chained: the bridge's records against the floor's, and the floor's
        // against the source records. An error shared by both readers would pass the first and
        // fail the second.
        same = same && sameMedia(bridge::readRecordList<PortfolioResource>(gEnv, gMediaList),
                                 floorReadMedia(gEnv, gMediaList)) &&
               sameMedia(floorReadMedia(gEnv, gMediaList), [] {
                   // Flattens the portfolios in the same order as makeMediaList, as sameMedia
                   // compares by position.
                   std::vector<PortfolioResource> all;
                   for (const Portfolio& p : portfolios())
                       all.insert(all.end(), p.arrResource.begin(), p.arrResource.end());
                   return all;
               }());
    }
    // Times of conversions with different results could not be compared, so nothing is measured in
    // that case.
    if (!same || gEnv->ExceptionCheck()) {
        if (gEnv->ExceptionCheck()) gEnv->ExceptionDescribe();
        std::fprintf(stderr, "bridge_bench: the bridge's lists and the floor's differ\n");
        return 1;
    }
    benchmark::AddCustomContext("bridge and floor lists equal field by field", "yes");

    // Joins the two benchmarks of one figure by name. The names given to run() and runRead() below
    // must be the same texts, or the figure is silently left out.
    struct Pair {
        const char* figure;
        const char* bridgeName;
        const char* floorName;
    };
    const Pair pairs[] = {
        {"6,000 StudyInfo x 3 StudyResource", "bridge/study_list", "floor/study_list"},
        {"600 Portfolio x 4 PortfolioResource", "bridge/portfolio_list", "floor/portfolio_list"},
        {"2,400 PortfolioResource read back (Java to records)", "bridge/read_media", "floor/read_media"},
    };
    // The benchmark library owns the registered objects; these pointers serve to set the common
    // options in one loop.
    std::vector<benchmark::internal::Benchmark*> registered = {
        benchmark::RegisterBenchmark(pairs[0].bridgeName, [](benchmark::State& s) { run(s, "bridge/study_list", bridgeUnits); }),
        benchmark::RegisterBenchmark(pairs[0].floorName, [](benchmark::State& s) {
            // The wrapper supplies the records, because run() calls its conversion with the JNIEnv
            // alone.
            run(s, "floor/study_list", [](JNIEnv* e) { return floorUnits(e, units()); });
        }),
        benchmark::RegisterBenchmark(pairs[1].bridgeName, [](benchmark::State& s) { run(s, "bridge/portfolio_list", bridgePortfolios); }),
        benchmark::RegisterBenchmark(pairs[1].floorName, [](benchmark::State& s) {
            run(s, "floor/portfolio_list", [](JNIEnv* e) { return floorPortfolios(e, portfolios()); });
        }),
        benchmark::RegisterBenchmark(pairs[2].bridgeName, [](benchmark::State& s) {
            // The bridge's reader is wrapped to fix its record type.
            runRead(s, "bridge/read_media", [](JNIEnv* e, jobject l) { return bridge::readRecordList<PortfolioResource>(e, l); });
        }),
        benchmark::RegisterBenchmark(pairs[2].floorName, [](benchmark::State& s) {
            // Passed directly, since floorReadMedia already has the parameters that runRead()
            // expects.
            runRead(s, "floor/read_media", floorReadMedia);
        }),
    };
    for (auto* b : registered) {
        // Manual time makes the library use the values from SetIterationTime. Otherwise the checks
        // and the release of the lists would count as well.
        b->UseManualTime()->Unit(benchmark::kMillisecond);
        if (gSmoke) b->Iterations(2);
    }
    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    int count = static_cast<int>(args.size());
    // Takes the library's own flags out of the arguments and lowers count to match.
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Pair& p : pairs) {
        // Skips a figure when a filter or an error left one of its two means unset.
        if (!gMeans.count(p.bridgeName) || !gMeans.count(p.floorName)) continue;
        // Seconds become milliseconds: means of 0.030 s and 0.020 s print as 30.00 ms, 20.00 ms
        // and 1.50x.
        const double b = gMeans[p.bridgeName] * 1e3, f = gMeans[p.floorName] * 1e3;
        std::printf("FIGURE bridge conversion %s: %.2f ms, floor %.2f ms, ratio %.2fx\n", p.figure, b, f, b / f);
    }
    // The figures go out before the JVM shuts down, because DestroyJavaVM waits for remaining
    // non-daemon threads.
    std::fflush(stdout);
    gVm->DestroyJavaVM();
    return 0;
}

/*
 * Turns JNI calls into C++ helpers that throw on failure, converts strings between UTF-8 and
 * Java's UTF-16, and reads and writes object fields and ArrayLists. FieldWriter, FieldReader and
 * newObject get their IDs from a process-wide class cache that classInfo fills on demand; once a
 * table is full they fall back to plain JNI look-ups. Cache readers take no lock, while additions
 * are made under a mutex and published by raising an atomic count. List code relies on a second,
 * one-time set of IDs made by platform().
 */
#include "bridge/JniSupport.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace bridge {

// Turns a pending Java exception into a C++ one, so that no further JNI call is made while it is
// pending. The Java exception itself is not cleared and still reaches Java once the native method
// returns.
void checkJava(JNIEnv* env) {
    if (env->ExceptionCheck()) throw JavaPending{};
}

// A failed FindClass normally leaves an exception pending, so checkJava throws and the
// runtime_error is only the fallback. FindClass uses the class loader of the calling Java method;
// on a thread attached from native code it would not find the app's own classes.
LocalRef<jclass> findClass(JNIEnv* env, const char* name) {
    LocalRef<jclass> cls(env, env->FindClass(name));
    if (!cls.get()) {
        checkJava(env);
        throw std::runtime_error(std::string("class not found: ") + name);
    }
    return cls;
}

LocalRef<jclass> classOf(JNIEnv* env, jobject object) {
    LocalRef<jclass> cls(env, env->GetObjectClass(object));
    if (!cls.get()) {
        checkJava(env);
        throw std::runtime_error("object without class");
    }
    return cls;
}

// Returns a non-null ID or throws, so callers need no check. The name and signature must match
// exactly, the return type included.
jmethodID methodId(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jmethodID id = env->GetMethodID(cls, name, signature);
    if (!id) {
        checkJava(env);
        throw std::runtime_error(std::string("method not found: ") + name);
    }
    return id;
}

jmethodID staticMethodId(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jmethodID id = env->GetStaticMethodID(cls, name, signature);
    if (!id) {
        checkJava(env);
        throw std::runtime_error(std::string("static method not found: ") + name);
    }
    return id;
}

jfieldID fieldId(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    jfieldID id = env->GetFieldID(cls, name, signature);
    if (!id) {
        checkJava(env);
        throw std::runtime_error(std::string("field not found: ") + name);
    }
    return id;
}

// --- strings ------------------------------------------------------------------

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point in 1 to 4 bytes. U+20AC takes the three-byte branch: 0xE0|2, 0x80|2 and
// 0x80|0x2C give E2 82 AC. Surrogates and values above 0x10FFFF are not checked here; the caller
// has to replace them first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // Splits the value into two halves of 10 bits. For U+1F600 the rest is 0xF600: 0xF600 >>
        // 10 is 0x3D and the low bits are 0x200, giving D83D DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}
}  // namespace

// Decodes strictly and never fails: each malformed piece becomes one U+FFFD and decoding goes on
// after it. Zero bytes inside the text are kept, as the length comes from size().
std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit: four bytes make at most two.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int extra = 0;
        char32_t c = 0;
        // Smallest value that really needs this sequence length; a smaller result is an overlong
        // form and is replaced below.
        char32_t min = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            // A continuation byte with no lead, or a byte from 0xF8 up, costs just this one byte.
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= static_cast<std::size_t>(extra); ++j) {
            if (i + j >= n || (s[i + j] & 0xC0) != 0x80) break;
            c = (c << 6) | (s[i + j] & 0x3F);
        }
        if (j <= static_cast<std::size_t>(extra)) {  // cut short
            appendUtf16(out, kReplacement);
            // Skips only the lead and the continuation bytes that fitted. In E2 82 41 the loop
            // stops at j = 2, so one replacement is written and the 41 is still read as the letter
            // A.
            i += j;
            continue;
        }
        i += j;
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        appendUtf16(out, c);
    }
    return out;
}

std::string utf16ToUtf8(const char16_t* units, std::size_t count) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        // The test on i + 1 comes before units[i + 1] is read, so a high surrogate at the very end
        // is not paired past the buffer and falls to the replacement branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The reverse of appendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra ++i skips the low half already used.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;  // an unpaired surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string fromJava(JNIEnv* env, jstring value) {
    // Null and the empty Java string both become an empty text; callers cannot tell them apart
    // afterwards.
    if (!value) return std::string();
    const jsize length = env->GetStringLength(value);
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    // Copies into our own buffer, so there is nothing to release later, even when an exception
    // follows. The region call is skipped for length 0, where &units[0] would be only the
    // terminator.
    if (length > 0) env->GetStringRegion(value, 0, length, reinterpret_cast<jchar*>(&units[0]));
    checkJava(env);
    return utf16ToUtf8(units.data(), units.size());
}

// Goes through UTF-16 and NewString because NewStringUTF expects modified UTF-8, which encodes
// zero characters and code points above U+FFFF differently.
LocalRef<jstring> toJava(JNIEnv* env, const std::string& text) {
    const std::u16string units = utf8ToUtf16(text);
    LocalRef<jstring> value(env, env->NewString(reinterpret_cast<const jchar*>(units.data()),
                                                static_cast<jsize>(units.size())));
    if (!value.get()) {
        checkJava(env);
        throw std::runtime_error("string not created");
    }
    return value;
}

void throwRuntime(JNIEnv* env, const std::string& message) noexcept {
    // An exception already pending is the original cause and is kept; the look-ups below must not
    // be made while one is pending either.
    if (env->ExceptionCheck()) return;
    jclass cls = env->FindClass("java/lang/RuntimeException");
    if (!cls) return;  // FindClass left its own exception pending
    const std::u16string units = utf8ToUtf16(message);
    jstring text = env->NewString(reinterpret_cast<const jchar*>(units.data()),
                                  static_cast<jsize>(units.size()));
    // Each step runs only if the one before succeeded. When one fails, the exception JNI raised
    // for it stays pending in place of ours.
    jmethodID init = text ? env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V") : nullptr;
    jobject error = init ? env->NewObject(cls, init, text) : nullptr;
    if (error) env->Throw(static_cast<jthrowable>(error));
    // DeleteLocalRef is among the few JNI calls allowed with an exception pending, so cleaning up
    // after Throw is fine.
    if (error) env->DeleteLocalRef(error);
    if (text) env->DeleteLocalRef(text);
    env->DeleteLocalRef(cls);
}

// --- the class cache ----------------------------------------------------------

namespace {
constexpr unsigned kMaxClasses = 64;  // the screens use about twenty classes
constexpr unsigned kMaxFields = 48;   // the widest record has seventeen fields

// Keeps both the pointers as first given, for the quick comparison, and copies of the characters,
// for callers whose literal with the same text lies at another address.
struct CachedField {
    const char* namePointer = nullptr;  // as first given: a text of static storage
    const char* signaturePointer = nullptr;
    std::string name;
    std::string signature;
    jfieldID id = nullptr;
};

// Names and signatures are string literals, so the same pointer is the same
// text; another pointer with the same text is compared by its characters.
bool samePointers(const CachedField& field, const char* name, const char* signature) {
    return field.namePointer == name && field.signaturePointer == signature;
}

bool sameText(const CachedField& field, const char* name, const char* signature) {
    return field.name == name && field.signature == signature;
}
}  // namespace

// One class's IDs. Slots below `count` are written once, before `count`
// is raised (release), so readers that load `count` (acquire) need no lock.
class ClassInfo {
public:
    // Takes a global reference: a local one would end with the native call, while this object is
    // used by later calls and other threads.
    explicit ClassInfo(jclass global) : cls(global) {}
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const jclass cls;  // global reference, never deleted

    // Two threads may both find nothing and look the ID up. That is harmless, as both get the same
    // ID for the same class.
    jmethodID constructor(JNIEnv* env) {
        jmethodID id = init_.load(std::memory_order_acquire);
        if (!id) {
            id = methodId(env, cls, "<init>", "()V");  // throws on failure, nothing kept
            init_.store(id, std::memory_order_release);
        }
        return id;
    }

    // The ID of the field; `cursor` is the caller's guess of its slot and is
    // left just past the slot found.
    jfieldID field(JNIEnv* env, unsigned& cursor, const char* name, const char* signature) {
        unsigned n = count_.load(std::memory_order_acquire);
        // The usual path: records are written field by field in a fixed order, so the guess is
        // right and no search is made. After slots 0 and 1 were filled, a cursor at 0 hits slot 0,
        // moves to 1 and hits slot 1.
        if (cursor < n && samePointers(fields_[cursor], name, signature)) return fields_[cursor++].id;
        for (unsigned i = 0; i < n; ++i) {
            if (samePointers(fields_[i], name, signature)) {
                cursor = i + 1;
                return fields_[i].id;
            }
        }
        for (unsigned i = 0; i < n; ++i) {
            if (sameText(fields_[i], name, signature)) {
                cursor = i + 1;
                return fields_[i].id;
            }
        }
        // Looked up before the mutex is taken, because GetFieldID may run the class's static
        // initialiser and Java code should not run under this lock.
        jfieldID id = fieldId(env, cls, name, signature);  // throws on failure, nothing kept
        std::lock_guard<std::mutex> lock(mutex_);
        n = count_.load(std::memory_order_relaxed);
        // Searches again from slot 0, as the count may have risen since the first search. Without
        // this the same field could fill two slots.
        for (unsigned i = 0; i < n; ++i) {
            if (sameText(fields_[i], name, signature)) {  // another thread added it meanwhile
                cursor = i + 1;
                return fields_[i].id;
            }
        }
        // With all slots taken the ID is still returned, but not stored, and the cursor stays as
        // it was; such a field is looked up through JNI each time.
        if (n < kMaxFields) {
            fields_[n].namePointer = name;
            fields_[n].signaturePointer = signature;
            fields_[n].name = name;
            fields_[n].signature = signature;
            fields_[n].id = id;
            // Raised last: a reader that sees the new count also sees the completed slot.
            count_.store(n + 1, std::memory_order_release);
            cursor = n + 1;
        }
        return id;
    }

private:
    std::atomic<jmethodID> init_{nullptr};
    std::atomic<unsigned> count_{0};
    CachedField fields_[kMaxFields];
    std::mutex mutex_;  // serialises additions
};

namespace {
// Every cached class. Kept until the process ends (a conversion may run on a
// thread the host has not joined when it returns from main).
struct ClassRegistry {
    std::mutex mutex;  // serialises additions
    std::atomic<unsigned> count{0};
    ClassInfo* entries[kMaxClasses] = {};
    std::deque<ClassInfo> storage;  // stable addresses
};

ClassRegistry& registry() {
    static ClassRegistry* const instance = new ClassRegistry();
    return *instance;
}
}  // namespace

// Finds the cache entry for a class or adds one. Returns null when the table is full; callers then
// work without the cache.
ClassInfo* classInfo(JNIEnv* env, jclass cls) {
    // The class of the previous look-up on this thread: a list's objects come
    // one after another with the cache's own reference.
    thread_local ClassInfo* last = nullptr;
    // Entries are never removed, so the pointer remembered for the thread cannot go stale.
    if (last && last->cls == cls) return last;
    ClassRegistry& r = registry();
    unsigned n = r.count.load(std::memory_order_acquire);
    for (unsigned i = 0; i < n; ++i)
        if (r.entries[i]->cls == cls) return last = r.entries[i];  // the cache's own reference
    // Another reference to a cached class, such as a fresh local one, needs IsSameObject. That
    // reference is not remembered, because the VM may use its value for a different object once it
    // is deleted.
    for (unsigned i = 0; i < n; ++i)
        if (env->IsSameObject(r.entries[i]->cls, cls)) return r.entries[i];
    std::lock_guard<std::mutex> lock(r.mutex);
    // Slots below `seen` were compared above and never change, so only those added since need a
    // look under the lock.
    const unsigned seen = n;
    n = r.count.load(std::memory_order_relaxed);
    for (unsigned i = seen; i < n; ++i)  // added by another thread meanwhile
        if (env->IsSameObject(r.entries[i]->cls, cls)) return r.entries[i];
    if (n == kMaxClasses) return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(cls));
    if (!global) {
        checkJava(env);
        return nullptr;
    }
    r.storage.emplace_back(global);
    // The slot is filled before the count is raised, as lock-free readers follow every pointer
    // below the count.
    r.entries[n] = &r.storage.back();
    r.count.store(n + 1, std::memory_order_release);
    return r.entries[n];
}

// Swaps a local class reference for the cache's global one, which makes later look-ups a pointer
// comparison. With a full cache the argument itself comes back, so the caller must keep it alive.
jclass cachedClass(JNIEnv* env, jclass cls) {
    ClassInfo* info = classInfo(env, cls);
    return info ? info->cls : cls;
}

// --- fields -------------------------------------------------------------------

FieldWriter::FieldWriter(JNIEnv* env, jclass cls, jobject object)
    : env_(env), cls_(cls), object_(object), info_(classInfo(env, cls)) {}

// Without a cache entry the ID is fetched through JNI each time: slower, with the same result.
jfieldID FieldWriter::id(const char* name, const char* signature) {
    return info_ ? info_->field(env_, cursor_, name, signature) : fieldId(env_, cls_, name, signature);
}

void FieldWriter::setInt(const char* name, int value) {
    env_->SetIntField(object_, id(name, "I"), value);
}

void FieldWriter::setBool(const char* name, bool value) {
    env_->SetBooleanField(object_, id(name, "Z"), value ? JNI_TRUE : JNI_FALSE);
}

void FieldWriter::setText(const char* name, const std::string& value) {
    jfieldID field = id(name, "Ljava/lang/String;");
    // The field is looked up first, so an unknown name throws before a Java string is made.
    LocalRef<jstring> text = toJava(env_, value);
    env_->SetObjectField(object_, field, text.get());
}

void FieldWriter::setList(const char* name, jobject list) {
    env_->SetObjectField(object_, id(name, "Ljava/util/ArrayList;"), list);
}

FieldReader::FieldReader(JNIEnv* env, jclass cls, jobject object)
    : env_(env), cls_(cls), object_(object), info_(classInfo(env, cls)) {}

jfieldID FieldReader::id(const char* name, const char* signature) {
    return info_ ? info_->field(env_, cursor_, name, signature) : fieldId(env_, cls_, name, signature);
}

int FieldReader::getInt(const char* name) {
    return env_->GetIntField(object_, id(name, "I"));
}

std::string FieldReader::getText(const char* name) {
    jfieldID field = id(name, "Ljava/lang/String;");
    // A null field needs no case of its own; fromJava makes it an empty text.
    LocalRef<jstring> text(env_, static_cast<jstring>(env_->GetObjectField(object_, field)));
    return fromJava(env_, text.get());
}

LocalRef<jobject> FieldReader::getList(const char* name) {
    jfieldID field = id(name, "Ljava/util/ArrayList;");
    return LocalRef<jobject>(env_, env_->GetObjectField(object_, field));
}

// The class must have a constructor without arguments. An exception thrown inside it leaves a null
// object and goes on as a C++ exception through checkJava.
LocalRef<jobject> newObject(JNIEnv* env, jclass cls) {
    ClassInfo* info = classInfo(env, cls);
    jmethodID init = info ? info->constructor(env) : methodId(env, cls, "<init>", "()V");
    LocalRef<jobject> object(env, env->NewObject(cls, init));
    if (!object.get()) {
        checkJava(env);
        throw std::runtime_error("object not created");
    }
    return object;
}

// --- lists --------------------------------------------------------------------

namespace {
// java.util.ArrayList and java.lang.String come from the boot class loader,
// the same classes for every caller: found once, kept for the process.
struct PlatformIds {
    jclass list = nullptr;  // global references
    jclass string = nullptr;
    jmethodID listInit = nullptr;
    jmethodID add = nullptr;
    jmethodID size = nullptr;
    jmethodID get = nullptr;
};

jclass keep(JNIEnv* env, jclass local) {
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    if (!global) {
        checkJava(env);
        throw std::runtime_error("class not kept");
    }
    return global;
}

// Looked up once under a lock, then served by the atomic pointer alone. The second load after
// locking catches the thread that waited while another did the work.
const PlatformIds& platform(JNIEnv* env) {
    static std::atomic<const PlatformIds*> ready{nullptr};
    const PlatformIds* ids = ready.load(std::memory_order_acquire);
    if (ids) return *ids;
    static std::mutex* const creation = new std::mutex();
    std::lock_guard<std::mutex> lock(*creation);
    ids = ready.load(std::memory_order_relaxed);
    if (ids) return *ids;
    // Everything is looked up before anything is kept; a failure keeps nothing
    // but the global references already made (harmless, the classes stay).
    LocalRef<jclass> list = findClass(env, "java/util/ArrayList");
    LocalRef<jclass> string = findClass(env, "java/lang/String");
    PlatformIds found;
    found.listInit = methodId(env, list.get(), "<init>", "()V");
    found.add = methodId(env, list.get(), "add", "(Ljava/lang/Object;)Z");
    found.size = methodId(env, list.get(), "size", "()I");
    found.get = methodId(env, list.get(), "get", "(I)Ljava/lang/Object;");
    found.list = keep(env, list.get());
    found.string = keep(env, string.get());
    // Runs only when everything above succeeded. After a throw the static is still uninitialised
    // and `ready` still null, so the next call tries again.
    static PlatformIds* const kept = new PlatformIds(found);
    ready.store(kept, std::memory_order_release);
    return *kept;
}
}  // namespace

ListBuilder::ListBuilder(JNIEnv* env) : env_(env), add_(nullptr), list_(env, nullptr) {
    const PlatformIds& ids = platform(env);
    add_ = ids.add;
    list_ = LocalRef<jobject>(env, env->NewObject(ids.list, ids.listInit));
    if (!list_.get()) {
        checkJava(env);
        throw std::runtime_error("object not created");
    }
}

void ListBuilder::add(jobject element) {
    env_->CallBooleanMethod(list_.get(), add_, element);
    // ArrayList.add returns true in any case, so its result is ignored; what can go wrong, such as
    // lack of memory, arrives as an exception.
    checkJava(env_);
}

ListReader::ListReader(JNIEnv* env, jobject list) : env_(env), list_(list) {
    // A null list is accepted and leaves the reader as its members were initialised.
    if (!list) return;
    const PlatformIds& ids = platform(env);
    // The IDs belong to ArrayList, so calling them on another kind of List would be undefined;
    // subclasses of ArrayList pass.
    if (!env->IsInstanceOf(list, ids.list))
        throw std::runtime_error("a list argument is not a java.util.ArrayList");
    get_ = ids.get;
    // The size is taken once. If Java shortens the list while it is read, get() throws through
    // checkJava.
    size_ = env->CallIntMethod(list, ids.size);
    checkJava(env);
}

LocalRef<jobject> ListReader::get(int index) {
    LocalRef<jobject> element(env_, env_->CallObjectMethod(list_, get_, index));
    checkJava(env_);
    return element;
}

std::vector<std::string> readTextList(JNIEnv* env, jobject list, int limit) {
    ListReader reader(env, list);
    const jclass stringClass = platform(env).string;
    // A negative limit means all elements. For a list of 3, limit 2 gives 2 and limit 5 gives 3;
    // limit 0 gives none.
    const int count = limit < 0 || limit > reader.size() ? reader.size() : limit;
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        LocalRef<jobject> element = reader.get(i);
        // A null element is let through and becomes an empty text, which keeps the positions in
        // step with a parallel list. Another type is refused, since GetStringLength must only see
        // strings.
        if (element.get() && !env->IsInstanceOf(element.get(), stringClass))
            throw std::runtime_error("a list of texts holds an element that is not a string");
        texts.push_back(fromJava(env, static_cast<jstring>(element.get())));
    }
    return texts;
}

}  // namespace bridge

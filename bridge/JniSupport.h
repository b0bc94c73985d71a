#pragma once
// What every entry point shares: a scoped local reference, checked class,
// method and field look-ups, exact string conversion, records' fields by
// name, java.util.ArrayList building and reading, and the guard that keeps
// C++ exceptions on this side of the boundary.
//
// Everything here runs on the thread that made the native call and uses that
// thread's JNIEnv only. A failed look-up or a call that leaves a Java
// exception pending throws JavaPending; the entry guard catches it and
// returns at once, so the pending exception reaches the caller and no
// further JNI call is made (the LocalRef destructors only delete references,
// which JNI allows while an exception is pending).
#include <jni.h>

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace bridge {

struct JavaPending {};

// Throws JavaPending when the thread has a Java exception pending.
void checkJava(JNIEnv* env);

// Owns one local reference and deletes it when it goes out of scope.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) noexcept : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    LocalRef(LocalRef&& other) noexcept : env_(other.env_), ref_(other.release()) {}
    LocalRef& operator=(LocalRef&& other) noexcept {
        if (this != &other) {
            if (ref_) env_->DeleteLocalRef(ref_);
            env_ = other.env_;
            ref_ = other.release();
        }
        return *this;
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    T get() const noexcept { return ref_; }
    // Hands the reference to the caller (the one object an entry point returns).
    T release() noexcept {
        T ref = ref_;
        ref_ = nullptr;
        return ref;
    }

private:
    JNIEnv* env_;
    T ref_;
};

// Look-ups; each throws JavaPending (with the JVM's exception pending) on failure.
LocalRef<jclass> findClass(JNIEnv* env, const char* name);
LocalRef<jclass> classOf(JNIEnv* env, jobject object);
jmethodID methodId(JNIEnv* env, jclass cls, const char* name, const char* signature);
jmethodID staticMethodId(JNIEnv* env, jclass cls, const char* name, const char* signature);
jfieldID fieldId(JNIEnv* env, jclass cls, const char* name, const char* signature);

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD; NUL is an ordinary character.
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const char16_t* units, std::size_t count);

// A Java string's text as UTF-8; empty for a null reference.
std::string fromJava(JNIEnv* env, jstring value);
// A new Java string holding the UTF-8 text exactly.
LocalRef<jstring> toJava(JNIEnv* env, const std::string& text);

// Raises java.lang.RuntimeException with the text, unless an exception is
// already pending.
void throwRuntime(JNIEnv* env, const std::string& message) noexcept;

// Runs an entry point's body: a C++ exception becomes a RuntimeException with
// its message, a pending Java exception is left for the caller, and in both
// cases `fallback` is returned.
template <typename R, typename Body>
R guarded(JNIEnv* env, R fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (const JavaPending&) {
    } catch (const std::exception& e) {
        throwRuntime(env, e.what());
    } catch (...) {
        throwRuntime(env, "native error");
    }
    return fallback;
}

template <typename Body>
void guardedVoid(JNIEnv* env, Body&& body) noexcept {
    guarded(env, 0, [&] {
        body();
        return 0;
    });
}

// --- the class cache ------------------------------------------------------------
// Field and method IDs stay valid while their class is loaded, so the bridge
// looks each one up once per class and keeps it, with a global reference to
// the class (which keeps it loaded) for the life of the process. Classes are
// still found the way the caller finds them (FindClass on the calling
// thread, GetObjectClass of an object); the cache is keyed by the class
// itself, so the same name from another class loader, or a subclass that
// hides a field, gets its own entry and its own IDs. Only successful
// look-ups are kept: a failed one throws JavaPending as before and is tried
// again next time. Entries are added under a mutex and read without one
// (published with release/acquire), from any thread.
class ClassInfo;

// The cache entry of `cls`, made on first use; nullptr when the cache is full
// (the callers then look IDs up by name every time, as before the cache).
ClassInfo* classInfo(JNIEnv* env, jclass cls);
// The cache's global reference to `cls` (the same class), or `cls` itself when
// it cannot be cached. Passing the global reference on makes every later
// look-up of the class a pointer comparison.
jclass cachedClass(JNIEnv* env, jclass cls);

// Writes fields of one object by name. Strings are released as soon as set.
// IDs come from the class cache; fields written in the same order on every
// object are found at the cursor without searching. Field names are string
// literals (the cache keeps the pointer beside a copy of the text).
class FieldWriter {
public:
    FieldWriter(JNIEnv* env, jclass cls, jobject object);
    void setInt(const char* name, int value);
    void setBool(const char* name, bool value);
    void setText(const char* name, const std::string& value);
    void setList(const char* name, jobject list);

private:
    jfieldID id(const char* name, const char* signature);

    JNIEnv* env_;
    jclass cls_;
    jobject object_;
    ClassInfo* info_;
    unsigned cursor_ = 0;
};

// Reads fields of one object by name; a null text field reads as empty.
class FieldReader {
public:
    FieldReader(JNIEnv* env, jclass cls, jobject object);
    int getInt(const char* name);
    std::string getText(const char* name);
    LocalRef<jobject> getList(const char* name);

private:
    jfieldID id(const char* name, const char* signature);

    JNIEnv* env_;
    jclass cls_;
    jobject object_;
    ClassInfo* info_;
    unsigned cursor_ = 0;
};

// A new object of `cls` made with its no-argument constructor.
LocalRef<jobject> newObject(JNIEnv* env, jclass cls);

// Builds a java.util.ArrayList.
class ListBuilder {
public:
    explicit ListBuilder(JNIEnv* env);
    void add(jobject element);
    jobject list() const { return list_.get(); }
    jobject release() { return list_.release(); }

private:
    JNIEnv* env_;
    jmethodID add_;
    LocalRef<jobject> list_;
};

// Reads a java.util.ArrayList; a null list reads as empty.
class ListReader {
public:
    ListReader(JNIEnv* env, jobject list);
    int size() const { return size_; }
    LocalRef<jobject> get(int index);

private:
    JNIEnv* env_;
    jobject list_;
    jmethodID get_ = nullptr;
    int size_ = 0;
};

// The texts of a list of strings, at most `limit` of them (all when negative).
std::vector<std::string> readTextList(JNIEnv* env, jobject list, int limit = -1);

// A list of records, each written with its setObject into a new object of
// the class named `className`.
template <typename Record>
jobject recordList(JNIEnv* env, const char* className, const std::vector<Record>& records) {
    ListBuilder list(env);
    LocalRef<jclass> found = findClass(env, className);
    const jclass cls = cachedClass(env, found.get());
    for (const Record& record : records) {
        LocalRef<jobject> element = newObject(env, cls);
        jobject object = element.get();
        record.setObject(env, cls, object);
        list.add(element.get());
    }
    return list.release();
}

// One record as a new object of the class named `className`.
template <typename Record>
jobject recordObject(JNIEnv* env, const char* className, const Record& record) {
    LocalRef<jclass> found = findClass(env, className);
    const jclass cls = cachedClass(env, found.get());
    LocalRef<jobject> element = newObject(env, cls);
    jobject object = element.get();
    record.setObject(env, cls, object);
    return element.release();
}

// A list of records that carry a nested list: `nested(record)` gives the
// nested records, written into objects of `nestedClass` and stored in the
// record object's list field `listField`.
template <typename Record, typename Nested>
jobject nestedRecordList(JNIEnv* env, const char* className, const char* nestedClass,
                         const char* listField, const std::vector<Record>& records,
                         Nested nested) {
    ListBuilder list(env);
    LocalRef<jclass> found = findClass(env, className);
    LocalRef<jclass> innerFound = findClass(env, nestedClass);
    const jclass cls = cachedClass(env, found.get());
    const jclass innerCls = cachedClass(env, innerFound.get());
    for (const Record& record : records) {
        LocalRef<jobject> element = newObject(env, cls);
        ListBuilder inner(env);
        jobject object = element.get();
        record.setObject(env, cls, object);
        for (const auto& item : nested(record)) {
            LocalRef<jobject> innerElement = newObject(env, innerCls);
            jobject innerObject = innerElement.get();
            item.setObject(env, innerCls, innerObject);
            inner.add(innerElement.get());
        }
        FieldWriter(env, cls, element.get()).setList(listField, inner.list());
        list.add(element.get());
    }
    return list.release();
}

// Reads every element of a list of records into a default-made Record.
template <typename Record>
std::vector<Record> readRecordList(JNIEnv* env, jobject list) {
    ListReader reader(env, list);
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(reader.size()));
    jclass previous = nullptr;  // the previous element's class, as cached
    for (int i = 0; i < reader.size(); ++i) {
        LocalRef<jobject> element = reader.get(i);
        if (!element.get()) continue;  // a null element carries no record
        Record record;
        LocalRef<jclass> found = classOf(env, element.get());
        jclass cls = previous;
        if (!previous || !env->IsSameObject(found.get(), previous)) {
            cls = cachedClass(env, found.get());
            // An uncached class is the local `found`, gone after this element.
            previous = cls == found.get() ? nullptr : cls;
        }
        jobject object = element.get();
        record.setFromObject(env, cls, object);
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace bridge

// The records' setObject and setFromObject, which the list helpers above use.
#include "bridge/Marshal.h"

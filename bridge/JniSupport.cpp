#include "bridge/JniSupport.h"

#include <stdexcept>

namespace bridge {

void checkJava(JNIEnv* env) {
    if (env->ExceptionCheck()) throw JavaPending{};
}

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
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}
}  // namespace

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int extra = 0;
        char32_t c = 0;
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
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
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
    if (!value) return std::string();
    const jsize length = env->GetStringLength(value);
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    if (length > 0) env->GetStringRegion(value, 0, length, reinterpret_cast<jchar*>(&units[0]));
    checkJava(env);
    return utf16ToUtf8(units.data(), units.size());
}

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
    if (env->ExceptionCheck()) return;
    jclass cls = env->FindClass("java/lang/RuntimeException");
    if (!cls) return;  // FindClass left its own exception pending
    const std::u16string units = utf8ToUtf16(message);
    jstring text = env->NewString(reinterpret_cast<const jchar*>(units.data()),
                                  static_cast<jsize>(units.size()));
    jmethodID init = text ? env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V") : nullptr;
    jobject error = init ? env->NewObject(cls, init, text) : nullptr;
    if (error) env->Throw(static_cast<jthrowable>(error));
    if (error) env->DeleteLocalRef(error);
    if (text) env->DeleteLocalRef(text);
    env->DeleteLocalRef(cls);
}

// --- fields -------------------------------------------------------------------

void FieldWriter::setInt(const char* name, int value) {
    env_->SetIntField(object_, fieldId(env_, cls_, name, "I"), value);
}

void FieldWriter::setBool(const char* name, bool value) {
    env_->SetBooleanField(object_, fieldId(env_, cls_, name, "Z"), value ? JNI_TRUE : JNI_FALSE);
}

void FieldWriter::setText(const char* name, const std::string& value) {
    jfieldID id = fieldId(env_, cls_, name, "Ljava/lang/String;");
    LocalRef<jstring> text = toJava(env_, value);
    env_->SetObjectField(object_, id, text.get());
}

void FieldWriter::setList(const char* name, jobject list) {
    env_->SetObjectField(object_, fieldId(env_, cls_, name, "Ljava/util/ArrayList;"), list);
}

int FieldReader::getInt(const char* name) {
    return env_->GetIntField(object_, fieldId(env_, cls_, name, "I"));
}

std::string FieldReader::getText(const char* name) {
    jfieldID id = fieldId(env_, cls_, name, "Ljava/lang/String;");
    LocalRef<jstring> text(env_, static_cast<jstring>(env_->GetObjectField(object_, id)));
    return fromJava(env_, text.get());
}

LocalRef<jobject> FieldReader::getList(const char* name) {
    jfieldID id = fieldId(env_, cls_, name, "Ljava/util/ArrayList;");
    return LocalRef<jobject>(env_, env_->GetObjectField(object_, id));
}

LocalRef<jobject> newObject(JNIEnv* env, jclass cls) {
    jmethodID init = methodId(env, cls, "<init>", "()V");
    LocalRef<jobject> object(env, env->NewObject(cls, init));
    if (!object.get()) {
        checkJava(env);
        throw std::runtime_error("object not created");
    }
    return object;
}

// --- lists --------------------------------------------------------------------

ListBuilder::ListBuilder(JNIEnv* env)
    : env_(env), cls_(findClass(env, "java/util/ArrayList")), add_(nullptr), list_(env, nullptr) {
    add_ = methodId(env, cls_.get(), "add", "(Ljava/lang/Object;)Z");
    list_ = newObject(env, cls_.get());
}

void ListBuilder::add(jobject element) {
    env_->CallBooleanMethod(list_.get(), add_, element);
    checkJava(env_);
}

ListReader::ListReader(JNIEnv* env, jobject list) : env_(env), list_(list) {
    if (!list) return;
    LocalRef<jclass> cls = findClass(env, "java/util/ArrayList");
    if (!env->IsInstanceOf(list, cls.get()))
        throw std::runtime_error("a list argument is not a java.util.ArrayList");
    jmethodID size = methodId(env, cls.get(), "size", "()I");
    get_ = methodId(env, cls.get(), "get", "(I)Ljava/lang/Object;");
    size_ = env->CallIntMethod(list, size);
    checkJava(env);
}

LocalRef<jobject> ListReader::get(int index) {
    LocalRef<jobject> element(env_, env_->CallObjectMethod(list_, get_, index));
    checkJava(env_);
    return element;
}

std::vector<std::string> readTextList(JNIEnv* env, jobject list, int limit) {
    ListReader reader(env, list);
    LocalRef<jclass> stringClass = findClass(env, "java/lang/String");
    const int count = limit < 0 || limit > reader.size() ? reader.size() : limit;
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        LocalRef<jobject> element = reader.get(i);
        if (element.get() && !env->IsInstanceOf(element.get(), stringClass.get()))
            throw std::runtime_error("a list of texts holds an element that is not a string");
        texts.push_back(fromJava(env, static_cast<jstring>(element.get())));
    }
    return texts;
}

}  // namespace bridge

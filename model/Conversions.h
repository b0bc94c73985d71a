#pragma once
// Forward declarations for the conversions that records carry. Each is defined
// next to the source it reads: database rows in store/, server JSON in net/,
// the screens' objects in bridge/ (the JNI types are declared here as jni.h
// names them, so model/ needs no JDK or NDK header).
#include <rapidjson/fwd.h>

namespace SQLite {
class Statement;
}

using JsonAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

#if defined(__ANDROID__)
struct _JNIEnv;
using JniEnvType = _JNIEnv;
#else
struct JNIEnv_;
using JniEnvType = JNIEnv_;
#endif
class _jobject;
class _jclass;
using JniObject = _jobject*;
using JniClass = _jclass*;

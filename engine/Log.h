#pragma once
// Debug log of the platform layer. Lines carry a tag ("TEST JNI MAIN", ...).
// Silent unless switched on with setLogEnabled(true) or the environment
// variable PARENTS_LOG=1; then lines go to standard error. Never log secrets.
#include <string>

#include "base/PrintfFormat.h"

namespace engine {

bool logEnabled();
void setLogEnabled(bool on);
void log(const char* tag, const char* format, ...) PARENTS_PRINTF_FORMAT(2, 3);

}  // namespace engine

#pragma once
// Marks the JNI entry points as the library's only exported symbols (the
// library is built with hidden visibility; a version script keeps every
// other symbol, the linked static libraries' included, local).
#define PARENTS_EXPORT __attribute__((visibility("default")))

#pragma once
// PARENTS_PRINTF_FORMAT(f, a): lets the compiler check the arguments of a
// printf-style function against its format text (parameter f, the variable
// arguments from a; member functions count `this` as parameter 1 only when
// they are not static). GCC and clang know the check; any other compiler
// builds the same code without it.
#if defined(__GNUC__) || defined(__clang__)
#define PARENTS_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define PARENTS_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

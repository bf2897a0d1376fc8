// GCC 12 at -O3 warns that std::string's inlined copies may overlap ("accessing 9223372036854775810
// or more bytes ... [-Wrestrict]") where a short literal is joined to or assigned into a string:
// a known false warning of that compiler (GCC bug 105651), fixed in later releases. The pair of
// macros silences it around such a line only, and nowhere else.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define DUOSCOPE_FALSE_RESTRICT_WARNING_OFF                                                        \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define DUOSCOPE_FALSE_RESTRICT_WARNING_ON _Pragma("GCC diagnostic pop")
#else
#define DUOSCOPE_FALSE_RESTRICT_WARNING_OFF
#define DUOSCOPE_FALSE_RESTRICT_WARNING_ON
#endif

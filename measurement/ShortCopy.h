#pragma once
// Copies of the short texts a report is made of (a column is 20 to 30
// characters): two overlapping moves of a fixed size, which the compiler
// keeps inline, instead of a call of memcpy for each text.

#include <cstddef>
#include <cstring>

inline void CopyShortText(char* to, const char* from, size_t n)
{
    if (n >= 16 && n <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else {
        std::memcpy(to, from, n);
    }
}

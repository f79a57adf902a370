#pragma once
// Eight decimal digits written at once, for the number texts of every
// report: the program's and the simulated counter's alike. Header only, so
// that the counter library takes it without linking any of the program.

#include <cstdint>
#include <cstring>

/// The eight digits of block (below 10^8) at `at`, leading zeros included:
/// the block's two halves of four digits side by side in one word, split into
/// pairs and then into digits in every lane at once (x * 10486 >> 20 is
/// x / 100 below 43699, x * 103 >> 10 is x / 10 below 179).
inline void PutEightDigits(char* at, uint32_t block)
{
    uint64_t x = (block / 10000) | (static_cast<uint64_t>(block % 10000) << 32);
    const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = ((x - hundreds * 100) << 16) | hundreds;
    const uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    x = ((x - tens * 10) << 8) | tens;
    x |= 0x3030303030303030ULL;
    std::memcpy(at, &x, 8);
}

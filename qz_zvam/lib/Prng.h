#pragma once
// Seeded pseudo-random generator of the simulated counter. Every device owns
// one, so the same seed and options always give the same report stream.

#include <cstdint>

namespace qzsim {

/// xoshiro256** seeded through splitmix64; fast and reproducible on every platform.
class TPrng {
public:
    explicit TPrng(uint64_t seed = 1) { Seed(seed); }

    void Seed(uint64_t seed)
    {
        for (auto& word : s_) {
            seed += 0x9E3779B97F4A7C15ULL;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            word = z ^ (z >> 31);
        }
    }

    uint64_t Next()
    {
        const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 45);
        return result;
    }

    /// Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    /// Uniform integer in [0, n); n > 0.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }

    /// Approximately standard normal: the sum of four 16-bit uniforms, scaled
    /// to unit variance. Much cheaper than Box-Muller, and noise of a simulated
    /// oscillator needs no better tails.
    double Normal()
    {
        const uint64_t r = Next();
        const double sum =
            static_cast<double>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
        // Four uniforms on [0, 65536) have mean 131070 and variance 4 * 65536^2 / 12.
        constexpr double Mean = 2.0 * 65535.0;
        constexpr double InvSigma = 1.0 / 37837.2270; // sqrt(4 * 65536^2 / 12)
        return (sum - Mean) * InvSigma;
    }

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4] = {};
};

} // namespace qzsim

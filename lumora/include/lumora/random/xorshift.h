// Marsaglia's xorshift128 generator, the seeded random stream of every effect:
// the same seed gives the same numbers on every machine and every run.
#pragma once

#include <cstdint>

namespace Lumora {

class XorShift128 {
public:
    explicit XorShift128(int seed) {
        std::uint32_t const s = static_cast<std::uint32_t>(seed);
        x = s ^ 123456789u;
        y = rotl(s, 8) ^ 362436069u;
        z = rotr(s, 8) ^ 521288629u;
        w = rotl(s, 16) ^ 88675123u;
    }

    // One step; the new w.
    std::uint32_t next() {
        std::uint32_t const t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // next() / max, in 0..1 inclusive.
    double uniform() { return static_cast<double>(next()) / static_cast<double>(max); }

    std::uint32_t x, y, z, w;
    static constexpr std::uint32_t max = 0xFFFFFFFFu;

private:
    static constexpr std::uint32_t rotl(std::uint32_t v, int k) { return (v << k) | (v >> (32 - k)); }
    static constexpr std::uint32_t rotr(std::uint32_t v, int k) { return (v >> k) | (v << (32 - k)); }
};

// Shuffles table[0..n) in place: entry i trades places with entry
// (int)(uniform() * n) (n - 1 when that gives n), for i = 0..n - 1 in order.
inline void shuffleIndices(int* table, int n, XorShift128& generator) {
    for (int i = 0; i < n; ++i) {
        double const r = generator.uniform() * n;
        int j = static_cast<int>(r);
        if (j >= n) j = n - 1;
        int const t = table[i];
        table[i] = table[j];
        table[j] = t;
    }
}

}  // namespace Lumora

// CRandom: the generator's random streams (xoshiro256** seeded through
// splitmix64). A stream is named by (seed, purpose, item), so each goods'
// data does not depend on how many draws other goods made.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace terminal {

// Produces a repeatable sequence of 64-bit numbers from a three-part key and shapes it into
// uniform, integer and normal draws. The constructor mixes the key into one word and expands that
// into the four state words, which Next then advances. The other draws all go through Next, so the
// order of calls on an instance determines its results.
class CRandom {
public:
    CRandom(uint64_t seed, uint64_t stream, uint64_t item)
    {
        uint64_t x = seed ^ (stream * 0x9E3779B97F4A7C15ull) ^ (item * 0xD1B54A32D192ED03ull);
        for (auto& s : m_state)
            s = SplitMix(x);
    }
    uint64_t Next()
    {
        const uint64_t result = Rotl(m_state[1] * 5, 7) * 9;
        const uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = Rotl(m_state[3], 45);
        return result;
    }
    // The top 53 bits fill a double's precision, giving values from 0 up to but not including 1.
    double Uniform() { return double(Next() >> 11) * 0x1.0p-53; }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // With n of zero or less the result is 0 and the stream does not advance.
    int Below(int n) { return n <= 0 ? 0 : int(Next() % uint64_t(n)); }
    double Normal()
    {
        // Each pair of uniforms yields two normals; the second waits here for the next call.
        if (m_haveSpare) {
            m_haveSpare = false;
            return m_spare;
        }
        double u = Uniform();
        // Keeps the logarithm below finite.
        while (u <= 1e-300)
            u = Uniform();
        const double v = Uniform();
        const double r = std::sqrt(-2.0 * std::log(u));
        m_spare = r * std::sin(2.0 * std::numbers::pi * v);
        m_haveSpare = true;
        return r * std::cos(2.0 * std::numbers::pi * v);
    }

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static uint64_t SplitMix(uint64_t& x)
    {
        uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::array<uint64_t, 4> m_state{};
    double m_spare = 0;
    bool m_haveSpare = false;
};

} // namespace terminal

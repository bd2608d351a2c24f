// The engine's Mersenne Twister (MT19937, standard seeding), used for random numbers in scripts.
#pragma once

#include <array>
#include <cstdint>

namespace qelmar {

class Mt19937 {
  public:
    // Seeding sets index_ to kN, so the first next() twists all 624 words before it returns any.
    explicit Mt19937(uint32_t seed = 5489u) { this->seed(seed); }

    void seed(uint32_t s) {
        state_[0] = s;
        for (uint32_t i = 1; i < kN; ++i)
            state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
        index_ = kN;
    }

    uint32_t next() {
        if (index_ >= kN) twist();
        uint32_t y = state_[index_++];
        // Four shift-and-mask steps scramble the raw state word before it is returned.
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

  private:
    static constexpr uint32_t kN = 624, kM = 397;

    void twist() {
        for (uint32_t i = 0; i < kN; ++i) {
            // The top bit of word i is joined with the low 31 bits of the next word. The modulo
            // wraps the last word to state_[0], which this pass has already rewritten, so the
            // update works in place.
            uint32_t y = (state_[i] & 0x80000000u) | (state_[(i + 1) % kN] & 0x7fffffffu);
            state_[i] = state_[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1) ? 0x9908b0dfu : 0u);
        }
        index_ = 0;
    }

    std::array<uint32_t, kN> state_{};
    uint32_t index_ = kN;
};

} // namespace qelmar

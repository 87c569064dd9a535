#ifndef TRELVO_COMMON_MTRAND_H
#define TRELVO_COMMON_MTRAND_H

// Mersenne twister MT19937 with the standard seeding (default seed 5489),
// reload and tempering. One object belongs to one thread at a time.

#include <cstdint>

namespace trelvo {

class MTRand_int32 {
public:
    MTRand_int32();
    explicit MTRand_int32(uint32_t seed);
    virtual ~MTRand_int32();

    void seed(uint32_t seed);
    // Regenerates the 624 state words; index = 0.
    void reload();
    // The next tempered 32-bit draw.
    uint32_t randInt();
    uint32_t operator()() { return randInt(); }

    static const int N = 624;

private:
    uint32_t state[N];
    int index;
    bool initialised;
};

// Doubles in the closed interval [0, 1].
class MTRand_closed : public MTRand_int32 {
public:
    MTRand_closed() = default;
    explicit MTRand_closed(uint32_t seed) : MTRand_int32(seed) {}
    double operator()() { return static_cast<double>(randInt()) * (1.0 / 4294967295.0); }
};

}  // namespace trelvo

#endif

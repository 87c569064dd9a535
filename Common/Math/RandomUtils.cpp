/*
 * A linear congruential generator whose 32-bit state sits in one process-wide atomic, together
 * with its seeding and index sampling built on it. Seeding takes the environment value when that
 * is valid and the clock otherwise, and hands the same number to the C library. Until something
 * seeds it the state starts at 1, so the sequence is then the same in every run.
 */
#include "Common/Math/RandomUtils.h"

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace trelvo {

namespace {

std::atomic<uint32_t>& randomState()
{
    static std::atomic<uint32_t> state(1u);
    return state;
}

uint32_t step(uint32_t state)
{
    return state * 214013u + 2531011u;
}

}  // namespace

int sharedRandom()
{
    std::atomic<uint32_t>& state = randomState();
    uint32_t current = state.load(std::memory_order_relaxed);
    uint32_t next = step(current);
    // A failed exchange loads the other thread's state into current, so next must be recomputed;
    // that way no two calls take the same step.
    while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed))
        next = step(current);
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    // State 1 steps to 2745024, which gives 41.
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

void seedSharedRandom(unsigned int seed)
{
    randomState().store(seed, std::memory_order_relaxed);
}

bool getFixedRandomSeed(unsigned int& seed)
{
    const char* text = std::getenv(RANDOM_SEED_VARIABLE);
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    const char* p = text;
    // Stopping once value exceeds 32 bits keeps the 64-bit sum from overflowing, however long the
    // text is.
    for (; *p >= '0' && *p <= '9' && value <= 0xFFFFFFFFu; ++p)
        value = value * 10u + static_cast<uint64_t>(*p - '0');
    if (*p || value > 0xFFFFFFFFu) {
        static std::atomic<bool> warned(false);
        if (!warned.exchange(true))
            logWarning("%s=\"%s\" is not a number from 0 to 4294967295: random seeds come from the clock",
                       RANDOM_SEED_VARIABLE, text);
        return false;
    }
    seed = static_cast<unsigned int>(value);
    return true;
}

void seedRandomFromClock()
{
    unsigned int seed = 0;
    if (!getFixedRandomSeed(seed)) {
        const int64_t seconds = static_cast<int64_t>(common::getTimeSecondsPrecise());
        seed = static_cast<unsigned int>(static_cast<uint64_t>(seconds) & 0xFFFFFFFFu);
    }
    seedSharedRandom(seed);
    std::srand(seed);
}

bool sampleDistinctIndices(int range, int count, int* indices, int maxTries)
{
    if (count > range)
        return false;
    if (count <= 0)
        return true;
    if (range <= 0 || !indices)
        return false;
    for (int i = 0; i < count; ++i) {
        int failedTries = 0;
        for (;;) {
            const int v = sharedRandom() % range;
            bool used = false;
            for (int k = 0; k < i; ++k) {
                if (indices[k] == v) {
                    used = true;
                    break;
                }
            }
            if (!used) {
                indices[i] = v;
                break;
            }
            if (++failedTries >= maxTries)
                return false;
        }
    }
    return true;
}

}  // namespace trelvo

/*
 * Expands a seed into 624 state words, renews the whole block whenever it is used up, and tempers
 * one word per draw.
 */
#include "Common/Math/MTRand.h"

namespace trelvo {

namespace {
const int M = 397;
const uint32_t MATRIX_A = 0x9908B0DFu;
const uint32_t UPPER_MASK = 0x80000000u;
const uint32_t LOWER_MASK = 0x7FFFFFFFu;
}  // namespace

const int MTRand_int32::N;

MTRand_int32::MTRand_int32() : index(N), initialised(false)
{
    seed(5489u);
}

MTRand_int32::MTRand_int32(uint32_t s) : index(N), initialised(false)
{
    seed(s);
}

MTRand_int32::~MTRand_int32() = default;

void MTRand_int32::seed(uint32_t s)
{
    state[0] = s;
    for (int i = 1; i < N; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Marks the block as used up, so the first draw reloads before handing anything out.
    index = N;
    initialised = true;
}

void MTRand_int32::reload()
{
    // Works in place in ascending order: from i = 227 on, state[(i + M) % N] is an already renewed
    // word.
    for (int i = 0; i < N; ++i) {
        const uint32_t y = (state[i] & UPPER_MASK) | (state[(i + 1) % N] & LOWER_MASK);
        state[i] = state[(i + M) % N] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
    }
    index = 0;
}

uint32_t MTRand_int32::randInt()
{
    if (index >= N)
        reload();
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace trelvo

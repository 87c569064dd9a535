#ifndef TRELVO_COMMON_RANDOMUTILS_H
#define TRELVO_COMMON_RANDOMUTILS_H

// The process-wide 15-bit generator (0..32767) for every caller that expects
// the range of a classic rand(), plus clock seeding and index sampling.

namespace trelvo {

const int SHARED_RANDOM_MAX = 32767;

// Next value in 0..SHARED_RANDOM_MAX. Safe to call from several threads.
int sharedRandom();
void seedSharedRandom(unsigned int seed);

// The environment variable that fixes the seed, so that runs repeat: a decimal
// number 0 .. 4294967295. Unset or empty, seeds come from the clock.
const char* const RANDOM_SEED_VARIABLE = "TRELVO_RANDOM_SEED";

// The fixed seed when the variable holds one; false otherwise (a value that
// is not such a number is reported once as a warning and ignored).
bool getFixedRandomSeed(unsigned int& seed);

// Seeds the shared generator (and the C library's srand) with the fixed seed
// when one is set, else with the low 32 bits of the precise clock's whole
// seconds.
void seedRandomFromClock();

// 'count' distinct values in [0, range) drawn from the shared generator into
// 'indices'. false when count exceeds range, range is not positive, or one
// position needed more than maxTries redraws (maxTries <= 0: no redraws);
// the values written so far stay in the array.
bool sampleDistinctIndices(int range, int count, int* indices, int maxTries);

}  // namespace trelvo

#endif

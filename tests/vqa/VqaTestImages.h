/*
 * Builds test input from seeded random generators: grey pictures with many corners, and feature
 * points filled with random bytes. A picture's pic borrows the pixels held in pel, so it is usable
 * only while that vector keeps its storage.
 */
#ifndef TRELVO_TESTS_VQA_VQATESTIMAGES_H
#define TRELVO_TESTS_VQA_VQATESTIMAGES_H

// Pictures and feature lists for the accelerator tests.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vqa/VisionAcc.h"

namespace vqatest {

// A textured grey picture: smooth blobs and noise, many corners.
struct TestPicture {
    std::vector<uint8_t> pel;
    vqa::tPic pic;
    TestPicture(int32_t dx, int32_t dy, uint32_t seed, int32_t stride = 0)
        : pel(size_t(stride ? stride : dx) * size_t(dy)), pic{nullptr, dx, dy, stride ? stride : dx}
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> noise(0, 40);
        for (int32_t y = 0; y < dy; ++y)
            for (int32_t x = 0; x < dx; ++x) {
                // The largest sum is 120 + 50 plus 40 of noise = 210, so the cast to a byte loses
                // nothing.
                const int blob = ((x / 9 + y / 7) % 3) * 60 + ((x * x + 3 * y) / 50 % 2) * 50;
                pel[size_t(y) * size_t(pic.S) + size_t(x)] = uint8_t(blob + noise(rng));
            }
        pic.Pel = pel.data();
    }
};

inline std::vector<vqa::FtPoint> randomPoints(size_t n, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<vqa::FtPoint> v(n);
    for (vqa::FtPoint& p : v) {
        // Fields other than the 36 random bytes stay zero.
        std::memset(&p, 0, sizeof(p));
        for (int i = 0; i < 36; ++i) p.d[i] = uint8_t(byte(rng));
    }
    return v;
}

}  // namespace vqatest

#endif

/*
 * Tests computeDescriptors36 on synthetic grey pictures, covering its error codes, its border rule
 * and its handling of padded rows. Picture owns the pixels and the view passed to the function.
 * Records are prefilled with a known byte, so the tests can tell written ones from skipped ones.
 */
#include "TrelvoVisionLib/VisionDescriptor36.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace trelvo::vision;

namespace {

// view.data points into pixels, so the vector must not be resized while the view is in use, and a
// copied Picture would still view the original's pixels.
struct Picture {
    std::vector<uint8_t> pixels;
    ImageU8 view;
    Picture(int w, int h, int stride) : pixels(static_cast<std::size_t>(stride) * h)
    {
        // The value comes from bits 24 to 31 of the product, giving a repeatable texture. It
        // depends on the buffer index, not on x and y, so pictures with different strides hold
        // different pixels.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
        view = ImageU8{pixels.data(), w, h, stride};
    }
};

bool allZero(const FeatureDescriptor36& d)
{
    for (uint8_t b : d.bytes)
        if (b)
            return false;
    return true;
}

}  // namespace

TEST(VisionDescriptor36Test, ResultCodes)
{
    Picture pic(60, 50, 64);
    FeatureDescriptor36 records[3];
    // Valid bins run from 0 to 35, so 36 is the first value past the end and makes record 1 fail.
    int32_t bins[3] = {0, 36, 5};
    Point2i points[3] = {{30, 25}, {30, 25}, {31, 25}};
    std::memset(records, 0xEE, sizeof(records));
    EXPECT_EQ(computeDescriptors36(records, 3, bins, points, &pic.view), 6);
    EXPECT_FALSE(allZero(records[0]));
    EXPECT_NE(records[0].bytes[0], 0xEE);
    EXPECT_EQ(records[1].bytes[0], 0xEE);  // left untouched from the bad bin on
    EXPECT_EQ(records[2].bytes[0], 0xEE);

    int32_t negative[1] = {-1};
    EXPECT_EQ(computeDescriptors36(records, 1, negative, points, &pic.view), 6);
    // With a count of 1 only bins[0] = 0 is in reach, so the bad second bin cannot influence these
    // codes.
    EXPECT_EQ(computeDescriptors36(nullptr, 1, bins, points, &pic.view), 4);
    EXPECT_EQ(computeDescriptors36(records, 1, nullptr, points, &pic.view), 4);
    EXPECT_EQ(computeDescriptors36(records, 1, bins, nullptr, &pic.view), 4);
    EXPECT_EQ(computeDescriptors36(records, 1, bins, points, nullptr), validateImageU8(nullptr));
    ImageU8 bad = pic.view;
    bad.stride = 10;
    // Rules out 0 first; otherwise the equality below would also hold if both functions accepted a
    // stride of 10 for width 60.
    EXPECT_NE(computeDescriptors36(records, 1, bins, points, &bad), 0);
    EXPECT_EQ(computeDescriptors36(records, 1, bins, points, &bad), validateImageU8(&bad));
}

TEST(VisionDescriptor36Test, BorderAndStride)
{
    // The same pixels with a padded stride give the same descriptors.
    Picture dense(60, 50, 60);
    Picture padded(60, 50, 80);
    for (int y = 0; y < 50; ++y)
        std::memcpy(&padded.pixels[static_cast<std::size_t>(y) * 80], &dense.pixels[static_cast<std::size_t>(y) * 60], 60);
    // The points straddle the border limits. In a 60 x 50 picture x is described from 14 to 45 and
    // y from 14 to 35, which leaves 14 pixels on every side.
    const Point2i points[] = {{13, 25}, {14, 25}, {45, 25}, {46, 25}, {30, 13}, {30, 14}, {30, 35}, {30, 36}};
    const int n = 8;
    int32_t bins[n];
    for (int i = 0; i < n; ++i)
        bins[i] = 4 * i;
    FeatureDescriptor36 a[n], b[n];
    // Starting from zero, an undescribed point compares as zero whether the call clears its record
    // or skips it.
    std::memset(a, 0, sizeof(a));
    std::memset(b, 0, sizeof(b));
    ASSERT_EQ(computeDescriptors36(a, n, bins, points, &dense.view), 0);
    ASSERT_EQ(computeDescriptors36(b, n, bins, points, &padded.view), 0);
    const bool described[] = {false, true, true, false, false, true, true, false};
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(!allZero(a[i]), described[i]) << i;
        EXPECT_EQ(std::memcmp(a[i].bytes, b[i].bytes, 36), 0) << i;
    }
}

#ifndef TRELVO_TESTS_VISIONTESTUTIL_H
#define TRELVO_TESTS_VISIONTESTUTIL_H

#include "TrelvoVisionLib/VisionImage.h"

#include <cstdint>
#include <random>
#include <vector>

namespace visiontest {

// Pixel storage sized exactly to its rows (no slack after the last row), so
// the address sanitizer sees any read or write past the image.
struct Buffer {
    std::vector<uint8_t> bytes;
    trelvo::vision::Image image{};

    Buffer(int32_t width, int32_t height, int32_t format, int32_t stride, uint8_t fill = 0)
    {
        const bool planar = trelvo::vision::isPlanarFormat(format);
        const size_t rows = planar ? static_cast<size_t>(height) + height / 2 : static_cast<size_t>(height);
        bytes.assign(static_cast<size_t>(stride) * rows, fill);
        image = {bytes.data(), width, height, stride, static_cast<trelvo::vision::PixelFormat>(format), 0, 0};
    }
    void randomise(uint32_t seed)
    {
        std::mt19937 gen(seed);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(gen());
    }
    uint8_t* row(int32_t r) { return bytes.data() + static_cast<size_t>(r) * image.stride; }
};

struct Gray {
    std::vector<uint8_t> bytes;
    trelvo::vision::ImageU8 image{};

    Gray(int32_t width, int32_t height, int32_t stride = 0, uint8_t fill = 0)
    {
        if (stride == 0)
            stride = width;
        // The last row ends at its width so overreads are caught.
        bytes.assign(static_cast<size_t>(stride) * (height - 1) + width, fill);
        image = {bytes.data(), width, height, stride};
    }
    void randomise(uint32_t seed)
    {
        std::mt19937 gen(seed);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(gen());
    }
    uint8_t& at(int32_t x, int32_t y) { return bytes[static_cast<size_t>(y) * image.stride + x]; }
    uint8_t at(int32_t x, int32_t y) const { return bytes[static_cast<size_t>(y) * image.stride + x]; }
};

}  // namespace visiontest

#endif

/*
 * Turns a reference picture into a fixed-size template that a sampled patch can be compared with
 * pixel by pixel. prepareMarkerTemplate checks and resamples the picture, smooths it when it is
 * grey, and passes it to the constructor, which keeps its own packed copy without row padding. A
 * binary template then gets one bit per pixel, a grey one its mean and variance from
 * byteMeanVariance.
 */
#include "Tracking/Markers/MarkerTemplate.h"

#include "Common/Images/BoxFilter.h"
#include "Common/Images/ImageDrawing.h"

#include <cstdint>

namespace trelvo {
namespace tracking {

void byteMeanVariance(const unsigned char* bytes, int n, int& mean, int& variance)
{
    if (n <= 0) {
        mean = 0;
        variance = 0;
        return;
    }
    if (n == 1) {
        mean = bytes[0];
        variance = 0;
        return;
    }
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += bytes[i];
    // Rounded to the nearest integer, and the squares below are taken about this rounded value, so
    // the variance can differ from the exact one: bytes 1 and 2 give mean 2 and variance 1, where
    // the exact variance is 0.5.
    mean = static_cast<int>(static_cast<double>(sum) / n + 0.5);
    int64_t squares = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t d = bytes[i] - mean;
        squares += d * d;
    }
    variance = static_cast<int>(static_cast<double>(squares) / (n - 1) + 0.5);
}

MarkerTemplate::MarkerTemplate(const graphics::const_Image& image, float qualityThreshold_, bool binary_,
                               unsigned char threshold_)
    : width(image.getWidth()), height(image.getHeight()), mean(0), variance(0), qualityThreshold(qualityThreshold_),
      binary(binary_), threshold(threshold_)
{
    const int n = width > 0 && height > 0 ? width * height : 0;
    // Zero-filled, so an image without data yields an all-black template instead of undefined
    // bytes.
    pixels.reset(new unsigned char[static_cast<size_t>(n > 0 ? n : 1)]());
    if (image.getData()) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y * width + x)] =
                    image.getData()[static_cast<std::ptrdiff_t>(y) * image.getStride() + x];
    }
    if (binary) {
        bits.reset(new unsigned char[static_cast<size_t>(n > 0 ? n : 1)]());
        for (int i = 0; i < n; ++i)
            bits[static_cast<size_t>(i)] = threshold < pixels[static_cast<size_t>(i)] ? 1 : 0;
    } else {
        byteMeanVariance(pixels.get(), n, mean, variance);
    }
}

MarkerTemplate* prepareMarkerTemplate(const graphics::const_Image& grey, float qualityThreshold, bool binary,
                                      unsigned char threshold)
{
    if (grey.getColorFormat() != common::ECF_GRAY8 || !grey.getData() || grey.getWidth() < 1 || grey.getHeight() < 1)
        return nullptr;
    const int size = binary ? BINARY_TEMPLATE_SIZE : GREY_TEMPLATE_SIZE;
    graphics::Image resized(size, size, common::ECF_GRAY8);
    if (!resized.getData())
        return nullptr;
    resized.setOriginIsUpperLeft(grey.isOriginUpperLeft());
    if (grey.getWidth() == size && grey.getHeight() == size) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                resized.getData()[y * resized.getStride() + x] =
                    grey.getData()[static_cast<std::ptrdiff_t>(y) * grey.getStride() + x];
    } else {
        // Destination to source of diag(size / width, size / height, 1).
        const float H[9] = {static_cast<float>(grey.getWidth()) / size, 0.0f, 0.0f,
                            0.0f, static_cast<float>(grey.getHeight()) / size, 0.0f,
                            0.0f, 0.0f, 1.0f};
        // H takes destination pixels to source pixels: for a picture 128 wide and a grey template
        // the factor is 128 / 64 = 2, so column 10 reads from column 20.
        graphics::warpBilinearGray(resized.getData(), size, size, resized.getStride(), grey.getData(),
                                   grey.getWidth(), grey.getHeight(), grey.getStride(), H, 0);
    }
    // Must come before the constructor, which takes mean and variance from the smoothed pixels.
    if (!binary)
        boxFilter(resized, resized, 3);
    // The caller owns the returned object.
    return new MarkerTemplate(resized, qualityThreshold, binary, threshold);
}

}  // namespace tracking
}  // namespace trelvo

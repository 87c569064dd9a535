#ifndef TRELVO_TRACKING_MARKERS_MARKERTEMPLATE_H
#define TRELVO_TRACKING_MARKERS_MARKERTEMPLATE_H

// The prepared reference image of a picture marker: 32 x 32 bits for binary
// matching, or a smoothed 64 x 64 grey image with its mean and variance for
// normalised cross-correlation.

#include "Common/Images/Image.h"

#include <memory>

namespace trelvo {
namespace tracking {

const int BINARY_TEMPLATE_SIZE = 32;
const int GREY_TEMPLATE_SIZE = 64;

// Integer mean (rounded) and sample variance (rounded, about that mean).
void byteMeanVariance(const unsigned char* bytes, int n, int& mean, int& variance);

class MarkerTemplate {
public:
    // image: 8-bit grey, already at the template size.
    MarkerTemplate(const graphics::const_Image& image, float qualityThreshold, bool binary, unsigned char threshold);

    MarkerTemplate(const MarkerTemplate&) = delete;
    MarkerTemplate& operator=(const MarkerTemplate&) = delete;

    const unsigned char* getPixels() const { return pixels.get(); }
    // 1 where threshold < pixel (binary templates only, else null).
    const unsigned char* getBits() const { return bits.get(); }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getMean() const { return mean; }
    int getVariance() const { return variance; }
    float getQualityThreshold() const { return qualityThreshold; }
    bool isBinary() const { return binary; }
    unsigned char getThreshold() const { return threshold; }

private:
    std::unique_ptr<unsigned char[]> pixels;
    int width;
    int height;
    int mean;
    int variance;
    float qualityThreshold;
    bool binary;
    unsigned char threshold;
    std::unique_ptr<unsigned char[]> bits;
};

// Resamples an 8-bit grey reference image to 32 x 32 (binary) or 64 x 64 and
// box-filters the grey one (radius 3) before building the template. Null
// for an image that is not 8-bit grey with pixels.
MarkerTemplate* prepareMarkerTemplate(const graphics::const_Image& grey, float qualityThreshold, bool binary,
                                      unsigned char threshold);

}  // namespace tracking
}  // namespace trelvo

#endif

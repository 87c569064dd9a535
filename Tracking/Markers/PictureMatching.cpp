/*
 * Samples the area of a candidate quad through a homography into a square patch and scores that
 * patch against the templates in four orientations. patchToImageMapping builds the patch-to-image
 * matrix that both matchers take as M, and orientedPatchPixel tells them which patch pixel belongs
 * to a template pixel. The binary matcher counts equal bits, the grey one computes a normalised
 * cross-correlation. Both return the winning COS index or 0, and share the score map with the
 * caller, so earlier quads raise the bar for later ones.
 */
#include "Tracking/Markers/PictureMatching.h"

#include "Common/Images/ImageDrawing.h"

#include <cmath>
#include <cstdint>

namespace trelvo {
namespace tracking {

void patchToImageMapping(const float H[9], int n, int d, float M[9])
{
    // The inverse of T sends patch coordinate u to u * scale + offset. For n = 32, d = 1 that is u
    // / 32 - 0.5, so u = 0 lands on -0.5 and u = 16 on 0; with d = 2 it is u / 64 - 0.25, which
    // covers only the middle half of the model square.
    const float scale = 1.0f / static_cast<float>(n * d);
    const float offset = -0.5f * static_cast<float>(n) * scale;
    // H * [[scale, 0, offset], [0, scale, offset], [0, 0, 1]]
    for (int r = 0; r < 3; ++r) {
        M[3 * r + 0] = H[3 * r + 0] * scale;
        M[3 * r + 1] = H[3 * r + 1] * scale;
        M[3 * r + 2] = H[3 * r + 0] * offset + H[3 * r + 1] * offset + H[3 * r + 2];
    }
}

void orientedPatchPixel(int r, int n, int a, int b, int& row, int& column)
{
    // Each case turns the patch by a further quarter. For n = 32 the template pixel (0, 0) pairs
    // with patch pixel (0, 0), (0, 31), (31, 31) and (31, 0) for r = 0 to 3.
    // SquareMarkerTracking::record undoes the same r on the corners, so the two must keep the same
    // sense of rotation.
    switch (r & 3) {
    case 0:
        row = a, column = b;
        break;
    case 1:
        row = b, column = n - 1 - a;
        break;
    case 2:
        row = n - 1 - a, column = n - 1 - b;
        break;
    default:
        row = n - 1 - b, column = a;
        break;
    }
}

int matchBinaryTemplates(const graphics::const_Image& binary, const float M[9], const TemplateMap& templates,
                         PictureScores& scores, unsigned char* samples, int& rotation)
{
    const int n = BINARY_TEMPLATE_SIZE;
    const int w = binary.getWidth();
    const int h = binary.getHeight();
    if (!binary.getData())
        return 0;
    int inside = 0;
    for (int v = 0; v < n; ++v) {
        for (int u = 0; u < n; ++u) {
            const float fu = static_cast<float>(u);
            const float fv = static_cast<float>(v);
            const float den = M[6] * fu + M[7] * fv + M[8];
            const float x = (M[0] * fu + M[1] * fv + M[2]) / den;
            const float y = (M[3] * fu + M[4] * fv + M[5]) / den;
            // Template bits are 0 or 1, so a sample left at 2 for a point off the image never
            // agrees with one.
            unsigned char sample = 2;
            // Truncation towards zero; the range test also rejects non-finite values.
            if (x > -1.0f && x < static_cast<float>(w) && y > -1.0f && y < static_cast<float>(h)) {
                const int xi = static_cast<int>(x);
                const int yi = static_cast<int>(y);
                sample = binary.getData()[static_cast<std::ptrdiff_t>(yi) * binary.getStride() + xi];
                ++inside;
            }
            samples[v * n + u] = sample;
        }
    }
    // Of 1024 samples at least 922 must be inside. This return leaves rotation as it was.
    if (static_cast<float>(inside) / static_cast<float>(n * n) < 0.9f)
        return 0;
    float best = 0.0f;
    int result = 0;
    int bestRotation = 0;
    for (const TemplateMap::value_type& entry : templates) {
        const MarkerTemplate* t = entry.second;
        if (!t || !t->isBinary() || !t->getBits() || t->getWidth() != n || t->getHeight() != n)
            continue;
        PictureScores::const_iterator it = scores.find(entry.first);
        const float previous = it == scores.end() ? 0.0f : it->second;
        const unsigned char* bits = t->getBits();
        for (int r = 0; r < 4; ++r) {
            int agree = 0;
            for (int a = 0; a < n; ++a) {
                for (int b = 0; b < n; ++b) {
                    int row = 0, column = 0;
                    orientedPatchPixel(r, n, a, b, row, column);
                    agree += bits[a * n + b] == samples[row * n + column];
                }
            }
            // Relative to the samples inside the image, so a marker slightly cut off by the border
            // can still reach 1.
            const float score = static_cast<float>(agree) / static_cast<float>(inside);
            // All comparisons are strict: on a tie the lower COS index and the lower orientation
            // stay. The score is stored as soon as it leads, even if a later template in this loop
            // overtakes it.
            if (score > best && score > t->getQualityThreshold() && score > previous) {
                best = score;
                result = entry.first;
                bestRotation = r;
                scores[entry.first] = score;
            }
        }
    }
    rotation = bestRotation;
    return result;
}

int matchGreyTemplates(const graphics::const_Image& grey, const float M[9], const TemplateMap& templates,
                       PictureScores& scores, graphics::Image& patch, int& rotation)
{
    const int n = GREY_TEMPLATE_SIZE;
    if (!grey.getData() || grey.getColorFormat() != common::ECF_GRAY8 || !patch.getData() || patch.getWidth() != n ||
        patch.getHeight() != n)
        return 0;
    const unsigned char* src = grey.getData();
    int stride = grey.getStride();
    // Starting at the last row with a negative stride flips the image without copying: with 480
    // rows, patch coordinates for row 0 read memory row 479.
    if (grey.isOriginUpperLeft()) {
        src += static_cast<std::ptrdiff_t>(grey.getHeight() - 1) * stride;
        stride = -stride;
    }
    graphics::warpBilinearGray(patch.getData(), n, n, patch.getStride(), src, grey.getWidth(), grey.getHeight(),
                               stride, M, 0);
    unsigned char pixels[GREY_TEMPLATE_SIZE * GREY_TEMPLATE_SIZE];
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            pixels[y * n + x] = patch.getData()[y * patch.getStride() + x];
    int patchMean = 0, patchVariance = 0;
    // Measured with the function that served the template, so both sides use the same rounding and
    // the same n - 1 divisor.
    byteMeanVariance(pixels, n * n, patchMean, patchVariance);

    float best = 0.0f;
    int result = 0;
    int bestRotation = 0;
    for (const TemplateMap::value_type& entry : templates) {
        const MarkerTemplate* t = entry.second;
        if (!t || t->isBinary() || t->getWidth() != n || t->getHeight() != n)
            continue;
        PictureScores::const_iterator it = scores.find(entry.first);
        const float previous = it == scores.end() ? 0.0f : it->second;
        const double product = static_cast<double>(t->getVariance()) * static_cast<double>(patchVariance);
        const unsigned char* tp = t->getPixels();
        for (int r = 0; r < 4; ++r) {
            float score = -1.0f;
            // Both variances are integers, so the product is either 0 or at least 1. A flat patch
            // or template keeps the score of -1, which cannot beat the starting best of 0, and the
            // division by zero is avoided.
            if (product >= 1.0) {
                int64_t s = 0;
                for (int a = 0; a < n; ++a) {
                    for (int b = 0; b < n; ++b) {
                        int row = 0, column = 0;
                        orientedPatchPixel(r, n, a, b, row, column);
                        s += static_cast<int64_t>(pixels[row * n + column] - patchMean) * (tp[a * n + b] - t->getMean());
                    }
                }
                // 4095 is 64 * 64 - 1, the divisor inside the sample variances. A patch equal to
                // the template sums to about 4095 * variance and so scores about 1, whatever its
                // brightness or contrast.
                score = static_cast<float>(static_cast<double>(s) / (std::sqrt(product) * 4095.0));
            }
            if (score > best && score > t->getQualityThreshold() && score > previous) {
                best = score;
                result = entry.first;
                bestRotation = r;
                scores[entry.first] = score;
            }
        }
    }
    rotation = bestRotation;
    return result;
}

}  // namespace tracking
}  // namespace trelvo

/*
 * Aligns a reference patch with a frame by iterating on a 3x3 homography. The constructor builds
 * what stays fixed: the template, its gradients, the normalised cell coordinates and the matrices
 * between grid, reference and normalised space. Each track call turns the caller's matrix into a
 * grid-to-image one, then alternates sample, zncc and computeUpdate, storing every iterate in a
 * slot before the best is chosen. These steps communicate through homography, sampledValues and
 * valid, so scoring and updating are meaningful only after a sample of the current homography.
 */
#include "Tracking/Planar/HomographyTemplateTracker.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Common/Math/FloatArray.h"

namespace trelvo {
namespace tracking {

namespace {

// Serves both as the smallest accepted turn between quad sides and as the limit below which a sum
// of squared deviations counts as flat.
const float kEpsilon = 1.1920929e-7f;
// Contrast ratio between the sampled image and the template beyond which the
// update corrects it.
const float kContrastRatio = 1.5f;

// Gives 8 for 1, 8 for 8 and 16 for 9. The minimum of 8 keeps the divisions by w - 1 and h - 1
// away from zero.
int32_t roundUpTo8(int32_t v)
{
    if (v <= 0)
        return 8;
    return (v + 7) / 8 * 8;
}

std::size_t cellCount(int32_t w, int32_t h)
{
    // The product is formed in 64 bits so that it cannot wrap before the test. The limit of half
    // the int32_t range leaves room for indices such as 2 * i + 1 into the coordinate pairs.
    const long long n = static_cast<long long>(w) * static_cast<long long>(h);
    if (n <= 0 || n > std::numeric_limits<int32_t>::max() / 2)
        throw std::bad_alloc();
    return static_cast<std::size_t>(n);
}

// Axis block of output cell i: [start, start + len).
void areaBlock(int32_t i, int32_t L, int32_t n, int32_t& start, int32_t& len)
{
    // Both borders are i * L / n rounded to the nearest integer, halves upwards. With L = 10 and n
    // = 8, cell 1 has exact borders 1.25 and 2.5 and so takes inputs 1 and 2. When L >= n the
    // blocks join without gap or overlap, since each end is the next start.
    const long long s = (2LL * i * L + n) / (2LL * n);
    const long long e = (2LL * (i + 1) * L + n) / (2LL * n);
    // The clamp and the minimum length matter when enlarging. With L = 2 and n = 8, the last
    // cell's start rounds to 2 and is pulled back to 1, and cell 0 has an empty span that becomes
    // one input.
    start = static_cast<int32_t>(s < L - 1 ? s : L - 1);
    const long long l = e - start;
    len = static_cast<int32_t>(l > 1 ? l : 1);
    if (start + len > L)
        len = L - start;
}

void projectPoint(const float* H, float x, float y, float& ox, float& oy)
{
    const float X = H[0] * x + H[1] * y + H[2];
    const float Y = H[3] * x + H[4] * y + H[5];
    const float Z = H[6] * x + H[7] * y + H[8];
    ox = X / Z;
    oy = Y / Z;
}

void scaleBy(float* H, float s)
{
    for (int i = 0; i < 9; ++i)
        H[i] *= s;
}

}  // namespace

// Each output is the plain mean of a block of whole input pixels, without fractional weights at
// the block borders. Both input dimensions must be at least 1.
void resampleByArea(const float* in, int32_t inW, int32_t inH, float* out, int32_t outW, int32_t outH)
{
    for (int32_t v = 0; v < outH; ++v) {
        int32_t y0, ny;
        areaBlock(v, inH, outH, y0, ny);
        for (int32_t u = 0; u < outW; ++u) {
            int32_t x0, nx;
            areaBlock(u, inW, outW, x0, nx);
            float sum = 0.f;
            for (int32_t y = y0; y < y0 + ny; ++y) {
                const float* row = in + static_cast<std::ptrdiff_t>(y) * inW;
                for (int32_t x = x0; x < x0 + nx; ++x)
                    sum += row[x];
            }
            out[u + static_cast<std::ptrdiff_t>(outW) * v] = sum / static_cast<float>(nx * ny);
        }
    }
}

HomographyTemplateTracker::HomographyTemplateTracker(const graphics::const_Image& reference, int32_t width,
                                                     int32_t height)
    : w(roundUpTo8(width)), h(roundUpTo8(height)), searchRadius(0), imageWidth(0), imageHeight(0)
{
    const std::size_t n = cellCount(w, h);
    const int32_t rw = reference.getWidth();
    const int32_t rh = reference.getHeight();
    scaleX = static_cast<float>(rw) / static_cast<float>(w);
    scaleY = static_cast<float>(rh) / static_cast<float>(h);
    // The offsets align pixel centres, not corners. At a scale of 4, cell 0 covers reference
    // pixels 0 to 3, whose centre is 1.5 = (4 - 1) / 2.
    const float g2r[9] = {scaleX, 0.f, (scaleX - 1.f) / 2.f, 0.f, scaleY, (scaleY - 1.f) / 2.f, 0.f, 0.f, 1.f};
    std::memcpy(gridToReference, g2r, sizeof g2r);
    // Exact inverse of the matrix above: at a scale of 4, reference position 1.5 gives 1.5 / 4 - 3
    // / 8 = 0.
    const float r2g[9] = {1.f / scaleX, 0.f, -(scaleX - 1.f) / (2.f * scaleX),
                          0.f, 1.f / scaleY, -(scaleY - 1.f) / (2.f * scaleY),
                          0.f, 0.f, 1.f};
    std::memcpy(referenceToGrid, r2g, sizeof r2g);
    // Maps cells 0 to w - 1 and 0 to h - 1 onto [-1, 1]. It has to agree with gridCoordinates,
    // because computeUpdate solves its step in those coordinates and track applies it through this
    // matrix.
    const float N[9] = {2.f / static_cast<float>(w - 1), 0.f, -1.f, 0.f, 2.f / static_cast<float>(h - 1), -1.f,
                        0.f, 0.f, 1.f};
    std::memcpy(normalisation, N, sizeof N);
    math::invert3x3(normalisation, inverseNormalisation);
    for (float& c : projectedCorners)
        c = 0.f;
    for (float& c : homography)
        c = 0.f;

    // If no reference pixels are read, the template stays at zero; its variance is then 0 and zncc
    // returns -1.
    templateValues.assign(n, 0.f);
    sampledValues.assign(n, 0.f);
    error.assign(n, 0.f);
    valid.assign(n, 0);
    templateGradientX.assign(n, 0.f);
    templateGradientY.assign(n, 0.f);
    gradientX.assign(n, 0.f);
    gradientY.assign(n, 0.f);
    gridCoordinates.assign(2 * n, 0.f);
    searchCells.assign(n, 0);
    for (int32_t v = 0; v < h; ++v)
        for (int32_t u = 0; u < w; ++u) {
            const std::size_t i = static_cast<std::size_t>(u + w * v);
            gridCoordinates[2 * i] = 2.f * static_cast<float>(u) / static_cast<float>(w - 1) - 1.f;
            gridCoordinates[2 * i + 1] = 2.f * static_cast<float>(v) / static_cast<float>(h - 1) - 1.f;
        }

    // Template: reference intensities in [-1, 1], area-averaged onto the grid.
    if (rw > 0 && rh > 0 && reference.getData()) {
        std::vector<float> values(static_cast<std::size_t>(rw) * static_cast<std::size_t>(rh));
        const unsigned char* data = reference.getData();
        const int32_t stride = reference.getStride() > 0 ? reference.getStride() : rw;
        for (int32_t y = 0; y < rh; ++y)
            for (int32_t x = 0; x < rw; ++x)
                values[static_cast<std::size_t>(y) * rw + x] =
                    static_cast<float>(data[static_cast<std::ptrdiff_t>(y) * stride + x]) / 127.5f - 1.f;
        resampleByArea(values.data(), rw, rh, templateValues.data(), w, h);
    }
    // Turns a difference between cells two apart into a derivative per normalised unit. With w = 8
    // those cells lie 4/7 apart, so the factor is 7/4.
    const float fx = static_cast<float>(w - 1) / 4.f;
    const float fy = static_cast<float>(h - 1) / 4.f;
    // Border cells lack a neighbour on one side and keep a gradient of zero.
    for (int32_t v = 1; v < h - 1; ++v)
        for (int32_t u = 1; u < w - 1; ++u) {
            const int32_t i = u + w * v;
            templateGradientX[i] = (templateValues[i + 1] - templateValues[i - 1]) * fx;
            templateGradientY[i] = (templateValues[i + w] - templateValues[i - w]) * fy;
        }
    selectSearchCells();
}

// Walks the projected corners in order and requires the same turning direction at each one.
// Overwrites projectedCorners, whatever the result.
bool HomographyTemplateTracker::isPlausible(const float* H)
{
    const float cu[4] = {0.f, static_cast<float>(w - 1), static_cast<float>(w - 1), 0.f};
    const float cv[4] = {0.f, 0.f, static_cast<float>(h - 1), static_cast<float>(h - 1)};
    for (int i = 0; i < 4; ++i)
        projectPoint(H, cu[i], cv[i], projectedCorners[2 * i], projectedCorners[2 * i + 1]);
    for (float c : projectedCorners)
        if (std::isnan(c))
            return false;
    float shortest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 4; ++i) {
        const float* p0 = projectedCorners + 2 * i;
        const float* p1 = projectedCorners + 2 * ((i + 1) % 4);
        const float* p2 = projectedCorners + 2 * ((i + 2) % 4);
        const float ax = p1[0] - p0[0], ay = p1[1] - p0[1];
        const float bx = p2[0] - p1[0], by = p2[1] - p1[1];
        // The negated comparison also rejects a NaN cross product, which infinite corners can
        // produce.
        if (!(ax * by - ay * bx >= kEpsilon))
            return false;
        const float side = ax * ax + ay * ay;
        if (side < shortest)
            shortest = side;
    }
    // Squared lengths are compared, so a side of exactly 5 pixels fails.
    return shortest > 25.f;
}

bool HomographyTemplateTracker::sample()
{
    const float* H = homography;
    const float maxX = static_cast<float>(imageWidth - 1);
    const float maxY = static_cast<float>(imageHeight - 1);
    const uint8_t* img = imageBuffer.data();
    const std::ptrdiff_t W = imageWidth;
    bool any = false;
    for (int32_t v = 0; v < h; ++v) {
        // The homogeneous coordinates are linear in u, so each column needs only three additions.
        // Restarting from v on every row keeps rounding errors from building up over the whole
        // grid.
        float X = H[1] * static_cast<float>(v) + H[2];
        float Y = H[4] * static_cast<float>(v) + H[5];
        float Z = H[7] * static_cast<float>(v) + H[8];
        int32_t i = w * v;
        for (int32_t u = 0; u < w; ++u, ++i, X += H[0], Y += H[3], Z += H[6]) {
            const float x = X / Z;
            const float y = Y / Z;
            // Written as a negation so that NaN from a zero Z also counts as outside.
            if (!(x >= 0.f && x <= maxX && y >= 0.f && y < maxY)) {
                // sampledValues is left as it was for this cell; zncc and the sums in
                // computeUpdate leave the cell out by this flag.
                valid[i] = 0;
                continue;
            }
            // Truncation equals floor here because negative coordinates were rejected above.
            const int32_t ix = static_cast<int32_t>(x);
            const int32_t iy = static_cast<int32_t>(y);
            const float ax = x - static_cast<float>(ix);
            const float ay = y - static_cast<float>(iy);
            // x may reach W - 1: its right neighbour is the next row's first byte.
            const uint8_t* p = img + iy * W + ix;
            // At x = W - 1 the weight ax is 0, so the wrapped neighbour is read but has no effect.
            // In a 640 x 480 image, x = 639 and y = 478.5 read p[W + 1] at offset 480 * 640, the
            // first spare byte below the image.
            const float top = static_cast<float>(p[0]) + ax * (static_cast<float>(p[1]) - static_cast<float>(p[0]));
            const float bottom =
                static_cast<float>(p[W]) + ax * (static_cast<float>(p[W + 1]) - static_cast<float>(p[W]));
            // The factor is 1 / 127.5, which puts samples on the template's scale.
            sampledValues[i] = (top + ay * (bottom - top)) * 0.0078431377f - 1.f;
            valid[i] = 1;
            any = true;
        }
    }
    return any;
}

// Compares only the cells marked valid, and the result does not change with a positive gain or an
// offset in brightness. A high score can therefore come from a small visible part.
float HomographyTemplateTracker::zncc() const
{
    // Sums in double: a uniform patch then has a variance of exactly 0.
    double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    int32_t n = 0;
    const std::size_t cells = templateValues.size();
    for (std::size_t i = 0; i < cells; ++i) {
        if (!valid[i])
            continue;
        const double x = templateValues[i];
        const double y = sampledValues[i];
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        ++n;
    }
    if (n == 0)
        return -1.f;
    const double fn = static_cast<double>(n);
    const double varX = sxx - sx * sx / fn;
    const double varY = syy - sy * sy / fn;
    // These are sums of squared deviations, not divided by n. Either one near zero would make the
    // quotient below meaningless.
    if (std::fabs(varX) < kEpsilon || std::fabs(varY) < kEpsilon)
        return -1.f;
    return static_cast<float>((sxy - sx * sy / fn) / std::sqrt(varX * varY));
}

// Builds and solves the normal equations for the eight entries of an incremental homography, using
// the residual between the template and the contrast-adjusted samples.
bool HomographyTemplateTracker::computeUpdate(float* p)
{
    const float fx = static_cast<float>(w - 1) / 4.f;
    const float fy = static_cast<float>(h - 1) / 4.f;
    // Sampled values of clearly another contrast than the template's (dim
    // light) are brought to its contrast first: their differences from the
    // template would be mostly its own texture, which pulls every step
    // towards brighter texture.
    float sumT = 0.f, sumW = 0.f, sumTT = 0.f, sumWW = 0.f;
    int32_t n = 0;
    const int32_t cells = w * h;
    for (int32_t i = 0; i < cells; ++i) {
        if (!valid[i])
            continue;
        const float t = templateValues[i], s = sampledValues[i];
        sumT += t;
        sumW += s;
        sumTT += t * t;
        sumWW += s * s;
        ++n;
    }
    float gain = 1.f;
    if (n > 0) {
        const float varT = sumTT - sumT * sumT / static_cast<float>(n);
        const float varW = sumWW - sumW * sumW / static_cast<float>(n);
        if (varT > kEpsilon && varW > kEpsilon) {
            const float ratio = std::sqrt(varT / varW);
            // With deviations of 0.4 in the template and 0.1 in the samples the ratio is 4 and
            // becomes the gain; with 0.4 and 0.3 it is about 1.33 and the gain stays 1.
            if (ratio > kContrastRatio || ratio < 1.f / kContrastRatio)
                gain = ratio;
        }
    }
    for (int32_t v = 0; v < h; ++v)
        for (int32_t u = 0; u < w; ++u) {
            const int32_t i = u + w * v;
            if (!valid[i] || u == 0 || v == 0 || u == w - 1 || v == h - 1) {
                gradientX[i] = 0.f;
                gradientY[i] = 0.f;
            } else {
                gradientX[i] = templateGradientX[i] + gain * (sampledValues[i + 1] - sampledValues[i - 1]) * fx;
                gradientY[i] = templateGradientY[i] + gain * (sampledValues[i + w] - sampledValues[i - w]) * fy;
            }
        }
    // Subtracting this mean makes the residuals of the valid cells sum to zero, up to rounding, so
    // a uniform brightness offset does not drive the step.
    const float m = n > 0 ? (sumT - gain * sumW) / static_cast<float>(n) : 0.f;
    float A[36] = {};
    float b[8] = {};
    for (int32_t i = 0; i < cells; ++i) {
        error[i] = templateValues[i] - gain * sampledValues[i] - m;
        const float gx = gradientX[i];
        const float gy = gradientY[i];
        // Also drops border and invalid cells, whose gradients were set to zero above.
        if (gx == 0.f && gy == 0.f)
            continue;
        const float xn = gridCoordinates[2 * i];
        const float yn = gridCoordinates[2 * i + 1];
        const float s = gx * xn + gy * yn;
        // Derivatives with respect to p[0] to p[7] in the order track places them in U. The last
        // two come from the perspective division, hence the minus sign and the product with the
        // coordinate. Changing the order here means changing U as well.
        const float J[8] = {gx * xn, gx * yn, gx, gy * xn, gy * yn, gy, -xn * s, -yn * s};
        const float e = error[i];
        int k = 0;
        for (int r = 0; r < 8; ++r) {
            // Only the lower triangle of the symmetric matrix is stored, row by row: 8 * 9 / 2 =
            // 36 values, with row 2, column 1 at index 3 + 1 = 4.
            for (int c = 0; c <= r; ++c)
                A[k++] += J[r] * J[c];
            b[r] += J[r] * e;
        }
    }
    return math::choleskySolve8(p, A, b) == 0;
}

bool HomographyTemplateTracker::track(const graphics::const_Image& image, float* H, float& similarity,
                                      int32_t maxIterations)
{
    const int32_t W = image.getWidth();
    const int32_t Hh = image.getHeight();
    // Reallocated only when the size changes. The copy below writes just the image rows, so the
    // two spare rows stay zero from frame to frame.
    if (W != imageWidth || Hh != imageHeight || imageBuffer.empty()) {
        imageBuffer.assign(static_cast<std::size_t>(W > 0 ? W : 0) * static_cast<std::size_t>((Hh > 0 ? Hh : 0) + 2),
                           0);
        imageWidth = W;
        imageHeight = Hh;
    }
    const unsigned char* src = image.getData();
    if (src && W > 0 && Hh > 0) {
        // A stride that is not positive is taken as rows without padding. The copy removes
        // padding, since sample steps by the width alone.
        const int32_t stride = image.getStride() > 0 ? image.getStride() : W;
        for (int32_t y = 0; y < Hh; ++y)
            std::memcpy(imageBuffer.data() + static_cast<std::size_t>(y) * W, src + static_cast<std::ptrdiff_t>(y) * stride,
                        static_cast<std::size_t>(W));
    }
    similarity = -1.f;
    // Works on a member copy; H is written only after the best iterate is known, which is why a
    // rejected start leaves it untouched.
    math::multiply3x3(H, gridToReference, homography);
    if (!isPlausible(homography))
        return false;
    if (searchRadius > 0)
        searchTranslation();

    // With zero or fewer iterations the start is still sampled and scored in slot 0, so track can
    // be used to rate a homography.
    const int32_t iterations = maxIterations > 0 ? maxIterations : 0;
    slotScores.assign(static_cast<std::size_t>(iterations) + 1, -1.f);
    slotHomographies.assign(9 * (static_cast<std::size_t>(iterations) + 1), 0.f);
    slotValidCells.assign(static_cast<std::size_t>(iterations) + 1, 0);
    auto validCells = [this]() {
        int32_t n = 0;
        for (int32_t v : valid)
            n += v != 0;
        return n;
    };
    bool anyValid = sample();
    slotScores[0] = zncc();
    slotValidCells[0] = validCells();
    std::memcpy(slotHomographies.data(), homography, sizeof homography);
    int32_t filled = 1;
    // Stops early when no cell fell inside the image or the equations could not be solved; the
    // slots filled so far still compete.
    for (int32_t k = 1; k <= iterations && anyValid; ++k) {
        float p[8];
        if (!computeUpdate(p))
            break;
        const float U[9] = {1.f + p[0], p[1], p[2], p[3], 1.f + p[4], p[5], p[6], p[7], 1.f};
        float t1[9], t2[9];
        // Composes homography * N^-1 * U * N: a cell is normalised, moved by the step, mapped back
        // to the grid and then projected into the image.
        math::multiply3x3(homography, inverseNormalisation, t1);
        math::multiply3x3(t1, U, t2);
        math::multiply3x3(t2, normalisation, homography);
        anyValid = sample();
        slotScores[k] = zncc();
        slotValidCells[static_cast<std::size_t>(k)] = validCells();
        std::memcpy(slotHomographies.data() + 9 * k, homography, sizeof homography);
        filled = k + 1;
    }
    // Implausible iterates are demoted to the lowest score instead of ending the loop. Afterwards
    // projectedCorners belongs to the last slot tested, not necessarily to the one returned.
    for (int32_t k = 0; k < filled; ++k)
        if (!isPlausible(slotHomographies.data() + 9 * k))
            slotScores[k] = -1.f;
    int32_t best = 0;
    // The strict comparison keeps the earliest slot on a tie, so the start is returned if every
    // score is -1.
    for (int32_t k = 1; k < filled; ++k)
        if (slotScores[k] > slotScores[best])
            best = k;
    std::memcpy(homography, slotHomographies.data() + 9 * best, sizeof homography);
    // A homography is defined up to scale; dividing by the last entry fixes it at 1 without moving
    // any projected point.
    scaleBy(homography, 1.f / homography[8]);
    math::multiply3x3(homography, referenceToGrid, H);
    scaleBy(H, 1.f / H[8]);
    similarity = slotScores[best];
    // Set only on this path, so a rejected start leaves the previous value. On a 32 x 32 grid, 768
    // valid cells give 768 / 1024 = 0.75.
    coverage = static_cast<float>(slotValidCells[static_cast<std::size_t>(best)]) / static_cast<float>(w * h);
    return true;
}

}  // namespace tracking
}  // namespace trelvo

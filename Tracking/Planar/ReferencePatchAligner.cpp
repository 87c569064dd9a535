/*
 * Predicts what a small patch of the reference should look like in the camera image and measures
 * how far the real one lies from a tracked feature. setReference builds a pyramid of the reference
 * and stores the mapping from its pixels to the plane, which align then inverts; until that has
 * succeeded, align returns false. Within align the reference patch is resampled first, then
 * correlated with a camera window at 7 x 7 shifts, and the best score is refined to a fraction of
 * a pixel. Each stage can reject the point, and dx and dy are written only once all of them have
 * passed.
 */
#include "Tracking/Planar/ReferencePatchAligner.h"

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

constexpr int32_t kSide = 2 * ReferencePatchAligner::kHalfPatch + 1;
constexpr int32_t kCells = kSide * kSide;
// Scores one pixel beyond the search radius, so that the quadratic of a best
// position on the radius has all its neighbours.
constexpr int32_t kScoreRadius = ReferencePatchAligner::kSearchRadius + 1;
constexpr int32_t kScoreSide = 2 * kScoreRadius + 1;
constexpr int32_t kLevels = 4;
constexpr float kLevelFactor = 1.5f;
// A reference patch whose grey levels vary less than this (standard
// deviation) has nothing to align.
constexpr float kMinDeviation = 3.0f;
// The correlation must fall by at least this much one pixel away from the
// best position in every direction.
constexpr float kMinCurvature = 0.02f;

// Interpolates between the four pixels around (x, y). The negated test also turns away NaN, before
// the casts to integer. A right and a lower neighbour must exist, so in an image 10 wide x has to
// stay below 9. value is left untouched on failure.
bool bilinear(const graphics::const_Image& image, float x, float y, float& value)
{
    if (!(x >= 0.f && y >= 0.f))
        return false;
    const int32_t x0 = static_cast<int32_t>(x);
    const int32_t y0 = static_cast<int32_t>(y);
    if (x0 + 1 >= image.getWidth() || y0 + 1 >= image.getHeight())
        return false;
    const int32_t stride = image.getStride();
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const uint8_t* p = image.getData() + static_cast<ptrdiff_t>(y0) * stride + x0;
    const float top = (1.f - fx) * p[0] + fx * p[1];
    const float bottom = (1.f - fx) * p[stride] + fx * p[stride + 1];
    value = (1.f - fy) * top + fy * bottom;
    return true;
}

}  // namespace

ReferencePatchAligner::ReferencePatchAligner() = default;
ReferencePatchAligner::~ReferencePatchAligner() = default;
// A move takes the pyramid along, so the source is empty() until its next setReference.
ReferencePatchAligner::ReferencePatchAligner(ReferencePatchAligner&&) noexcept = default;
ReferencePatchAligner& ReferencePatchAligner::operator=(ReferencePatchAligner&&) noexcept = default;

void ReferencePatchAligner::setReference(const graphics::const_Image& grey, float sx_, float sy_, float ox_,
                                         float oy_)
{
    // Dropped before the checks, so that a rejected reference leaves the aligner empty rather than
    // still matching against the previous picture. The scales may be negative but not zero or NaN,
    // since align divides by them.
    pyramid.reset();
    if (!grey.getData() || grey.getWidth() < kSide || grey.getHeight() < kSide || !(sx_ != 0.f) || !(sy_ != 0.f))
        return;
    pyramid.reset(new graphics::ImagePyramid(grey.getWidth(), grey.getHeight(), kLevels, kLevelFactor,
                                             graphics::ImagePyramid::BUILD_DOWNSCALE));
    pyramid->build(grey);
    sx = sx_;
    sy = sy_;
    ox = ox_;
    oy = oy_;
}

bool ReferencePatchAligner::align(const graphics::ImagePyramid& image, const MobileCamera& camera,
                                  const math::FMatrix& pose, float X, float Y, float x, float y, int32_t level,
                                  float& dx, float& dy) const
{
    if (!pyramid || level < 0 || level >= image.getNumberOfLevels())
        return false;
    const graphics::const_Image* frame = image.getLevel(level);
    if (!frame || !frame->getData())
        return false;

    // The projection near the point, locally affine: camera pixels per
    // millimetre on the plane.
    const float h = std::fabs(sx) > std::fabs(sy) ? std::fabs(sx) : std::fabs(sy);
    // Three plane points one reference pixel apart: the point itself, a step along X and a step
    // along Y. Their projections give the Jacobian by forward differences.
    const float Xs[3] = {X, X + h, X};
    const float Ys[3] = {Y, Y, Y + h};
    const float Z = 0.f;
    float u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        if (!camera.projectWithPose(&u[i], &v[i], &Xs[i], &Ys[i], &Z, pose.data))
            return false;
    }
    const float j00 = (u[1] - u[0]) / h, j01 = (u[2] - u[0]) / h;
    const float j10 = (v[1] - v[0]) / h, j11 = (v[2] - v[0]) / h;
    const float det = j00 * j11 - j01 * j10;
    // A plane seen edge-on has a determinant near zero and no usable inverse; the negated
    // comparison rejects NaN as well.
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det))
        return false;

    // Reference pixels per camera pixel of the feature's level.
    const float s = std::pow(kLevelFactor, static_cast<float>(level));
    // The inverse Jacobian leads from camera pixels back to the plane, s scales it to pixels of
    // the feature's level and the division by sx or sy turns plane units into reference pixels.
    const float r00 = j11 / det * s / sx, r01 = -j01 / det * s / sx;
    const float r10 = -j10 / det * s / sy, r11 = j00 / det * s / sy;
    const float step = std::sqrt(std::fabs(r00 * r11 - r01 * r10));
    // Picks the reference level whose sampling is nearest to the camera's, so that a reduced view
    // is not read from too fine a level. A step of 2.25 reference pixels gives log(2.25) /
    // log(1.5) = 2, hence level 2; a step of 0.5 gives -2, which is clamped to level 0.
    int32_t m = static_cast<int32_t>(std::floor(std::log(step) / std::log(kLevelFactor) + 0.5f));
    m = m < 0 ? 0 : (m >= pyramid->getNumberOfLevels() ? pyramid->getNumberOfLevels() - 1 : m);
    const graphics::const_Image* reference = pyramid->getLevel(m);
    if (!reference || !reference->getData())
        return false;
    const float down = std::pow(kLevelFactor, -static_cast<float>(m));

    // The reference patch in the camera's sampling, centred on the point.
    const float rx = (X - ox) / sx, ry = (Y - oy) / sy;
    float patch[kCells];
    float sum = 0.f, squares = 0.f;
    for (int32_t b = -kHalfPatch, i = 0; b <= kHalfPatch; ++b) {
        for (int32_t a = -kHalfPatch; a <= kHalfPatch; ++a, ++i) {
            // (a, b) counts camera pixels from the patch centre; the matrix turns them into
            // level-0 reference pixels and down scales those to level m.
            const float px = (rx + r00 * a + r01 * b) * down;
            const float py = (ry + r10 * a + r11 * b) * down;
            if (!bilinear(*reference, px, py, patch[i]))
                return false;
            sum += patch[i];
            squares += patch[i] * patch[i];
        }
    }
    const float mean = sum / kCells;
    // The sum of squared deviations from the mean, not divided by the count. The threshold is
    // therefore multiplied by the 81 cells: 9 * 81 = 729.
    const float energy = squares - sum * mean;
    if (!(energy > kMinDeviation * kMinDeviation * kCells))
        return false;
    for (float& p : patch)
        p -= mean;

    // Correlation around the feature's position on its level.
    const int32_t cx = static_cast<int32_t>(std::floor(x / s + 0.5f));
    const int32_t cy = static_cast<int32_t>(std::floor(y / s + 0.5f));
    // 3 + 4 = 7 pixels are needed on each side of the centre, which makes the window 15 x 15.
    // Checking this once lets the loops below read the frame without bounds tests.
    const int32_t reach = kScoreRadius + kHalfPatch;
    if (cx - reach < 0 || cy - reach < 0 || cx + reach >= frame->getWidth() || cy + reach >= frame->getHeight())
        return false;
    // The camera window once as floats with its running sums, then every
    // shift's cross term against the zero-mean patch.
    constexpr int32_t kWindow = kScoreSide + kSide - 1;
    const int32_t stride = frame->getStride();
    float window[kWindow * kWindow];
    float sums[(kWindow + 1) * (kWindow + 1)];
    float squareSums[(kWindow + 1) * (kWindow + 1)];
    // The tables have one more row and column than the window. These stay zero, so that box needs
    // no special case at the window's top and left.
    for (int32_t i = 0; i <= kWindow; ++i)
        sums[i] = squareSums[i] = sums[i * (kWindow + 1)] = squareSums[i * (kWindow + 1)] = 0.f;
    const uint8_t* corner = frame->getData() + static_cast<ptrdiff_t>(cy - reach) * stride + (cx - reach);
    for (int32_t row = 0; row < kWindow; ++row) {
        float rowSum = 0.f, rowSquares = 0.f;
        for (int32_t col = 0; col < kWindow; ++col) {
            const float w = corner[static_cast<ptrdiff_t>(row) * stride + col];
            window[row * kWindow + col] = w;
            rowSum += w;
            rowSquares += w * w;
            const int32_t at = (row + 1) * (kWindow + 1) + col + 1;
            sums[at] = sums[at - (kWindow + 1)] + rowSum;
            squareSums[at] = squareSums[at - (kWindow + 1)] + rowSquares;
        }
    }
    // Sum over the 9 x 9 cells whose top-left cell is (x, y), from four table entries. For (0, 0)
    // these are entries 153, 144, 9 and 0 of a table 16 wide.
    auto box = [](const float* table, int32_t x, int32_t y) {
        const int32_t top = y * (kWindow + 1) + x, bottom = (y + kSide) * (kWindow + 1) + x;
        return table[bottom + kSide] - table[bottom] - table[top + kSide] + table[top];
    };
    float scores[kScoreSide * kScoreSide];
    int32_t best = -1;
    for (int32_t oyi = 0, k = 0; oyi < kScoreSide; ++oyi) {
        for (int32_t oxi = 0; oxi < kScoreSide; ++oxi, ++k) {
            // The window's mean need not be subtracted here: the patch sums to zero, so a constant
            // added to the window cancels out.
            float cross = 0.f;
            for (int32_t row = 0; row < kSide; ++row) {
                const float* w = window + (oyi + row) * kWindow + oxi;
                const float* t = patch + row * kSide;
                for (int32_t col = 0; col < kSide; ++col)
                    cross += w[col] * t[col];
            }
            const float ws = box(sums, oxi, oyi);
            const float windowEnergy = box(squareSums, oxi, oyi) - ws * ws / kCells;
            // A uniform window has no energy to divide by and gets the lowest possible
            // correlation.
            scores[k] = windowEnergy > 0.f ? cross / std::sqrt(energy * windowEnergy) : -1.f;
            // The outer ring of scores is computed but cannot win, so bx and by lie in 1 to 5 and
            // the best score has all eight neighbours. On a tie the earlier shift stays.
            if (std::abs(oxi - kScoreRadius) <= kSearchRadius && std::abs(oyi - kScoreRadius) <= kSearchRadius &&
                (best < 0 || scores[k] > scores[best]))
                best = k;
        }
    }
    if (best < 0 || !(scores[best] >= kMinCorrelation))
        return false;
    // With 7 scores to a row, index 24 is the centre (3, 3) and 25 is one pixel to its right.
    const int32_t bx = best % kScoreSide, by = best / kScoreSide;
    // The best position must beat its neighbours just outside the radius.
    for (int32_t n = -1; n <= 1; ++n) {
        for (int32_t e = -1; e <= 1; ++e) {
            if (scores[(by + n) * kScoreSide + bx + e] > scores[best])
                return false;
        }
    }
    // The peak of the quadratic through the best score and its eight
    // neighbours; a ridge (the patch on an edge) or a flat top is no
    // measurement.
    const float* q = scores + best;
    // Central differences for the slope and curvature at the best score. With 0.80 and 0.84 to the
    // left and right of 0.90, gx is 0.02 and hxx is -0.16.
    const float gx = 0.5f * (q[1] - q[-1]), gy = 0.5f * (q[kScoreSide] - q[-kScoreSide]);
    const float hxx = q[1] - 2.f * q[0] + q[-1], hyy = q[kScoreSide] - 2.f * q[0] + q[-kScoreSide];
    const float hxy = 0.25f * (q[kScoreSide + 1] - q[kScoreSide - 1] - q[-kScoreSide + 1] + q[-kScoreSide - 1]);
    const float trace = hxx + hyy, hdet = hxx * hyy - hxy * hxy;
    // The larger eigenvalue of the second derivatives, that is the direction in which the score
    // falls most slowly. Along an edge it is close to zero even where the other direction is
    // sharp. The max keeps rounding from giving a negative root.
    const float largest = 0.5f * (trace + std::sqrt(std::max(0.f, trace * trace - 4.f * hdet)));
    if (!(hxx < 0.f && hdet > 0.f && largest < -kMinCurvature))
        return false;
    // The point where the quadratic's slope vanishes. For the numbers above and hxy = 0 this is fx
    // = 0.02 / 0.16 = 0.125, towards the higher neighbour. A peak more than 0.75 pixels away does
    // not belong to this score.
    const float fx = -(hyy * gx - hxy * gy) / hdet, fy = -(hxx * gy - hxy * gx) / hdet;
    if (!(std::fabs(fx) <= 0.75f && std::fabs(fy) <= 0.75f))
        return false;
    // Back to level 0, measured from the unrounded x, so the rounding in cx drops out. At level 1
    // with x = 100, cx is 67; bx = 4 and fx = 0.2 give 68.2 * 1.5 - 100 = 2.3.
    dx = (static_cast<float>(cx + bx - kScoreRadius) + fx) * s - x;
    dy = (static_cast<float>(cy + by - kScoreRadius) + fy) * s - y;
    return true;
}

}  // namespace tracking
}  // namespace trelvo

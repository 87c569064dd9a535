/*
 * Finds four-cornered outlines in a grey image and keeps the one nearest the centre whose side
 * ratios fit the bounds. findTextRegions either turns a fixed rectangle straight into a quad, or
 * copies the middle of the image, runs detect on it and lets selectTextRegion choose. detect fills
 * in the ratio and area that the selection reads. The threshold is a member that moves after a
 * round without a match and stays moved, so a search depends on earlier ones. Searched corners
 * count from the copied region, and regionX and regionY lead back to the full picture.
 */
#include "Tracking/Codes/TextRegionFinder.h"

#include "Common/Types/Frame.h"
#include "Common/Math/RandomUtils.h"
#include "Common/Types/VisualizationLines.h"
#include "Tracking/Markers/MarkerImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trelvo {
namespace tracking {

namespace {

struct V3 {
    float x, y, z;
};

V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Half the product of the side lengths times the sine of the angle between them. Reversing a side
// vector changes nothing, since the sines of an angle and its supplement are equal.
float triangleArea(float ux, float uy, float vx, float vy)
{
    const float lu = std::sqrt(ux * ux + uy * uy);
    const float lv = std::sqrt(vx * vx + vy * vy);
    if (lu == 0.0f || lv == 0.0f)
        return 0.0f;
    // Rounding can push the cosine slightly past 1, where acos would return NaN.
    const float c = std::max(-1.0f, std::min(1.0f, (ux * vx + uy * vy) / (lu * lv)));
    return 0.5f * lu * lv * std::sin(std::acos(c));
}

float distance(const TextPoint& a, const TextPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool inside(float v, float lo, float hi) { return v >= lo && v <= hi; }

unsigned char clampThreshold(int t) { return static_cast<unsigned char>(std::min(200, std::max(10, t))); }

// An owned bottom-up grey copy of (x, y, w, h) of a grey image.
graphics::Image bottomUpCopy(const graphics::const_Image& grey, int x0, int y0, int w, int h)
{
    graphics::Image out(w, h, common::ECF_GRAY8);
    if (!out.getData())
        return out;
    const int H = grey.getHeight();
    for (int y = 0; y < h; ++y) {
        // Row y of the bottom-up copy counted in the bottom-up full picture.
        const int fullRow = y0 + y;
        // In a top-down image of height 480, bottom-up row 0 is stored row 479.
        const int stored = grey.isOriginUpperLeft() ? H - 1 - fullRow : fullRow;
        // Copies row by row because the two strides may differ. Nothing here checks bounds, so the
        // caller must pass a rectangle inside the image.
        std::memcpy(out.getData() + static_cast<std::ptrdiff_t>(y) * out.getStride(),
                    grey.getData() + static_cast<std::ptrdiff_t>(stored) * grey.getStride() + x0,
                    static_cast<size_t>(w));
    }
    out.setOriginIsUpperLeft(false);
    return out;
}

}  // namespace

// Splits the quad along the diagonal from corner 1 to corner 3 and adds both triangles, which
// holds for convex quads.
float textQuadArea(const TextQuad& q)
{
    const TextPoint* c = q.corners;
    return triangleArea(c[1].x - c[0].x, c[1].y - c[0].y, c[0].x - c[3].x, c[0].y - c[3].y) +
           triangleArea(c[2].x - c[1].x, c[2].y - c[1].y, c[3].x - c[2].x, c[3].y - c[2].y);
}

// Returns one quad at most. Each candidate is tested by its camera-corrected ratio and by its
// plain ratio in the image, both being side 0-3 over side 0-1.
std::vector<TextQuad> selectTextRegion(const std::vector<TextQuad>& candidates, int width, int height,
                                       const TextRegionBounds& b)
{
    std::vector<TextQuad> out;
    float best = 0.0f;
    const float cx = static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(height) / 2.0f;
    for (const TextQuad& q : candidates) {
        // Written as a negated comparison so that a NaN area is rejected as well.
        if (!(q.area >= MIN_TEXT_REGION_AREA))
            continue;
        const float d1 = distance(q.corners[1], q.corners[0]);
        const float s = d1 > 0.0f ? distance(q.corners[3], q.corners[0]) / d1 : 0.0f;
        const float a = q.aspectRatio;
        const bool upright = inside(a, b.ratioMin, b.ratioMax) && inside(s, b.ratioMinWide, b.ratioMaxWide);
        // Accepts a label lying a quarter turn round: with ratioMin 3 and ratioMax 5, a ratio of
        // 0.25 passes as 4. Both ratios must fit in the same sense, either upright or turned.
        const bool turned = a > 0.0f && s > 0.0f && inside(1.0f / a, b.ratioMin, b.ratioMax) &&
                            inside(1.0f / s, b.ratioMinWide, b.ratioMaxWide);
        if (!upright && !turned)
            continue;
        float mx = 0.0f, my = 0.0f;
        for (const TextPoint& p : q.corners) {
            mx += p.x;
            my += p.y;
        }
        mx = mx / 4.0f - cx;
        my = my / 4.0f - cy;
        const float d = mx * mx + my * my;
        // Squared distances are enough for ranking, and on a tie the earlier candidate stays.
        if (out.empty() || d < best) {
            out.assign(1, q);
            best = d;
        }
    }
    return out;
}

TextRegionFinder::TextRegionFinder()
    : threshold(128), quadExtractor(10), camera(443.035f, 452.932f, 239.431f, 174.634f, 480, 360)
{
}

void TextRegionFinder::setCamera(const MobileCamera& c) { camera = c; }

// Recovers the side ratio of the parallelogram in space whose perspective view is q. Corner 0 is
// put at depth 1, and k1 and k3 are the depths of corners 1 and 3 at which the shape closes. Seen
// straight on, both are 1 and the result is the plain ratio of side 0-3 to side 0-1.
float TextRegionFinder::aspectRatio(const TextQuad& q) const
{
    V3 m[4];
    for (int i = 0; i < 4; ++i) {
        float x = 0.0f, y = 0.0f;
        camera.imageToNormalized(&q.corners[i].x, &q.corners[i].y, &x, &y);
        m[i] = {x, y, 1.0f};
    }
    const V3 c02 = cross(m[0], m[2]);
    const float k3 = dot(c02, m[1]) / dot(cross(m[3], m[2]), m[1]);
    const float k1 = dot(c02, m[3]) / dot(cross(m[1], m[2]), m[3]);
    const V3 d3 = {k3 * m[3].x - m[0].x, k3 * m[3].y - m[0].y, k3 * m[3].z - m[0].z};
    const V3 d1 = {k1 * m[1].x - m[0].x, k1 * m[1].y - m[0].y, k1 * m[1].z - m[0].z};
    const float n1 = dot(d1, d1);
    // Corners 1, 2 and 3 on one line can make the divisors above zero, so the lengths become
    // infinite or NaN; 0 then stands for no ratio.
    if (n1 == 0.0f || !std::isfinite(n1))
        return 0.0f;
    const float r = std::sqrt(dot(d3, d3) / n1);
    return std::isfinite(r) ? r : 0.0f;
}

std::vector<TextQuad> TextRegionFinder::detect(const graphics::const_Image& image)
{
    std::vector<TextQuad> out;
    if (image.getColorFormat() != common::ECF_GRAY8 || !image.getData() || image.getWidth() <= 0 ||
        image.getHeight() <= 0)
        return out;
    // The two work images are kept between calls and reallocated only when the input size changes.
    if (binarised.getWidth() != image.getWidth() || binarised.getHeight() != image.getHeight() ||
        !binarised.getData()) {
        binarised = graphics::Image(image.getWidth(), image.getHeight(), common::ECF_GRAY8);
        boundary = graphics::Image(image.getWidth(), image.getHeight(), common::ECF_GRAY8);
    }
    if (!binarised.getData() || !boundary.getData())
        return out;
    graphics::thresholdImage(image, binarised, threshold, false);
    graphics::markBoundaryPixels(binarised, boundary);
    contourTracer.reset();
    contourTracer.trace(boundary);

    for (int i = 0; i < contourTracer.count(); ++i) {
        const std::vector<graphics::Quad> quads = quadExtractor.extractQuads(contourTracer.contour(i), true);
        for (const graphics::Quad& found : quads) {
            if (found.size() != 4)
                continue;
            TextQuad q;
            bool finite = true;
            for (int k = 0; k < 4; ++k) {
                q.corners[k].x = found[static_cast<size_t>(k)].x;
                q.corners[k].y = found[static_cast<size_t>(k)].y;
                finite = finite && !std::isnan(q.corners[k].x) && !std::isnan(q.corners[k].y);
            }
            if (!finite)
                continue;
            // All four turns must go the same way: (0,0), (0,1), (1,1), (1,0) gives 1 at each
            // corner, the reverse order gives -1. A convex quad listed in that reverse order is
            // therefore dropped too, while a straight corner gives 0 and passes.
            bool convex = true;
            for (int k = 0; k < 4; ++k) {
                const TextPoint& p0 = q.corners[k];
                const TextPoint& p1 = q.corners[(k + 1) % 4];
                const TextPoint& p2 = q.corners[(k + 2) % 4];
                const float ax = p1.x - p0.x, ay = p1.y - p0.y;
                const float bx = p2.x - p1.x, by = p2.y - p1.y;
                if (bx * ay - by * ax < 0.0f)
                    convex = false;
            }
            if (!convex)
                continue;
            // Corner 0 becomes the one nearest the origin, and among nearly equal distances the
            // lower y wins: (4,3) is taken over (3,4), both at 25.
            int nearest = 0;
            float best = q.corners[0].x * q.corners[0].x + q.corners[0].y * q.corners[0].y;
            for (int k = 1; k < 4; ++k) {
                const float d = q.corners[k].x * q.corners[k].x + q.corners[k].y * q.corners[k].y;
                if (d < best || (std::fabs(d - best) < 0.25f && q.corners[k].y < q.corners[nearest].y)) {
                    best = d;
                    nearest = k;
                }
            }
            // Must come before aspectRatio, because starting one corner further on would invert
            // the ratio.
            q = q.rotated(nearest);
            q.aspectRatio = aspectRatio(q);
            q.area = textQuadArea(q);
            out.push_back(q);
        }
    }
    return out;
}

TextRegionSearch TextRegionFinder::findTextRegions(Frame* frame, const TextRegionBounds& bounds,
                                                   const FixedTextRect* fixedRect, bool drawRectangles)
{
    if (!frame || !frame->isTrackable())
        return TextRegionSearch();
    const graphics::Image* grey = frame->getGrayImage();
    graphics::Image converted;
    if (!grey || !grey->getData()) {
        converted.convertToGray(*frame->getTrackingImage(), true);
        // Pointing at this local is enough, since the result holds its own copy of the pixels.
        grey = &converted;
    }
    return findTextRegions(*grey, bounds, fixedRect, drawRectangles ? &frame->getVisualization() : nullptr);
}

TextRegionSearch TextRegionFinder::findTextRegions(const graphics::const_Image& grey, const TextRegionBounds& bounds,
                                                   const FixedTextRect* fixedRect, VisualizationLines* lines)
{
    TextRegionSearch search;
    const int W = grey.getWidth();
    const int H = grey.getHeight();
    if (grey.getColorFormat() != common::ECF_GRAY8 || !grey.getData() || W <= 0 || H <= 0)
        return search;

    // The rectangle is given in fractions of the image, with y counted from the bottom like the
    // copy's rows. This path leaves the threshold alone and applies no bounds.
    if (fixedRect) {
        search.workingImage = bottomUpCopy(grey, 0, 0, W, H);
        const auto clampTo = [](int v, int hi) { return std::min(hi, std::max(0, v)); };
        const int x1 = clampTo(static_cast<int>(fixedRect->x * static_cast<float>(W)), W - 1);
        const int y1 = clampTo(static_cast<int>(fixedRect->y * static_cast<float>(H)), H - 1);
        // Far edges stop at the last pixel: at W = 640, x 0 and width 1 give x2 = 639, so w is
        // 639.
        const int x2 = clampTo(static_cast<int>((fixedRect->x + fixedRect->width) * static_cast<float>(W)), W - 1);
        const int y2 = clampTo(static_cast<int>((fixedRect->y + fixedRect->height) * static_cast<float>(H)), H - 1);
        const int w = x2 - x1;
        const int h = y2 - y1;
        // A rectangle without width or height has no text patch.
        if (w > 0 && h > 0) {
            TextQuad q;
            q.corners[0] = {static_cast<float>(x1), static_cast<float>(y1)};
            q.corners[1] = {static_cast<float>(x1), static_cast<float>(y1 + h)};
            q.corners[2] = {static_cast<float>(x1 + w), static_cast<float>(y1 + h)};
            q.corners[3] = {static_cast<float>(x1 + w), static_cast<float>(y1)};
            q.area = static_cast<float>(w) * static_cast<float>(h);
            // A plain pixel ratio, without the camera correction that detect applies.
            q.aspectRatio = static_cast<float>(w) / static_cast<float>(h);
            search.quads.push_back(q);
            search.reshapePatch = true;
            search.patchRatio = static_cast<float>(w) / static_cast<float>(h);
        }
    } else {
        // Half the width and height around the centre: W = 640 gives hw 160, regionX 160 and rw
        // 320. Below 4 pixels hw or hh truncates to 0 and the search ends with no quads.
        const int hw = static_cast<int>(static_cast<float>(W) * 0.25f);
        const int hh = static_cast<int>(static_cast<float>(H) * 0.25f);
        search.regionX = static_cast<int>(static_cast<float>(W) * 0.5f) - hw;
        search.regionY = static_cast<int>(static_cast<float>(H) * 0.5f) - hh;
        const int rw = 2 * hw;
        const int rh = 2 * hh;
        if (rw <= 0 || rh <= 0)
            return search;
        search.workingImage = bottomUpCopy(grey, search.regionX, search.regionY, rw, rh);
        // Up to four tries on the same copy, where only the threshold differs. The quads are
        // overwritten each round, so they stay empty if none succeeds.
        for (int round = 0; round < 4; ++round) {
            search.quads = selectTextRegion(detect(search.workingImage), rw, rh, bounds);
            if (!search.quads.empty())
                break;
            // A non-negative random number shifts the threshold by -45 to 44 before clamping, so
            // 190 plus 30 ends at 200. It also moves after the last failed round, giving the next
            // call a different start.
            threshold = clampThreshold(threshold + sharedRandom() % 90 - 45);
        }
    }

    if (lines) {
        // Quad corners are relative to the copied region, so its offset is added to draw in
        // full-picture coordinates.
        const float ox = static_cast<float>(search.regionX);
        const float oy = static_cast<float>(search.regionY);
        for (const TextQuad& q : search.quads) {
            for (int k = 0; k < 4; ++k) {
                const TextPoint& a = q.corners[k];
                const TextPoint& b = q.corners[(k + 1) % 4];
                lines->addLine(a.x + ox, a.y + oy, b.x + ox, b.y + oy, 255.0f, 0.0f, 0.0f, 255.0f, 0, 0.0f);
            }
        }
    }
    return search;
}

}  // namespace tracking
}  // namespace trelvo

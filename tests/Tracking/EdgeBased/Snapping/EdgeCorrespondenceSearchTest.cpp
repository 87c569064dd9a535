/*
 * Checks gradient sampling, segment clipping and the edge search on small synthetic pictures whose
 * edge position is known exactly. A picture and a one-point control set go into the search, and
 * its candidates come back in normalised coordinates, so the position tests map them to pixels
 * through the same camera before comparing. The camera and options are set before a search, and
 * the results are read from the search object afterwards, where they describe the latest call.
 * Expected positions follow from pixel centres at whole coordinates: a step between columns 100
 * and 101 is an edge at 100.5.
 */
#include "Tracking/EdgeBased/Snapping/EdgeCorrespondenceSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Tracking/EdgeBased/Snapping/EdgeImageHelpers.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Grey picture, rows from the top; value(x, y) with y counted from the bottom.
template <class F>
graphics::Image picture(int w, int h, F value) {
    // The buffer holds the top row first while value() counts y from the bottom, so y goes to row
    // h - 1 - y: with h = 150, y = 0 lands in row 149. Rows are addressed through the stride,
    // which need not equal the width.
    graphics::Image image(w, h, common::ECF_GRAY8);
    image.setOriginIsUpperLeft(true);
    // value() is called once per pixel in a fixed order, bottom row first and x ascending, so a
    // lambda that draws from a seeded generator gives the same picture on each run.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.getData()[(h - 1 - y) * image.getStride() + x] = value(x, y);
    return image;
}

// The sub-pixel Sobel kernel taken literally: each of the eight samples a
// bilinear value from floor(x + dx), the far neighbour clamped into the image.
void referenceSobelSubpixel(const graphics::const_Image& image, float x, float y, float* g) {
    // Only the far neighbour is clamped. The near one is used as it is, so callers must keep x and
    // y at 1 or more for the -1 samples to stay inside.
    auto I = [&](float dx, float dy) {
        // The floor is taken of the rounded float sum, not of x with dx added afterwards. For x =
        // 511.99997 the sum x + 1 rounds to 513, so the sample sits on column 513 with fraction 0,
        // where floor(x) + 1 would give 512.
        const float u = x + dx, v = y + dy;
        const int xi = int(std::floor(u)), yi = int(std::floor(v));
        const float fx = u - float(xi), fy = v - float(yi);
        // At x = width - 2 the +1 sample lands on the last column with fraction 0. Its far
        // neighbour would be column width, outside the image; clamping keeps the read legal, and
        // its weight is 0 anyway.
        const int x1 = xi + 1 < image.getWidth() ? xi + 1 : xi, y1 = yi + 1 < image.getHeight() ? yi + 1 : yi;
        const float a = greyAt(image, xi, yi), b = greyAt(image, x1, yi);
        const float c = greyAt(image, xi, y1), d = greyAt(image, x1, y1);
        return (1.f - fy) * ((1.f - fx) * a + fx * b) + fy * ((1.f - fx) * c + fx * d);
    };
    // The weights on each side add up to 4, so the factor 0.25 makes the result the plain grey
    // difference across a straight step.
    g[0] = (I(1, -1) + 2.f * I(1, 0) + I(1, 1) - I(-1, -1) - 2.f * I(-1, 0) - I(-1, 1)) * 0.25f;
    g[1] = (I(-1, 1) + 2.f * I(0, 1) + I(1, 1) - I(-1, -1) - 2.f * I(0, -1) - I(1, -1)) * 0.25f;
}

// Builds a set with one visible point whose search direction equals its normal. The 3D point (1,
// 2, 3) and line index 4 are arbitrary marks that a test reads back to see that they travel with
// the match. A segment is stored as start and extent, here 10 pixels upwards from y - 5 whatever
// the normal is.
ControlPointSet onePoint(float x, float y, float nx, float ny, float range) {
    ControlPointSet set(1);
    set.resize(1);
    set.points2D = {x, y};
    set.normals = {nx, ny};
    set.searchDirections = {nx, ny};
    set.searchRanges = {range};
    set.visible = {1};
    set.points3D = {1, 2, 3};
    set.segments3D = {0, 0, 0, 1, 1, 1};
    set.segments = {x, y - 5, 0, 10};
    set.lineIndices = {4};
    return set;
}

// The principal point is the centre of a 200 x 150 picture with pixel centres at whole
// coordinates: (200 - 1) / 2 = 99.5 and (150 - 1) / 2 = 74.5.
MobileCamera camera200() { return MobileCamera(100.f, 100.f, 99.5f, 74.5f, 200, 150); }

TEST(EdgeImageHelpers, SubpixelSobelEqualsItsBilinearSamples) {
    // Inside, on whole and half pixels, at the last rows and columns (the
    // far neighbour clamped) and where x + 1 rounds into the next power of
    // two (511.99997 + 1); both row orders.
    std::mt19937 rng(5);
    const int w = 600, h = 150;
    for (const bool upperLeft : {true, false}) {
        graphics::Image image = picture(w, h, [&](int, int) { return static_cast<unsigned char>(rng()); });
        // Overrides the order set by picture() without moving bytes, so the same buffer is read
        // upside down. The reference reads through greyAt() on the same image and therefore sees
        // the same flip.
        image.setOriginIsUpperLeft(upperLeft);
        const float positions[][2] = {{100.f, 70.f},         {100.5f, 70.25f},     {1.f, 1.f},
                                      {float(w - 2), 70.f},  {float(w - 2) - 0.25f, float(h - 2)},
                                      {511.99997f, 63.99999f}, {255.99998f, 127.99999f}, {3.3f, 140.7f}};
        for (const auto& q : positions) {
            float g[2], expected[2];
            ASSERT_TRUE(sobelAtSubpixel(q[0], q[1], image, g)) << q[0] << ", " << q[1];
            referenceSobelSubpixel(image, q[0], q[1], expected);
            // Compared bit for bit, without a tolerance: a change to the sampling that merely
            // reorders the float operations and rounds differently fails here.
            EXPECT_EQ(g[0], expected[0]) << q[0] << ", " << q[1] << " upper left " << upperLeft;
            EXPECT_EQ(g[1], expected[1]) << q[0] << ", " << q[1] << " upper left " << upperLeft;
        }
        // The range [1, size - 2] keeps the samples one pixel to each side within 0 and size - 1,
        // which is why each call in the loop must succeed.
        std::uniform_real_distribution<float> px(1.f, float(w - 2)), py(1.f, float(h - 2));
        for (int i = 0; i < 2000; ++i) {
            const float x = px(rng), y = py(rng);
            float g[2], expected[2];
            ASSERT_TRUE(sobelAtSubpixel(x, y, image, g));
            referenceSobelSubpixel(image, x, y, expected);
            ASSERT_EQ(g[0], expected[0]) << x << ", " << y;
            ASSERT_EQ(g[1], expected[1]) << x << ", " << y;
        }
    }
}

TEST(EdgeImageHelpers, SobelAndClipping) {
    const graphics::Image step = picture(200, 150, [](int x, int) { return x <= 100 ? 50 : 200; });
    float g[2];
    // At x = 100 the left column is 50 and the right one 200. The raw kernel gives (1 + 2 + 1) *
    // 150 = 600, the scaled one a quarter of that, 150. Rows are alike, so the y part is 0.
    ASSERT_TRUE(sobelAt(100, 70, step, g));
    EXPECT_FLOAT_EQ(g[0], 150.f);
    EXPECT_FLOAT_EQ(g[1], 0.f);
    ASSERT_TRUE(sobelRawAt(100, 70, step, g));
    EXPECT_FLOAT_EQ(g[0], 600.f);
    EXPECT_FALSE(sobelAt(199, 70, step, g)) << "x = width - 1 has no full neighbourhood";
    EXPECT_TRUE(sobelAt(198, 70, step, g));
    EXPECT_FALSE(sobelAt(10, 0, step, g));
    ASSERT_TRUE(sobelAtSubpixel(100.5f, 70.25f, step, g));
    EXPECT_GT(g[0], 70.f);
    // Column 198 is the last usable one. At 198.5 the right-hand samples would lie at 199.5, past
    // the last pixel centre, so the call is refused rather than clamped.
    EXPECT_FALSE(sobelAtSubpixel(198.5f, 70.f, step, g));

    // Four values per segment: start x, start y, extent x, extent y.
    float segments[] = {-50, 10, 20, 0,    // left of the image
                        30, 30, 0, 0,      // zero length
                        -10, 20, 100, 0,   // enters from the left
                        50, -20, 0, 400};  // crosses the picture vertically
    int32_t kept = -1;
    // With limits 199 and 149 and a margin of 1, the area kept is x from 1 to 198 and y from 1 to
    // 148. The third segment runs from -10 to 90 and is cut to start 1, length 89; the fourth runs
    // from -20 to 380 and becomes start 1, length 147.
    clipLineSegmentsToImage(segments, 4, 199.f, 149.f, &kept, 1.f);
    EXPECT_EQ(kept, 2);
    // Rejected segments are zeroed in place instead of being removed, so the later ones keep their
    // index and still match per-segment data held elsewhere.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(segments[i], 0.f);
    EXPECT_FLOAT_EQ(segments[8], 1.f);
    EXPECT_FLOAT_EQ(segments[10], 89.f);
    EXPECT_FLOAT_EQ(segments[13], 1.f);
    EXPECT_FLOAT_EQ(segments[15], 147.f);

    float out[2];
    // The step at 100.5 lies 5.5 pixels from the start point along the direction.
    const float point[2] = {95.f, 70.f}, direction[2] = {1.f, 0.f};
    ASSERT_TRUE(refineEdgeAlongSegment(point, direction, 20.f, step, out));
    EXPECT_NEAR(out[0], 100.5f, 1.f);
}

TEST(EdgeCorrespondenceSearch, FindsTheStepWithEachMethod) {
    const graphics::Image step = picture(200, 150, [](int x, int) { return x <= 100 ? 50 : 200; });
    const MobileCamera camera = camera200();
    for (int method = 0; method < 3; ++method) {
        EdgeCorrespondenceSearch search;
        search.setCamera(camera);
        search.setMatchingMethod(method);
        // The range is the full length of the search line, centred on the point: 30 pixels about x
        // = 92 cover 77 to 107, which includes the step at 100.5.
        const ControlPointSet set = onePoint(92.f, 70.f, 1.f, 0.f, 30.f);
        // The arguments after the set are the gradient threshold, the largest angle to the normal
        // in radians (0.26 is about 15 degrees) and the number of candidates kept per point. The
        // return value counts points with a match, not candidates.
        ASSERT_EQ(search.searchEdges(step, set, 10.f, 0.26f, 1), 1) << method;
        float u = search.getCandidates()[0], v = search.getCandidates()[1];
        camera.normalizedToImage(u, v, &u, &v);
        EXPECT_NEAR(u, 100.5f, 1.f) << method;
        EXPECT_NEAR(v, 70.f, 1e-3f) << method;
        // The stored gradient is a unit direction: the step has a strength of 150 grey levels, yet
        // gx is 1.
        EXPECT_NEAR(search.getCandidateGradients()[0].gx, 1.f, 1e-5f);
        EXPECT_EQ(search.getCandidateCounts()[0], 1);
        EXPECT_EQ(search.getPointQualities()[0].lineIndex, 4);
        EXPECT_EQ(search.getPointQualities()[0].controlPointIndex, 0);
        EXPECT_EQ(search.getModelPoints()[2], 3.f);
        // A gradient across the normal fails the angle test.
        const ControlPointSet across = onePoint(100.f, 70.f, 0.f, 1.f, 30.f);
        // The point sits right at the step, where the gradient is strong enough. That gradient is
        // (1, 0) and the normal (0, 1), so their cosine is 0, far below cos 0.26 = 0.97, and the
        // angle alone causes the refusal.
        EXPECT_EQ(search.searchEdges(step, across, 10.f, 0.26f, 1), 0) << method;
    }
}

TEST(EdgeCorrespondenceSearch, SubpixelCandidatesSitOnTheEdge) {
    // Blurred straight edges (sigma 1 pixel) at a fractional offset along
    // their normal; the search line crosses them at an angle to the pixel
    // grid or along it.
    struct Case {
        // Unit normal and distance from the origin: the edge is the set of points with nx * x + ny
        // * y = offset.
        float nx, ny, offset;
        float shift;  // of the search line along the edge
    };
    const Case cases[] = {{1, 0, 100.3f, 70.f},
                          {1, 0, 100.5f, 70.f},
                          {1, 0, 100.8f, 70.f},
                          {0.6f, 0.8f, 115.25f, 0.f},
                          {0.8f, -0.6f, 30.7f, 60.f}};
    const MobileCamera camera = camera200();
    for (const Case& c : cases) {
        const graphics::Image edge = picture(200, 150, [&](int x, int y) {
            const float d = c.nx * float(x) + c.ny * float(y) - c.offset;
            // The Gaussian integral of the signed distance d, scaled to grey values: 50 far before
            // the edge, 125 on it, 200 far behind, and 176 at d = 1. The steepest slope is thus
            // exactly at d = 0, the position the refinement has to recover from rounded pixels.
            return int(std::lround(50.0 + 150.0 * 0.5 * std::erfc(-d / std::sqrt(2.0))));
        });
        // The control point 4 pixels before the edge.
        const float foot[2] = {c.offset * c.nx - c.shift * c.ny, c.offset * c.ny + c.shift * c.nx};
        // Both points lie on the search line. For normal (0.8, -0.6), offset 30.7 and shift 60 the
        // foot is (60.56, 29.58) and the start (57.36, 31.98), well inside the picture.
        const float start[2] = {foot[0] - 4.f * c.nx, foot[1] - 4.f * c.ny};
        // The angle-based method ranks by direction alone, not by position.
        for (int method : {ESM_POINT_MAGNITUDE_BASED, ESM_POINT_MAGNITUDE_ANGLE_BASED})
            for (bool subpixel : {false, true}) {
                EdgeCorrespondenceSearch search;
                search.setCamera(camera);
                search.setMatchingMethod(method);
                search.setSubpixelRefinement(subpixel);
                const ControlPointSet set = onePoint(start[0], start[1], c.nx, c.ny, 30.f);
                ASSERT_EQ(search.searchEdges(edge, set, 10.f, 0.26f, 1), 1) << method;
                float u = search.getCandidates()[0], v = search.getCandidates()[1];
                camera.normalizedToImage(u, v, &u, &v);
                // Signed distance of the candidate from the true edge. Whole-pixel candidates may
                // be off by up to a pixel, refined ones by a tenth.
                const float along = c.nx * u + c.ny * v - c.offset;
                const float across = -c.ny * (u - start[0]) + c.nx * (v - start[1]);
                EXPECT_LT(std::fabs(along), subpixel ? 0.1f : 1.f) << c.offset << " method " << method << " " << subpixel;
                // Refinement may slide a candidate only along the normal; moving it sideways would
                // break the link to its control point.
                EXPECT_NEAR(across, 0.f, 1e-3f) << "on the search line";
            }
    }
    // No peak on a flat picture, none at the border: the position stays.
    const graphics::Image flat = picture(200, 150, [](int, int) { return 90; });
    const float at[2] = {50.f, 50.f}, step[2] = {0.9f, 0.f}, normal[2] = {1.f, 0.f};
    float out[2] = {-1.f, -1.f};
    EXPECT_FALSE(refineEdgeSubpixel(flat, at, step, normal, out));
    const float border[2] = {198.5f, 50.f};
    EXPECT_FALSE(refineEdgeSubpixel(flat, border, step, normal, out));
    // A failed refinement leaves the output untouched, so a caller can preset it with the
    // unrefined position.
    EXPECT_EQ(out[0], -1.f);
}

TEST(EdgeCorrespondenceSearch, SearchLineMostlyOutsideGivesNothing) {
    // The step at x = 4.5; the search line runs from x = -11 to 9: 8 of its
    // 20 pixels lie inside the sampled area [1, width - 2].
    const graphics::Image step = picture(200, 150, [](int x, int) { return x <= 4 ? 50 : 200; });
    EdgeCorrespondenceSearch search;
    search.setCamera(camera200());
    const ControlPointSet set = onePoint(-1.f, 70.f, 1.f, 0.f, 20.f);
    // The visible share is 8 / 20 = 0.4, which the default ratio refuses. Lowering the ratio to
    // 0.3 accepts the same line and finds the step.
    EXPECT_EQ(search.searchEdges(step, set, 10.f, 0.26f, 1), 0);
    search.setMinNormalVisibilityRatio(0.3f);
    EXPECT_EQ(search.searchEdges(step, set, 10.f, 0.26f, 1), 1);
    search.setMinNormalVisibilityRatio(0.f);  // refused
    // An invalid ratio is ignored and the earlier value stays, rather than being clamped or reset
    // to the default.
    EXPECT_EQ(search.getMinNormalVisibilityRatio(), 0.3f);
}

TEST(EdgeCorrespondenceSearch, FirstOfEqualCandidatesWins) {
    // A bright stripe: two steps of equal strength and opposite sign.
    const graphics::Image stripe = picture(200, 150, [](int x, int) { return x >= 100 && x < 110 ? 200 : 50; });
    const MobileCamera camera = camera200();
    for (float direction : {1.f, -1.f}) {
        EdgeCorrespondenceSearch search;
        search.setCamera(camera);
        // The edges lie at 99.5 and 109.5, each 5 pixels from the point, so neither strength nor
        // distance decides. The scan starts at the far negative end of the search direction: with
        // +1 it meets 99.5 first, with -1 it meets 109.5 first.
        const ControlPointSet set = onePoint(104.5f, 70.f, direction, 0.f, 40.f);
        ASSERT_EQ(search.searchEdges(stripe, set, 10.f, 0.26f, 1), 1);
        float u = search.getCandidates()[0], v = search.getCandidates()[1];
        camera.normalizedToImage(u, v, &u, &v);
        EXPECT_NEAR(u, direction > 0 ? 99.5f : 109.5f, 1.f) << direction;
        // Several candidates: both edges.
        ASSERT_EQ(search.searchEdges(stripe, set, 10.f, 0.26f, 3), 1);
        // Both edges qualify although their gradients have opposite signs, so the sign does not
        // explain which one the single-candidate search picks.
        EXPECT_GE(search.getCandidateCounts()[0], 2);
    }
}

TEST(EdgeCorrespondenceSearch, ThresholdsAreClampedFirst) {
    // Faint noise: profile extrema of every size.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(0, 2);
    const graphics::Image faint = picture(200, 150, [&](int, int) { return 100 + noise(rng); });
    EdgeCorrespondenceSearch search;
    search.setCamera(camera200());
    search.setMatchingMethod(ESM_POINT_MAGNITUDE_BASED);
    ControlPointSet set(40);
    set.resize(40);
    for (int i = 0; i < 40; ++i) {
        // With a range of 40 the lines reach 20 pixels to each side. The first spans (8, 14) to
        // (32, 46), the last (164, 92) to (188, 124), so none is cut by the border.
        const ControlPointSet p = onePoint(20.f + 4.f * i, 30.f + 2.f * i, 0.6f, 0.8f, 40.f);
        std::copy(p.points2D.begin(), p.points2D.end(), set.points2D.begin() + 2 * i);
        std::copy(p.normals.begin(), p.normals.end(), set.normals.begin() + 2 * i);
        set.searchRanges[size_t(i)] = 40.f;
        set.visible[size_t(i)] = 1;
    }
    auto candidates = [&](float threshold) {
        search.searchEdges(faint, set, threshold, 1.5f, 5);
        std::vector<float> out;
        int total = 0;
        // Candidates are packed without gaps, two floats each, and the counts are per found point.
        // Their sum is therefore needed to know how much to copy.
        for (int i = 0; i < search.getFoundCount(); ++i) total += search.getCandidateCounts()[i];
        out.assign(search.getCandidates(), search.getCandidates() + 2 * total);
        return out;
    };
    const std::vector<float> at005 = candidates(0.05f), at01 = candidates(0.1f), at15 = candidates(1.5f);
    // Guards the next check, since two empty lists would also be equal. The comparison with 1.5
    // then shows that the threshold does change the outcome on this picture.
    EXPECT_FALSE(at01.empty());
    EXPECT_EQ(at005, at01) << "0.05 is raised to 0.1";
    EXPECT_NE(at01, at15);
    // A negative angle becomes 0: no gradient is closer than cos 0.
    EXPECT_EQ(search.searchEdges(faint, set, 0.1f, -1.f, 5), 0);
}

TEST(EdgeCorrespondenceSearch, EdgeSupportComparesTheSquaredCosineWithTheCosine) {
    // An edge turned 45 degrees from the search normal: cos 0.707, cos^2 0.5.
    const float c = std::cos(float(M_PI) / 4.f), s = std::sin(float(M_PI) / 4.f);
    const graphics::Image turned =
        picture(200, 150, [&](int x, int y) { return c * (x - 100.f) + s * (y - 75.f) > 0.f ? 200 : 50; });
    EdgeCorrespondenceSearch search;
    search.setCamera(camera200());
    const ControlPointSet set = onePoint(90.f, 75.f, 1.f, 0.f, 30.f);
    // 0.9 rad: cos 0.62 > 0.5, refused though the edge is only 0.785 rad off.
    EXPECT_EQ(search.countEdgeSupport(turned, set, 10.f, 0.9f, 0, 0), 0);
    // 1.2 rad: cos 0.36 < 0.5.
    EXPECT_EQ(search.countEdgeSupport(turned, set, 10.f, 1.2f, 0, 0), 1);
    // Fewer possible than required: 0 at once.
    const graphics::Image flat = picture(200, 150, [](int, int) { return 90; });
    EXPECT_EQ(search.countEdgeSupport(flat, set, 10.f, 0.8f, 1, 1), 0);
    // Debug drawing marks the point's line once.
    graphics::Image debug = picture(200, 150, [](int, int) { return 0; });
    const Vector4d colour(255, 0, 0, 255);
    EXPECT_EQ(search.countEdgeSupport(turned, set, 10.f, 1.2f, 0, 0, &debug, &colour), 1);
    int marked = 0;
    for (int i = 0; i < 200 * 150; ++i) marked += debug.getData()[i] != 0;
    // The debug picture starts out black, so each nonzero byte was drawn. The bound is a minimum,
    // not an exact count.
    EXPECT_GE(marked, 9);
}

}  // namespace

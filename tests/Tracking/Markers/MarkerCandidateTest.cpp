// Square candidate detection: binarisation, boundary pixels, contour tracing,
// quad extraction and sub-pixel refit.
#include "Tracking/Markers/ContourTracer.h"
#include "Tracking/Markers/MarkerCodeMasks.h"
#include "Tracking/Markers/MarkerImages.h"
#include "Tracking/Markers/QuadExtractor.h"
#include "tests/support/MarkerCodes.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace trelvo;
using namespace trelvo::graphics;

namespace {

Image grey(int w, int h, unsigned char value)
{
    Image img(w, h, common::ECF_GRAY8);
    img.fill(value);
    return img;
}

void fillBox(Image& img, int x0, int y0, int x1, int y1, unsigned char value)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            img.getData()[y * img.getStride() + x] = value;
}

// Binary, boundary and contours of a grey image, as one detection pass makes them.
struct Pass {
    Image binary;
    Image boundary;
    ContourTracer tracer;

    explicit Pass(const Image& frame, unsigned char threshold = 120)
        : binary(frame.getWidth(), frame.getHeight(), common::ECF_GRAY8),
          boundary(frame.getWidth(), frame.getHeight(), common::ECF_GRAY8)
    {
        thresholdImage(frame, binary, threshold, frame.isOriginUpperLeft());
        markBoundaryPixels(binary, boundary);
        tracer.trace(boundary);
    }
};

Contour squareContour(int x0, int y0, int side, int startOffset)
{
    // Clockwise in x-right / y-down terms, starting startOffset points along the top side.
    std::vector<ContourPoint> pts;
    for (int i = 0; i < side; ++i)
        pts.push_back({x0 + i, y0});
    for (int i = 0; i < side; ++i)
        pts.push_back({x0 + side, y0 + i});
    for (int i = 0; i < side; ++i)
        pts.push_back({x0 + side - i, y0 + side});
    for (int i = 0; i < side; ++i)
        pts.push_back({x0, y0 + side - i});
    Contour c;
    for (size_t i = 0; i < pts.size(); ++i) {
        const ContourPoint& p = pts[(i + static_cast<size_t>(startOffset)) % pts.size()];
        c.addPoint(p.x, p.y);
    }
    return c;
}

float orientationOf(const Quad& q)
{
    return q[0].x * (q[1].y - q[3].y) + q[1].x * (q[2].y - q[0].y) + q[2].x * (q[3].y - q[1].y) +
           q[3].x * (q[0].y - q[2].y);
}

// Largest distance from each true corner to the nearest quad corner.
float cornerError(const Quad& q, const std::array<testsupport::ImagePoint, 4>& truth)
{
    float worst = 0.0f;
    for (const testsupport::ImagePoint& t : truth) {
        float best = 1e9f;
        for (const QuadPoint& p : q)
            best = std::min(best, std::hypot(p.x - t.x, p.y - t.y));
        worst = std::max(worst, best);
    }
    return worst;
}

}  // namespace

TEST(MarkerThreshold, StrictThresholdFormatsAndRowOrder)
{
    // A 3 x 2 grey image: rows (119 120 121) and (0 200 255).
    Image src(3, 2, common::ECF_GRAY8);
    const unsigned char values[6] = {119, 120, 121, 0, 200, 255};
    for (int i = 0; i < 6; ++i)
        src.getData()[(i / 3) * src.getStride() + i % 3] = values[i];
    src.setOriginIsUpperLeft(true);
    Image dst(3, 2, common::ECF_GRAY8);

    thresholdImage(src, dst, 120, false);
    EXPECT_EQ(0, dst.getData()[0]);
    EXPECT_EQ(0, dst.getData()[1]);  // equal is dark
    EXPECT_EQ(1, dst.getData()[2]);
    EXPECT_TRUE(dst.isOriginUpperLeft());

    thresholdImage(src, dst, 120, true);
    EXPECT_EQ(0, dst.getData()[0]);  // first output row is the last source row
    EXPECT_EQ(1, dst.getData()[1]);
    EXPECT_EQ(1, dst.getData()[2]);
    EXPECT_EQ(1, dst.getData()[dst.getStride() + 2]);
    EXPECT_FALSE(dst.isOriginUpperLeft());

    // Three-byte pixels: only the first byte counts.
    Image rgb(2, 1, common::ECF_BGR8);
    const unsigned char px[6] = {200, 0, 0, 10, 255, 255};
    std::copy(px, px + 6, rgb.getData());
    Image out(2, 1, common::ECF_GRAY8);
    thresholdImage(rgb, out, 120, false);
    EXPECT_EQ(1, out.getData()[0]);
    EXPECT_EQ(0, out.getData()[1]);

    // Other formats leave the destination untouched.
    Image rgba(2, 1, common::ECF_RGBA8);
    rgba.fill(255);
    out.fill(7);
    thresholdImage(rgba, out, 120, false);
    EXPECT_EQ(7, out.getData()[0]);
}

TEST(MarkerBoundary, UniformImagesHaveNoBoundaryAndBordersStayZero)
{
    for (unsigned char v : {0, 1}) {
        Image binary = grey(8, 8, v);
        Image boundary = grey(8, 8, 99);
        markBoundaryPixels(binary, boundary);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(0, boundary.getData()[y * boundary.getStride() + x]);
    }
    // A dark block in a bright image: its outermost dark pixels are the boundary.
    Image binary = grey(10, 10, 1);
    fillBox(binary, 3, 3, 6, 6, 0);
    fillBox(binary, 0, 0, 0, 9, 0);  // dark first column: border pixels stay 0
    Image boundary(10, 10, common::ECF_GRAY8);
    markBoundaryPixels(binary, boundary);
    EXPECT_EQ(255, boundary.getData()[3 * boundary.getStride() + 3]);
    EXPECT_EQ(255, boundary.getData()[3 * boundary.getStride() + 5]);
    EXPECT_EQ(0, boundary.getData()[4 * boundary.getStride() + 4]);  // inner dark pixel
    EXPECT_EQ(0, boundary.getData()[2 * boundary.getStride() + 3]);  // bright pixel
    EXPECT_EQ(0, boundary.getData()[5 * boundary.getStride() + 0]);  // image border
}

TEST(MarkerContours, ShortContoursDroppedAndLabelsNeverZeroOr255)
{
    Image frame = grey(64, 64, 255);
    fillBox(frame, 5, 5, 9, 9, 0);      // 5 x 5 blob: 16 boundary pixels
    fillBox(frame, 20, 20, 49, 49, 0);  // 30 x 30 block: 116 boundary pixels
    frame.setOriginIsUpperLeft(false);
    Pass pass(frame);
    ASSERT_EQ(1, pass.tracer.count());
    EXPECT_EQ(116, pass.tracer.contour(0).size());
    EXPECT_TRUE(pass.tracer.contour(0).isClosed(1.415f));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const unsigned char v = pass.boundary.getData()[y * pass.boundary.getStride() + x];
            EXPECT_TRUE(v == 0 || v % 2 == 0) << x << "," << y;
            EXPECT_NE(255, v);
        }
    pass.tracer.reset();
    EXPECT_EQ(0, pass.tracer.count());

    // 36 boundary points are kept (10 x 10 block), 34 are not (9 x 10).
    for (int width : {10, 9}) {
        Image img = grey(40, 40, 255);
        fillBox(img, 10, 10, 10 + width - 1, 19, 0);
        img.setOriginIsUpperLeft(false);
        Pass p(img);
        ASSERT_EQ(width == 10 ? 1 : 0, p.tracer.count()) << width;
        if (width == 10) {
            EXPECT_EQ(36, p.tracer.contour(0).size());
        }
    }

    Contour empty;
    EXPECT_FALSE(empty.isClosed(10.0f));
}

// The tracing rule pixel by pixel: every scanned pixel takes the next label
// (the even values 2 .. 254 in turn); a 255 pixel starts a contour that follows the
// first 255 neighbour clockwise from two steps back and stops at its own label.
std::vector<std::vector<ContourPoint>> traceByTheRule(Image& img)
{
    static const int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    const int w = img.getWidth(), h = img.getHeight(), stride = img.getStride();
    unsigned char* data = img.getData();
    std::vector<std::vector<ContourPoint>> kept;
    unsigned char label = 0;
    for (int y0 = 1; y0 < h; ++y0)
        for (int x0 = 1; x0 < w; ++x0) {
            label = static_cast<unsigned char>((label + 1) % 254 + 1);
            if (data[y0 * stride + x0] != 255)
                continue;
            std::vector<ContourPoint> c{{x0, y0}};
            data[y0 * stride + x0] = label;
            int x = x0, y = y0, direction = 0;
            for (bool going = true; going;) {
                going = false;
                for (int k = 0; k < 8; ++k) {
                    const int d = (direction + 6 + k) % 8, nx = x + dx[d], ny = y + dy[d];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    unsigned char& v = data[ny * stride + nx];
                    if (v == label)
                        break;
                    if (v == 255) {
                        v = label;
                        x = nx;
                        y = ny;
                        direction = d;
                        c.push_back({x, y});
                        going = true;
                        break;
                    }
                }
            }
            if (static_cast<int>(c.size()) >= ContourTracer::MIN_CONTOUR_POINTS)
                kept.push_back(c);
        }
    return kept;
}

// Frame-sized images (the fast paths work sixteen pixels at a time): blocks
// and speckle at odd widths, every threshold edge case, and boundary images
// with 255 pixels on the image's own border.
TEST(MarkerPassImages, WideImagesFollowThePixelRules)
{
    unsigned state = 12345u;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int w : {17, 31, 640, 643}) {
        const int h = 61;
        Image frame(w, h, common::ECF_GRAY8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame.getData()[y * frame.getStride() + x] = static_cast<unsigned char>(next() % 256);
        for (int b = 0; b < 40; ++b) {
            const int x0 = static_cast<int>(next() % static_cast<unsigned>(w)), y0 = static_cast<int>(next() % h);
            fillBox(frame, x0, y0, std::min(w - 1, x0 + static_cast<int>(next() % 40)),
                    std::min(h - 1, y0 + static_cast<int>(next() % 30)), static_cast<unsigned char>(next() % 256));
        }
        for (int threshold : {0, 1, 119, 120, 200, 254, 255}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " threshold " << threshold);
            Image binary(w, h, common::ECF_GRAY8), boundary(w, h, common::ECF_GRAY8);
            thresholdImage(frame, binary, static_cast<unsigned char>(threshold), false);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += binary.getData()[y * binary.getStride() + x] !=
                             (frame.getData()[y * frame.getStride() + x] > threshold ? 1 : 0);
            EXPECT_EQ(0, wrong);
            // Boundary values 0/255 from any nonzero "set" value.
            Image set = binary.clone();
            for (int i = 0; i < w; ++i)
                set.getData()[(h / 2) * set.getStride() + i] *= static_cast<unsigned char>(1 + i % 7);
            markBoundaryPixels(set, boundary);
            const auto at = [&](const Image& img, int x, int y) { return img.getData()[y * img.getStride() + x]; };
            wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1;
                    const bool edge = inside && !at(set, x, y) &&
                                      (at(set, x - 1, y) | at(set, x + 1, y) | at(set, x, y - 1) | at(set, x, y + 1));
                    wrong += at(boundary, x, y) != (edge ? 255 : 0);
                }
            EXPECT_EQ(0, wrong);

            // Contours and labels as the rule makes them, also with 255 on the border.
            for (int border = 0; border < 2; ++border) {
                Image ours = boundary.clone();
                if (border) {
                    fillBox(ours, 0, 0, w - 1, 0, 255);
                    fillBox(ours, w - 1, 0, w - 1, h - 1, 255);
                    fillBox(ours, 0, h - 1, w / 2, h - 1, 255);
                }
                Image rule = ours.clone();
                const std::vector<std::vector<ContourPoint>> expected = traceByTheRule(rule);
                ContourTracer tracer;
                tracer.trace(ours);
                ASSERT_EQ(static_cast<int>(expected.size()), tracer.count()) << "border " << border;
                for (int i = 0; i < tracer.count(); ++i) {
                    const std::vector<ContourPoint>& p = tracer.contour(i).points;
                    ASSERT_EQ(expected[static_cast<size_t>(i)].size(), p.size());
                    for (size_t k = 0; k < p.size(); ++k)
                        ASSERT_TRUE(p[k].x == expected[static_cast<size_t>(i)][k].x &&
                                    p[k].y == expected[static_cast<size_t>(i)][k].y);
                }
                EXPECT_EQ(0, std::memcmp(ours.getData(), rule.getData(),
                                         static_cast<size_t>(ours.getStride()) * static_cast<size_t>(h)));
                // A second trace after reset reuses the storage and gives no stale contours.
                tracer.reset();
                tracer.trace(rule);
                EXPECT_EQ(0, tracer.count());
            }
        }
    }
}

TEST(MarkerQuads, VertexCases)
{
    QuadExtractor extractor(10);
    // A square traced from a corner, and from the middle of a side (the farthest
    // point then lies on an edge: the (1, 2) / (2, 1) rows).
    for (int offset : {0, 20, 37, 60, 79}) {
        SCOPED_TRACE(offset);
        const Contour c = squareContour(10, 10, 40, offset);
        std::vector<Quad> quads = extractor.extractQuads(c, false);
        ASSERT_EQ(1u, quads.size());
        EXPECT_LE(orientationOf(quads[0]), 0.0f);
        // Vertex points are contour points within sqrt(10) px of the chords;
        // started on a corner or mid-side they are the corners themselves.
        if (offset % 20 == 0) {
            for (const QuadPoint& p : quads[0])
                EXPECT_TRUE((p.x == 10 || p.x == 50) && (p.y == 10 || p.y == 50)) << p.x << "," << p.y;
        }
        std::vector<Quad> fitted = extractor.extractQuads(c, true);
        ASSERT_EQ(1u, fitted.size());
        for (const QuadPoint& p : fitted[0]) {
            EXPECT_NEAR(p.x < 30 ? 10.0f : 50.0f, p.x, 0.6f);
            EXPECT_NEAR(p.y < 30 ? 10.0f : 50.0f, p.y, 0.6f);
        }
    }
    // The reversed tracing direction gives the same orientation.
    const Contour c = squareContour(10, 10, 40, 0);
    Contour reversed;
    for (int i = c.size() - 1; i >= 0; --i)
        reversed.addPoint(c[i].x, c[i].y);
    std::vector<Quad> q1 = extractor.extractQuads(c, false);
    std::vector<Quad> q2 = extractor.extractQuads(reversed, false);
    ASSERT_EQ(1u, q1.size());
    ASSERT_EQ(1u, q2.size());
    EXPECT_LE(orientationOf(q2[0]), 0.0f);

    // A convex hexagon gives no quad.
    Contour hexagon;
    for (int k = 0; k < 6; ++k) {
        const float a0 = k * 3.14159265f / 3.0f, a1 = (k + 1) * 3.14159265f / 3.0f;
        for (int s = 0; s < 12; ++s) {
            const float t = s / 12.0f;
            hexagon.addPoint(static_cast<int>(std::lround(50 + 30 * ((1 - t) * std::cos(a0) + t * std::cos(a1)))),
                             static_cast<int>(std::lround(50 + 30 * ((1 - t) * std::sin(a0) + t * std::sin(a1)))));
        }
    }
    EXPECT_TRUE(extractor.extractQuads(hexagon, true).empty());
    // A triangle has three vertices only.
    Contour triangle;
    for (int i = 0; i < 40; ++i)
        triangle.addPoint(i, 0);
    for (int i = 0; i < 40; ++i)
        triangle.addPoint(40 - i, i);
    for (int i = 0; i < 40; ++i)
        triangle.addPoint(0, 40 - i);
    EXPECT_TRUE(extractor.extractQuads(triangle, true).empty());
}

TEST(MarkerQuads, LineFitsStayFinite)
{
    // Two rows 4 px apart: every point lies 2 px from the first fit, so the
    // weighted refits have no weight and the plain fit stands.
    Contour c;
    for (int x = 0; x <= 10; ++x)
        c.addPoint(x, 0);
    for (int x = 10; x >= 0; --x)
        c.addPoint(x, 4);
    const FittedLine line = fitContourLine(c, 0, c.size() - 1);
    EXPECT_TRUE(std::isfinite(line.px) && std::isfinite(line.py) && std::isfinite(line.dx));
    EXPECT_NEAR(5.0f, line.px, 1e-4f);
    EXPECT_NEAR(2.0f, line.py, 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(line.dx), 1e-4f);

    // Wrapping float fit over points 3, 4, 0: the three points of the x axis.
    const QuadPoint pts[5] = {{2, 0}, {9, 9}, {9, 8}, {0, 0}, {1, 0}};
    const FittedLine wrapped = fitLine(pts, 5, 3, 1);
    EXPECT_NEAR(1.0f, wrapped.px, 1e-5f);
    EXPECT_NEAR(0.0f, wrapped.py, 1e-5f);

    // Parallel lines meet nowhere.
    const QuadPoint p = intersectLines({1, 0, 0, 0}, {1, 0, 0, 5});
    EXPECT_FALSE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(MarkerQuads, FindMaxAbsIndex)
{
    const float a[4] = {0, -3, 3, 2};
    const float b[2] = {0, 0};
    EXPECT_EQ(1, tracking::findMaxAbsIndex(a, 4));
    EXPECT_EQ(-1, tracking::findMaxAbsIndex(b, 2));
    EXPECT_EQ(-1, tracking::findMaxAbsIndex(a, 0));
}

TEST(MarkerQuads, RenderedMarkersGiveOuterAndInnerQuads)
{
    testsupport::MarkerScene scene(640, 480, 600.0f);
    const int m = scene.addIdMarker(testsupport::idMarkerCells(7, tracking::ID_MARKER_MASK), 80.0f,
                                    testsupport::facingPose(400.0f, 10.0f, -5.0f, 20.0f, 25.0f, -10.0f));
    testsupport::RenderOptions options;
    options.blurSigma = 0.8f;
    options.noiseSigma = 2.0f;
    const Image frame = scene.render(options);
    Pass pass(frame);
    QuadExtractor extractor(10);
    extractor.setEdgeRefinementMode(2);
    std::array<testsupport::ImagePoint, 4> inner;
    for (int k = 0; k < 4; ++k) {
        const float s = 1.0f / 3.0f;
        const float mx[4] = {-s, -s, s, s}, my[4] = {-s, s, s, -s};
        inner[static_cast<size_t>(k)] = scene.project(m, mx[k], my[k]);
    }
    float outerError = 1e9f, innerError = 1e9f, refinedOuter = 1e9f;
    // The refit reads the grey image in the binary image's row order.
    Image bottomUp = frame.clone();
    bottomUp.convertToGray(frame, true);
    for (int i = 0; i < pass.tracer.count(); ++i) {
        std::vector<Quad> quads = extractor.extractQuads(pass.tracer.contour(i), true);
        if (quads.empty())
            continue;
        outerError = std::min(outerError, cornerError(quads[0], scene.outerCorners(m)));
        innerError = std::min(innerError, cornerError(quads[0], inner));
        refinedOuter = std::min(refinedOuter, cornerError(extractor.refineQuad(quads[0], bottomUp), scene.outerCorners(m)));
        refinedOuter = std::min(refinedOuter, cornerError(extractor.refineQuad(quads[0], frame), scene.outerCorners(m)));
    }
    EXPECT_LT(outerError, 1.0f);
    EXPECT_LT(innerError, 1.0f);
    EXPECT_LT(refinedOuter, 0.5f);
}

TEST(MarkerQuads, RefitFailsNearTheBorderAndKeepsTheQuad)
{
    Image frame = grey(40, 40, 200);
    fillBox(frame, 0, 0, 20, 20, 20);
    QuadExtractor extractor(10);
    const Quad q = {{0.0f, 0.0f}, {0.0f, 20.0f}, {20.0f, 20.0f}, {20.0f, 0.0f}};
    const Quad r = extractor.refineQuad(q, frame);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(q[static_cast<size_t>(k)].x, r[static_cast<size_t>(k)].x);
        EXPECT_EQ(q[static_cast<size_t>(k)].y, r[static_cast<size_t>(k)].y);
    }
}

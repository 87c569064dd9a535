/*
 * Reduces a closed contour to at most one four-cornered shape and can sharpen that shape on the
 * grey image. extractQuads cuts the contour at point 0 and at the point farthest from it, lets
 * splitAt find further vertices on both parts, then fits a line to each side and intersects
 * neighbours. refineQuad starts from such corners, looks for the strongest grey step across each
 * side and refits the lines to those positions. Both build on the moment sums below and on
 * intersectLines, whose result must be checked for finite values. Corner order matters throughout:
 * quads leave here with a signed area of zero or less, which later code relies on.
 */
#include "Tracking/Markers/QuadExtractor.h"

#include "Common/Images/ImageDrawing.h"

#include <cmath>
#include <cstdint>

namespace trelvo {
namespace graphics {

namespace {

// Running weighted sums from which a line can be fitted without storing the points.
struct Moments {
    double w = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;

    void add(double x, double y, double weight)
    {
        w += weight;
        sx += weight * x;
        sy += weight * y;
        sxx += weight * x * x;
        syy += weight * y * y;
        sxy += weight * x * y;
    }

    // False without weight.
    bool line(FittedLine& out) const
    {
        if (!(w > 0.0))
            return false;
        const double mx = sx / w;
        const double my = sy / w;
        const double vxx = sxx / w - mx * mx;
        const double vyy = syy / w - my * my;
        const double vxy = sxy / w - mx * my;
        // Angle of the direction of largest spread. It also works for upright lines, where a slope
        // would be infinite: points (0, 0) and (0, 2) give vxx = 0, vyy = 1, so atan2(0, -1) / 2
        // is a quarter turn and the direction (0, 1).
        const double theta = 0.5 * std::atan2(2.0 * vxy, vxx - vyy);
        out.dx = static_cast<float>(std::cos(theta));
        out.dy = static_cast<float>(std::sin(theta));
        out.px = static_cast<float>(mx);
        out.py = static_cast<float>(my);
        return true;
    }
};

bool finite(const QuadPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Signed double area term; positive for counter-clockwise corners in x-right, y-up axes.
float orientation(const Quad& q)
{
    return q[0].x * (q[1].y - q[3].y) + q[1].x * (q[2].y - q[0].y) + q[2].x * (q[3].y - q[1].y) +
           q[3].x * (q[0].y - q[2].y);
}

// Sub-pixel edge position in a profile of seven samples; false without an edge.
bool edgeInProfile(const float* v, const QuadPoint* positions, QuadPoint& edge)
{
    // Central differences inside, one-sided ones at the two ends, where a neighbour is lacking.
    float g[7];
    g[0] = v[1] - v[0];
    for (int j = 1; j < 6; ++j)
        g[j] = v[j + 1] - v[j - 1];
    g[6] = v[6] - v[5];
    const int k = tracking::findMaxAbsIndex(g, 7);
    // The parabola below needs a neighbour on both sides, so a peak at either end is refused, as
    // is a flat profile, for which the index is -1.
    if (k <= 0 || k >= 6)
        return false;
    const float d = g[k - 1] - 2.0f * g[k] + g[k + 1];
    if (d == 0.0f)
        return false;
    // Vertex of the parabola through the peak and its neighbours, in steps of the profile.
    // Gradients 10, 20, 14 give d = -16 and t = -4 / -32 = 0.125, an eighth of a step towards the
    // next sample. Falling edges work too, as the signs cancel.
    const float t = (g[k - 1] - g[k + 1]) / (2.0f * d);
    edge.x = positions[k].x + t * (positions[k + 1].x - positions[k].x);
    edge.y = positions[k].y + t * (positions[k + 1].y - positions[k].y);
    return true;
}

}  // namespace

FittedLine fitLine(const QuadPoint* points, int count, int first, int last)
{
    Moments m;
    if (last > first) {
        for (int i = first; i < last && i < count; ++i)
            m.add(points[i].x, points[i].y, 1.0);
    } else {
        for (int i = first; i < count; ++i)
            m.add(points[i].x, points[i].y, 1.0);
        for (int i = 0; i < last && i < count; ++i)
            m.add(points[i].x, points[i].y, 1.0);
    }
    // Returned unchanged when no point was added, since Moments::line writes nothing in that case.
    FittedLine line = {1.0f, 0.0f, 0.0f, 0.0f};
    m.line(line);
    return line;
}

FittedLine fitContourLine(const Contour& contour, int first, int last)
{
    const int n = contour.size();
    FittedLine line = {1.0f, 0.0f, 0.0f, 0.0f};
    if (n == 0 || first < 0 || last < 0 || first >= n || last >= n)
        return line;
    std::vector<int> indices;
    if (last >= first) {
        for (int i = first; i <= last; ++i)
            indices.push_back(i);
    } else {
        for (int i = first; i < n; ++i)
            indices.push_back(i);
        for (int i = 0; i <= last; ++i)
            indices.push_back(i);
    }
    // The first fit treats all points alike; the two passes that follow pull the line towards the
    // points close to it, so that stray pixels and rounded corners lose influence.
    Moments plain;
    for (int i : indices)
        plain.add(contour[i].x, contour[i].y, 1.0);
    plain.line(line);
    for (int pass = 0; pass < 2; ++pass) {
        Moments weighted;
        for (int i : indices) {
            const double x = contour[i].x;
            const double y = contour[i].y;
            // The direction has unit length, so this cross product is the distance in pixels. A
            // point on the line weighs 1, one a pixel away about 0.37, anything beyond nothing.
            const double d = std::fabs((y - line.py) * line.dx - (x - line.px) * line.dy);
            if (d <= 1.0)
                weighted.add(x, y, std::exp(-d));
        }
        // No point near the line: the fit so far stands.
        if (!weighted.line(line))
            break;
    }
    return line;
}

QuadPoint intersectLines(const FittedLine& a, const FittedLine& b)
{
    // Homogeneous line through (p, 1) and (p + d, 1): (p, 1) x (p + d, 1).
    const double ax1 = a.px, ay1 = a.py, ax2 = a.px + a.dx, ay2 = a.py + a.dy;
    const double bx1 = b.px, by1 = b.py, bx2 = b.px + b.dx, by2 = b.py + b.dy;
    const double l1[3] = {ay1 - ay2, ax2 - ax1, ax1 * ay2 - ax2 * ay1};
    const double l2[3] = {by1 - by2, bx2 - bx1, bx1 * by2 - bx2 * by1};
    const double X = l1[1] * l2[2] - l1[2] * l2[1];
    const double Y = l1[2] * l2[0] - l1[0] * l2[2];
    // W is 0 for parallel lines and the divisions then give infinities or NaN, which callers test
    // for. As an example, a horizontal line through (0, 2) and a vertical one through (3, 0) give
    // X = 3, Y = 2, W = 1.
    const double W = l1[0] * l2[1] - l1[1] * l2[0];
    QuadPoint p;
    p.x = static_cast<float>(X / W);
    p.y = static_cast<float>(Y / W);
    return p;
}

QuadExtractor::QuadExtractor(int vertexThreshold_)
    : contour(nullptr), vertexThreshold(vertexThreshold_), edgeRefinementMode(0)
{
}

bool QuadExtractor::splitAt(int first, int last, int* vertices, int& count) const
{
    // Recursive polyline split between two contour indices; last may equal n, which stands for
    // point 0 again. Vertices are appended in contour order, because the left part is finished
    // before f is stored and the right part follows. False means that a fifth vertex turned up.
    const Contour& q = *contour;
    const int n = q.size();
    const int64_t x0 = q[first].x, y0 = q[first].y;
    const int64_t x1 = q[last % n].x, y1 = q[last % n].y;
    const int64_t dy = y1 - y0;
    const int64_t dxp = x0 - x1;
    const int64_t l2 = dy * dy + dxp * dxp;
    const int64_t c = y0 * x1 - y1 * x0;
    int f = -1;
    int64_t best = -1;
    for (int i = first + 1; i < last; ++i) {
        // Signed distance from the chord times the chord length, so squares can be compared in
        // integers without a root. For the chord (0, 0) to (10, 0) and the point (5, 3), e = -30
        // and e * e = 900; with a threshold of 4 the limit is 4 * 100 = 400, so the point becomes
        // a vertex.
        const int64_t e = c + dxp * q[i].y + dy * q[i].x;
        if (e * e > best) {
            best = e * e;
            f = i;
        }
    }
    if (f < 0 || best <= static_cast<int64_t>(vertexThreshold) * l2)
        return true;
    if (!splitAt(first, f, vertices, count))
        return false;
    if (count == 4)
        return false;
    vertices[count++] = f;
    return splitAt(f, last, vertices, count);
}

std::vector<Quad> QuadExtractor::extractQuads(const Contour& c, bool fitEdges)
{
    std::vector<Quad> result;
    // splitAt reads the contour through this member, so it has to be set before the first split.
    contour = &c;
    const int n = c.size();
    if (n < 4)
        return result;

    // The contour may start anywhere, but the point farthest from its start is normally a corner
    // of a convex quad.
    int far = 1;
    int64_t farDistance = -1;
    for (int i = 1; i < n; ++i) {
        const int64_t dx = c[i].x - c[0].x;
        const int64_t dy = c[i].y - c[0].y;
        if (dx * dx + dy * dy > farDistance) {
            farDistance = dx * dx + dy * dy;
            far = i;
        }
    }

    int a[4], b[4];
    int ca = 0, cb = 0;
    if (!splitAt(0, far, a, ca) || !splitAt(far, n, b, cb))
        return result;

    int v[4];
    // One vertex on each part means that point 0 and the far point are opposite corners.
    if (ca == 1 && cb == 1) {
        // In every case the indices ascend along the contour, so only the side from v[3] to v[0]
        // wraps.
        v[0] = 0, v[1] = a[0], v[2] = far, v[3] = b[0];
    } else if (ca == 1 && cb == 2) {
        // With three vertices in all, point 0 lies within a side and is left out; the far point is
        // the fourth corner.
        v[0] = a[0], v[1] = far, v[2] = b[0], v[3] = b[1];
    } else if (ca == 2 && cb == 1) {
        v[0] = a[0], v[1] = a[1], v[2] = far, v[3] = b[0];
    } else if (ca == 0 && cb >= 2) {
        // No vertex before the far point: 0 to far is a whole side and the other two corners lie
        // on the rest. Cutting the rest in the middle must leave exactly one on each half. For n =
        // 40 and far = 10 the cut is at 24.
        const int m = (n + far - 1) / 2;
        int c0[4], d0[4];
        int cc = 0, cd = 0;
        if (!splitAt(far, m, c0, cc) || !splitAt(m, n, d0, cd) || cc != 1 || cd != 1)
            return result;
        v[0] = 0, v[1] = far, v[2] = c0[0], v[3] = d0[0];
    } else if (ca >= 2 && cb == 0) {
        const int m = far / 2;
        int c0[4], d0[4];
        int cc = 0, cd = 0;
        if (!splitAt(0, m, c0, cc) || !splitAt(m, far, d0, cd) || cc != 1 || cd != 1)
            return result;
        v[0] = 0, v[1] = c0[0], v[2] = d0[0], v[3] = far;
    } else {
        return result;
    }

    Quad quad(4);
    if (fitEdges) {
        FittedLine lines[4];
        for (int k = 0; k < 4; ++k)
            lines[k] = fitContourLine(c, v[k], v[(k + 1) % 4]);
        // Sides k and k + 1 meet at vertex k + 1, so the corners start one place later than v. The
        // cyclic order is kept, and the matching settles which corner comes first.
        for (int k = 0; k < 4; ++k)
            quad[static_cast<size_t>(k)] = intersectLines(lines[k], lines[(k + 1) % 4]);
    } else {
        for (int k = 0; k < 4; ++k)
            quad[static_cast<size_t>(k)] = {static_cast<float>(c[v[k]].x), static_cast<float>(c[v[k]].y)};
    }
    for (const QuadPoint& p : quad) {
        if (!finite(p))
            return result;
    }
    // Reversing gives each quad the same sense of rotation, in which the model corners and the
    // inside test of SquareMarkerTracking are written.
    if (orientation(quad) > 0.0f)
        quad = Quad{quad[3], quad[2], quad[1], quad[0]};
    result.push_back(quad);
    return result;
}

Quad QuadExtractor::refineQuad(const Quad& quad, const const_Image& grey) const
{
    if (quad.size() != 4 || grey.getColorFormat() != common::ECF_GRAY8 || !grey.getData())
        return quad;
    FittedLine lines[4];
    for (int side = 0; side < 4; ++side) {
        const QuadPoint& p = quad[static_cast<size_t>(side)];
        const QuadPoint& q = quad[static_cast<size_t>((side + 1) % 4)];
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Unit normal of the side. A side of length zero gets a zero normal, so its profiles are
        // flat and the input quad is returned.
        const float nx = length > 0.0f ? dy / length : 0.0f;
        const float ny = length > 0.0f ? -dx / length : 0.0f;
        const float s = length / 12.0f;
        QuadPoint edges[12];
        int found = 0;
        for (int k = 1; k <= 12; ++k) {
            // Twelve probes at 1/13 to 12/13 of the side, which keeps them off the corners, where
            // two edges mix.
            const float cx = p.x + dx * static_cast<float>(k) / 13.0f;
            const float cy = p.y + dy * static_cast<float>(k) / 13.0f;
            QuadPoint positions[7];
            float xy[14];
            for (int j = 1; j <= 7; ++j) {
                // Seven samples centred on the side, from -3/8 s to 3/8 s. A side of 120 pixels
                // has s = 10 and is searched from -3.75 to 3.75 pixels in steps of 1.25.
                const float offset = -0.5f * s + static_cast<float>(j) / 8.0f * s;
                positions[j - 1] = {cx + offset * nx, cy + offset * ny};
                xy[2 * (j - 1)] = positions[j - 1].x;
                xy[2 * (j - 1) + 1] = positions[j - 1].y;
            }
            float values[7];
            if (!sampleBilinear(xy, 7, grey, values))
                continue;
            // The slot is filled only on success, so a failed probe is overwritten by the next.
            if (edgeInProfile(values, positions, edges[found]))
                ++found;
        }
        if (found == 0)
            return quad;
        lines[side] = fitLine(edges, found, 0, found);
    }
    const float w = static_cast<float>(grey.getWidth());
    const float h = static_cast<float>(grey.getHeight());
    Quad refined(4);
    for (int k = 0; k < 4; ++k) {
        // Side k runs from corner k to corner k + 1, so corner k is where sides k - 1 and k meet.
        // Unlike in extractQuads the corner order thus stays that of the input, and recorded
        // corners can be replaced one for one.
        const QuadPoint c = intersectLines(lines[(k + 3) % 4], lines[k]);
        if (!finite(c) || !(c.x > -0.5f && c.x < w - 0.5f && c.y > -0.5f && c.y < h - 0.5f))
            return quad;
        refined[static_cast<size_t>(k)] = c;
    }
    return refined;
}

}  // namespace graphics

namespace tracking {

int findMaxAbsIndex(const float* values, int count)
{
    int best = -1;
    float bestMagnitude = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float m = std::fabs(values[i]);
        // Strictly greater, so the first of equal values wins; zeros and NaN are never picked.
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = i;
        }
    }
    return best;
}

}  // namespace tracking
}  // namespace trelvo

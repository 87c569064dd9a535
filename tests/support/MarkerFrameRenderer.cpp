/*
 * Draws synthetic gray frames of flat markers by mapping pixels back onto the marker plane. Adding
 * a marker derives a homography from marker coordinates, where the printed square spans -0.5 to
 * 0.5, to pixels, plus its inverse. Rendering samples the inverse and lets the shading code choose
 * dark or bright, then applies occluders, blur, light gradient and noise in that order. Projection
 * uses the same forward homography, so predicted corners agree with the drawn ones. Pixel y counts
 * from the bottom in all this geometry; rows are flipped only when the output is written.
 */
#include "tests/support/MarkerFrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace trelvo {
namespace testsupport {

namespace {

const float PI = 3.14159265358979f;

// The product is built in a local array, so out may be the same array as a or b; facingPose relies
// on this.
void multiply3(const float* a, const float* b, float* out)
{
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::copy(r, r + 9, out);
}

// Divides the cofactors by the determinant, computed in double to limit cancellation. The matrix
// must be invertible, which for a marker means a non-zero size and a plane that does not pass
// through the camera centre.
void invert3(const float* m, float* out)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    const double s = 1.0 / det;
    out[0] = static_cast<float>(A * s);
    out[1] = static_cast<float>(-(b * i - c * h) * s);
    out[2] = static_cast<float>((b * f - c * e) * s);
    out[3] = static_cast<float>(B * s);
    out[4] = static_cast<float>((a * i - c * g) * s);
    out[5] = static_cast<float>(-(a * f - c * d) * s);
    out[6] = static_cast<float>(C * s);
    out[7] = static_cast<float>(-(a * h - b * g) * s);
    out[8] = static_cast<float>((a * e - b * d) * s);
}

// The division by w makes the overall scale of H irrelevant, so an inverse needs no normalising.
void apply(const float* H, float x, float y, float& ox, float& oy)
{
    const float w = H[6] * x + H[7] * y + H[8];
    ox = (H[0] * x + H[1] * y + H[2]) / w;
    oy = (H[3] * x + H[4] * y + H[5]) / w;
}

// Gaussian blur in two one-dimensional passes, rows into tmp and then columns back into img. A
// sigma of 0 or less leaves the image as it is.
void blur(std::vector<float>& img, int w, int h, float sigma)
{
    if (sigma <= 0.0f)
        return;
    // Three sigmas to each side: sigma 0.8 gives radius 3 and 7 weights.
    const int r = std::max(1, static_cast<int>(std::ceil(3.0f * sigma)));
    std::vector<float> k(static_cast<size_t>(2 * r + 1));
    float sum = 0.0f;
    for (int i = -r; i <= r; ++i) {
        k[static_cast<size_t>(i + r)] = std::exp(-0.5f * i * i / (sigma * sigma));
        sum += k[static_cast<size_t>(i + r)];
    }
    // Weights that sum to 1 keep flat areas at their brightness despite the cut-off tails.
    for (float& v : k)
        v /= sum;
    std::vector<float> tmp(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0.0f;
            for (int i = -r; i <= r; ++i) {
                // Positions beyond the border repeat the edge pixel, so the frame does not darken
                // at its rim.
                const int xx = std::min(w - 1, std::max(0, x + i));
                acc += k[static_cast<size_t>(i + r)] * img[static_cast<size_t>(y * w + xx)];
            }
            tmp[static_cast<size_t>(y * w + x)] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0.0f;
            for (int i = -r; i <= r; ++i) {
                const int yy = std::min(h - 1, std::max(0, y + i));
                acc += k[static_cast<size_t>(i + r)] * tmp[static_cast<size_t>(yy * w + x)];
            }
            img[static_cast<size_t>(y * w + x)] = acc;
        }
}

}  // namespace

MarkerPose facingPose(float distance, float x, float y, float rollDeg, float tiltXDeg, float tiltYDeg)
{
    const float a = rollDeg * PI / 180.0f, b = tiltXDeg * PI / 180.0f, c = tiltYDeg * PI / 180.0f;
    const float rz[9] = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    const float rx[9] = {1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b)};
    const float ry[9] = {std::cos(c), 0, std::sin(c), 0, 1, 0, -std::sin(c), 0, std::cos(c)};
    MarkerPose p;
    // Roll is applied first, in the marker's own plane, then the tilt about x, then the one about
    // y.
    multiply3(rx, rz, p.R);
    multiply3(ry, p.R, p.R);
    p.t[0] = x;
    p.t[1] = y;
    // The camera looks along negative z, so a positive distance puts the marker in front of it.
    p.t[2] = -distance;
    return p;
}

MarkerScene::MarkerScene(int width, int height, float focal) : w(width), h(height), f(focal) {}

MobileCamera MarkerScene::camera() const
{
    return MobileCamera(f, f, 0.5f * w, 0.5f * h, w, h);
}

int MarkerScene::add(Marker m)
{
    // The negative focal terms cancel the negative depth: with f = 500, w = 640 and a point at x =
    // 10, z = -500, the pixel is 320 + 10 = 330.
    const float K[9] = {-f, 0, 0.5f * w, 0, -f, 0.5f * h, 0, 0, 1};
    const float* R = m.pose.R;
    // Points on the marker have z = 0, so the third rotation column drops out. Scaling the other
    // two by the size lets unit-square coordinates go in directly.
    const float Rt[9] = {R[0] * m.size, R[1] * m.size, m.pose.t[0], R[3] * m.size, R[4] * m.size, m.pose.t[1],
                         R[6] * m.size, R[7] * m.size, m.pose.t[2]};
    multiply3(K, Rt, m.G);
    invert3(m.G, m.Ginv);
    // Stored only after both matrices are filled in, because the list keeps a copy. The returned
    // index is what project, outerCorners and fullyVisible expect.
    markers.push_back(m);
    return static_cast<int>(markers.size()) - 1;
}

int MarkerScene::addIdMarker(uint64_t cells, float sizeMM, const MarkerPose& pose)
{
    Marker m{};
    m.kind = MarkerKind::Id;
    m.idCells = cells;
    m.size = sizeMM;
    m.pose = pose;
    return add(m);
}

int MarkerScene::addGeoMarker(const std::array<uint8_t, 81>& cells, float sizeMM, const MarkerPose& pose)
{
    Marker m{};
    m.kind = MarkerKind::Geo;
    m.geoCells = cells;
    m.size = sizeMM;
    m.pose = pose;
    return add(m);
}

int MarkerScene::addPictureMarker(const graphics::const_Image& picture, float sizeMM, const MarkerPose& pose)
{
    Marker m{};
    m.kind = MarkerKind::Picture;
    m.pictureWidth = picture.getWidth();
    m.pictureHeight = picture.getHeight();
    m.picture.resize(static_cast<size_t>(m.pictureWidth * m.pictureHeight));
    // Rows are stored bottom first, so that row numbers grow with marker y as shade() needs.
    // Reading through the stride skips any row padding.
    for (int row = 0; row < m.pictureHeight; ++row)
        for (int x = 0; x < m.pictureWidth; ++x)
            m.picture[static_cast<size_t>(row * m.pictureWidth + x)] =
                picture.getData()[(m.pictureHeight - 1 - row) * picture.getStride() + x];
    m.size = sizeMM;
    m.pose = pose;
    return add(m);
}

int MarkerScene::addCellGridMarker(const std::vector<uint8_t>& cells, int n, float sizeMM, const MarkerPose& pose,
                                   float quietCells)
{
    Marker m{};
    m.kind = MarkerKind::Grid;
    m.grid = cells;
    m.gridSize = n;
    // The quiet zone becomes a fraction of the marker side: 4 cells around a grid of 21 give about
    // 0.19. The size therefore covers the grid alone, without this margin.
    m.quiet = quietCells / static_cast<float>(n);
    m.size = sizeMM;
    m.pose = pose;
    return add(m);
}

void MarkerScene::addOccluder(int x, int y, int width, int height, unsigned char value)
{
    occluders.push_back({x, y, width, height, value});
}

// Gives the printed value at a marker position, 0 for dark and 1 for bright. False means the point
// is off the marker, so whatever lies behind it stays visible.
bool MarkerScene::shade(const Marker& m, float x, float y, float& value) const
{
    // The larger coordinate measures distance in square rings, so one comparison tells border,
    // bright ring and content apart.
    const float a = std::max(std::fabs(x), std::fabs(y));
    if (m.kind == MarkerKind::Grid) {
        if (a > 0.5f + m.quiet)
            return false;
        if (a > 0.5f) {
            value = 1.0f;
            return true;
        }
        const int n = m.gridSize;
        // The clamp handles the edge itself: x = 0.5 with 21 cells would give column 21 and is
        // held at 20.
        const int column = std::min(n - 1, std::max(0, static_cast<int>(std::floor((x + 0.5f) * n))));
        // Grid rows count from the top, hence 0.5 - y rather than y + 0.5.
        const int row = std::min(n - 1, std::max(0, static_cast<int>(std::floor((0.5f - y) * n))));
        value = m.grid[static_cast<size_t>(row * n + column)] ? 0.0f : 1.0f;
        return true;
    }
    if (a > 0.5f)
        return false;
    switch (m.kind) {
    case MarkerKind::Id: {
        // Dark border outside 1/3, bright ring down to 1/4, then 6 by 6 cells, each 1/12 of the
        // side.
        if (a > 1.0f / 3.0f) {
            value = 0.0f;
        } else if (a > 0.25f) {
            value = 1.0f;
        } else {
            // Columns run against x: x = 0.24 falls in column 0 and x = -0.24 in column 5, while
            // rows grow with y.
            const int j = std::min(5, std::max(0, static_cast<int>(std::floor(3.0f - 12.0f * x))));
            const int i = std::min(5, std::max(0, static_cast<int>(std::floor(12.0f * y + 3.0f))));
            value = (m.idCells >> (6 * i + j)) & 1 ? 0.0f : 1.0f;
        }
        return true;
    }
    case MarkerKind::Geo: {
        // The side is 15 cells long: a dark border of 2, a bright ring of 1 and 9 by 9 cells
        // inside.
        const float u = a * 15.0f;
        if (u > 5.5f) {
            value = 0.0f;
        } else if (u > 4.5f) {
            value = 1.0f;
        } else {
            // The first index follows x and the second y, so cells are stored column by column
            // from the lower left.
            const int i = std::min(8, std::max(0, static_cast<int>(std::floor(x * 15.0f + 4.5f))));
            const int j = std::min(8, std::max(0, static_cast<int>(std::floor(y * 15.0f + 4.5f))));
            value = m.geoCells[static_cast<size_t>(9 * i + j)] ? 0.0f : 1.0f;
        }
        return true;
    }
    case MarkerKind::Grid:
        return false;
    case MarkerKind::Picture: {
        if (a > 1.0f / 3.0f) {
            value = 0.0f;
        } else if (a > 0.25f) {
            value = 1.0f;
        } else {
            // The picture fills the middle half of the side, -0.25 to 0.25, stretched to that
            // square whatever its own proportions.
            const int b = std::min(m.pictureWidth - 1,
                                   std::max(0, static_cast<int>(std::floor((x + 0.25f) * 2.0f * m.pictureWidth))));
            const int r = std::min(m.pictureHeight - 1,
                                   std::max(0, static_cast<int>(std::floor((y + 0.25f) * 2.0f * m.pictureHeight))));
            value = m.picture[static_cast<size_t>(r * m.pictureWidth + b)] / 255.0f;
        }
        return true;
    }
    }
    return false;
}

// The index must come from one of the add functions; it is not checked. The resulting y counts
// from the bottom row.
ImagePoint MarkerScene::project(int marker, float x, float y) const
{
    ImagePoint p;
    apply(markers[static_cast<size_t>(marker)].G, x, y, p.x, p.y);
    return p;
}

std::array<ImagePoint, 4> MarkerScene::outerCorners(int marker) const
{
    // In the marker's own frame the order is lower left, upper left, upper right, lower right,
    // whatever the roll in the image.
    return {project(marker, -0.5f, -0.5f), project(marker, -0.5f, 0.5f), project(marker, 0.5f, 0.5f),
            project(marker, 0.5f, -0.5f)};
}

bool MarkerScene::fullyVisible(int marker, float margin) const
{
    // The test is written as a negated "inside", so a corner that is not a number also counts as
    // not visible.
    for (const ImagePoint& p : outerCorners(marker))
        if (!(p.x >= margin && p.y >= margin && p.x <= w - 1 - margin && p.y <= h - 1 - margin))
            return false;
    return true;
}

graphics::Image MarkerScene::render(const RenderOptions& o) const
{
    // Rows from the bottom while drawing.
    std::vector<float> img(static_cast<size_t>(w * h), static_cast<float>(o.background));
    const float dark = o.dark;
    const float range = static_cast<float>(o.bright) - dark;
    for (const Marker& m : markers) {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        // The bright margin of a grid marker lies outside the unit square and has to be inside the
        // drawn box too.
        const float e = 0.5f + (m.kind == MarkerKind::Grid ? m.quiet : 0.0f);
        const float cornersModel[4][2] = {{-e, -e}, {-e, e}, {e, e}, {e, -e}};
        for (const auto& c : cornersModel) {
            float x, y;
            apply(m.G, c[0], c[1], x, y);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        // Two spare pixels cover the sub-samples around the edge. A marker wholly outside the
        // image leaves an empty range after clamping.
        const int x0 = std::max(0, static_cast<int>(std::floor(minX)) - 2);
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(maxX)) + 2);
        const int y0 = std::max(0, static_cast<int>(std::floor(minY)) - 2);
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(maxY)) + 2);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float covered = 0.0f;
                float sum = 0.0f;
                // Nine samples a third of a pixel apart smooth the edges.
                for (int sy = -1; sy <= 1; ++sy) {
                    for (int sx = -1; sx <= 1; ++sx) {
                        float mx, my, value;
                        apply(m.Ginv, x + sx / 3.0f, y + sy / 3.0f, mx, my);
                        if (shade(m, mx, my, value)) {
                            covered += 1.0f;
                            sum += dark + range * value;
                        }
                    }
                }
                if (covered > 0.0f) {
                    float& p = img[static_cast<size_t>(y * w + x)];
                    // Samples that miss the marker keep what was there before: background 200 with
                    // three samples at 20 gives (200 * 6 + 60) / 9 = 140. Markers added later
                    // cover earlier ones.
                    p = (p * (9.0f - covered) + sum) / 9.0f;
                }
            }
        }
    }
    // Occluder rows count from the top, unlike the buffer, hence the flip. Painting before the
    // blur softens their edges like those of the markers.
    for (const Occluder& oc : occluders) {
        for (int row = std::max(0, oc.y); row < std::min(h, oc.y + oc.height); ++row)
            for (int x = std::max(0, oc.x); x < std::min(w, oc.x + oc.width); ++x)
                img[static_cast<size_t>((h - 1 - row) * w + x)] = oc.value;
    }
    blur(img, w, h, o.blurSigma);
    std::mt19937 rng(o.seed);
    // The distribution needs a positive deviation, so 1 stands in when noise is off; nothing is
    // drawn from it then.
    std::normal_distribution<float> noise(0.0f, o.noiseSigma > 0.0f ? o.noiseSigma : 1.0f);
    graphics::Image out(w, h, common::ECF_GRAY8);
    out.setOriginIsUpperLeft(true);
    for (int y = 0; y < h; ++y) {
        // Buffer row 0 is the bottom, so it goes to the last image row, in keeping with the
        // upper-left origin set above.
        unsigned char* row = out.getData() + (h - 1 - y) * out.getStride();
        for (int x = 0; x < w; ++x) {
            float v = img[static_cast<size_t>(y * w + x)];
            // The gradient pivots on the image centre: 0.2 scales the left edge by 0.9 and the
            // right edge by nearly 1.1.
            if (o.lightGradient != 0.0f)
                v *= 1.0f + o.lightGradient * (static_cast<float>(x) / w - 0.5f);
            if (o.noiseSigma > 0.0f)
                v += noise(rng);
            // Noise and gradient can leave the range 0 to 255, so values are clamped before the
            // narrowing cast.
            row[x] = static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, std::round(v))));
        }
    }
    return out;
}

graphics::Image makeTestPicture(int width, int height, unsigned seed)
{
    graphics::Image img(width, height, common::ECF_GRAY8);
    img.setOriginIsUpperLeft(true);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // A few blobs and bars of random placement plus a bright corner block.
    struct Blob {
        float x, y, r, v;
    };
    std::vector<Blob> blobs;
    // Values in a braced list are evaluated left to right, so a seed always assigns its draws to
    // the same blob fields.
    for (int i = 0; i < 6; ++i)
        blobs.push_back({u(rng), u(rng), 0.08f + 0.15f * u(rng), u(rng) > 0.5f ? 1.0f : 0.0f});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Shapes are tested at pixel centres in fractions of the picture, so one seed gives
            // the same layout at any size.
            const float fx = (x + 0.5f) / width, fy = (y + 0.5f) / height;
            float v = 0.5f;
            if (fx < 0.3f && fy < 0.3f)
                v = 1.0f;
            if (fx > 0.7f && fy > 0.55f && fy < 0.7f)
                v = 0.0f;
            // Blobs paint over the block and the bar, and where blobs overlap the last one wins.
            for (const Blob& b : blobs)
                if ((fx - b.x) * (fx - b.x) + (fy - b.y) * (fy - b.y) < b.r * b.r)
                    v = b.v;
            img.getData()[y * img.getStride() + x] = static_cast<unsigned char>(v * 255.0f);
        }
    }
    return img;
}

}  // namespace testsupport
}  // namespace trelvo

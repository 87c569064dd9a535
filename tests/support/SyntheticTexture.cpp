/*
 * Paints a grey picture into a float buffer layer by layer and turns it into bytes only at the
 * end. The layers draw from one generator passed by reference, so changing the order or number of
 * draws in one layer alters those after it. Values may leave 0 to 255 while layers add up; the
 * final conversion clamps them. makeSyntheticTexture then copies the bytes into an image.
 */
#include "tests/support/SyntheticTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace trelvo {
namespace testsupport {

namespace {

// The standard fixes the output of std::mt19937 but not that of its distributions, so the numbers
// are mapped by hand to stay the same across libraries. unit() keeps the top 24 bits, which a
// float holds exactly.
class Rng {
public:
    explicit Rng(uint32_t seed) : gen(seed) {}
    // [0, 1)
    float unit() { return static_cast<float>(gen() >> 8) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return static_cast<int>(gen() % static_cast<uint32_t>(n)); }

private:
    std::mt19937 gen;
};

// Smooth value noise with one random value per cell of the given size.
void addValueNoise(std::vector<float>& img, int w, int h, float cell, float amplitude, Rng& rng)
{
    // Each pixel reads the grid nodes ix and ix + 1, so the grid must reach past the last pixel: a
    // width of 64 with cell 24 gives 5 columns, of which pixel 63 uses 2 and 3.
    const int gw = static_cast<int>(w / cell) + 3;
    const int gh = static_cast<int>(h / cell) + 3;
    std::vector<float> grid(static_cast<std::size_t>(gw * gh));
    for (float& g : grid)
        g = rng.range(-1.0f, 1.0f);
    for (int y = 0; y < h; ++y) {
        const float fy = y / cell;
        const int iy = static_cast<int>(fy);
        float ty = fy - iy;
        // Smoothstep has zero slope at both ends, so neighbouring cells join without a crease;
        // 0.25 becomes 0.15625.
        ty = ty * ty * (3 - 2 * ty);
        for (int x = 0; x < w; ++x) {
            const float fx = x / cell;
            const int ix = static_cast<int>(fx);
            float tx = fx - ix;
            tx = tx * tx * (3 - 2 * tx);
            const float a = grid[iy * gw + ix], b = grid[iy * gw + ix + 1];
            const float c = grid[(iy + 1) * gw + ix], d = grid[(iy + 1) * gw + ix + 1];
            const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
            img[static_cast<std::size_t>(y) * w + x] += amplitude * (top + (bottom - top) * ty);
        }
    }
}

void fillShape(std::vector<float>& img, int w, int h, Rng& rng)
{
    const float cx = rng.range(0, static_cast<float>(w));
    const float cy = rng.range(0, static_cast<float>(h));
    const float scale = static_cast<float>(std::min(w, h));
    const float rx = rng.range(0.02f, 0.15f) * scale;
    const float ry = rng.range(0.02f, 0.15f) * scale;
    const float angle = rng.range(0, 3.14159265f);
    const float ca = std::cos(angle), sa = std::sin(angle);
    const int kind = rng.below(3);  // 0 ellipse, 1 rectangle, 2 diamond
    const float value = rng.range(10.0f, 245.0f);
    const float alpha = rng.range(0.5f, 1.0f);
    // A rotated rectangle's corner lies up to 1.415 times the larger half-size from the centre, so
    // 1.5 covers each shape.
    const float reach = std::max(rx, ry) * 1.5f;
    const int x0 = std::max(0, static_cast<int>(cx - reach)), x1 = std::min(w - 1, static_cast<int>(cx + reach));
    const int y0 = std::max(0, static_cast<int>(cy - reach)), y1 = std::min(h - 1, static_cast<int>(cy + reach));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = x - cx, dy = y - cy;
            const float u = (ca * dx + sa * dy) / rx;
            const float v = (-sa * dx + ca * dy) / ry;
            // u and v are offsets in the shape's own frame, scaled by its half-sizes, so each of
            // the three measures is 1 exactly on the outline.
            const float r = kind == 0 ? u * u + v * v : kind == 1 ? std::max(std::fabs(u), std::fabs(v))
                                                                  : std::fabs(u) + std::fabs(v);
            if (r <= 1.0f) {
                float& p = img[static_cast<std::size_t>(y) * w + x];
                p = p + (value - p) * alpha;
            }
        }
}

void drawStroke(std::vector<float>& img, int w, int h, Rng& rng)
{
    float x = rng.range(0, static_cast<float>(w));
    float y = rng.range(0, static_cast<float>(h));
    float heading = rng.range(0, 6.2831853f);
    const float radius = rng.range(0.7f, 3.0f);
    const float value = rng.below(2) ? rng.range(0.0f, 60.0f) : rng.range(190.0f, 255.0f);
    const int steps = 20 + rng.below(120);
    for (int s = 0; s < steps; ++s) {
        // Each step moves one pixel and turns by at most 0.25 radians, so the line bends gently.
        // It may leave the picture and return, as the stamping below checks each pixel.
        heading += rng.range(-0.25f, 0.25f);
        x += std::cos(heading);
        y += std::sin(heading);
        const int r = static_cast<int>(std::ceil(radius));
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                if (px < 0 || py < 0 || px >= w || py >= h || dx * dx + dy * dy > radius * radius)
                    continue;
                img[static_cast<std::size_t>(py) * w + px] = value;
            }
    }
}

// Averages over the neighbours that exist, 9 inside and 4 in a corner, so the borders do not
// darken. A second buffer is needed because each pixel must read unblurred neighbours.
void boxBlur3(std::vector<float>& img, int w, int h)
{
    std::vector<float> out(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= w || py >= h)
                        continue;
                    sum += img[static_cast<std::size_t>(py) * w + px];
                    ++n;
                }
            out[static_cast<std::size_t>(y) * w + x] = sum / n;
        }
    img.swap(out);
}

}  // namespace

std::vector<uint8_t> syntheticTexturePixels(int width, int height, uint32_t seed)
{
    std::vector<uint8_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    Rng rng(seed);
    const int w = width, h = height;
    std::vector<float> img(static_cast<std::size_t>(w) * h, 0.0f);

    // Ramp and broad shading.
    const float gx = rng.range(-0.15f, 0.15f), gy = rng.range(-0.15f, 0.15f);
    const float base = rng.range(90.0f, 160.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img[static_cast<std::size_t>(y) * w + x] = base + gx * (x - w / 2) + gy * (y - h / 2);
    addValueNoise(img, w, h, 96.0f, 40.0f, rng);
    addValueNoise(img, w, h, 24.0f, 25.0f, rng);

    const int area = w * h;
    // Counts grow with the area to keep the density similar: 640 x 480 gives 30 + 122 = 152 shapes
    // and 10 + 38 = 48 strokes.
    const int shapes = 30 + area / 2500;
    for (int i = 0; i < shapes; ++i)
        fillShape(img, w, h, rng);
    const int strokes = 10 + area / 8000;
    for (int i = 0; i < strokes; ++i)
        drawStroke(img, w, h, rng);

    // The fine grain comes after shapes and strokes so that their flat areas get texture too.
    addValueNoise(img, w, h, 6.0f, 22.0f, rng);
    addValueNoise(img, w, h, 2.5f, 12.0f, rng);
    boxBlur3(img, w, h);

    pixels.resize(img.size());
    // Clamped before the cast, because converting an out-of-range float to uint8_t is undefined;
    // adding 0.5 rounds to nearest.
    for (std::size_t i = 0; i < img.size(); ++i)
        pixels[i] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, img[i] + 0.5f)));
    return pixels;
}

graphics::Image makeSyntheticTexture(int width, int height, uint32_t seed)
{
    const std::vector<uint8_t> pixels = syntheticTexturePixels(width, height, seed);
    graphics::Image image(width, height, common::ECF_GRAY8);
    // An image without memory is returned as it is. Rows are copied one at a time because the
    // stride may differ from the width.
    if (image.getData())
        for (int y = 0; y < height; ++y)
            std::memcpy(image.getData() + static_cast<std::ptrdiff_t>(y) * image.getStride(),
                        pixels.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
    return image;
}

}  // namespace testsupport
}  // namespace trelvo

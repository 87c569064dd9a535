#include "Tracking/Codes/OrientedBarcodeSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <cstdio>

namespace trelvo {
namespace tracking {

namespace {
const int BLOCK = 16;
// Mean squared gradient (central differences) and coherence of a bar block.
const float MIN_ENERGY = 150.0f;
const float MIN_COHERENCE = 0.5f;
// Neighbouring blocks join when their bar directions differ by less than 20
// degrees (cosine of the doubled angle).
const float JOIN_COS = 0.766f;
const int MIN_BLOCKS = 4;
const float MIN_AXIS_EXTENT = 40.0f;
// Resampling along the code axis, in pixels per sample.
const float STEP = 0.5f;
const int MAX_SAMPLES = 2400;
const int SAMPLES_PER_HALF = 12;
const int PROFILE_ROWS = 4;
const size_t MIN_EDGES = 20;
const float PI = 3.14159265358979f;
// The most that the symbol's axis may lean off the bars' normal (radians).
const float MAX_SHEAR = 25.0f * PI / 180.0f;

struct Crop {
    const unsigned char* p;
    int stride, w, h;
    int at(int x, int y) const { return p[static_cast<std::ptrdiff_t>(y) * stride + x]; }
    // Inlined where it is called per sample; the clamped case is apart.
    __attribute__((always_inline)) float bilinear(float x, float y) const
    {
        // Inside: no clamping.
        if (__builtin_expect(x >= 0.0f && y >= 0.0f && x < static_cast<float>(w - 1) && y < static_cast<float>(h - 1), 1)) {
            const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
            const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
            const unsigned char* r0 = p + static_cast<std::ptrdiff_t>(y0) * stride + x0;
            const unsigned char* r1 = r0 + stride;
            const float top = static_cast<float>(r0[0]) * (1 - fx) + static_cast<float>(r0[1]) * fx;
            const float bottom = static_cast<float>(r1[0]) * (1 - fx) + static_cast<float>(r1[1]) * fx;
            return top * (1 - fy) + bottom * fy;
        }
        return clamped(x, y);
    }
    __attribute__((noinline)) float clamped(float x, float y) const
    {
        x = std::min(std::max(x, 0.0f), static_cast<float>(w - 1));
        y = std::min(std::max(y, 0.0f), static_cast<float>(h - 1));
        const int x0 = std::min(static_cast<int>(x), w - 2 < 0 ? 0 : w - 2);
        const int y0 = std::min(static_cast<int>(y), h - 2 < 0 ? 0 : h - 2);
        const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
        const float top = static_cast<float>(at(x0, y0)) * (1 - fx) + static_cast<float>(at(x1, y0)) * fx;
        const float bottom = static_cast<float>(at(x0, y1)) * (1 - fx) + static_cast<float>(at(x1, y1)) * fx;
        return top * (1 - fy) + bottom * fy;
    }
    // Keys' cubic convolution (a = -0.5): keeps more of bars one pixel wide
    // than the bilinear average does between pixel centres. The four rows of
    // the neighbourhood are weighted along y four columns at a time, then
    // the columns along x.
    __attribute__((always_inline)) float bicubic(float x, float y) const
    {
        if (__builtin_expect(x < 1.0f || y < 1.0f || x > static_cast<float>(w - 3) || y > static_cast<float>(h - 3), 0))
            return bilinear(x, y);
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const __m128 wx = weights4(x - static_cast<float>(x0));
        __m128 wy = weights4(y - static_cast<float>(y0));
        const unsigned char* row = p + static_cast<std::ptrdiff_t>(y0 - 1) * stride + (x0 - 1);
        const __m128i zero = _mm_setzero_si128();
        __m128 columns = _mm_setzero_ps();
        for (int j = 0; j < 4; ++j, row += stride) {
            int32_t four;
            std::memcpy(&four, row, 4);
            const __m128i bytes = _mm_cvtsi32_si128(four);
            const __m128 v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
            const __m128 weight = _mm_shuffle_ps(wy, wy, _MM_SHUFFLE(0, 0, 0, 0));
            columns = _mm_add_ps(columns, _mm_mul_ps(v, weight));
            wyRotate(wy);
        }
        __m128 t = _mm_mul_ps(columns, wx);
        t = _mm_add_ps(t, _mm_movehl_ps(t, t));
        t = _mm_add_ss(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)));
        return _mm_cvtss_f32(t);
    }
    static __attribute__((always_inline)) void wyRotate(__m128& wy) { wy = _mm_shuffle_ps(wy, wy, _MM_SHUFFLE(0, 3, 2, 1)); }
    static __attribute__((always_inline)) __m128 weights4(float t)
    {
        const float t2 = t * t, t3 = t2 * t;
        return _mm_setr_ps(-0.5f * t3 + t2 - 0.5f * t, 1.5f * t3 - 2.5f * t2 + 1.0f, -1.5f * t3 + 2.0f * t2 + 0.5f * t,
                           0.5f * t3 - 0.5f * t2);
    }
};

Crop cropOf(const BarcodeBitmap& b)
{
    return Crop{b.pixels + static_cast<std::ptrdiff_t>(b.top) * b.stride + b.left, b.stride, b.cropWidth,
                b.cropHeight};
}

// A profile variant as 8-bit rows. Plain: stretched to the full range for
// the decoder's row threshold. Otherwise already thresholded: dark where
// below the running mean over about twelve pixels, that mean held within the
// middle half of the profile's range so that flat paper stays light.
void toBytes(const std::vector<float>& work, bool plain, std::vector<unsigned char>& out)
{
    const size_t n = work.size();
    out.resize(n * PROFILE_ROWS);
    std::vector<float> sorted = work;
    const auto at = [&](size_t k) {
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
        return sorted[k];
    };
    const float lo = at(n / 50), hi = at(n - 1 - n / 50);
    if (plain) {
        const float scale = hi > lo ? 255.0f / (hi - lo) : 0.0f;
        for (size_t i = 0; i < n; ++i) {
            const float v = std::min(255.0f, std::max(0.0f, (work[i] - lo) * scale));
            for (int r = 0; r < PROFILE_ROWS; ++r)
                out[static_cast<size_t>(r) * n + i] = static_cast<unsigned char>(v);
        }
        return;
    }
    const float range = hi - lo;
    const float tlo = lo + 0.25f * range, thi = hi - 0.25f * range;
    const int r = static_cast<int>(6.0f / STEP);
    std::vector<double> acc(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        acc[i + 1] = acc[i] + work[i];
    for (size_t i = 0; i < n; ++i) {
        const size_t a = i >= static_cast<size_t>(r) ? i - static_cast<size_t>(r) : 0;
        const size_t b = std::min(n, i + static_cast<size_t>(r) + 1);
        const float mean = static_cast<float>((acc[b] - acc[a]) / static_cast<double>(b - a));
        const float t = std::min(thi, std::max(tlo, mean));
        const unsigned char v = work[i] < t ? 0 : 255;
        for (int k = 0; k < PROFILE_ROWS; ++k)
            out[static_cast<size_t>(k) * n + i] = v;
    }
}

// An edge of a profile: a local extreme of its slope above a fifth of the
// strong slopes; of two edges of one sign in a row the steeper stays.
struct Edge {
    size_t at;
    float slope;
};

void findEdges(const std::vector<float>& work, std::vector<Edge>& edges)
{
    edges.clear();
    const size_t n = work.size();
    if (n < 8)
        return;
    std::vector<float> slope(n, 0.0f);
    for (size_t i = 2; i + 2 < n; ++i)
        slope[i] = (work[i + 1] + work[i + 2]) - (work[i - 1] + work[i - 2]);
    std::vector<float> magnitude(n);
    for (size_t i = 0; i < n; ++i)
        magnitude[i] = std::fabs(slope[i]);
    std::vector<float> sorted = magnitude;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n * 97 / 100), sorted.end());
    const float floor = 0.2f * sorted[n * 97 / 100];
    if (floor <= 0.0f)
        return;
    for (size_t i = 3; i + 3 < n; ++i) {
        const float m = magnitude[i];
        if (m < floor || m < magnitude[i - 1] || m <= magnitude[i + 1])
            continue;
        const Edge e{i, slope[i]};
        if (!edges.empty() && (edges.back().slope > 0) == (e.slope > 0)) {
            if (std::fabs(e.slope) > std::fabs(edges.back().slope))
                edges.back() = e;
            continue;
        }
        edges.push_back(e);
    }
}

// The profile as rows cut at its edges, for blur that merges narrow bars
// and spaces under any threshold: rising edges begin light runs, falling
// edges dark ones.
void toEdgeBytes(const std::vector<float>& work, std::vector<unsigned char>& out)
{
    const size_t n = work.size();
    out.assign(n * PROFILE_ROWS, 255);
    std::vector<Edge> edges;
    findEdges(work, edges);
    if (edges.empty())
        return;
    // Before the first edge the level it leaves.
    unsigned char level = edges.front().slope > 0 ? 0 : 255;
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        while (next < edges.size() && edges[next].at <= i)
            level = edges[next++].slope > 0 ? 255 : 0;
        for (int k = 0; k < PROFILE_ROWS; ++k)
            out[static_cast<size_t>(k) * n + i] = level;
    }
}

// Mean profiles along the region's axis over the upper and the lower half of
// the bars and over the whole height.
void sampleBands(const Crop& c, const BarRegion& region, int n, bool cubic, std::vector<float>& upper,
                 std::vector<float>& lower, std::vector<float>& full)
{
    const size_t count = static_cast<size_t>(n);
    upper.assign(count, 0.0f);
    lower.assign(count, 0.0f);
    full.assign(count, 0.0f);
    const float tx = region.tx, ty = region.ty;
    const float hh = region.halfHeight;
    for (int i = 0; i < n; ++i) {
        const float a = -region.halfLength + static_cast<float>(i) * STEP;
        const float bx = region.cx + a * region.nx, by = region.cy + a * region.ny;
        float su = 0, sl = 0;
        // Half as many taps while the angle is found and the edges are
        // counted; the profiles that are read take all of them.
        const int taps = cubic ? SAMPLES_PER_HALF : SAMPLES_PER_HALF / 2;
        for (int j = 0; j < taps; ++j) {
            const float b = hh * (static_cast<float>(j) + 0.5f) / static_cast<float>(taps);
            su += cubic ? c.bicubic(bx - b * tx, by - b * ty) : c.bilinear(bx - b * tx, by - b * ty);
            sl += cubic ? c.bicubic(bx + b * tx, by + b * ty) : c.bilinear(bx + b * tx, by + b * ty);
        }
        upper[static_cast<size_t>(i)] = su;
        lower[static_cast<size_t>(i)] = sl;
        full[static_cast<size_t>(i)] = su + sl;
    }
}

// Mean profile along the axis over the bars from offset - half to offset + half.
void sampleSlice(const Crop& c, const BarRegion& region, int n, float offset, float half, std::vector<float>& out)
{
    out.assign(static_cast<size_t>(n), 0.0f);
    const float tx = region.tx, ty = region.ty;
    const int samples = 8;
    for (int i = 0; i < n; ++i) {
        const float a = -region.halfLength + static_cast<float>(i) * STEP;
        const float bx = region.cx + a * region.nx, by = region.cy + a * region.ny;
        float sum = 0;
        for (int j = 0; j < samples; ++j) {
            const float b = offset + half * (2.0f * (static_cast<float>(j) + 0.5f) / samples - 1.0f);
            sum += c.bicubic(bx + b * tx, by + b * ty);
        }
        out[static_cast<size_t>(i)] = sum;
    }
}

// The lag (samples, sub-sample) by which lower best matches upper: lower[i + lag] ~ upper[i].
float bandShift(const std::vector<float>& upper, const std::vector<float>& lower, int maxLag)
{
    const int n = static_cast<int>(upper.size());
    double mu = 0, ml = 0;
    for (int i = 0; i < n; ++i) {
        mu += upper[static_cast<size_t>(i)];
        ml += lower[static_cast<size_t>(i)];
    }
    mu /= n;
    ml /= n;
    std::vector<double> score(static_cast<size_t>(2 * maxLag + 1), 0.0);
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (int i = std::max(0, -lag); i < std::min(n, n - lag); ++i)
            sum += (upper[static_cast<size_t>(i)] - mu) * (lower[static_cast<size_t>(i + lag)] - ml);
        score[static_cast<size_t>(lag + maxLag)] = sum;
    }
    int best = 0;
    for (int k = 1; k < static_cast<int>(score.size()); ++k)
        if (score[static_cast<size_t>(k)] > score[static_cast<size_t>(best)])
            best = k;
    double offset = 0;
    if (best > 0 && best + 1 < static_cast<int>(score.size())) {
        const double a = score[static_cast<size_t>(best - 1)], b = score[static_cast<size_t>(best)],
                     d = score[static_cast<size_t>(best + 1)];
        const double den = a - 2 * b + d;
        if (den < 0)
            offset = 0.5 * (a - d) / den;
    }
    return static_cast<float>(best - maxLag + offset);
}

}  // namespace

void OrientedBarcodeSearch::findRegions(const BarcodeBitmap& bitmap, std::vector<BarRegion>& regions, size_t maxRegions)
{
    regions.clear();
    if (!bitmap.pixels || bitmap.cropWidth < 3 * BLOCK || bitmap.cropHeight < 3 * BLOCK)
        return;
    const Crop c = cropOf(bitmap);
    const int bw = c.w / BLOCK, bh = c.h / BLOCK;
    const size_t count = static_cast<size_t>(bw) * static_cast<size_t>(bh);
    jxx.assign(count, 0.0f);
    jyy.assign(count, 0.0f);
    jxy.assign(count, 0.0f);
    energy.assign(count, 0.0f);
    label.assign(count, -1);
    std::vector<unsigned char> candidate(count, 0);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            int64_t sxx = 0, syy = 0, sxy = 0;
            int n = 0;
            const int y0 = std::max(1, by * BLOCK), y1 = std::min(c.h - 1, by * BLOCK + BLOCK);
            const int x0 = std::max(1, bx * BLOCK), x1 = std::min(c.w - 1, bx * BLOCK + BLOCK);
            for (int y = y0; y < y1; y += 2) {
                const unsigned char* row = c.p + static_cast<std::ptrdiff_t>(y) * c.stride;
                for (int x = x0; x < x1; ++x) {
                    const int gx = row[x + 1] - row[x - 1];
                    const int gy = row[x + c.stride] - row[x - c.stride];
                    sxx += gx * gx;
                    syy += gy * gy;
                    sxy += gx * gy;
                    ++n;
                }
            }
            const size_t i = static_cast<size_t>(by) * static_cast<size_t>(bw) + static_cast<size_t>(bx);
            jxx[i] = static_cast<float>(sxx);
            jyy[i] = static_cast<float>(syy);
            jxy[i] = static_cast<float>(sxy);
            const float e = static_cast<float>(sxx + syy);
            energy[i] = e;
            if (n == 0 || e <= 0.0f)
                continue;
            const float d = std::sqrt((jxx[i] - jyy[i]) * (jxx[i] - jyy[i]) + 4.0f * jxy[i] * jxy[i]);
            candidate[i] = e / static_cast<float>(n) >= MIN_ENERGY && d / e >= MIN_COHERENCE;
        }

    // Doubled-angle unit vectors of each block's gradient direction.
    const auto unit = [&](size_t i, float& u, float& v) {
        const float a = jxx[i] - jyy[i], b = 2.0f * jxy[i];
        const float m = std::sqrt(a * a + b * b);
        u = m > 0 ? a / m : 1.0f;
        v = m > 0 ? b / m : 0.0f;
    };
    std::vector<size_t> stack, members;
    int next = 0;
    for (size_t seed = 0; seed < count; ++seed) {
        if (!candidate[seed] || label[seed] >= 0)
            continue;
        members.clear();
        stack.assign(1, seed);
        label[seed] = next;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            members.push_back(i);
            float ui, vi;
            unit(i, ui, vi);
            const int bx = static_cast<int>(i % static_cast<size_t>(bw)), by = static_cast<int>(i / static_cast<size_t>(bw));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = bx + dx, y = by + dy;
                    if ((dx == 0 && dy == 0) || x < 0 || y < 0 || x >= bw || y >= bh)
                        continue;
                    const size_t j = static_cast<size_t>(y) * static_cast<size_t>(bw) + static_cast<size_t>(x);
                    if (!candidate[j] || label[j] >= 0)
                        continue;
                    float uj, vj;
                    unit(j, uj, vj);
                    if (ui * uj + vi * vj < JOIN_COS)
                        continue;
                    label[j] = next;
                    stack.push_back(j);
                }
        }
        ++next;
        if (static_cast<int>(members.size()) < MIN_BLOCKS)
            continue;

        double su = 0, sv = 0, sw = 0, mx = 0, my = 0;
        for (size_t i : members) {
            float u, v;
            unit(i, u, v);
            su += energy[i] * u;
            sv += energy[i] * v;
            sw += energy[i];
            mx += energy[i] * ((static_cast<double>(i % static_cast<size_t>(bw)) + 0.5) * BLOCK);
            my += energy[i] * ((static_cast<double>(i / static_cast<size_t>(bw)) + 0.5) * BLOCK);
        }
        const float angle = 0.5f * static_cast<float>(std::atan2(sv, su));
        BarRegion r;
        r.nx = std::cos(angle);
        r.ny = std::sin(angle);
        r.tx = -r.ny;
        r.ty = r.nx;
        const float ox = static_cast<float>(mx / sw), oy = static_cast<float>(my / sw);
        // A sheared symbol runs along the long side of its blocks rather than
        // along the bars' normal: that side becomes the axis when it is close.
        double cxx = 0, cyy = 0, cxy = 0;
        for (size_t i : members) {
            const double x = (static_cast<double>(i % static_cast<size_t>(bw)) + 0.5) * BLOCK - ox;
            const double y = (static_cast<double>(i / static_cast<size_t>(bw)) + 0.5) * BLOCK - oy;
            cxx += x * x;
            cyy += y * y;
            cxy += x * y;
        }
        const double spread = std::sqrt((cxx - cyy) * (cxx - cyy) + 4 * cxy * cxy);
        const double major = 0.5 * (cxx + cyy + spread), minor = 0.5 * (cxx + cyy - spread);
        if (major > 4.0 * std::max(minor, 1.0)) {
            const float longAngle = 0.5f * static_cast<float>(std::atan2(2 * cxy, cxx - cyy));
            const float lx = std::cos(longAngle), ly = std::sin(longAngle);
            const float c = lx * r.nx + ly * r.ny;
            if (std::fabs(c) > std::cos(MAX_SHEAR)) {
                r.nx = c > 0 ? lx : -lx;
                r.ny = c > 0 ? ly : -ly;
            }
        }
        // Block centres in the (axis, bars) frame.
        const float det = r.nx * r.ty - r.ny * r.tx;
        float amin = 1e9f, amax = -1e9f, bmin = 1e9f, bmax = -1e9f;
        for (size_t i : members) {
            const float x = (static_cast<float>(i % static_cast<size_t>(bw)) + 0.5f) * BLOCK - ox;
            const float y = (static_cast<float>(i / static_cast<size_t>(bw)) + 0.5f) * BLOCK - oy;
            const float a = (x * r.ty - y * r.tx) / det, b = (r.nx * y - r.ny * x) / det;
            amin = std::min(amin, a);
            amax = std::max(amax, a);
            bmin = std::min(bmin, b);
            bmax = std::max(bmax, b);
        }
        const float half = 0.5f * BLOCK * (std::fabs(r.nx) + std::fabs(r.ny));
        if (amax - amin + 2 * half < MIN_AXIS_EXTENT)
            continue;
        const float am = 0.5f * (amin + amax), bm = 0.5f * (bmin + bmax);
        r.cx = ox + am * r.nx + bm * r.tx;
        r.cy = oy + am * r.ny + bm * r.ty;
        const float length = 0.5f * (amax - amin) + half;
        // Room for the outer bars and the quiet zones.
        r.halfLength = length + std::max(12.0f, 0.15f * length);
        r.halfHeight = std::max(0.5f * (bmax - bmin), 0.5f * BLOCK);
        r.blocks = static_cast<int>(members.size());
        regions.push_back(r);
    }
    std::sort(regions.begin(), regions.end(), [](const BarRegion& a, const BarRegion& b) { return a.blocks > b.blocks; });
    if (regions.size() > maxRegions)
        regions.resize(maxRegions);
}

int OrientedBarcodeSearch::decodeProfile(const std::vector<float>& profile, const BarcodeHints& hints,
                                         std::string& text, BarcodeOutline* outline)
{
    int r = BARCODE_READER_FAILURE;
    // The profile stretched for the decoder's row threshold, levelled
    // around its running mean, and cut at its edges.
    for (int variant = 0; variant < 3; ++variant) {
        const bool plain = variant == 0;
        if (variant < 2)
            toBytes(profile, plain, rows);
        else
            toEdgeBytes(profile, rows);
        BarcodeHints variantHints = hints;
        variantHints.binarizer = plain ? BarcodeBinarizer::RowHistogram : BarcodeBinarizer::Fixed;
        BarcodeBitmap strip;
        strip.pixels = rows.data();
        strip.width = static_cast<int>(profile.size());
        strip.height = PROFILE_ROWS;
        strip.stride = strip.width;
        strip.cropWidth = strip.width;
        strip.cropHeight = strip.height;
        r = decodeBarcode(strip, variantHints, text, outline);
        if (r == BARCODE_DECODED)
            return r;
    }
    return r;
}

int OrientedBarcodeSearch::decodeRegion(const BarcodeBitmap& bitmap, const BarRegion& region, const BarcodeHints& hints,
                                        std::string& text, BarcodeOutline* outline, int agreeing)
{
    BarcodeHints linear = hints;
    linear.formats = (hints.formats ? hints.formats : ~0u) & linearBarcodeFormats();
    linear.resultPointCallback = nullptr;
    linear.binarizer = BarcodeBinarizer::RowHistogram;
    if (!linear.formats) {
        text = "zxing::ReaderException: No barcode found";
        return BARCODE_READER_FAILURE;
    }
    const Crop c = cropOf(bitmap);
    const int n = std::min(MAX_SAMPLES, static_cast<int>(2.0f * region.halfLength / STEP));
    if (n < 16) {
        text = "zxing::ReaderException: No barcode found";
        return BARCODE_READER_FAILURE;
    }
    // Upper and lower halves of the bars, and the whole height.
    const float hh = region.halfHeight;
    std::vector<float> upper, lower, full;
    BarRegion r = region;
    // Bilinear samples while the angle is found, cubic ones for the reading.
    sampleBands(c, r, n, false, upper, lower, full);
    // Every linear symbol has more edges than this; clutter seldom does.
    std::vector<Edge> edges;
    findEdges(full, edges);
    // Half of them already at the gradient's angle: fewer is no symbol, and
    // the angle is not refined for it.
    if (edges.size() < MIN_EDGES / 2) {
        text = "zxing::ReaderException: No barcode found";
        return BARCODE_READER_FAILURE;
    }
    // The gradient's angle is biased towards the diagonals for fine bars: the
    // shift between the two halves gives the rest of the turn.
    for (int pass = 0; pass < 3; ++pass) {
        const float shift = bandShift(upper, lower, static_cast<int>(0.2f * hh / STEP) + 2);
        if (std::fabs(shift) < 0.25f)
            break;
        // Only the bars' direction turns: the samples keep to the symbol's
        // own axis, which leans off the bars' normal in a sheared view.
        const float turn = -std::atan2(shift * STEP, hh);
        const float cs = std::cos(turn), sn = std::sin(turn);
        const float tx = r.tx * cs - r.ty * sn, ty = r.tx * sn + r.ty * cs;
        r.tx = tx;
        r.ty = ty;
        sampleBands(c, r, n, false, upper, lower, full);
    }
    const float tx = r.tx, ty = r.ty;
    findEdges(full, edges);
    if (edges.size() < MIN_EDGES) {
        text = "zxing::ReaderException: No barcode found";
        return BARCODE_READER_FAILURE;
    }
    sampleBands(c, r, n, true, upper, lower, full);

    // Thin slices across the bars at four heights: tilt and a small error of
    // the angle smear them less than the whole height, and their errors differ.
    // Each is sampled only when the profiles before it have not decided.
    const float thickness = std::min(0.2f * hh, 8.0f);
    std::vector<float> slice;
    const float at[4] = {-0.25f, 0.25f, -0.7f, 0.7f};

    // A text counts when `agreeing` profiles give it.
    std::vector<std::string> texts;
    std::string failure;
    for (int k = -1; k < 4; ++k) {
        // Stop once the profiles left (k .. 3) cannot make any text count.
        long best = 0;
        for (const std::string& seen : texts)
            best = std::max(best, static_cast<long>(std::count(texts.begin(), texts.end(), seen)));
        if (best + (4 - k) < agreeing)
            break;
        if (k >= 0)
            sampleSlice(c, r, n, at[k] * hh, thickness, slice);
        const std::vector<float>& band = k < 0 ? full : slice;
        std::string t;
        BarcodeOutline o;
        if (decodeProfile(band, linear, t, &o) != BARCODE_DECODED) {
            if (failure.empty())
                failure = t;
            continue;
        }
        texts.push_back(t);
        if (std::count(texts.begin(), texts.end(), t) >= agreeing) {
            text = t;
            if (outline) {
                // Strip samples back to crop-box pixels, across the whole bar height.
                const float a0 = -region.halfLength + std::min(o.x[0], o.x[1]) * STEP;
                const float a1 = -region.halfLength + std::max(o.x[0], o.x[1]) * STEP;
                const float ax[4] = {a0, a1, a1, a0}, bt[4] = {-hh, -hh, hh, hh};
                for (int j = 0; j < 4; ++j) {
                    outline->x[j] = r.cx + ax[j] * r.nx + bt[j] * tx;
                    outline->y[j] = r.cy + ax[j] * r.ny + bt[j] * ty;
                }
            }
            return BARCODE_DECODED;
        }
    }
    text = failure.empty() ? std::string("zxing::ReaderException: No barcode found") : failure;
    return BARCODE_READER_FAILURE;
}

bool OrientedBarcodeSearch::crossesBars(const BarcodeBitmap& bitmap, float x0, float y0, float x1, float y1,
                                        float maxDegrees)
{
    const Crop c = cropOf(bitmap);
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (c.w < 5 || c.h < 5 || length < 8.0f)
        return false;
    // Two profiles along the scan line, a few pixels to either side of it:
    // bars square to the line show no shift between them.
    const float ux = dx / length, uy = dy / length;
    const float side = 4.0f;
    const int n = std::min(MAX_SAMPLES, static_cast<int>(length / STEP));
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float x = x0 + static_cast<float>(i) * STEP * ux, y = y0 + static_cast<float>(i) * STEP * uy;
        left[static_cast<size_t>(i)] = c.bilinear(x - side * uy, y + side * ux);
        right[static_cast<size_t>(i)] = c.bilinear(x + side * uy, y - side * ux);
    }
    const int maxLag = static_cast<int>(2.0f * side * std::tan(40.0f * PI / 180.0f) / STEP) + 1;
    if (n < 4 * maxLag)
        return false;
    const float lag = bandShift(left, right, maxLag);
    const float skew = std::atan2(std::fabs(lag) * STEP, 2.0f * side) * 180.0f / PI;
    return std::fabs(lag) < static_cast<float>(maxLag) - 0.5f && skew <= maxDegrees;
}

}  // namespace tracking
}  // namespace trelvo

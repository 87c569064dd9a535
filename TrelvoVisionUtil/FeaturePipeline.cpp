// Detection, orientation, description and matching over PyramidFeatureSets.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "TrelvoVisionLib/VisionDescriptor36.h"
#include "TrelvoVisionLib/VisionMatching.h"
#include "TrelvoVisionUtil/PyramidFeatureSet.h"

namespace trelvo {
namespace visionutil {

namespace {

#define MV_CHECK(cond, code)                                   \
    do {                                                       \
        if (!(cond)) return detail::assertFailed("false", code); \
    } while (0)

int detectPass(PyramidFeatureSet* P, PyramidFeatureSet* N, const GreyImage* image, int32_t method, int32_t t,
               int32_t l, const vision::Rect* region, void* work, size_t workSize, const GreyImage* mask)
{
    // Requests allocate the attributes; counts are written straight into the sets.
    int32_t* ps = P->scores(l);
    int32_t* ns = N->scores(l);
    int8_t* pg = P->gradients(l);
    int8_t* ng = N->gradients(l);
    return vision::detectSignedCorners(P->positions(l), &P->size(l), P->capacity(l), N->positions(l), &N->size(l),
                                       N->capacity(l), method, image, t, work, workSize, mask, region, ps, ns, pg, ng);
}

std::vector<vision::FtPoint> records(const PyramidFeatureSet* s, int32_t level)
{
    std::vector<vision::FtPoint> v(size_t(s->size(level)));
    const uint8_t* d = s->descriptors(level);
    for (size_t i = 0; i < v.size(); ++i) {
        std::memset(&v[i], 0, sizeof(v[i]));
        std::memcpy(v[i].d, d + 36 * i, 36);
    }
    return v;
}

}  // namespace

int32_t orientationBin(uint16_t gradient)
{
    const int8_t gx = int8_t(gradient & 0xFF), gy = int8_t(gradient >> 8);
    float a = std::atan2(float(gy), float(gx)) / (2.f * float(M_PI));
    if (a < 0.f) a += 1.f;
    int32_t r = int32_t(36.f * a);
    // A tiny negative angle rounds up to a full turn: bin 0.
    if (r >= 36) r = 0;
    return r;
}

int detectFeatures(PyramidFeatureSet* positive, PyramidFeatureSet* negative, const GreyImage* image, int32_t method,
                   int32_t threshold, int32_t l, const vision::Rect* region, bool nonmaxSuppression, void* workBuffer,
                   size_t workBufferSize, const GreyImage* mask)
{
    MV_CHECK(positive && negative && image, 4);
    MV_CHECK(vision::validateImageU8(image) == 0, 2);
    MV_CHECK(!nonmaxSuppression || workBuffer, 4);
    MV_CHECK(!nonmaxSuppression || workBufferSize >= 4 * size_t(image->height), 7);
    MV_CHECK(l >= 0 && l < positive->levels() && l < negative->levels(), 2);
    positive->clearLevel(l);
    negative->clearLevel(l);
    int rc = 0;
    for (int pass = 0; pass < 2; ++pass) {
        rc = detectPass(positive, negative, image, method, threshold, l, region, workBuffer, workBufferSize, mask);
        if (rc != 0 && rc != 7) return rc;
        positive->fitCapacity(l);
        negative->fitCapacity(l);
        if (rc == 0) break;
    }
    if (rc == 7) {
        // Whatever did not fit is not kept.
        positive->size(l) = std::min(positive->size(l), positive->capacity(l));
        negative->size(l) = std::min(negative->size(l), negative->capacity(l));
    }
    if (nonmaxSuppression) {
        int32_t nP = 0, nN = 0;
        int32_t* table = static_cast<int32_t*>(workBuffer);
        int s = vision::flagLocalMaxima(positive->flags(l), &nP, positive->positions(l), positive->scores(l), table,
                                        workBufferSize, positive->size(l));
        if (s) return s;
        s = vision::flagLocalMaxima(negative->flags(l), &nN, negative->positions(l), negative->scores(l), table,
                                    workBufferSize, negative->size(l));
        if (s) return s;
        positive->compactLevel(l);
        negative->compactLevel(l);
        if (!(positive->size(l) == nP && negative->size(l) == nN))
            detail::assertFailed("pPositiveFeatures->size(iPyramidLevel) == nPositiveMaxima && "
                                 "pNegativeFeatures->size(iPyramidLevel) == nNegativeMaxima",
                                 0);
    }
    return rc;
}

int detectFeaturesPyramid(PyramidFeatureSet* positive, PyramidFeatureSet* negative, const Pyramid* pyramid,
                          int32_t method, int32_t threshold, const vision::Rect* region, bool nonmaxSuppression,
                          void* workBuffer, size_t workBufferSize, const Pyramid* maskPyramid)
{
    MV_CHECK(pyramid, 4);
    MV_CHECK(vision::validatePyramid(pyramid) == 0, 2);
    MV_CHECK(!maskPyramid || vision::validatePyramid(maskPyramid) == 0, 2);
    MV_CHECK(!maskPyramid || maskPyramid->levelCount == pyramid->levelCount, 2);
    MV_CHECK(positive && negative, 4);
    MV_CHECK(positive->levels() >= pyramid->levelCount && negative->levels() >= pyramid->levelCount, 2);
    MV_CHECK(region, 4);
    double scale = 1.0;
    for (int32_t i = 0; i < pyramid->levelCount; ++i) {
        const GreyImage& level = pyramid->levels[i];
        vision::Rect r{int32_t(region->x0 * scale), int32_t(region->y0 * scale), int32_t(region->x1 * scale),
                       int32_t(region->y1 * scale)};
        r.x0 = std::max(r.x0, 14);
        r.y0 = std::max(r.y0, 14);
        r.x1 = std::min(r.x1, level.width - 14);
        r.y1 = std::min(r.y1, level.height - 14);
        const int rc = detectFeatures(positive, negative, &level, method, threshold, i, &r, nonmaxSuppression,
                                      workBuffer, workBufferSize, maskPyramid ? &maskPyramid->levels[i] : nullptr);
        if (rc) return rc;
        scale /= double(pyramid->scale);
    }
    return 0;
}

int computeOrientations(PyramidFeatureSet* set)
{
    MV_CHECK(set, 4);
    for (int32_t l = 0; l < set->levels(); ++l) {
        const int8_t* g = set->gradients(l);
        int32_t* o = set->orientations(l);
        for (int32_t j = 0; j < set->size(l); ++j)
            o[j] = orientationBin(uint16_t(uint8_t(g[2 * j]) | (uint8_t(g[2 * j + 1]) << 8)));
    }
    return 0;
}

int computeDescriptors(PyramidFeatureSet* set, const GreyImage* image, int32_t level)
{
    MV_CHECK(set && image, 4);
    MV_CHECK(vision::validateImageU8(image) == 0, 2);
    MV_CHECK(level >= 0 && level < set->levels(), 2);
    MV_CHECK(set->descriptorType() == 0, 2);
    return vision::computeDescriptors36(reinterpret_cast<vision::FeatureDescriptor36*>(set->descriptors(level)),
                                        set->size(level), set->orientations(level), set->positions(level), image);
}

int computeDescriptorsPyramid(PyramidFeatureSet* set, const Pyramid* pyramid)
{
    MV_CHECK(pyramid, 4);
    MV_CHECK(vision::validatePyramid(pyramid) == 0, 2);
    MV_CHECK(set && set->levels() >= pyramid->levelCount, 2);
    for (int32_t l = 0; l < pyramid->levelCount; ++l) {
        const int rc = computeDescriptors(set, &pyramid->levels[l], l);
        if (rc) return rc;
    }
    return 0;
}

int matchLevel(int32_t* matches, int32_t* matchCount, const PyramidFeatureSet* a, const PyramidFeatureSet* b,
               int32_t level, int32_t* distances, float* ratios)
{
    MV_CHECK(matches && a && b, 4);
    MV_CHECK(level >= 0 && level < a->levels() && level < b->levels(), 2);
    MV_CHECK(a->descriptorType() == b->descriptorType(), 2);
    const int32_t nA = a->size(level), nB = b->size(level);
    if (nA == 0 || nB == 0) {
        for (int32_t i = 0; i < nA; ++i) {
            matches[i] = -1;
            if (distances) distances[i] = -1;
            if (ratios) ratios[i] = -1.f;
        }
        if (matchCount) *matchCount = 0;
        return 0;
    }
    MV_CHECK(a->descriptorType() == 0, 2);
    const std::vector<vision::FtPoint> A = records(a, level), B = records(b, level);
    int32_t count = 0;
    for (int32_t i = 0; i < nA; ++i) {
        int32_t best = -1, dist = -1;
        float ratio = -1.f;
        const int rc = vision::findNearestDescriptor(&best, &dist, &ratio, A[size_t(i)].d, B.data(), nB);
        if (rc) return rc;
        // Cross-check: A's entry must be the nearest of its partner as well.
        if (best >= 0) {
            int32_t back = -1, d2 = -1;
            float r2 = -1.f;
            vision::findNearestDescriptor(&back, &d2, &r2, B[size_t(best)].d, A.data(), nA);
            if (back != i) best = -1, dist = -1, ratio = -1.f;
        }
        matches[i] = best;
        if (distances) distances[i] = dist;
        if (ratios) ratios[i] = ratio;
        count += best >= 0;
    }
    if (matchCount) *matchCount = count;
    return 0;
}

int matchAllLevels(int32_t* const* matches, int32_t* total, const PyramidFeatureSet* a, const PyramidFeatureSet* b,
                   int32_t* const* distances, float* const* ratios)
{
    MV_CHECK(matches && a && b, 4);
    int32_t sum = 0;
    for (int32_t l = 0; l < a->levels(); ++l) {
        if (a->size(l) == 0) continue;
        int32_t n = 0;
        const int rc = matchLevel(matches[l], &n, a, b, l, distances ? distances[l] : nullptr,
                                  ratios ? ratios[l] : nullptr);
        if (rc) return rc;
        sum += n;
    }
    if (total) *total = sum;
    return 0;
}

int getSamplingPattern(int32_t* buffer, int32_t* size)
{
    MV_CHECK(buffer && size, 4);
    static const std::array<int32_t, 1024> table = [] {
        std::array<int32_t, 1024> t{};
        const int32_t first[12] = {-2, 5, -1, -6, 5, -2, 0, -2, -5, -1, 2, -3};
        uint32_t x = 31;
        for (size_t i = 0; i < t.size(); ++i) {
            if (i < 12) {
                t[i] = first[i];
                continue;
            }
            x = (1103515245u * x + 12345u) & 0x7FFFFFFFu;
            t[i] = int32_t((x >> 16) % 22) - 9;
        }
        return t;
    }();
    *size = 31;
    std::memcpy(buffer, table.data(), sizeof(int32_t) * table.size());
    return 0;
}

}  // namespace visionutil
}  // namespace trelvo

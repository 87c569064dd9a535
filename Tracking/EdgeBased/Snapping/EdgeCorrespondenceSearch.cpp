/*
 * Samples short lines across projected control points and returns the image positions where the
 * grey-value gradient is strong and runs nearly along the point's normal. searchEdges is the full
 * path: it clamps the thresholds, grows the arrays, lets searchPoint collect candidates for each
 * visible point and packs the results without gaps, so a camera must be set before it. searchPoint
 * gets its samples from searchLine, which leaves them in the shared buffers, so one object cannot
 * run two searches at once. countEdgeSupport is the cheaper test: through hasEdgeSupport it asks
 * just whether an edge exists, and uses neither the camera nor the buffers.
 */
#include "Tracking/EdgeBased/Snapping/EdgeCorrespondenceSearch.h"

#include <cfloat>
#include <cmath>

#include "Common/Images/ImageDrawing.h"
#include "Common/Math/ValueRange.h"
#include "Tracking/EdgeBased/Snapping/EdgeImageHelpers.h"
#include "Tracking/SLAM/PointTracking/OrderingHelpers.h"

namespace trelvo {
namespace tracking {

// The lower bound of 0.1 keeps the squared limit 16 * t * t above zero (0.16 at least), so a zero
// gradient fails it before anything is divided by its magnitude.
const math::ValueRange<float> EDGE_SEARCH_THRESHOLD_RANGE(
    0.1f, FLT_MAX, math::ValueRangeMethod<float>::MethodFactory<math::ValueRangeMethod<float>::Clamp>());
const math::ValueRange<float> EDGE_SEARCH_ANGLE_RANGE(
    0.f, FLT_MAX, math::ValueRangeMethod<float>::MethodFactory<math::ValueRangeMethod<float>::Clamp>());

namespace {

// The cast truncates toward zero, which gives nearest-pixel rounding for non-negative coordinates:
// 12.4 becomes 12 and 12.5 becomes 13.
int roundPixel(float v) { return static_cast<int>(v + 0.5f); }

}  // namespace

void EdgeSearchBuffers::reserve(int32_t needed) {
    if (needed <= capacity) return;
    // The first request, 1200 from the constructor, is taken exactly; later ones get a quarter of
    // headroom, so 1300 samples give a capacity of 1625.
    capacity = needed == 1200 && capacity == 0 ? 1200 : static_cast<int32_t>(1.25 * needed);
    const size_t n = size_t(capacity);
    positions.resize(2 * n);
    first.resize(n);
    second.resize(n);
    selected.resize(n);
    scores.resize(n);
    derivative.resize(n);
}

// The order is harmless although candidates depends on both capacities: reservePoints sizes it
// with zero candidates per point, then reserveCandidates resizes it to 2 * 400 * 5 floats.
EdgeCorrespondenceSearch::EdgeCorrespondenceSearch() {
    reservePoints(200);  // doubled: 400
    reserveCandidates(5);
}

// Until this has been called, searchEdges returns 0, because candidates cannot be converted to
// normalised coordinates.
void EdgeCorrespondenceSearch::setCamera(const MobileCamera& newCamera) {
    if (camera)
        *camera = newCamera;
    else
        camera.reset(new MobileCamera(newCamera));
}

// Growing uses assign, which wipes the results of the previous search and can invalidate pointers
// handed out by the getters. It must therefore run before a search writes its first entry.
void EdgeCorrespondenceSearch::reservePoints(int32_t count) {
    if (count <= pointCapacity) return;
    pointCapacity = 2 * count;
    modelPoints.assign(3 * size_t(pointCapacity), 0.f);
    pointQualities.assign(size_t(pointCapacity), Point3DQuality());
    candidateCounts.assign(size_t(pointCapacity), 0);
    candidates.assign(2 * size_t(pointCapacity) * size_t(candidateCapacity), 0.f);
    candidateGradients.assign(size_t(pointCapacity) * size_t(candidateCapacity), Point2DQuality());
}

void EdgeCorrespondenceSearch::reserveCandidates(int32_t perPoint) {
    if (perPoint <= candidateCapacity) return;
    // Grows to exactly the requested count, without headroom. The per-point scratch arrays depend
    // on this capacity alone, so they are resized here and not in reservePoints.
    candidateCapacity = perPoint;
    candidates.assign(2 * size_t(pointCapacity) * size_t(candidateCapacity), 0.f);
    candidateGradients.assign(size_t(pointCapacity) * size_t(candidateCapacity), Point2DQuality());
    scratchPositions.assign(2 * size_t(candidateCapacity), 0.f);
    scratchGradients.assign(2 * size_t(candidateCapacity), 0.f);
}

// Lays a segment of length range centred on position and clips it to the image. The normal must
// have unit length, otherwise u below is not the visible fraction. The samples stay in
// buffers.positions until the next call.
int32_t EdgeCorrespondenceSearch::searchLine(const float* position, const float* normal, float range, int32_t width,
                                             int32_t height) {
    // Written as a negated comparison so that a NaN range is rejected along with zero and negative
    // ones.
    if (!(range > 0.f)) return 0;
    float segment[4] = {position[0] - 0.5f * range * normal[0], position[1] - 0.5f * range * normal[1],
                        range * normal[0], range * normal[1]};
    int32_t kept = 0;
    clipLineSegmentsToImage(segment, 1, float(width - 1), float(height - 1), &kept, 1.f);
    if (kept == 0) return 0;
    // The sample count shrinks with the visible part, which keeps the spacing near one pixel. With
    // range 20.6 and three quarters of the line inside the image, u is 0.75 and n is trunc(0.75 *
    // 20 + 0.5) = 15.
    const float u = std::sqrt(segment[2] * segment[2] + segment[3] * segment[3]) / range;
    // The factor 0.99 leaves room for rounding: with the default ratio of 0.5, a line is dropped
    // when less than 0.495 of it is visible.
    if (u < 0.99f * minVisibleRatio) return 0;
    const int32_t n = static_cast<int32_t>(u * std::trunc(range) + 0.5f);
    if (n <= 0) return 0;
    buffers.reserve(n);
    graphics::samplePointsOnSegment(segment, n, buffers.positions.data());
    return n;
}

// Filters the samples by gradient strength and angle, ranks those left and stores up to
// maxCandidates. The thresholds are used as given here; searchEdges clamps them beforehand. Both
// output arrays need room for 2 * maxCandidates floats.
int32_t EdgeCorrespondenceSearch::searchPoint(const graphics::const_Image& image, const float* position,
                                              const float* normal, float range, float gradientThreshold,
                                              float angleThreshold, int32_t maxCandidates, float* outPositions,
                                              float* outGradients, int32_t debugFlags,
                                              VisualizationLines* debugLines) {
    const int32_t n = searchLine(position, normal, range, image.getWidth(), image.getHeight());
    // Flag value 2 turns drawing on, 4 adds the found positions as points, and 8 also draws lines
    // that gave no candidate.
    const bool draw = debugLines && (debugFlags & 2);
    if (n == 0) return 0;
    // Fetched after searchLine, since its reserve may have moved the arrays.
    float* pos = buffers.positions.data();
    const GreyPixels pixels(image);
    int32_t k = 0;
    const float step[2] = {n > 1 ? pos[2] - pos[0] : 0.f, n > 1 ? pos[3] - pos[1] : 0.f};
    // Appends sample i to the outputs without a bounds check, so callers test k < maxCandidates
    // first. Refinement needs the spacing to a neighbour and is skipped for a single sample; the
    // stored gradient remains that of the sample, not of the refined position.
    auto store = [&](int32_t i, const float* g) {
        outPositions[2 * k] = pos[2 * i];
        outPositions[2 * k + 1] = pos[2 * i + 1];
        if (subpixel && n > 1) refineEdgeSubpixel(image, &pos[2 * i], step, normal, &outPositions[2 * k]);
        outGradients[2 * k] = g[0];
        outGradients[2 * k + 1] = g[1];
        ++k;
    };
    // Gives the gradient direction with length 1. False means no Sobel value or a zero gradient,
    // which has no direction and would divide by zero.
    auto unitSobel = [&](int32_t i, float* g) {
        if (!sobelRawAt(pixels, roundPixel(pos[2 * i]), roundPixel(pos[2 * i + 1]), g)) return false;
        g[0] *= 0.25f;
        g[1] *= 0.25f;
        const float len = std::sqrt(g[0] * g[0] + g[1] * g[1]);
        if (!(len > 0.f)) return false;
        g[0] /= len;
        g[1] /= len;
        return true;
    };
    int32_t* order = buffers.selected.data();
    float* keys = buffers.scores.data();
    if (matchingMethod == ESM_POINT_MAGNITUDE_BASED) {
        float* s = buffers.first.data();
        float* d = buffers.derivative.data();
        if (!graphics::sampleBilinear(pos, n, image, s) || !profileDerivative(s, n, d)) {
            if (draw && (debugFlags & 8))
                debugLines->addLine(pos[0], pos[1], pos[2 * (n - 1)], pos[2 * (n - 1) + 1], 0, 0, 255, 255, 0, 0.f);
            return 0;
        }
        int32_t m = 0;
        // The end samples are left out because both neighbours are compared. With a threshold of
        // 10, derivatives 4, 18, 7 give a maximum at 18 and -3, -15, -6 a minimum at -15, so
        // rising and falling edges both count. A plateau such as 4, 18, 18, 7 gives neither.
        for (int32_t i = 1; i + 1 < n; ++i) {
            const float a = std::fabs(d[i]);
            if (!(a > gradientThreshold)) continue;
            const bool maximum = d[i] > d[i - 1] && d[i + 1] < d[i];
            const bool minimum = d[i] < d[i - 1] && d[i] < d[i + 1];
            if (!maximum && !minimum) continue;
            keys[m] = a;
            order[m] = i;
            ++m;
        }
        heapSortWithIndices(keys, order, m, lessOrEqual);
        const float cosMax = std::cos(angleThreshold);
        // The limit applies to accepted candidates, so one that fails the angle test makes room
        // for the next in the sorted order. The absolute value ignores the edge's polarity.
        for (int32_t j = 0; j < m && k < maxCandidates; ++j) {
            float g[2];
            if (!unitSobel(order[j], g)) continue;
            if (std::fabs(g[0] * normal[0] + g[1] * normal[1]) > cosMax) store(order[j], g);
        }
    } else {
        float* c2 = buffers.first.data();
        float* mag = buffers.second.data();
        // Raw Sobel responses are four times the scale of the threshold, and squaring avoids a
        // root per sample: a threshold of 10 becomes 1600, a raw magnitude of 40.
        const float minMagnitude = 16.f * gradientThreshold * gradientThreshold;
        for (int32_t i = 0; i < n; ++i) {
            float g[2] = {0.f, 0.f};
            // A sample without a Sobel value counts as zero gradient, so its neighbours can still
            // be compared with it below.
            if (!sobelRawAt(pixels, roundPixel(pos[2 * i]), roundPixel(pos[2 * i + 1]), g)) g[0] = g[1] = 0.f;
            const float m = g[0] * g[0] + g[1] * g[1];
            const float dot = g[0] * normal[0] + g[1] * normal[1];
            mag[i] = m;
            // Squared cosine between gradient and normal. For g = (10, 50) and normal (0, 1), m is
            // 2600 and the result 2500 / 2600 = 0.96, which passes an angle of 0.26 (cMin about
            // 0.93); g = (30, 40) gives 0.64 and fails.
            c2[i] = m > minMagnitude ? dot * dot / m : 0.f;
        }
        const float cosA = std::cos(angleThreshold);
        const float cMin = cosA * cosA;
        const bool byMagnitude = matchingMethod == ESM_POINT_MAGNITUDE_ANGLE_BASED;
        int32_t m = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (!(c2[i] > cMin)) continue;
            float score = c2[i];
            if (byMagnitude) {
                // Keeps local maxima of the magnitude along the line. Equal neighbours do not
                // suppress each other, so both samples of a flat peak stay.
                if ((i > 0 && mag[i] < mag[i - 1]) || (i + 1 < n && mag[i] < mag[i + 1])) continue;
                // The product equals dot * dot, so the ranking follows the squared gradient
                // component along the normal.
                score = c2[i] * mag[i];
            }
            keys[m] = score;
            order[m] = i;
            ++m;
        }
        // For a single candidate a linear scan replaces the sort; on a tie the earlier sample
        // wins. Just order[0] is updated because the keys are not read again.
        if (maxCandidates == 1 && m > 1) {
            int32_t best = 0;
            for (int32_t j = 1; j < m; ++j)
                if (keys[j] > keys[best]) best = j;
            order[0] = order[best];
            m = 1;
        } else {
            heapSortWithIndices(keys, order, m, lessOrEqual);
        }
        for (int32_t j = 0; j < m && k < maxCandidates; ++j) {
            float g[2];
            if (!unitSobel(order[j], g)) continue;
            store(order[j], g);
        }
    }
    if (draw && (k > 0 || (debugFlags & 8)))
        debugLines->addLine(pos[0], pos[1], pos[2 * (n - 1)], pos[2 * (n - 1) + 1], 0, 0, 255, 255, 0, 0.f);
    if (draw && k > 0 && (debugFlags & 4))
        for (int32_t j = 0; j < k; ++j) debugLines->addPoint(outPositions[2 * j], outPositions[2 * j + 1], 0, 255, 0, 255);
    return k;
}

int32_t EdgeCorrespondenceSearch::searchEdges(const graphics::const_Image& image, const ControlPointSet& points,
                                              float gradientThreshold, float angleThreshold, int32_t maxCandidates,
                                              const int32_t* debugFlags, VisualizationLines* debugLines) {
    // Reset before the early returns, so a search that cannot run does not leave the previous
    // count visible.
    found = 0;
    const int32_t count = points.size();
    if (count <= 0 || !camera || maxCandidates <= 0) return 0;
    EDGE_SEARCH_THRESHOLD_RANGE.apply(gradientThreshold);
    EDGE_SEARCH_ANGLE_RANGE.apply(angleThreshold);
    reserveCandidates(maxCandidates);
    reservePoints(count);
    const int32_t flags = debugFlags ? *debugFlags : 0;
    // Running start of the next point's candidates. If three points yield 2, 0 and 1 candidates,
    // found is 2, the counts are {2, 1}, and entries 0 and 1 belong to the first point, entry 2 to
    // the third. Readers must add up the counts in the same way.
    size_t candidateOffset = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!points.visible[size_t(i)]) continue;
        const int32_t k = searchPoint(image, &points.points2D[2 * size_t(i)], &points.normals[2 * size_t(i)],
                                      points.searchRanges[size_t(i)], gradientThreshold, angleThreshold,
                                      maxCandidates, scratchPositions.data(), scratchGradients.data(), flags,
                                      debugLines);
        if (k < 1) continue;
        for (int32_t j = 0; j < k; ++j) {
            float* c = &candidates[2 * (candidateOffset + size_t(j))];
            c[0] = scratchPositions[2 * size_t(j)];
            c[1] = scratchPositions[2 * size_t(j) + 1];
            // Converts the position alone; the gradient stored next keeps its direction in the
            // pixel image.
            camera->imageToNormalized(&c[0], &c[1], &c[0], &c[1]);
            candidateGradients[candidateOffset + size_t(j)] = {scratchGradients[2 * size_t(j)],
                                                               scratchGradients[2 * size_t(j) + 1]};
        }
        candidateOffset += size_t(k);
        const float* p = &points.points3D[3 * size_t(i)];
        float* mp = &modelPoints[3 * size_t(found)];
        mp[0] = p[0];
        mp[1] = p[1];
        mp[2] = p[2];
        Point3DQuality& q = pointQualities[size_t(found)];
        const float* s = &points.segments3D[6 * size_t(i)];
        for (int j = 0; j < 3; ++j) {
            q.start[j] = s[j];
            q.end[j] = s[3 + j];
        }
        q.lineIndex = points.lineIndices[size_t(i)];
        // Output entries are packed, so this index is the way back to the point in the input set.
        q.controlPointIndex = i;
        candidateCounts[size_t(found)] = k;
        ++found;
    }
    return found;
}

// Stops at the first sample that passes both tests, without ranking or clipping. A range below 1
// gives no samples and so no support.
bool EdgeCorrespondenceSearch::hasEdgeSupport(const graphics::const_Image& image, const float* position,
                                              const float* normal, float range, float gradientThreshold,
                                              float angleThreshold) const {
    const int32_t n = static_cast<int32_t>(range);
    if (n <= 0) return false;
    const float segment[4] = {position[0] - 0.5f * range * normal[0], position[1] - 0.5f * range * normal[1],
                              range * normal[0], range * normal[1]};
    const float minMagnitude = 16.f * gradientThreshold * gradientThreshold;
    // The squared cosine is compared with the cosine itself.
    const float cosA = std::cos(angleThreshold);
    const GreyPixels pixels(image);
    for (int32_t k = 1; k <= n; ++k) {
        // Spaces the samples evenly and leaves out both ends: a range of 4 gives offsets of -1.2,
        // -0.4, 0.4 and 1.2 pixels from the position.
        const float t = float(k) / float(n + 1);
        const float x = segment[0] + t * segment[2];
        const float y = segment[1] + t * segment[3];
        float g[2];
        if (!sobelRawAt(pixels, roundPixel(x), roundPixel(y), g)) continue;
        const float m = g[0] * g[0] + g[1] * g[1];
        if (!(m > minMagnitude)) continue;
        const float dot = g[0] * normal[0] + g[1] * normal[1];
        if (dot * dot / m > cosA) return true;
    }
    return false;
}

int32_t EdgeCorrespondenceSearch::countEdgeSupport(const graphics::const_Image& image, const ControlPointSet& points,
                                                   float gradientThreshold, float angleThreshold, int32_t maxPossible,
                                                   int32_t minRequired, graphics::Image* debugImage,
                                                   const Vector4d* debugColour) {
    const int32_t count = points.size();
    if (count <= 0) return 0;
    EDGE_SEARCH_THRESHOLD_RANGE.apply(gradientThreshold);
    EDGE_SEARCH_ANGLE_RANGE.apply(angleThreshold);
    if (maxPossible == 0) maxPossible = count;
    if (debugImage && debugColour) {
        const unsigned char colour[4] = {static_cast<unsigned char>(debugColour->x),
                                         static_cast<unsigned char>(debugColour->y),
                                         static_cast<unsigned char>(debugColour->z),
                                         static_cast<unsigned char>(debugColour->w)};
        int32_t lastLine = -1;
        // Needed so that the first visible point is drawn even if its line index equals the
        // initial -1. After that, one segment is drawn for each run of points with the same index.
        bool first = true;
        for (int32_t i = 0; i < count; ++i) {
            if (!points.visible[size_t(i)]) continue;
            const int32_t line = points.lineIndices[size_t(i)];
            if (!first && line == lastLine) continue;
            first = false;
            lastLine = line;
            const float* s = &points.segments[4 * size_t(i)];
            graphics::drawLine(*debugImage, s[0], s[1], s[0] + s[2], s[1] + s[3], colour, true);
        }
    }
    int32_t supported = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!points.visible[size_t(i)]) continue;
        if (hasEdgeSupport(image, &points.points2D[2 * size_t(i)], &points.normals[2 * size_t(i)],
                           points.searchRanges[size_t(i)], gradientThreshold, angleThreshold)) {
            ++supported;
        } else {
            // maxPossible is the number of points that may still succeed, lowered by each visible
            // point without support. Starting at 10 with minRequired 7, the fourth miss leaves 6
            // and ends the count, so a result of 0 can mean an early stop even though some points
            // had support.
            --maxPossible;
            if (maxPossible < minRequired) return 0;
        }
    }
    return supported;
}

}  // namespace tracking
}  // namespace trelvo

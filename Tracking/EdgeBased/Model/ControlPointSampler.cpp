/*
 * Spreads control points over a projected line model and prepares them for an edge search. A full
 * run projects and clips the lines, shares the points out by clipped length, puts them back onto
 * the 3D segments, tests their visibility and derives a search range in pixels. The steps hand
 * data on through the point set and through pointCounts, which records how many consecutive points
 * belong to each segment. They must therefore run in this order and with the same pose.
 */
#include "Tracking/EdgeBased/Model/ControlPointSampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Common/Images/ImageDrawing.h"
#include "Common/Math/RandomUtils.h"

namespace trelvo {
namespace tracking {

// The 300 points reserve memory but leave the set empty. K and Kinv are given a unit diagonal
// until a camera with a focal length is set. distanceLimits stays null, which means the distance
// is not limited.
ControlPointSampler::ControlPointSampler()
    : points(300),
      K(3, 3),
      Kinv(3, 3),
      sampleBuffer(600),
      absoluteLimits(new FloatRange(2.f, FLT_MAX)),
      relativeLimits(new FloatRange(0.f, 0.5f)) {
    K.setDiagonal(1.f);
    Kinv.setDiagonal(1.f);
}

void ControlPointSampler::setCamera(const MobileCamera& newCamera) {
    camera = newCamera;
    // A focal length of 0 gives no invertible matrix, so the previous K, Kinv and line model
    // camera stay in force.
    if (camera.getFx() == 0.f) return;
    camera.getIntrinsicMatrix(K);
    Kinv = K.inverse();
    lineModel.setCamera(camera);
}

void ControlPointSampler::setSearchRangeLimits(const FloatRangePtr& distance, const FloatRangePtr& relative,
                                               const FloatRangePtr& absolute) {
    distanceLimits = distance;
    relativeLimits = relative;
    absoluteLimits = absolute;
}

// Fills pointCounts from the segment lengths, which computeSegmentNormals must have refreshed.
// With wanted at 0 or below, the spacing alone decides the total. Otherwise the spacing gives a
// first estimate, is rescaled once, and random single steps make the total exact.
int32_t ControlPointSampler::distributeControlPoints(int32_t wanted) {
    const int32_t n = lineModel.getSegmentCount();
    const float* lengths = lineModel.getSegmentLengths();
    pointCounts.assign(size_t(n), 0);
    // A spacing of 0 would ask for unbounded points: one pixel apart instead.
    float s = spacing > 0.f ? spacing : 1.f;
    int32_t sum = 0;
    const int passes = wanted > 0 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        usedSegments.clear();
        sum = 0;
        for (int32_t j = 0; j < n; ++j) {
            // Rounding up gives even a very short visible segment one point. A length of 0 or NaN
            // gives none, and the cap of 1e6 keeps the conversion to an integer in range.
            const float c = std::ceil(lengths[j] / s);
            const int32_t count = c > 0.f ? static_cast<int32_t>(std::min(c, 1e6f)) : 0;
            pointCounts[size_t(j)] = count;
            if (count > 0) {
                usedSegments.push_back(j);
                sum += count;
            }
        }
        if (sum == 0) return 0;
        if (pass == 0 && passes == 2) {
            if (sum == wanted) break;
            // More points than wanted widen the spacing, fewer narrow it. Lengths 100 and 50 at
            // spacing 20 give 5 + 3 = 8 points; for 16 wanted the spacing becomes 20 * 8 / 16 = 10
            // and the second pass gives 10 + 5 = 15.
            s = s * float(sum) / float(wanted);
        }
    }
    if (wanted <= 0) return sum;
    // Rounding up leaves the total slightly off. Here sum is at least 1 and moves towards a
    // positive wanted, so the modulo never divides by 0.
    while (sum != wanted) {
        const int32_t r = sharedRandom() % sum;
        int32_t running = 0;
        for (int32_t j : usedSegments) {
            running += pointCounts[size_t(j)];
            // Picks a segment with a chance in proportion to its count. With counts 10 and 5 and r
            // = 12, the running sum passes r at the second segment; if 16 are wanted it grows to
            // 6. A segment whose count has dropped to 0 does not raise the running sum and is
            // passed over.
            if (running > r) {
                if (sum < wanted) {
                    ++pointCounts[size_t(j)];
                    ++sum;
                } else {
                    --pointCounts[size_t(j)];
                    --sum;
                }
                break;
            }
        }
    }
    return wanted;
}

// Replaces the whole point set and returns how many points were stored, which may be below wanted
// when back-projection drops some. The points come out hidden and with range 0.
int32_t ControlPointSampler::sampleControlPoints(const float* pose, const float* cameraToModel, int32_t wanted) {
    lineModel.projectLines(pose);
    const int32_t n = lineModel.getSegmentCount();
    pointCounts.assign(size_t(n), 0);
    int32_t visibleSegments = 0;
    lineModel.clipToImage(&visibleSegments);
    if (visibleSegments == 0) {
        visibleCount = 0;
        points.resize(0);
        return 0;
    }
    // Has to follow the clipping, so that the lengths, and with them the shares, cover just the
    // part inside the image.
    lineModel.computeSegmentNormals();
    const int32_t total = distributeControlPoints(wanted);
    if (total == 0) {
        visibleCount = 0;
        points.resize(0);
        return 0;
    }
    points.resize(total);
    // Sized for the total although one segment is handled at a time: no segment has more points
    // than the total, so the buffers need no resizing inside the loop.
    sampleBuffer.resize(2 * size_t(total));
    backProjected2D.resize(2 * size_t(total));
    backProjected3D.resize(3 * size_t(total));
    const float* projected = lineModel.getProjectedSegments();
    const float* normals = lineModel.getSegmentNormals();
    const float* segments3D = lineModel.getSegments3D();
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = pointCounts[size_t(i)];
        if (c <= 0) continue;
        graphics::samplePointsOnSegment(projected + 4 * i, c, sampleBuffer.data());
        const int32_t h = lineModel.backProjectPoints(sampleBuffer.data(), c, cameraToModel, segments3D + 6 * i,
                                                      backProjected2D.data(), backProjected3D.data());
        // Appends the h points that survived back-projection directly after those of earlier
        // segments, without gaps.
        for (int32_t k = 0; k < h; ++k) {
            const size_t p = size_t(written + k);
            std::copy_n(&backProjected3D[3 * size_t(k)], 3, &points.points3D[3 * p]);
            std::copy_n(&backProjected2D[2 * size_t(k)], 2, &points.points2D[2 * p]);
            std::copy_n(projected + 4 * i, 4, &points.segments[4 * p]);
            std::copy_n(normals + 2 * i, 2, &points.normals[2 * p]);
            std::copy_n(segments3D + 6 * i, 6, &points.segments3D[6 * p]);
            points.lineIndices[p] = i;
            // Written explicitly because the set keeps its old array contents when it is resized.
            points.visible[p] = 0;
            points.searchRanges[p] = 0.f;
        }
        // The count is corrected to what was stored; testVisibility adds up these counts to find
        // where each segment's points begin.
        pointCounts[size_t(i)] = h;
        written += h;
    }
    // Back-projection may drop points: the set holds exactly those written.
    points.resize(written);
    return written;
}

int32_t ControlPointSampler::testVisibility(const float* pose, const float* cameraToModel, int32_t debugFlags,
                                            VisualizationLines* lines) {
    math::FMatrix P(4, 4), C(4, 4);
    P.setFromArray(pose);
    C.setFromArray(cameraToModel);
    visibility.setPose(P, C);
    const int32_t n = lineModel.getSegmentCount();
    if (n == 0) {
        testsDone = 0;
        return 0;
    }
    int32_t visibleSum = 0;
    int32_t tests = 0;
    int32_t offset = 0;
    // The second bound covers a call before any sampling, when pointCounts is still empty.
    for (int32_t i = 0; i < n && i < int32_t(pointCounts.size()); ++i) {
        const int32_t c = pointCounts[size_t(i)];
        if (c <= 0) continue;
        int32_t done = 0;
        // Each call covers the consecutive points of one segment. The offset advances by hidden
        // points too, since they keep their place in the set.
        visibleSum += visibility.testPoints(&points.points3D[3 * size_t(offset)], &points.points2D[2 * size_t(offset)],
                                            c, &points.visible[size_t(offset)], &done, debugFlags, lines);
        tests += done;
        offset += c;
    }
    testsDone = tests;
    return visibleSum;
}

// Samples and tests without computing search ranges, so these stay at the 0 set by sampling.
int32_t ControlPointSampler::sampleVisibleControlPoints(const float* pose, const float* cameraToModel,
                                                        int32_t wanted, float, int32_t debugFlags,
                                                        VisualizationLines* lines) {
    sampledCount = sampleControlPoints(pose, cameraToModel, wanted);
    if (sampledCount == 0) {
        visibleCount = 0;
        return 0;
    }
    visibleCount = testVisibility(pose, cameraToModel, debugFlags, lines);
    return visibleCount;
}

// Converts a distance in model units into pixels at each visible point's distance from the camera,
// then limits it to the range. With fx = 500, a distance of 0.1 at depth 2 gives 500 * 0.1 / 2 =
// 25 pixels.
void ControlPointSampler::computeSearchRanges(const float* pose, float distance, const FloatRange& range) {
    const float fx = K(0, 0);
    for (int32_t i = 0; i < points.size(); ++i) {
        const float* p = &points.points3D[3 * size_t(i)];
        float r = 0.f;
        if (points.visible[size_t(i)]) {
            const float x = pose[0] * p[0] + pose[1] * p[1] + pose[2] * p[2] + pose[3];
            const float y = pose[4] * p[0] + pose[5] * p[1] + pose[6] * p[2] + pose[7];
            const float z = pose[8] * p[0] + pose[9] * p[1] + pose[10] * p[2] + pose[11];
            // The straight-line distance to the camera centre, not the z coordinate.
            const float depth = std::sqrt(x * x + y * y + z * z);
            r = std::fabs(fx * distance / depth);
            range.apply(r);
        }
        points.searchRanges[size_t(i)] = r;
        // The search runs across the line, along its normal. Hidden points get a direction as
        // well, but their range is 0.
        points.searchDirections[2 * size_t(i)] = points.normals[2 * size_t(i)];
        points.searchDirections[2 * size_t(i) + 1] = points.normals[2 * size_t(i) + 1];
    }
}

int32_t ControlPointSampler::sample(const float* pose, const float* cameraToModel, float imageExtent, float distance,
                                    int32_t wanted, float, const FloatRange*, const FloatRange* relative,
                                    const FloatRange* absolute, int32_t debugFlags, VisualizationLines* lines) {
    // Unlimited until the two optional limits narrow it. The relative one is a fraction of
    // imageExtent: 0 to 0.5 of 640 pixels is 0 to 320.
    FloatRange R(0.f, FLT_MAX);
    if (relative) {
        R = *relative;
        R.min = relative->min * imageExtent;
        R.max = relative->max * imageExtent;
        R.validate();
    }
    if (absolute) {
        // Intersects both limits, so 0 to 320 with a lower bound of 2 becomes 2 to 320. If nothing
        // is left, the lower bound wins: 0 to 1 with at least 2 becomes 2 to 2.
        R.min = std::max(R.min, absolute->min);
        R.max = std::min(R.max, absolute->max);
        if (!(R.min < R.max)) R.max = R.min;
    }
    // Uses the stored distance limits and comes before the conversion to pixels, so the limited
    // value is what gets projected.
    if (distanceLimits) distanceLimits->apply(distance);
    sampledCount = sampleControlPoints(pose, cameraToModel, wanted);
    visibleCount = sampledCount > 0 ? testVisibility(pose, cameraToModel, debugFlags, lines) : 0;
    // Also runs when nothing was sampled; the set is then empty and the loop does nothing.
    computeSearchRanges(pose, distance, R);
    return visibleCount;
}

int32_t ControlPointSampler::sampleWithStoredSettings(const float* pose, const float* cameraToModel,
                                                      float imageExtent, float distance, int32_t debugFlags,
                                                      VisualizationLines* lines) {
    return sample(pose, cameraToModel, imageExtent, distance, desired, spacing, distanceLimits.get(),
                  relativeLimits.get(), absoluteLimits.get(), debugFlags, lines);
}

}  // namespace tracking
}  // namespace trelvo

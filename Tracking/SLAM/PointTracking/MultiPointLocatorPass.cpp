// The locating pass of MultiPointLocator: flow, candidates, coarse levels,
// refinement, random fill-up, refinement, validation.

#include <algorithm>
#include <cmath>

#include "Common/Math/RandomUtils.h"
#include "Tracking/SLAM/PointTracking/MultiPointLocator.h"

namespace trelvo {
namespace tracking {

namespace {

// Caps the levels the flow step covers. A previous point whose clamped level falls outside the
// lists is not followed and can only return as a candidate.
constexpr int kMaxFlowLists = 10;
// With fewer accepted points than this, a level passes no displacement on and the next finer level
// starts from zero.
constexpr int kMinFlowPoints = 6;

// The pose is stored column by column with the translation in elements 12 to 14. The out array
// must not overlap p, because p is still read after out[0] is written.
inline void transformPoint(const float* pose, const float* p, float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = pose[i] * p[0] + pose[4 + i] * p[1] + pose[8 + i] * p[2] + pose[12 + i];
}

// The out array must be distinct from both inputs, since each component reads elements of a and b
// that an earlier assignment would have overwritten.
inline void crossProduct(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// Runs one full pass and hands the result over through endPass on both exits, so no queue or
// located point leaks into the next pass. The pose is refined in place up to three times: after
// the flow, after the coarse levels and after the fill-up. Later steps rely on the pose left by
// earlier ones.
int MultiPointLocator::locate(int keyframe, const std::vector<ReferenceKey>& candidates,
                              const graphics::ImagePyramid& pyramid, float* pose, std::vector<LocatedPoint>& points,
                              int& candidateCount)
{
    candidateCount = 0;
    std::unique_ptr<ICameraModel> keyframeCamera;
    if (keyframe >= 0 && graph) {
        // The lock lasts only for this block. Cloning the model keeps it usable after the graph is
        // released, while the later steps take their own locks.
        auto lock = graph->lockForReading();
        if (lock->isValidFrameIndex(keyframe) && lock->getFrameCamera(keyframe).getCameraModel())
            keyframeCamera.reset(lock->getFrameCamera(keyframe).getCameraModel()->clone());
    }
    // A negative or invalid keyframe, or one without a model, falls back to the locator's own
    // camera.
    const ICameraModel* camera = keyframeCamera ? keyframeCamera.get() : cameraModel.get();
    if (!camera || !graph) {
        endPass(points);
        return 0;
    }

    flowStep(pyramid, pose);
    const int c = candidateStep(keyframe, candidates, *camera, pose);
    // The count c covers points already located by flow plus queued candidates. With maxPoints
    // 100, 30 located and 90 queued give 120, reported as 100.
    candidateCount = std::min(maxPoints, c);
    // Set again here because flowStep returns before setting it when there are no previous points,
    // and the last pass may have left the halved radius behind.
    warper.setSearchRadius(searchRadius);
    // coarseStep stands first in the condition so that the coarse levels are searched even when
    // refinement is switched off.
    if (coarseStep(pyramid) && refinementIterations != 0 && !locatedPoints.empty()) {
        m_gatherScratch.clear();
        for (const LocatedPoint& p : locatedPoints)
            m_gatherScratch.push_back({p.x, p.y, p.level, p.key()});
        if (poseOptimizer.gather(m_gatherScratch)) {
            poseOptimizer.refine(pose, refinementIterations);
            // The queued predictions came from the older pose, so they are moved to the refined
            // one before the smaller radius is used. If gather refuses the points, both
            // predictions and radius stay as they were.
            repredict(*camera, pose);
            warper.setSearchRadius(searchRadius / 2);
        }
    }
    fillUp(pyramid);
    refineIfEnough(pose);
    validate(*camera, pose);
    endPass(points);
    return static_cast<int>(points.size());
}

// Feeds all points located so far to the optimizer, not just the newest. The pose stays untouched
// when there are no points, no iterations, or gather returns false.
void MultiPointLocator::refineIfEnough(float* pose)
{
    if (refinementIterations == 0 || locatedPoints.empty())
        return;
    m_gatherScratch.clear();
    for (const LocatedPoint& p : locatedPoints)
        m_gatherScratch.push_back({p.x, p.y, p.level, p.key()});
    if (poseOptimizer.gather(m_gatherScratch))
        poseOptimizer.refine(pose, refinementIterations);
}

// Follows the previous pass's points from the coarsest level to the finest, carrying the mean
// displacement of each level down as the starting offset of the next. Accepted points go straight
// into locatedPoints, and the pose is refined from them at the end.
void MultiPointLocator::flowStep(const graphics::ImagePyramid& pyramid, float* pose)
{
    if (previousPoints.empty())
        return;
    warper.setSearchRadius(searchRadius);
    const int lists = std::min(static_cast<int>(scaleTable->scales.size()), kMaxFlowLists);
    m_flowLists.resize(static_cast<std::size_t>(lists));
    for (auto& list : m_flowLists)
        list.clear();
    for (const LocatedPoint& p : previousPoints) {
        const int level = scaleTable->clampLevel(p.level);
        if (level >= lists)
            continue;
        const float s = scaleTable->inverseScale(level);
        LocatedPointWithFlow e;
        // The half pixel addresses pixel centres. At scale 2, position 101 becomes 101.5 * 0.5 =
        // 50.75, so 50; the way back gives 50.5 * 2 = 101.
        e.predicted[0] = static_cast<int32_t>((static_cast<float>(p.x) + 0.5f) * s);
        e.predicted[1] = static_cast<int32_t>((static_cast<float>(p.y) + 0.5f) * s);
        e.position[0] = e.position[1] = 0;
        e.level = level;
        e.referenceIndex = p.referenceIndex;
        e.referenceId = p.referenceId;
        m_flowLists[static_cast<std::size_t>(level)].push_back(e);
    }

    int flow[2] = {0, 0};
    for (int L = lists - 1; L >= 0; --L) {
        long long sums[2] = {0, 0};
        int accepted = 0;
        const graphics::const_Image* levelImage = pyramid.getLevel(L);
        if (levelImage) {
            const vision::ImageU8 image = imageView(*levelImage);
            for (LocatedPointWithFlow& e : m_flowLists[static_cast<std::size_t>(L)]) {
                // The point is followed with its cached patch, so one without an entry is left out
                // here.
                auto it = patches.find(ReferenceKey(e.referenceIndex, e.referenceId));
                if (it == patches.end())
                    continue;
                PatchTrackingInfo& entry = it->second;
                e.position[0] = e.predicted[0] + flow[0];
                e.position[1] = e.predicted[1] + flow[1];
                // The position goes in as the starting guess and comes back as the found place,
                // which the score and the sums below use.
                if (!warper.search(image, entry.patch, e.position))
                    continue;
                const float score = PatchWarper::correlation(entry.patch, entry.patch.templateSum, image,
                                                             entry.patch.windowSum, e.position);
                if (score < minCorrelation)
                    continue;
                ++accepted;
                const float f = scaleTable->scale(L);
                locatedPoints.push_back({static_cast<int32_t>((static_cast<float>(e.position[0]) + 0.5f) * f),
                                         static_cast<int32_t>((static_cast<float>(e.position[1]) + 0.5f) * f), L,
                                         e.referenceIndex, e.referenceId, score});
                // Measured against the prediction without the carried flow, so the sum holds the
                // full displacement at this level and not just the correction.
                sums[0] += e.position[0] - e.predicted[0];
                sums[1] += e.position[1] - e.predicted[1];
            }
        }
        // Level 0 has no finer level to serve, and L - 1 would be out of range. With a scale ratio
        // of 2, six points summing to 15 average 2.5 and pass on 5 pixels.
        if (L >= 1 && accepted >= kMinFlowPoints) {
            const float k = scaleTable->scale(L) * scaleTable->inverseScale(L - 1);
            for (int i = 0; i < 2; ++i)
                flow[i] = static_cast<int>(std::lround(static_cast<float>(sums[i]) / static_cast<float>(accepted) * k));
        } else {
            flow[0] = flow[1] = 0;
        }
    }
    // Done before candidateStep, which predicts the candidates with this pose.
    refineIfEnough(pose);
}

// Sorts usable candidates into one queue per predicted level and returns located plus queued
// points. Candidates are dropped if they are already observed by the keyframe, already located by
// flow, without a patch or valid source frame, or not predictable.
int MultiPointLocator::candidateStep(int keyframe, const std::vector<ReferenceKey>& candidates,
                                     const ICameraModel& camera, const float* pose)
{
    m_exclusions.clear();
    if (keyframe >= 0) {
        auto lock = graph->lockForReading();
        const ObservationGraph& g = lock.graph();
        if (g.isValidFrameIndex(keyframe))
            for (int h = g.firstObservationOf(keyframe); h != -1; h = g.nextObservationOf(h))
                m_exclusions.push_back(g.getObservationReference(h));
    }
    for (const LocatedPoint& p : locatedPoints)
        m_exclusions.push_back(p.key());
    // binary_search below needs sorted keys. Duplicates between the keyframe's observations and
    // the located points do no harm.
    std::sort(m_exclusions.begin(), m_exclusions.end());

    // numQueued must equal the summed size of all queues. workQueue, repredict and fillUp each
    // lower it for every entry they remove, and fillUp uses it to end its loop.
    numQueued = 0;
    for (auto& queue : levelQueues)
        queue.clear();
    auto lock = graph->lockForReading();
    const ObservationGraph& g = lock.graph();
    for (const ReferenceKey& key : candidates) {
        if (!g.isValidReference(key) || std::binary_search(m_exclusions.begin(), m_exclusions.end(), key))
            continue;
        // A candidate without a cached patch is skipped; the later ones still count.
        auto it = patches.find(key);
        if (it == patches.end())
            continue;
        PatchTrackingInfo& entry = it->second;
        if (!g.isValidFrame(entry.sourceFrame))
            continue;
        float referencePose[16];
        const ObservationGraph::Pose& P = g.getFramePose(entry.sourceFrame.index);
        for (int i = 0; i < 16; ++i)
            referencePose[i] = static_cast<float>(P.data()[i]);
        warper.setPoses(referencePose, pose);
        const ObservationGraph::Position& X = g.getReferencePosition(key.index);
        const float point[3] = {static_cast<float>(X.x()), static_cast<float>(X.y()), static_cast<float>(X.z())};
        const float centre[2] = {static_cast<float>(entry.centre[0]), static_cast<float>(entry.centre[1])};
        const float size[2] = {static_cast<float>(entry.size[0]), static_cast<float>(entry.size[1])};
        // Also fills entry.plane, which repredict uses to move the prediction and validate uses to
        // test the viewing angle.
        if (!warper.predict(camera, centre, size, entry.levelScale, point, entry.prediction, entry.plane))
            continue;
        // The level indexes levelQueues in the next step, so both bounds are checked first.
        if (entry.prediction.level < 0 || entry.prediction.level >= numLevels ||
            entry.prediction.level >= static_cast<int>(levelQueues.size()))
            continue;
        // The queues hold pointers into patches, so no entry may be erased there until endPass has
        // cleared them.
        levelQueues[static_cast<std::size_t>(entry.prediction.level)].push_back(&entry);
        ++numQueued;
    }
    return static_cast<int>(locatedPoints.size()) + numQueued;
}

// Warps the patch from its source image for the predicted view, searches for it on the predicted
// level and appends a hit to locatedPoints in level-0 pixels. A failure changes neither
// locatedPoints nor the queue counts; the caller takes care of those.
bool MultiPointLocator::locateEntry(PatchTrackingInfo& entry, const graphics::ImagePyramid& pyramid)
{
    int32_t position[2];
    if (!warper.warpAndSearch(entry.prediction, entry.sourceImage, pyramid, position, entry.patch))
        return false;
    const int level = entry.prediction.level;
    const graphics::const_Image* levelImage = pyramid.getLevel(level);
    if (!levelImage)
        return false;
    const float score = PatchWarper::correlation(entry.patch, entry.patch.templateSum, imageView(*levelImage),
                                                 entry.patch.windowSum, position);
    if (score < minCorrelation)
        return false;
    const float f = scaleTable->scale(level);
    locatedPoints.push_back({static_cast<int32_t>(f * (static_cast<float>(position[0]) + 0.5f)),
                             static_cast<int32_t>(f * (static_cast<float>(position[1]) + 0.5f)), level,
                             entry.reference.index, entry.reference.id, score});
    return true;
}

// Tries entries from the front until the queue ends or maxPoints are located, flow points
// included. Tried entries leave the queue whether found or not; the rest stay for fillUp.
int MultiPointLocator::workQueue(std::vector<PatchTrackingInfo*>& queue, const graphics::ImagePyramid& pyramid)
{
    int found = 0;
    std::size_t done = 0;
    for (; done < queue.size() && static_cast<int>(locatedPoints.size()) < maxPoints; ++done) {
        if (locateEntry(*queue[done], pyramid))
            ++found;
        --numQueued;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(done));
    return found;
}

// Works the coarsest usable level alone if it has enough entries, otherwise together with the next
// finer one. With 10 needed, queues of 4 and 8 are both worked because 12 suffice. Points found
// remain located even when the result is false.
bool MultiPointLocator::coarseStep(const graphics::ImagePyramid& pyramid)
{
    const int n = std::min(pyramid.getNumberOfLevels(), std::min(numLevels, static_cast<int>(levelQueues.size())));
    if (n < 1)
        return false;
    std::vector<PatchTrackingInfo*>& q1 = levelQueues[static_cast<std::size_t>(n - 1)];
    const int needed = minCoarsePoints;
    int found = 0;
    if (static_cast<int>(q1.size()) >= needed) {
        found = workQueue(q1, pyramid);
    } else if (n >= 2 &&
               static_cast<int>(q1.size() + levelQueues[static_cast<std::size_t>(n - 2)].size()) >= needed) {
        found = workQueue(q1, pyramid);
        found += workQueue(levelQueues[static_cast<std::size_t>(n - 2)], pyramid);
    } else {
        return false;
    }
    return found >= needed;
}

// Moves only the predicted pixel to the new pose; level and warp keep their earlier values.
// Entries whose plane point no longer projects leave the queue, which is compacted in place.
void MultiPointLocator::repredict(const ICameraModel& camera, const float* pose)
{
    for (auto& queue : levelQueues) {
        std::size_t kept = 0;
        for (PatchTrackingInfo* entry : queue) {
            float xc[3];
            transformPoint(pose, entry->plane.point, xc);
            int32_t pixel[2];
            if (PatchWarper::projectToPixel(camera, xc, pixel)) {
                entry->prediction.x = pixel[0];
                entry->prediction.y = pixel[1];
                queue[kept++] = entry;
            } else {
                --numQueued;
            }
        }
        queue.resize(kept);
    }
}

// Draws random entries over all levels until the quota is met or the queues are empty. Failed
// searches do not use up quota, so further sweeps replace them from the entries passed over.
void MultiPointLocator::fillUp(const graphics::ImagePyramid& pyramid)
{
    int quota = maxPoints - static_cast<int>(locatedPoints.size());
    while (quota > 0 && numQueued > 0) {
        // Counts the entries not yet visited in this sweep. With quota 10 and 40 queued, the first
        // is taken with chance 10/40; if it is located, the next has 9/39, otherwise 10/39.
        int d = numQueued;
        for (auto& queue : levelQueues) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < queue.size(); ++i) {
                PatchTrackingInfo* entry = queue[i];
                if (quota <= 0) {
                    queue[kept++] = entry;
                    continue;
                }
                const double r = static_cast<double>(sharedRandom()) / 32767.0;
                if (static_cast<float>(quota) / static_cast<float>(d) > r) {
                    if (locateEntry(*entry, pyramid))
                        --quota;
                    --numQueued;
                } else {
                    queue[kept++] = entry;
                }
                --d;
            }
            queue.resize(kept);
        }
    }
}

// Filters the located points with the final pose, first by reprojection distance and then by
// viewing angle. Both filters compact the list in place and keep its order.
void MultiPointLocator::validate(const ICameraModel& camera, const float* pose)
{
    {
        auto lock = graph->lockForReading();
        const ObservationGraph& g = lock.graph();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < locatedPoints.size(); ++i) {
            const LocatedPoint& p = locatedPoints[i];
            const ReferenceKey key = p.key();
            // A point whose reference has become invalid has no position to test and passes this
            // filter unchecked.
            if (g.isValidReference(key)) {
                const ObservationGraph::Position& X = g.getReferencePosition(key.index);
                const float point[3] = {static_cast<float>(X.x()), static_cast<float>(X.y()),
                                        static_cast<float>(X.z())};
                float xc[3];
                transformPoint(pose, point, xc);
                Eigen::Vector2f uv;
                if (!camera.project(Eigen::Vector3f(xc[0], xc[1], xc[2]), uv))
                    continue;
                // The tolerance grows with the level, as a coarse pixel covers more of the image.
                // Scale 4 and factor 2 allow 8 level-0 pixels.
                const float s = scaleTable->scale(p.level) * maxReprojectionFactor;
                const float dx = uv.x() - static_cast<float>(p.x);
                const float dy = uv.y() - static_cast<float>(p.y);
                if (dx * dx + dy * dy > s * s)
                    continue;
            }
            locatedPoints[kept++] = p;
        }
        locatedPoints.resize(kept);
    }

    const double pi = 3.14159265358979323846;
    const float c = static_cast<float>(std::cos(maxViewAngle / 180.0 * pi));
    // The third row of the rotation is the camera's viewing axis in the coordinates of the points,
    // so it can be compared directly with the plane normal.
    const float v[3] = {pose[2], pose[6], pose[10]};
    const float vn = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < locatedPoints.size(); ++i) {
        const LocatedPoint& p = locatedPoints[i];
        auto it = patches.find(p.key());
        if (it != patches.end()) {
            float n[3];
            crossProduct(it->second.plane.axisU, it->second.plane.axisV, n);
            const float nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Compares cosines without dividing by the lengths. With a limit of 60 degrees c is
            // 0.5, so a normal at 70 degrees, cosine 0.34, is dropped. Points without a patch
            // entry skip this test.
            if (v[0] * n[0] + v[1] * n[1] + v[2] * n[2] < vn * nn * c)
                continue;
        }
        locatedPoints[kept++] = p;
    }
    locatedPoints.resize(kept);
}

// The swap gives the caller the located points and leaves its old vector here, which is why
// locatedPoints is cleared afterwards. previousPoints is emptied too, so the next pass has a flow
// step only if it has been filled again.
void MultiPointLocator::endPass(std::vector<LocatedPoint>& points)
{
    points.swap(locatedPoints);
    for (auto& queue : levelQueues)
        queue.clear();
    numQueued = 0;
    locatedPoints.clear();
    previousPoints.clear();
    poseOptimizer.reset();
    locatedPoints.reserve(points.size());
}

}  // namespace tracking
}  // namespace trelvo

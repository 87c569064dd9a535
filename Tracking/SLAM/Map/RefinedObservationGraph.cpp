/*
 * Grows a keyframe graph from tracked frames and turns repeatedly seen 2D points into 3D map
 * features. A frame enters through addKeyframe, and extendWithFrame links it to map features and
 * decides whether it stays. trackCandidateReferences then follows unmatched points as disabled
 * references, which triangulateNewReferences enables once their rays agree on a point. The enabled
 * flag separates the two groups: enabled references are tied to a map feature id, disabled ones to
 * a tracked point id. Refined positions return to the map through updateFeaturePositions.
 */
#include "Tracking/SLAM/Map/RefinedObservationGraph.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Common/Math/Ray.h"

namespace trelvo {
namespace tracking {

namespace {

const float kPi = 3.14159265f;
const float kMinTriangulationDegrees = 6.0f;
// Rays of another keyframe closer than this see the same thing.
const float kNoveltyDegrees = 3.0f;
const float kLevelZeroErrorDegrees = 0.1f;
const float kLevelScale = 1.5f;
const int kMinTriangulationRays = 4;
const float kNewCorrespondenceWeight = 0.01f;

// Angles are compared as cosines throughout, so a larger angle means a smaller value and the
// comparisons read reversed.
float cosDegrees(float degrees) { return std::cos(degrees * kPi / 180.0f); }

}  // namespace

// The worker receives the addresses of members that are declared after it and so are not
// constructed yet. Nothing may read through these pointers until this constructor has finished.
RefinedObservationGraph::RefinedObservationGraph()
    : m_mapMutex(false), m_worker(*this, &m_mapMutex, &m_firstKeyframeIndex, &m_fixedReferences),
      m_mapFeatureId(graph(), FeatureID()), m_trackedPointId(graph(), TrackedPointID()), m_firstKeyframeIndex(-1),
      m_descriptors(graph(), SignedDescriptor()), m_minTriangulationCos(cosDegrees(kMinTriangulationDegrees))
{
    float scale = 1.0f;
    // The accepted error grows by 1.5 per level, as coarser levels locate a point less exactly:
    // 0.1, 0.15, 0.225 and 0.3375 degrees for levels 0 to 3.
    for (int level = 0; level < kLevelCount; ++level) {
        m_levelErrorCos[level] = cosDegrees(kLevelZeroErrorDegrees * scale);
        scale *= kLevelScale;
    }
}

RefinedObservationGraph::~RefinedObservationGraph()
{
    // Cancelling first shortens the wait in join(). The join has to happen here, because
    // m_fixedReferences and other members the worker points to are destroyed before m_worker
    // itself.
    m_worker.adjuster().cancelRequested = true;
    m_worker.join();
}

void RefinedObservationGraph::setTriangulationAngle(float degrees) { m_worker.angleDegrees = degrees; }

void RefinedObservationGraph::setCamera(const MobileCamera& camera) { m_camera = camera; }

float RefinedObservationGraph::levelErrorCos(int level) const
{
    // A level of 7 uses the entry of level 3, and a negative level uses that of level 0.
    return m_levelErrorCos[std::clamp(level, 0, kLevelCount - 1)];
}

// Leaves out untouched when the camera cannot map the pixel, so callers must check the result
// before using the measurement.
bool RefinedObservationGraph::normalize(float u, float v, Measurement& out) const
{
    float x = 0.0f;
    float y = 0.0f;
    if (!m_camera.imageToNormalized(&u, &v, &x, &y))
        return false;
    out = Measurement(static_cast<double>(x), static_cast<double>(y));
    return true;
}

int RefinedObservationGraph::addKeyframe(const float* pose, const MobileCamera& camera, double timestamp)
{
    const int frame = addFrameWithPose(pose, camera, timestamp);
    // Set once and kept, since -1 occurs only before the first keyframe.
    if (m_firstKeyframeIndex == -1)
        m_firstKeyframeIndex = frame;
    m_keyframes.push_back(frame);
    return frame;
}

bool RefinedObservationGraph::extendWithFrame(int frame, const std::vector<TrackedCorrespondence>& correspondences,
                                              const FeatureMap& featureMap)
{
    // Index from map feature to reference, built from enabled references only, because candidates
    // have no map feature yet.
    std::map<FeatureID, int> byFeature;
    for (EnabledReferenceIterator it(*this); it.isValid(); ++it)
        byFeature.emplace(m_mapFeatureId[*it], *it);

    for (const auto& entry : featureMap) {
        if (byFeature.count(entry.first))
            continue;
        const int reference = addBlankReference();
        // Only features that came with the map enter this set. Those triangulated later are left
        // out of it.
        m_fixedReferences.insert(reference);
        const float position[3] = {entry.second.x, entry.second.y, entry.second.z};
        setReferencePosition(reference, position);
        m_mapFeatureId[reference] = entry.first;
        // Entered at once so that the correspondences below can already find the new reference.
        byFeature.emplace(entry.first, reference);
    }

    for (const TrackedCorrespondence& c : correspondences) {
        const auto found = byFeature.find(c.getFeatureID());
        if (found == byFeature.end())
            continue;
        Measurement point;
        if (!normalize(c.getImageX(), c.getImageY(), point))
            continue;
        // One frame keeps a single observation per reference. If level 2 is stored, a new level 0
        // replaces it and a level 3 is dropped.
        const int observation = findObservation(frame, found->second);
        if (observation == -1)
            addObservation(frame, found->second, point, c.getLevel());
        else if (c.getLevel() < getObservationLevel(observation))
            setObservation(observation, point, c.getLevel());
    }

    if (m_keyframes.size() < 2 || isFrameNovel(frame))
        return true;
    // pop_back() takes off the newest entry, so frame must be the one addKeyframe returned last.
    removeFrame(frame);
    m_keyframes.pop_back();
    return false;
}

// Counts, for each other keyframe, how many of this frame's points it sees from nearly the same
// direction, and judges by the highest single count. Overlap spread over several keyframes is not
// added up.
bool RefinedObservationGraph::isFrameNovel(int frame)
{
    const float sameView = cosDegrees(kNoveltyDegrees);
    std::map<int, int> tally;
    int count = 0;
    for (FrameObservationIterator it(*this, frame); it.isValid(); ++it) {
        ++count;
        const Eigen::Vector3f d = observationViewDirection(*it);
        const int reference = observationReferenceIndex(*it);
        for (int h = firstObservationOf(reference); h != -1; h = nextObservationOf(h)) {
            const int other = observationFrameIndex(h);
            if (other == frame)
                continue;
            if (observationViewDirection(h).dot(d) > sameView)
                ++tally[other];
        }
    }
    int largest = 0;
    for (const auto& entry : tally)
        largest = std::max(largest, entry.second);
    if (count == 0)
        return true;
    // With 10 observations, a best match of 5 gives 0.5 and the frame is still novel; 6 gives 0.6
    // and it is not.
    return !(static_cast<float>(largest) / static_cast<float>(count) > 0.5f);
}

void RefinedObservationGraph::trackCandidateReferences(int frame, const std::vector<TrackedPointID>& ids,
                                                       const FeatureContainer<Feature2D>& features)
{
    // Starts with every disabled reference. Each one the frame sees is taken out, so what is left
    // at the end was not seen.
    std::map<TrackedPointID, int> candidates;
    for (int r = firstReference(); r != -1; r = nextReference(r))
        if (!isReferenceEnabled(r))
            candidates.emplace(m_trackedPointId[r], r);

    // Surplus entries in the longer of the two lists are ignored.
    const std::size_t count = std::min(ids.size(), static_cast<std::size_t>(features.size()));
    for (std::size_t i = 0; i < count; ++i) {
        const Feature2D& feature = features[static_cast<int>(i)];
        int reference = -1;
        const auto found = candidates.find(ids[i]);
        if (found == candidates.end()) {
            reference = addBlankReference();
            // A placeholder position, which stays until triangulation sets a real one. The
            // reference is disabled so that it does not take part as a map point meanwhile.
            const float origin[3] = {0.0f, 0.0f, 0.0f};
            setReferencePosition(reference, origin);
            setReferenceEnabled(reference, false);
            m_trackedPointId[reference] = ids[i];
            // The candidate gets its own clone, so it does not depend on the life of the frame's
            // feature. A missing descriptor is stored as null.
            m_descriptors[reference].reset(feature.descriptor ? feature.descriptor->clone() : nullptr,
                                           static_cast<std::int8_t>(feature.polarity ? 1 : 0));
        } else {
            reference = found->second;
            // Erased before the pixel is normalised, so a candidate that was tracked survives even
            // if this observation cannot be recorded. An id should appear once per call, since a
            // second occurrence would no longer be found here.
            candidates.erase(found);
        }
        Measurement point;
        if (normalize(feature.x, feature.y, point))
            addObservation(frame, reference, point, feature.level);
    }

    for (const auto& left : candidates)
        removeReference(left.second);
}

void RefinedObservationGraph::triangulateNewReferences(FeatureMap& featureMap,
                                                       std::vector<TrackedCorrespondence>& correspondences)
{
    std::vector<int> rejected;
    std::vector<math::Ray3f> rays;
    for (int r = firstReference(); r != -1; r = nextReference(r)) {
        if (isReferenceEnabled(r))
            continue;
        notifyReferenceChanged(r, REFERENCE_POSITION);
        rays.clear();
        for (int h = firstObservationOf(r); h != -1; h = nextObservationOf(h)) {
            const Pose& pose = getFramePose(observationFrameIndex(h));
            // The camera centre in world coordinates, -R^T t, is where the ray of this observation
            // starts.
            const Eigen::Vector3d centre =
                -(pose.topLeftCorner<3, 3>().transpose() * pose.topRightCorner<3, 1>());
            rays.emplace_back(centre.cast<float>(), observationViewDirection(h));
        }

        // The smallest cosine over all pairs belongs to the widest angle. Starting at 1 makes a
        // candidate with fewer than two rays fail the test below.
        float smallest = 1.0f;
        for (std::size_t i = 0; i < rays.size(); ++i)
            for (std::size_t j = i + 1; j < rays.size(); ++j)
                smallest = std::min(smallest, rays[i].direction.dot(rays[j].direction));
        // The limit is cos 6 degrees, about 0.9945. Rays spanning 5 degrees (0.9962) keep waiting
        // for more views, while 8 degrees (0.9903) is enough if there are at least four rays.
        if (!(m_minTriangulationCos > smallest) || static_cast<int>(rays.size()) < kMinTriangulationRays)
            continue;

        // Rays whose normal equations are singular (a broken direction) leave
        // the candidate as it is.
        Eigen::Vector3f point;
        if (!math::intersectRays(rays, point))
            continue;
        // Averages the cosine between each ray and the direction from its origin to the
        // intersection; 1 means that all rays pass exactly through the point.
        float mean = 0.0f;
        for (const math::Ray3f& ray : rays)
            mean += (point - ray.origin).normalized().dot(ray.direction);
        mean /= static_cast<float>(rays.size());

        // The level of the first observation sets the limit for all rays. If each ray misses by
        // 0.2 degrees, the candidate is rejected at level 0 (0.1) but accepted at level 2 (0.225).
        if (levelErrorCos(getObservationLevel(firstObservationOf(r))) > mean) {
            // Removal waits until the loop is over, because nextReference(r) still needs r.
            rejected.push_back(r);
            continue;
        }
        // A full map takes no new feature: the candidate waits.
        const auto added = featureMap.add();
        if (added == featureMap.end())
            continue;
        Feature3D& feature = added->second;
        feature.x = point.x();
        feature.y = point.y();
        feature.z = point.z();
        const Eigen::Vector3f& view = rays.front().direction;
        feature.setNormal(Vector3d(view.x(), view.y(), view.z()));
        const SignedDescriptor& source = m_descriptors[r];
        if (source.descriptor) {
            // The feature owns its descriptor through a raw pointer, so the old one is freed
            // before the clone takes its place.
            delete feature.descriptor;
            feature.descriptor = source.descriptor->clone();
        }
        feature.polarity = source.sign != 0;

        correspondences.emplace_back(point.x(), point.y(), point.z(), 0.0f, 0.0f, 0, kNewCorrespondenceWeight,
                                     m_trackedPointId[r], added->first);
        // From here on trackCandidateReferences no longer treats the reference as a candidate and
        // cannot remove it.
        setReferenceEnabled(r, true);
        const float position[3] = {point.x(), point.y(), point.z()};
        setReferencePosition(r, position);
        // Without this id, extendWithFrame would find no reference for the new feature and add a
        // second, fixed one.
        m_mapFeatureId[r] = added->first;
    }
    for (int r : rejected)
        removeReference(r);
}

bool RefinedObservationGraph::startRefinementWhenReady()
{
    // Also restarts a worker that has finished, as long as enough frames are present.
    if (getNumberOfFrames() > 4 && !m_worker.isRunning())
        m_worker.start();
    return true;
}

void RefinedObservationGraph::updateFeaturePositions(FeatureMap& featureMap)
{
    for (EnabledReferenceIterator it(*this); it.isValid(); ++it) {
        // A reference whose feature has left the map is skipped and stays in the graph.
        const auto found = featureMap.find(m_mapFeatureId[*it]);
        if (found == featureMap.end())
            continue;
        notifyReferenceChanged(*it, REFERENCE_POSITION);
        const Position& p = getReferencePosition(*it);
        found->second.x = static_cast<float>(p.x());
        found->second.y = static_cast<float>(p.y());
        found->second.z = static_cast<float>(p.z());
    }
}

}  // namespace tracking
}  // namespace trelvo

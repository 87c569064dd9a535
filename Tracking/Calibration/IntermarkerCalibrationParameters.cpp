/*
 * Decides which marker pairs go into an intermarker calibration and when there are enough of them.
 * addFrame drops observations of unconfigured markers or without a pose, filters the remaining
 * pairs, records the accepted ones as one group and passes their markers to the solver. The
 * solver's paths to the reference marker feed back into these decisions: they tell which known
 * pairs still matter and which links isMarkerGood has to count.
 */
#include "Tracking/Calibration/IntermarkerCalibrationParameters.h"

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

// Unit direction and distance from the camera to the marker's origin.
void viewOf(const MarkerObservation& o, float* u, float& d)
{
    const float t[3] = {o.pose(0, 3), o.pose(1, 3), o.pose(2, 3)};
    d = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    for (int i = 0; i < 3; ++i)
        u[i] = t[i] / d;
}

// The marker sensor reports the zero matrix for a marker it saw without a pose.
bool hasPose(const MarkerObservation& o)
{
    if (o.pose.rows != 4 || o.pose.cols != 4)
        return false;
    for (int i = 0; i < 16; ++i)
        if (o.pose.data[i] != 0.f)
            return true;
    return false;
}

bool neighbours(const std::vector<int>& path, int a, int b)
{
    // Written as i + 1 < size because size - 1 would wrap around for an empty path.
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if ((path[i] == a && path[i + 1] == b) || (path[i] == b && path[i + 1] == a))
            return true;
    return false;
}

}  // namespace

IntermarkerCalibrationParameters::IntermarkerCalibrationParameters()
{
    goodCache[referenceMarker] = true;
}

void IntermarkerCalibrationParameters::setMinViewAngleDifferenceInDegree(float degrees)
{
    const float radians = degrees * 0.017453293005625408f;
    // Kept as a cosine so that isNewView can compare it with a dot product directly; a larger
    // minimum angle gives a smaller cosine.
    cosMinViewAngle = std::cos(radians);
}

void IntermarkerCalibrationParameters::setMinViewAngleDifferenceInRadian(float radians)
{
    cosMinViewAngle = std::cos(radians);
}

void IntermarkerCalibrationParameters::reset()
{
    configuredMarkers.clear();
    groups.clear();
    solver.reset();
    goodCache.clear();
    goodCache[referenceMarker] = true;
    done = false;
}

void IntermarkerCalibrationParameters::addConfiguredMarker(int key)
{
    configuredMarkers.push_back(key);
    // emplace leaves an existing entry alone, so configuring the reference marker keeps it marked
    // good.
    goodCache.emplace(key, false);
}

void IntermarkerCalibrationParameters::setReferenceMarker(int key)
{
    goodCache.erase(referenceMarker);
    referenceMarker = key;
    solver.setReferenceMarker(key);
    goodCache.emplace(key, true);
}

bool IntermarkerCalibrationParameters::isConfigured(int key) const
{
    return std::find(configuredMarkers.begin(), configuredMarkers.end(), key) != configuredMarkers.end();
}

void IntermarkerCalibrationParameters::addFrame(const std::vector<MarkerObservation>& all)
{
    // Observations without a pose carry no direction, distance or relative pose.
    std::vector<const MarkerObservation*> observations;
    for (const MarkerObservation& o : all)
        if (isConfigured(o.key) && hasPose(o))
            observations.push_back(&o);

    std::vector<std::pair<const MarkerObservation*, const MarkerObservation*>> pairs;
    std::map<int, const MarkerObservation*> frameSet;
    for (size_t i = 0; i < observations.size(); ++i)
        for (size_t j = i + 1; j < observations.size(); ++j) {
            const MarkerObservation* A = observations[i];
            const MarkerObservation* B = observations[j];
            // The lower key comes first, so a pair has one form in pairCounts and in the recorded
            // samples.
            if (A->key >= B->key)
                std::swap(A, B);
            if (!isNewView(*A, *B))
                continue;
            auto count = pairCounts.find(std::make_pair(A->key, B->key));
            // A pair not yet counted is accepted regardless of paths; later views of it are taken
            // only while its count is within the limit and it lies on a path to the reference.
            const bool accepted = count == pairCounts.end() ||
                                  (count->second <= minNumSamplesPerMarker && isPairOnPath(A->key, B->key));
            if (!accepted)
                continue;
            pairs.emplace_back(A, B);
            frameSet.emplace(A->key, A);
            frameSet.emplace(B->key, B);
        }
    if (!pairs.empty()) {
        // Recorded only after all pairs are tested, so the pairs of one frame do not compete with
        // each other in isNewView.
        recordGroup(pairs);
        std::vector<MarkerObservation> accepted;
        for (const auto& entry : frameSet)
            accepted.push_back(*entry.second);
        solver.addFrame(accepted);
    }
    if (automaticTrigger && !done && isCalibrationReady())
        finishCalibration();
}

bool IntermarkerCalibrationParameters::isNewView(const MarkerObservation& a, const MarkerObservation& b) const
{
    float u[3], d;
    viewOf(a, u, d);
    for (const std::vector<MarkerPairSample>& group : groups) {
        for (const MarkerPairSample& r : group) {
            if (r.markerA != a.key || r.markerB != b.key)
                continue;
            const float dot = u[0] * r.direction[0] + u[1] * r.direction[1] + u[2] * r.direction[2];
            // Only the view of the lower-keyed marker is compared, and it is too similar when both
            // angle and distance differ by less than their minimum. With a 60 degree minimum the
            // cosine is 0.5, so a dot product of 0.9, about 26 degrees, is too close in angle.
            if (dot > cosMinViewAngle && minViewDistanceDifferenceMM > std::fabs(d - r.distance))
                return false;
            break;
        }
    }
    return true;
}

void IntermarkerCalibrationParameters::recordGroup(
    const std::vector<std::pair<const MarkerObservation*, const MarkerObservation*>>& pairs)
{
    groups.emplace_back();
    for (const auto& p : pairs) {
        pairCounts[std::make_pair(p.first->key, p.second->key)] += 1;
        MarkerPairSample s;
        s.markerA = p.first->key;
        s.markerB = p.second->key;
        viewOf(*p.first, s.direction, s.distance);
        groups.back().push_back(s);
    }
}

int IntermarkerCalibrationParameters::pairCount(int a, int b) const
{
    auto it = pairCounts.find(std::make_pair(std::min(a, b), std::max(a, b)));
    return it == pairCounts.end() ? 0 : it->second;
}

int IntermarkerCalibrationParameters::pairSupport(int a, int b) const
{
    int support = 0;
    for (const std::vector<MarkerPairSample>& group : groups)
        for (const MarkerPairSample& r : group)
            if ((r.markerA == a && r.markerB == b) || (r.markerA == b && r.markerB == a)) {
                // A group counts once, so the support is the number of recorded frames that hold
                // the pair.
                ++support;
                break;
            }
    return support;
}

bool IntermarkerCalibrationParameters::isMarkerGood(int key)
{
    if (key == referenceMarker)
        return true;
    bool& cached = goodCache[key];
    if (cached)
        return true;
    const std::vector<int> path = solver.pathToReference(key);
    if (path.empty())
        return false;
    // Each link needs enough support: for the path 5, 2, 1 both 5-2 and 2-1 are counted. A success
    // is cached and stays even when the solver later returns another path.
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (pairSupport(path[i], path[i + 1]) < minNumSamplesPerMarker)
            return false;
    goodCache[key] = true;
    return true;
}

bool IntermarkerCalibrationParameters::isCalibrationReady()
{
    for (int key : configuredMarkers)
        if (!isMarkerGood(key))
            return false;
    return true;
}

bool IntermarkerCalibrationParameters::isPairOnPath(int a, int b) const
{
    if (a == referenceMarker || b == referenceMarker)
        return true;
    const std::vector<int> pa = solver.pathToReference(a);
    if (pa.empty())
        return false;
    if (neighbours(pa, a, b))
        return true;
    // The link may lie on b's route only: with reference 1 and the path 5, 2, 1, the pair 2-5 does
    // not occur in marker 2's own path 2, 1.
    const std::vector<int> pb = solver.pathToReference(b);
    return !pb.empty() && neighbours(pb, a, b);
}

void IntermarkerCalibrationParameters::finishCalibration()
{
    solver.optimise();
    // Keeps addFrame from triggering the optimisation again; later frames are still recorded.
    done = true;
}

}  // namespace tracking
}  // namespace trelvo

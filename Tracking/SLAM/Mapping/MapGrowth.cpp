/*
 * Turns tracked image features into map references by way of a candidate graph, whose red nodes
 * are points and whose blue nodes are keyframes. triangulateNewPoints joins the current view with
 * a candidate's stored observations to get a position, addFrameObservations stores the newest
 * keyframe's observations, and promoteTriangulatedPoints moves a candidate's observations into the
 * map graph. Triangulation supplies the current view itself, so running it after
 * addFrameObservations for the same frame would count that view twice.
 */
#include "Tracking/SLAM/Mapping/MapGrowth.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/LU>

#include "Tracking/SLAM/Map/FrameDepth.h"

namespace trelvo {
namespace tracking {

namespace {

bool normalize(const MobileCamera& camera, float x, float y, Eigen::Vector2f& out)
{
    float nx, ny;
    if (!camera.imageToNormalized(&x, &y, &nx, &ny))
        return false;
    out = Eigen::Vector2f(nx, ny);
    return true;
}

}  // namespace

void makeWorldRay(const Eigen::Matrix4f& pose, const Eigen::Vector2f& normalized, math::Ray3f& ray)
{
    const Eigen::Matrix3f rt = pose.topLeftCorner<3, 3>().transpose();
    // The vector (n, 1) points along +z while the camera looks along -z, so a visible point lies
    // at a negative distance on the ray: the camera point (-0.2, 0, -2) has n = (0.1, 0) and
    // equals -2 times (0.1, 0, 1).
    const Eigen::Vector3f u = Eigen::Vector3f(normalized.x(), normalized.y(), 1.f).normalized();
    ray.origin = -(rt * pose.block<3, 1>(0, 3));
    ray.direction = rt * u;
}

bool hasWideBaselinePair(float cosThreshold, const std::vector<math::Ray3f>& rays)
{
    for (std::size_t i = 0; i < rays.size(); ++i)
        for (std::size_t j = i + 1; j < rays.size(); ++j)
            if (rays[i].direction.dot(rays[j].direction) <= cosThreshold)
                return true;
    return false;
}

bool selectMedoidPoint(const std::vector<math::Ray3f>& rays, const std::vector<Eigen::Vector3f>& depthPoints,
                       Eigen::Vector3f& out)
{
    std::vector<Eigen::Vector3f> candidates(depthPoints);
    Eigen::Vector3f intersection;
    if (math::intersectRays(rays, intersection))
        candidates.push_back(intersection);
    // With two candidates both sums are the same distance, so neither could be preferred.
    if (candidates.size() < 3)
        return false;
    float best = std::numeric_limits<float>::infinity();
    std::size_t bestIndex = 0;
    // The result is one of the candidates, not a mean, so an outlier does not drag it away: for
    // positions 0, 1 and 10 on a line the sums are 101, 82 and 181, and 1 wins. On a tie the
    // earlier candidate stays.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        float score = 0.f;
        for (std::size_t j = 0; j < candidates.size(); ++j)
            score += (candidates[i] - candidates[j]).squaredNorm();
        if (score < best) {
            best = score;
            bestIndex = i;
        }
    }
    out = candidates[bestIndex];
    return true;
}

void collectDepthPoints(const Frame* frame, const TrackedFeatures& features, const Eigen::Matrix4f& pose,
                        const MobileCamera& camera, std::map<TrackedPointID, std::vector<Eigen::Vector3f>>& depthPoints)
{
    const graphics::Image* depth = frameDepthImage(frame);
    if (!depth)
        return;
    const Eigen::Matrix4f inverse = pose.inverse();
    for (const auto& entry : features) {
        const TrackedFeature& feature = entry.second;
        const uint16_t d = filteredDepthAt(*depth, feature.x, feature.y);
        // Zero stands for no depth at this position, so the feature gets no point from this frame.
        if (d == 0)
            continue;
        Eigen::Vector2f n;
        if (!normalize(camera, static_cast<float>(std::lround(feature.x)), static_cast<float>(std::lround(feature.y)),
                       n))
            continue;
        const Eigen::Vector4f w = inverse * Eigen::Vector4f(n.x(), n.y(), -static_cast<float>(d), 1.f);
        // Points are appended, so a feature gathers them over successive calls that pass the same
        // map.
        depthPoints[entry.first].push_back(w.head<3>() / w.w());
    }
}

namespace {

// Largest reprojection error (pixels) of a new point in any view it was
// triangulated from: the rays of a drifted track meet, but not at a point
// that projects onto every measurement. Near the smallest triangulation
// angle a pixel of error moves a point by a few percent of its depth, and
// such points pull the poses tracked from them off: one pixel, about what
// well-tracked points show.
constexpr float kMaxTriangulationErrorPixels = 1.0f;

// One camera that saw the point: its world-to-camera pose and the measurement in normalised
// coordinates, not pixels.
struct View {
    Eigen::Matrix4f pose;
    Eigen::Vector2f measurement;
};

bool projectsOntoEveryView(const Eigen::Vector3f& point, const std::vector<View>& views, float maxNormalizedError)
{
    for (const View& v : views) {
        const Eigen::Vector3f c = v.pose.topLeftCorner<3, 3>() * point + v.pose.block<3, 1>(0, 3);
        // The negated comparison also rejects a NaN depth, and it keeps a zero depth out of the
        // division below.
        if (!(c.z() < 0.f))
            return false;  // behind the camera (it looks along -z)
        if ((Eigen::Vector2f(c.x() / c.z(), c.y() / c.z()) - v.measurement).norm() > maxNormalizedError)
            return false;
    }
    return true;
}

}  // namespace

void triangulateNewPoints(SLAMRawMap& map, const TrackedFeatures& features, const Eigen::Matrix4f& pose,
                          const SLAMRawMapGraph& candidates, const MobileCamera& camera, std::vector<NewPoint>& out)
{
    const float focal = std::max(std::fabs(camera.fx), std::fabs(camera.fy));
    // Converts the pixel limit to normalised units; the larger focal length gives the stricter
    // limit. With fx = 500 and fy = 480 it is 1 / 500 = 0.002.
    const float maxNormalizedError = focal > 0.f ? kMaxTriangulationErrorPixels / focal : 1.f;
    std::vector<math::Ray3f> rays;
    std::vector<View> views;
    for (const auto& entry : features) {
        auto candidate = candidates.referenceIndexById.find(entry.first);
        if (candidate == candidates.referenceIndexById.end())
            continue;
        Eigen::Vector2f n;
        if (!normalize(camera, entry.second.x, entry.second.y, n))
            continue;
        // Entry 0 of both vectors is the current view and the stored keyframes follow; the two
        // stay parallel.
        rays.assign(1, math::Ray3f());
        makeWorldRay(pose, n, rays[0]);
        views.assign(1, View{pose, n});
        {
            // Held only while poses are copied out of the graph, so the intersection and the error
            // test below run without the lock.
            auto lock = map.lockForReading();
            const ObservationGraph& graph = lock.graph();
            const BipartiteGraph& g = candidates.graph;
            for (int h = g.firstArc(candidate->second); h != -1; h = g.nextArc(h)) {
                // Candidates remember keyframes by identifier, since the two graphs number their
                // nodes separately. A keyframe that the map no longer holds contributes no ray.
                const int f = graph.findFrameIndex(candidates.frameIds[g.target(h)]);
                if (f == -1)
                    continue;
                rays.emplace_back();
                views.push_back(View{graph.getFramePose(f).cast<float>(), candidates.measurements[h / 2]});
                makeWorldRay(views.back().pose, views.back().measurement, rays.back());
            }
        }
        Eigen::Vector3f point;
        // The order of the tests matters: point is set by intersectRays and read only after it
        // succeeds. The count includes the current view, so a minimum of 3 needs two stored
        // keyframes.
        if (static_cast<int>(rays.size()) >= candidates.minNumberOfObservations &&
            hasWideBaselinePair(candidates.cosMinTriangulationAngle, rays) && math::intersectRays(rays, point) &&
            projectsOntoEveryView(point, views, maxNormalizedError)) {
            out.push_back(NewPoint{entry.first, point});
            continue;
        }
        // Fallback for candidates whose rays alone did not settle a position. Rays and depth
        // points together must reach twice the minimum: for 3, two rays and four depth points are
        // enough.
        auto depth = candidates.depthPoints.find(entry.first);
        if (depth != candidates.depthPoints.end() &&
            static_cast<int>(rays.size() + depth->second.size()) >= 2 * candidates.minNumberOfObservations &&
            selectMedoidPoint(rays, depth->second, point))
            out.push_back(NewPoint{entry.first, point});
    }
}

void addFrameObservations(SLAMRawMap& map, const TrackedFeatures& features, const MobileCamera& camera,
                          SLAMRawMapGraph& candidates)
{
    BipartiteGraph& g = candidates.graph;
    const int frame = g.addBlueNode();
    candidates.frameIds[frame] = map.getLastKeyframeID();
    for (const auto& entry : features) {
        Eigen::Vector2f n;
        if (!normalize(camera, entry.second.x, entry.second.y, n))
            continue;
        // The first observation of a feature creates its candidate node; later keyframes add edges
        // to the same node.
        auto it = candidates.referenceIndexById.find(entry.first);
        if (it == candidates.referenceIndexById.end())
            it = candidates.referenceIndexById.emplace(entry.first, g.addRedNode()).first;
        const int edge = g.addEdge(it->second, frame);
        candidates.measurements[edge] = n;
        candidates.levels[edge] = entry.second.level;
        // Kept equal to the number of edges at the point's node; promotion relies on it and counts
        // it down again.
        ++candidates.observationCounts[it->second];
    }
}

void promoteTriangulatedPoints(SLAMRawMap& map, const TrackedFeatures& features, const std::vector<NewPoint>& points,
                               SLAMRawMapGraph& candidates, std::vector<ObservationGraph::Reference>& out,
                               TrackedFeatureBinding* binding, const Frame* frame)
{
    out.clear();
    out.reserve(points.size());
    const graphics::Image* depth = frameDepthImage(frame);
    BipartiteGraph& g = candidates.graph;
    for (const NewPoint& point : points) {
        auto candidate = candidates.referenceIndexById.find(point.id);
        if (candidate == candidates.referenceIndexById.end())
            continue;
        const int b = candidate->second;
        // A point with a single stored observation stays a candidate and can be promoted after a
        // later keyframe.
        if (candidates.observationCounts[b] <= 1)
            continue;
        auto feature = features.find(point.id);
        if (feature == features.end())
            continue;
        const double value = depth ? filteredDepthAt(*depth, feature->second.x, feature->second.y) : 0.0;
        int reference;
        {
            // Locked for one whole point, so a reader holding the lock does not see the reference
            // without its observations, yet can get in between two points.
            auto lock = map.lockForWriting();
            ObservationGraph& graph = lock.graph();
            reference = graph.addReference(point.position.data());
            out.push_back(graph.getReference(reference));
            for (int h = g.firstArc(b); h != -1;) {
                // Fetched before the edge is erased, because the arc h goes with it.
                const int next = g.nextArc(h);
                const int edge = h / 2;
                const int f = graph.findFrameIndex(candidates.frameIds[g.target(h)]);
                const int observation =
                    graph.addObservation(f, reference, candidates.measurements[edge].data(), candidates.levels[edge]);
                if (observation != -1)
                    map.observationDepth()[observation / 2] = value;
                g.eraseEdge(edge);
                --candidates.observationCounts[b];
                h = next;
            }
        }
        g.eraseRedNode(b);
        // From here on the id is no longer a candidate, so a second entry for it in points is
        // skipped.
        candidates.referenceIndexById.erase(candidate);
        // Called after the write lock has been released, with the reference already complete in
        // the graph.
        if (binding)
            binding->bindToReference(point.id, reference, feature->second.trackerData[0],
                                     feature->second.trackerData[1]);
    }
}

}  // namespace tracking
}  // namespace trelvo

#include "Tracking/SLAM/Initialization/SLAMMapBuilder.h"

#include <algorithm>
#include <exception>

namespace trelvo {
namespace tracking {

namespace {

bool isPose(const math::FMatrix& m) { return m.rows == 4 && m.cols == 4 && m.data; }

Eigen::Matrix4d toPose(const math::FMatrix& m)
{
    Eigen::Matrix4d pose;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            pose(r, c) = static_cast<double>(m(r, c));
    return pose;
}

void fromPose(const Eigen::Matrix4d& pose, math::FMatrix& m)
{
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            m(r, c) = static_cast<float>(pose(r, c));
}

}  // namespace

SLAMMapBuilder::SLAMMapBuilder(const MobileCamera& camera) : m_working(m_graph), m_camera(camera)
{
    // A two-view map starts with a mean cost far below the default absolute
    // stop, which then ends the run after a step or two while the direction
    // of the baseline is still off by a degree or more. The run goes on until
    // no damped step lowers the cost, within the bound.
    m_adjuster.maxIterations = kMaxIterations;
    m_adjuster.minCostDecrease = 0.0;
}

SLAMMapBuilder::~SLAMMapBuilder() { m_adjuster.releaseBuffers(); }

void SLAMMapBuilder::buildMapFromFeatures(const FeatureMatcher& matches,
                                          UniqueFeatureContainer<Feature3D>& map, std::vector<math::FMatrix>& poses)
{
    try {
        refine(matches, map, poses);
    } catch (const std::exception&) {
        // Out of memory while building the graph: the map and the poses keep
        // their values.
    }
    m_graph.clear();
}

void SLAMMapBuilder::refine(const FeatureMatcher& matches, UniqueFeatureContainer<Feature3D>& map,
                            std::vector<math::FMatrix>& poses)
{
    if (poses.empty() || !isPose(poses.front()) || !isPose(poses.back()))
        return;
    std::vector<const Match<Feature2D>*> used;
    for (int32_t i = 0; i < matches.count; ++i) {
        const Match<Feature2D>* m = matches.matches[i];
        if (m->ratio > 0.0f && m->reference)
            used.push_back(m);
    }

    const int a = m_graph.addFrameWithPose(toPose(poses.front()), m_camera, 0.0);
    const int b = m_graph.addFrameWithPose(toPose(poses.back()), m_camera, 0.0);
    // Features and used matches pair up in order; a surplus on either side
    // is left out.
    const std::size_t count = std::min(used.size(), static_cast<std::size_t>(map.size()));
    std::vector<int> references;
    references.reserve(count);
    auto feature = map.begin();
    for (std::size_t k = 0; k < count; ++k, ++feature) {
        const Feature3D& f = feature->second;
        const int reference = m_graph.addReference(
            ObservationGraph::Position(static_cast<double>(f.x), static_cast<double>(f.y), static_cast<double>(f.z)));
        references.push_back(reference);
        float x1, y1, x2, y2;
        if (m_camera.imageToNormalized(&used[k]->reference->x, &used[k]->reference->y, &x1, &y1))
            m_graph.addObservation(a, reference, ObservationGraph::Measurement(x1, y1), 0);
        if (m_camera.imageToNormalized(&used[k]->imageX, &used[k]->imageY, &x2, &y2))
            m_graph.addObservation(b, reference, ObservationGraph::Measurement(x2, y2), 0);
    }

    m_working.resetFixedFlags();
    m_working.fixed()[a] = true;
    m_adjuster.optimize(m_working);

    feature = map.begin();
    for (std::size_t k = 0; k < count; ++k, ++feature) {
        const ObservationGraph::Position& X = m_graph.getReferencePosition(references[k]);
        feature->second.x = static_cast<float>(X.x());
        feature->second.y = static_cast<float>(X.y());
        feature->second.z = static_cast<float>(X.z());
    }
    fromPose(m_graph.getFramePose(a), poses.front());
    fromPose(m_graph.getFramePose(b), poses.back());
}

}  // namespace tracking
}  // namespace trelvo

/*
 * Collects located map points as pairs of normalized image position and 3D position, then refines
 * a camera pose from them. gather may run several times and adds to the same set, refine uses all
 * that was gathered, and reset starts a new set.
 */
#include "Tracking/SLAM/PointTracking/LocatorPoseOptimizer.h"

#include <cstring>

namespace trelvo {
namespace tracking {

namespace {

void transpose4(const float* in, float* out)
{
    // in and out must not overlap. The translation moves from elements 12 to 14 to elements 3, 7
    // and 11.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = in[c * 4 + r];
}

}  // namespace

bool LocatorPoseOptimizer::gather(const std::vector<Point>& located)
{
    if (!m_graph || !cameraModel)
        return false;
    const std::size_t n = located.size();
    if (points2D.size() < 2 * n)
        points2D.resize(2 * n);
    if (points3D.size() < 3 * n)
        points3D.resize(3 * n);
    if (levels.size() < n)
        levels.resize(n);
    bool added = false;
    // One read lock covers the loop, so a reference found valid is still there when its position
    // is read.
    auto lock = m_graph->lockForReading();
    const ObservationGraph& graph = lock.graph();
    for (const Point& p : located) {
        // The first sighting of a reference wins; later ones are skipped until reset.
        if (!graph.isValidReference(p.reference) || !addedKeys.insert(p.reference).second)
            continue;
        Eigen::Vector2f normalized;
        if (!cameraModel->imageToNormalized(Eigen::Vector2f(static_cast<float>(p.x), static_cast<float>(p.y)),
                                            normalized))
            continue;
        const std::size_t i = static_cast<std::size_t>(count);
        // The sizing above ignores points from earlier calls. With 5 points held, the sixth needs
        // 12 floats in points2D.
        if (points2D.size() < 2 * i + 2) {
            points2D.resize(2 * i + 2);
            points3D.resize(3 * i + 3);
            levels.resize(i + 1);
        }
        const ObservationGraph::Position& X = graph.getReferencePosition(p.reference.index);
        points2D[2 * i] = normalized.x();
        points2D[2 * i + 1] = normalized.y();
        points3D[3 * i] = static_cast<float>(X.x());
        points3D[3 * i + 1] = static_cast<float>(X.y());
        points3D[3 * i + 2] = static_cast<float>(X.z());
        levels[i] = p.level;
        ++count;
        added = true;
    }
    // Needs at least 4 points in total and one new from this call, so repeating known references
    // returns false.
    return count > 3 && added;
}

void LocatorPoseOptimizer::refine(float* pose, int iterations)
{
    setCorrespondencesWithLevels(points2D.data(), points3D.data(), levels.data(), static_cast<uint32_t>(count));
    float rowMajor[16];
    transpose4(pose, rowMajor);
    // Points and pose are centred together, so the translation has to be restored after optimize
    // and before the pose is written back.
    centerCorrespondences(rowMajor);
    optimize(rowMajor, static_cast<uint32_t>(iterations), 1e-6f);
    restoreTranslation(rowMajor);
    transpose4(rowMajor, pose);
}

void LocatorPoseOptimizer::reset()
{
    // The buffers keep their size for reuse; count alone tells how many entries are valid.
    count = 0;
    addedKeys.clear();
}

}  // namespace tracking
}  // namespace trelvo

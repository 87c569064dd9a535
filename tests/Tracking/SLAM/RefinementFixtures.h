#ifndef TRELVO_TESTS_TRACKING_SLAM_REFINEMENTFIXTURES_H
#define TRELVO_TESTS_TRACKING_SLAM_REFINEMENTFIXTURES_H

// Mapper maps for the refiner and miner tests: a seeded bundle problem
// written into a raw map with one keyframe record per frame, and its mean
// reprojection error against the problem's measurements.

#include <cmath>
#include <random>
#include <vector>

#include "Tracking/SLAM/Mapping/MapperCollaborators.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"
#include "tests/support/BundleProblem.h"

namespace trelvo {
namespace tracking {
namespace testsupport {

// RMS of the normalised reprojection residuals of a map, under its read lock.
inline double reprojectionError(const SLAMRawMap& map)
{
    auto lock = map.lockForReading();
    const ObservationGraph& g = lock.graph();
    double sum = 0;
    int n = 0;
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
        const Eigen::Vector3d X = g.getReferencePosition(r);
        for (int h = g.firstObservationOf(r); h != -1; h = g.nextObservationOf(h)) {
            const Eigen::Matrix4d& P = g.getFramePose(g.observationFrameIndex(h));
            const Eigen::Vector3d c = P.topLeftCorner<3, 3>() * X + P.topRightCorner<3, 1>();
            sum += (Eigen::Vector2d(c.x() / c.z(), c.y() / c.z()) - g.getObservationMeasurement(h)).squaredNorm();
            ++n;
        }
    }
    return n ? std::sqrt(sum / n) : 0.0;
}

// Uniform noise: no patch of it correlates with another place.
inline graphics::Image noisePicture(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    graphics::Image image(width, height, common::ECF_GRAY8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.getData()[y * image.getStride() + x] = static_cast<unsigned char>(rng() & 0xff);
    return image;
}

struct ProblemMap {
    explicit ProblemMap(const trelvo::testsupport::BundleProblem& p) : problem(p)
    {
        {
            auto lock = map.lockForWriting();
            nodes = trelvo::testsupport::fillObservationGraph(problem, lock.graph());
        }
        for (int frame : nodes.frames)
            map.addKeyframeImage(map.graph().getFrameID(frame), greyPicture(64, 48, 3));
    }

    double reprojectionError() const { return testsupport::reprojectionError(map); }

    trelvo::testsupport::BundleProblem problem;
    SLAMRawMap map{SLAMRawMap::MAPPER_MAP};
    trelvo::testsupport::BundleGraphNodes nodes;
};

inline trelvo::testsupport::BundleProblem smallProblem(int frames, int points, unsigned seed = 11)
{
    trelvo::testsupport::BundleProblemOptions options;
    options.frames = frames;
    options.points = points;
    return trelvo::testsupport::makeBundleProblem(seed, options);
}

class FixedFramesContext : public MapRefinementContext
{
public:
    bool isRefinementActive() const override { return true; }
    std::vector<int> fixedFrames() const override { return fixed; }
    std::vector<int> fixed;
};

}  // namespace testsupport
}  // namespace tracking
}  // namespace trelvo

#endif

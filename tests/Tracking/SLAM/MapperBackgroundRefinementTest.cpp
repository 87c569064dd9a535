// The mapper thread with its own refiner and miner on a map that grows while
// the processing side keeps synchronising with it (run under ThreadSanitizer
// by scripts/sanitize.sh tsan).

#include "Tracking/SLAM/Mapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/MapRefiner.h"
#include "Tracking/SLAM/ObservationMiner.h"
#include "tests/Tracking/SLAM/RefinementFixtures.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"
#include "tests/support/MapPointScene.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

// The picture depends on the seed alone and has nothing to do with the geometry of the problem.
// Rows are addressed through the stride, which may be larger than the width.
graphics::Image noisePicture(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    graphics::Image image(width, height, common::ECF_GRAY8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.getData()[y * image.getStride() + x] = static_cast<unsigned char>(rng() & 0xff);
    return image;
}

// RMS of the normalised reprojection residuals of a map, under its read lock.
double reprojectionError(const SLAMRawMap& map)
{
    // The lock is held for the whole walk, since the mapper thread may still be running and
    // changing positions and poses.
    auto lock = map.lockForReading();
    const ObservationGraph& g = lock.graph();
    double sum = 0;
    int n = 0;
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
        const Eigen::Vector3d X = g.getReferencePosition(r);
        for (int h = g.firstObservationOf(r); h != -1; h = g.nextObservationOf(h)) {
            // Poses map world to camera, so the prediction is (x / z, y / z) of the transformed
            // point. A point at (0.2, 0.1, 2) in the camera predicts (0.1, 0.05), in the same
            // normalised units as the stored measurement.
            const Eigen::Matrix4d& P = g.getFramePose(g.observationFrameIndex(h));
            const Eigen::Vector3d c = P.topLeftCorner<3, 3>() * X + P.topRightCorner<3, 1>();
            sum += (Eigen::Vector2d(c.x() / c.z(), c.y() / c.z()) - g.getObservationMeasurement(h)).squaredNorm();
            ++n;
        }
    }
    // The mean is taken per observation, with both coordinates in one squared distance. A map
    // without observations gives 0 instead of a division by zero.
    return n ? std::sqrt(sum / n) : 0.0;
}

// The first two keyframes stay fixed, which fixes the map's scale too; the
// refiner asks on the mapper thread, the test sets them on its own.
class AnchoredContext : public MapRefinementContext
{
public:
    // Keeps a reference to the mapper's graph, not the tracking one, because the refiner expects
    // indices of the graph it works on. The mapper must outlive this object.
    explicit AnchoredContext(const ObservationGraph& mapperGraph) : m_graph(mapperGraph) {}
    bool isRefinementActive() const override { return true; }
    std::vector<int> fixedFrames() const override
    {
        // m_ids is read here on the mapper thread while fix() may be appending to it on the test
        // thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> frames;
        for (const FrameID& id : m_ids)
            frames.push_back(m_graph.findFrameIndex(id));
        return frames;
    }
    // Takes the frame's id and not its index: the id is known from the tracking map, and
    // fixedFrames() looks up the matching index in the mapper's graph at each call.
    void fix(const FrameID& id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.push_back(id);
    }

private:
    const ObservationGraph& m_graph;
    mutable std::mutex m_mutex;
    std::vector<FrameID> m_ids;
};

TEST(MapperBackgroundRefinement, AGrowingMapRefinedInTheBackgroundEndsWithALowerReprojectionError)
{
    trelvo::testsupport::BundleProblemOptions options;
    options.frames = 10;
    options.points = 150;
    // Keyframes come with the pose tracking found against the map (here the
    // true one); the points with the scatter of their triangulation.
    options.rotationPerturbation = 0.0;
    // With both pose perturbations at zero, the point scatter is what refinement has to remove.
    options.translationPerturbation = 0.0;
    options.pointPerturbation = 0.05;
    const trelvo::testsupport::BundleProblem problem = trelvo::testsupport::makeBundleProblem(23, options);
    const MobileCamera camera;

    Mapper mapper;
    // Checks that the mapper brought its own refiner and, below, its own miner, since the test
    // installs neither.
    ASSERT_NE(dynamic_cast<MapRefiner*>(&mapper.refiner()), nullptr);
    ASSERT_NE(dynamic_cast<ObservationMiner*>(&mapper.extensionWorker()), nullptr);
    mapper.setCameraModel(*camera.getCameraModel());
    SLAMRawMap tracking(SLAMRawMap::TRACKING_MAP);
    // The two maps name each other as source: the tracking map pulls in refined values, the
    // mapper's map pulls in new keyframes. Both links and the context are in place before the
    // thread starts.
    tracking.setSynchronizationSource(&mapper.getMap());
    mapper.getMap().setSynchronizationSource(&tracking);
    AnchoredContext context(mapper.getMap().graph());
    mapper.setRefinementContext(&context);

    // Entry i belongs to point i of the problem; the loop over the observations indexes by
    // ob.point and depends on that order.
    std::vector<ObservationGraph::Reference> refs;
    {
        // The inner scope releases the write lock before the mapper starts and the processing
        // thread begins to synchronise.
        auto lock = tracking.lockForWriting();
        for (const Eigen::Vector3d& X : problem.startPoints)
            refs.push_back(lock->getReference(lock->addReference(X)));
    }
    ASSERT_TRUE(mapper.start());

    // The processing side: keyframes arrive one by one while it keeps pulling
    // the mapper's changes in.
    std::atomic<bool> growing(true);
    // Synchronises about once a millisecond until growing turns false, so it competes with the
    // keyframes added on the test thread.
    std::thread processing([&] {
        while (growing) {
            tracking.synchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The map as it would be without refinement.
    const double startError = testsupport::ProblemMap(problem).reprojectionError();
    // Each round hands over one keyframe with the problem's observations of that frame.
    for (int k = 0; k < options.frames; ++k) {
        std::vector<SLAMRawMap::LocatedPoint> points;
        for (const auto& ob : problem.observations) {
            if (ob.frame != k)
                continue;
            // Located points are given in pixels, so the normalised measurement is converted
            // first. One that the camera cannot convert is left out.
            float u, v;
            if (camera.normalizedToImage(static_cast<float>(ob.measurement.x()), static_cast<float>(ob.measurement.y()),
                                         &u, &v))
                points.push_back({u, v, 0, refs[static_cast<size_t>(ob.point)]});
        }
        const Eigen::Matrix4f pose = problem.startPoses[static_cast<size_t>(k)].cast<float>();
        tracking.addCameraPoseAndLocated3dPointsToGraph(testsupport::pyramidOf(noisePicture(320, 240, 40 + k)), pose,
                                                        1.0 + k, points, camera, nullptr);
        // The id is read after the keyframe was added, otherwise it would name the one before.
        if (k < 2)
            context.fix(tracking.getLastKeyframeID());
        mapper.wakeUp();
        // The pause gives the mapper time to work between arrivals, so refinement and growth
        // overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Until the mapper has converged and gone idle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for both states at once. Reaching the deadline merely ends the loop; the isIdle()
    // check below then reports a mapper that never settled.
    while (!(mapper.isIdle() && mapper.isWaiting()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Must come before join(), because the processing loop ends on this flag alone.
    growing = false;
    processing.join();
    EXPECT_TRUE(mapper.isIdle());
    // The processing thread may have stopped before it fetched the mapper's last changes, so they
    // are pulled in once more.
    tracking.synchronize();

    const double endError = reprojectionError(tracking);
    std::printf("reprojection RMS (normalised) %.6g -> %.6g\n", startError, endError);
    // The error has to fall to less than a fifth: a start of 0.01 must end below 0.002.
    EXPECT_LT(endError, 0.2 * startError) << startError << " -> " << endError;
    // The mapper's own map is measured as well, which tells a refinement that failed from a result
    // that did not reach the tracking map.
    EXPECT_LT(reprojectionError(mapper.getMap()), 0.2 * startError);
    EXPECT_EQ(mapper.getMap().getNumKeyframes(), options.frames);
    EXPECT_TRUE(mapper.refiner().firstPhaseDone());
    EXPECT_TRUE(mapper.refiner().secondPhaseDone());
    // Ends the mapper while the context and the tracking map it was given are still alive; both
    // are declared after it and go first.
    mapper.shutdown();
}

// Keyframes after the first are handed over with no located points, so the observations counted
// for them at the end were added by the mapper's side.
TEST(MapperBackgroundRefinement, KeyframesOfARenderedSceneGainMinedObservationsWhileTheMapGrows)
{
    trelvo::testsupport::SlamSceneGenerator scene;
    ASSERT_TRUE(scene.ready()) << scene.error();
    const MobileCamera camera = scene.camera();
    Mapper mapper;
    mapper.setCameraModel(*camera.getCameraModel());
    SLAMRawMap tracking(SLAMRawMap::TRACKING_MAP);
    tracking.setSynchronizationSource(&mapper.getMap());
    mapper.getMap().setSynchronizationSource(&tracking);
    AnchoredContext context(mapper.getMap().graph());
    mapper.setRefinementContext(&context);
    ASSERT_TRUE(mapper.start());

    std::atomic<bool> growing(true);
    std::thread processing([&] {
        while (growing) {
            tracking.synchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The first keyframe brings references at the true surface points of its
    // features; the later ones (true poses) bring none of their own.
    std::vector<FrameID> keyframes;
    for (int k = 0; k < 6; ++k) {
        // Takes every third pose of the path, 0, 3, 6 up to 15, so the overlap with the first
        // keyframe changes from one to the next.
        const Eigen::Matrix4f pose = trelvo::testsupport::mapPointPathPose(3 * k);
        graphics::Image image;
        ASSERT_TRUE(trelvo::testsupport::renderColumnMajor(scene, pose, image));
        auto pyramid = trelvo::testsupport::slamPyramid(image);
        std::vector<SLAMRawMap::LocatedPoint> points;
        if (k == 0) {
            FeatureExtractor extractor(3, 0);
            FeatureContainer<Feature2D> features(3, 300);
            extractor.extractFeaturesPerLevel(*pyramid, features, 300, nullptr, 0.1f, 1);
            const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> rowMajor = pose;
            // Held to the end of this block, which is before the keyframe itself is added.
            auto lock = tracking.lockForWriting();
            for (const Feature2D& f : features) {
                float world[3], depth;
                // The size is tested first, so once 150 points are collected no further reference
                // is added to the map.
                if (points.size() < 150 && scene.castRay(rowMajor.data(), f.x, f.y, world, &depth))
                    points.push_back({f.x, f.y, f.level, lock->getReference(lock->addReference(world))});
            }
        }
        tracking.addCameraPoseAndLocated3dPointsToGraph(pyramid, pose, 1.0 + k, points, camera, nullptr);
        keyframes.push_back(tracking.getLastKeyframeID());
        if (k < 2)
            context.fix(keyframes.back());
        mapper.wakeUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(mapper.isIdle() && mapper.isWaiting()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    growing = false;
    processing.join();
    // The counts below mean nothing if the mapper is still mining, so the test stops here in that
    // case.
    ASSERT_TRUE(mapper.isIdle());
    tracking.synchronize();

    auto lock = tracking.lockForReading();
    // Starts at 1 because keyframe 0 brought its own observations. Keyframes 1 and 2 need more
    // than 60, keyframes 3 to 5 more than 20.
    for (size_t k = 1; k < keyframes.size(); ++k) {
        // Looked up by id in the tracking graph, which received the mined observations through
        // synchronisation.
        const int frame = lock->findFrameIndex(keyframes[k]);
        ASSERT_GE(frame, 0);
        // Nearer keyframes see more of the first one's points.
        EXPECT_GT(lock->getObservationCount(frame), k < 3 ? 60 : 20) << "keyframe " << k;
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo

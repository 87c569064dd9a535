// The mapper thread with its own refiner and miner on a map that grows while
// the processing side keeps synchronising with it (run under ThreadSanitizer
// by scripts/sanitize.sh tsan).

#include "Tracking/SLAM/Mapping/Mapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/Mapping/MapRefiner.h"
#include "Tracking/SLAM/Mapping/ObservationMiner.h"
#include "tests/Tracking/SLAM/RefinementFixtures.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"
#include "tests/support/MapPointScene.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::noisePicture;
using testsupport::reprojectionError;



// The first two keyframes stay fixed, which fixes the map's scale too; the
// refiner asks on the mapper thread, the test sets them on its own.
class AnchoredContext : public MapRefinementContext
{
public:
    explicit AnchoredContext(const ObservationGraph& mapperGraph) : m_graph(mapperGraph) {}
    bool isRefinementActive() const override { return true; }
    std::vector<int> fixedFrames() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> frames;
        for (const FrameID& id : m_ids)
            frames.push_back(m_graph.findFrameIndex(id));
        return frames;
    }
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

// The processing side's part: it keeps pulling the mapper's changes into the
// tracking map on its own thread until stopped.
class SynchronizingThread
{
public:
    explicit SynchronizingThread(SLAMRawMap& map)
        : m_thread([this, &map] {
              while (m_running) {
                  map.synchronize();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~SynchronizingThread() { stop(); }
    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// Until the mapper has nothing more to do and sleeps (at most a minute).
bool waitUntilIdle(Mapper& mapper)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(mapper.isIdle() && mapper.isWaiting()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return mapper.isIdle();
}

TEST(MapperBackgroundRefinement, AGrowingMapRefinedInTheBackgroundEndsWithALowerReprojectionError)
{
    trelvo::testsupport::BundleProblemOptions options;
    options.frames = 10;
    options.points = 150;
    // Keyframes come with the pose tracking found against the map (here the
    // true one); the points with the scatter of their triangulation.
    options.rotationPerturbation = 0.0;
    options.translationPerturbation = 0.0;
    options.pointPerturbation = 0.05;
    const trelvo::testsupport::BundleProblem problem = trelvo::testsupport::makeBundleProblem(23, options);
    const MobileCamera camera;

    Mapper mapper;
    ASSERT_NE(dynamic_cast<MapRefiner*>(&mapper.refiner()), nullptr);
    ASSERT_NE(dynamic_cast<ObservationMiner*>(&mapper.extensionWorker()), nullptr);
    mapper.setCameraModel(*camera.getCameraModel());
    SLAMRawMap tracking(SLAMRawMap::TRACKING_MAP);
    tracking.setSynchronizationSource(&mapper.getMap());
    mapper.getMap().setSynchronizationSource(&tracking);
    AnchoredContext context(mapper.getMap().graph());
    mapper.setRefinementContext(&context);

    std::vector<ObservationGraph::Reference> refs;
    {
        auto lock = tracking.lockForWriting();
        for (const Eigen::Vector3d& X : problem.startPoints)
            refs.push_back(lock->getReference(lock->addReference(X)));
    }
    ASSERT_TRUE(mapper.start());

    // Keyframes arrive one by one while the processing side keeps pulling the
    // mapper's changes in.
    SynchronizingThread processing(tracking);
    // The map as it would be without refinement.
    const double startError = testsupport::ProblemMap(problem).reprojectionError();
    for (int k = 0; k < options.frames; ++k) {
        std::vector<SLAMRawMap::LocatedPoint> points;
        for (const auto& ob : problem.observations) {
            if (ob.frame != k)
                continue;
            float u, v;
            if (camera.normalizedToImage(static_cast<float>(ob.measurement.x()), static_cast<float>(ob.measurement.y()),
                                         &u, &v))
                points.push_back({u, v, 0, refs[static_cast<size_t>(ob.point)]});
        }
        const Eigen::Matrix4f pose = problem.startPoses[static_cast<size_t>(k)].cast<float>();
        tracking.addCameraPoseAndLocated3dPointsToGraph(testsupport::pyramidOf(noisePicture(320, 240, 40 + k)), pose,
                                                        1.0 + k, points, camera, nullptr);
        if (k < 2)
            context.fix(tracking.getLastKeyframeID());
        mapper.wakeUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    EXPECT_TRUE(waitUntilIdle(mapper));
    processing.stop();
    tracking.synchronize();

    const double endError = reprojectionError(tracking);
    std::printf("reprojection RMS (normalised) %.6g -> %.6g\n", startError, endError);
    EXPECT_LT(endError, 0.2 * startError) << startError << " -> " << endError;
    EXPECT_LT(reprojectionError(mapper.getMap()), 0.2 * startError);
    EXPECT_EQ(mapper.getMap().getNumKeyframes(), options.frames);
    EXPECT_TRUE(mapper.refiner().firstPhaseDone());
    EXPECT_TRUE(mapper.refiner().secondPhaseDone());
    mapper.shutdown();
}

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

    SynchronizingThread processing(tracking);
    // The first keyframe brings references at the true surface points of its
    // features; the later ones (true poses) bring none of their own.
    std::vector<FrameID> keyframes;
    for (int k = 0; k < 6; ++k) {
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
            auto lock = tracking.lockForWriting();
            for (const Feature2D& f : features) {
                float world[3], depth;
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
    ASSERT_TRUE(waitUntilIdle(mapper));
    processing.stop();
    tracking.synchronize();

    auto lock = tracking.lockForReading();
    for (size_t k = 1; k < keyframes.size(); ++k) {
        const int frame = lock->findFrameIndex(keyframes[k]);
        ASSERT_GE(frame, 0);
        // Nearer keyframes see more of the first one's points.
        EXPECT_GT(lock->getObservationCount(frame), k < 3 ? 60 : 20) << "keyframe " << k;
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo

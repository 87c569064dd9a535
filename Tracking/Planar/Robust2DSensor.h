#ifndef TRELVO_TRACKING_PLANAR_ROBUST2DSENSOR_H
#define TRELVO_TRACKING_PLANAR_ROBUST2DSENSOR_H

// Tracks flat reference images (one coordinate system each) as planar 3D
// feature maps: the reference features lie on the plane z = 0 (origin at the
// picture's centre, x to its right edge, y to its top edge, millimetres).
// One multi-target tracker follows the camera features for all targets; a
// navigation tracker per target detects and tracks it, and while it is
// tracked the features on its rectangle join its map. Reference features can
// be prepared by a background thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Common/System/Mutex.h"
#include "Common/System/Thread.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Planar/Markerless2DSensor.h"
#include "Tracking/Planar/ReferencePatchAligner.h"
#include "Tracking/SLAM/PointTracking/MultiTargetTracker.h"
#include "Tracking/SLAM/PointTracking/SLAMNavigationTracker.h"

namespace trelvo {
namespace tracking {

class Robust2DSensor : public virtual Sensor
{
public:
    static constexpr int32_t kReferenceFeatures = 500;
    static constexpr int32_t kDefaultExtensibleFeatures = 500;
    static constexpr int32_t kDefaultMinMatches = 15;
    static constexpr float kGrowthRatio = 0.3f;

    // The jobs and results of the reference-feature worker, as the markerless
    // 2D sensor's.
    using InitDetectionJob = Markerless2DSensor::InitDetectionJob;
    using InitDetectionResult = Markerless2DSensor::InitDetectionResult;

    class InitDetectionThread : public common::Thread {
    public:
        explicit InitDetectionThread(Robust2DSensor* sensor_) : sensor(sensor_) {}
        ~InitDetectionThread() override;

    protected:
        void run() override;

    private:
        Robust2DSensor* sensor;
    };

    struct TargetSpecificInformation {
        TargetSpecificInformation() : pose(4, 4) { pose.setDiagonal(1.0f); }
        std::unique_ptr<SLAMNavigationTracker> tracker;
        int32_t cosIndex = 0;
        bool tracked = false;
        math::FMatrix pose;
        float widthMM = 0.0f;
        float heightMM = 0.0f;
        int32_t widthPixels = 0;
        int32_t heightPixels = 0;
        int32_t numExtensibleFeatures = kDefaultExtensibleFeatures;
        int32_t minMatches = kDefaultMinMatches;
        std::set<MapFeatureID> referenceFeatureIds;
        // Measures where points of the reference lie next to the features
        // matched to them.
        ReferencePatchAligner aligner;
    };

    Robust2DSensor();
    ~Robust2DSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;

    // Queues (replaces) the background job of the COS and makes sure the
    // worker runs.
    virtual bool addInitDetectionJob(unsigned int cosIndex, const graphics::Image& image, int requestedFeatures,
                                     bool optimize);

    // Inspection.
    const std::vector<TargetSpecificInformation>& getTargets() const { return targets; }
    const MultiTargetTracker* getMultiTargetTracker() const { return multiTargetTracker.get(); }
    int32_t getMaxObjectsToDetectPerFrame() const { return maxObjectsToDetectPerFrame; }
    int32_t getMaxObjectsToTrackInParallel() const { return maxObjectsToTrackInParallel; }
    int32_t getFeatureOrientationAssignment() const { return featureOrientationAssignment; }
    int32_t getDetectionCursor() const { return detectionCursor; }
    bool usesAsynchronousInit() const { return asynchronousInitUsed; }
    const std::set<TrackedFeatureID>& getCorrespondenceFeatureIds() const { return correspondenceFeatureIds; }
    // The targets (COS indices) stepped in the last frame, in order.
    const std::vector<int32_t>& getSteppedTargets() const { return stepped; }
    // Waits until the background worker has emptied its queue.
    void waitForInitJobs();

private:
    friend class InitDetectionThread;

    int configureTarget(xml::IXml& xml, const std::string& cosPath, FeatureExtractor& extractor);
    void installReferenceFeatures(const FeatureMap3D& features, TargetSpecificInformation& target);
    void processTarget(TargetSpecificInformation& target, const TrackedFeatureMap& features);
    // Moves the image points of the target's correspondences to where the
    // camera image shows their map points on the reference; true when one
    // moved.
    bool correctCorrespondences(TargetSpecificInformation& target);
    void installInitResults(const TrackedFeatureMap& features);
    void stopInitThread();

    std::unique_ptr<MultiTargetTracker> multiTargetTracker;
    std::set<TrackedFeatureID> correspondenceFeatureIds;
    MobileCamera camera;
    int32_t maxObjectsToDetectPerFrame;
    int32_t maxObjectsToTrackInParallel;
    int32_t detectionCursor;
    std::vector<TargetSpecificInformation> targets;
    bool asynchronousInitUsed;
    std::map<int, int32_t> generation;
    std::unique_ptr<FeatureExtractor> initFeatureExtractor;
    int32_t featureOrientationAssignment;
    // The orientation mode initFeatureExtractor was made with.
    int32_t initExtractorMode;
    std::unique_ptr<InitDetectionThread> initThread;
    std::map<unsigned int, InitDetectionJob> initJobs;
    common::Mutex jobMutex;
    // Guarded by jobMutex; the worker clears it when it finds the queue empty.
    bool workerActive;
    std::map<unsigned int, InitDetectionResult> initResults;
    common::Mutex resultMutex;
    std::atomic<bool> abortInit;
    std::vector<int32_t> stepped;
};

}  // namespace tracking
}  // namespace trelvo

#endif

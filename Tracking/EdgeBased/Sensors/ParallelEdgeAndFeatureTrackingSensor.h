#ifndef TRELVO_TRACKING_EDGEBASED_PARALLELEDGEANDFEATURETRACKINGSENSOR_H
#define TRELVO_TRACKING_EDGEBASED_PARALLELEDGEANDFEATURETRACKINGSENSOR_H

// Hybrid tracking: an edge-based tracker and a feature tracker (natural
// features or SLAM) run on one shared set of image buffers, either on two
// worker threads per frame or one after the other. The feature tracker is
// started from good edge poses and the better result is reported: COS 1 the
// tracking pose, COS 2 the initial pose. Configuration and texts are here,
// the frame step in ParallelEdgeAndFeatureTrackingSensorFrame.cpp, commands
// and export in ParallelEdgeAndFeatureTrackingSensorCommands.cpp, the
// feature-tracker wrapper in HybridFeatureTrackingSensor.cpp.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <trelvo/Vectors.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Common/System/Thread.h"
#include "Common/Types/OptionalParameter.h"
#include "Tracking/Configuration/TrackingConfigurationExport.h"
#include "Tracking/Framework/Sensor.h"

namespace trelvo {
namespace tracking {

class EdgeBasedTrackingSensor;
class ImageBuffers;

enum EHYBRID_MODE : int32_t { EM_HYBRID = 0, EM_INITIALIZE_ONCE = 1, EM_EDGE_ONLY = 2 };
enum EPREFERRED_TRACKING_RESULT : int32_t { EPTR_EDGE = 0, EPTR_EDGE_IF_GOOD = 1, EPTR_FEATURE = 2 };

// Case-insensitive, whole text; ok (when given) is cleared for an unknown text.
EHYBRID_MODE stringToHybridMode(const std::string& text, bool* ok = nullptr);
std::string hybridModeToString(int32_t mode);
EPREFERRED_TRACKING_RESULT stringToPreferredResult(const std::string& text, bool* ok = nullptr);
std::string preferredResultToString(int32_t value);
// "natural" 15, "slam" 21; anything else 15 after an error line.
int32_t stringToFeatureTrackerType(const std::string& text);

// The hybrid sensor's export record.
struct HybridTrackingParameters {
    bool parallelExecution = true;
    bool drawFeatures = false;
    int32_t mode = EM_HYBRID;
    int32_t preferredResult = EPTR_EDGE;
    int32_t numDesiredInitialFeatures = 128;
    OptionalParameter<float> ebsMapCreationQualityThreshold;
    OptionalParameter<float> ebsVerificationQualityThreshold;
    float ebsRequiredModelVisibilityRatio = 0.2f;
    float ebsMapCreationRequiredModelVisibilityRatio = 0.5f;
    int32_t lostLocalTrackingRestartThreshold = 80;
    float reprojectionErrorThreshold = 10.f;
    EdgeBasedTrackingParameters edgeParameters;
    bool slamLearningEnabled = true;
    int32_t slamMinNumberOfObservations = 2;
    float slamMinTriangulationAngle = 4.f;
    float slamSimilarityThreshold = 0.65f;
    std::string slamVersion = "2";
    FuserExportParameters fuser;
};

// The hybrid export document.
std::string writeHybridConfiguration(const HybridTrackingParameters& parameters);

class ParallelEdgeAndFeatureTrackingSensor : public virtual Sensor {
public:
    static constexpr int32_t kDefaultNumDesiredInitialFeatures = 128;

    class FeatureTrackingSensor;

    // Runs one tracker's frame step on its own thread.
    class TrackingThread : public common::Thread {
    public:
        TrackingThread(ISensor* target, Frame* frame) : target(target), frame(frame) {}
        ~TrackingThread() override;
        bool join() override { return common::Thread::join(); }

    protected:
        void run() override;

    private:
        ISensor* target;
        Frame* frame;
    };

    ParallelEdgeAndFeatureTrackingSensor();
    ~ParallelEdgeAndFeatureTrackingSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;
    virtual int32_t hybridReserved() { return 0; }

    std::string exportConfig();
    void fillParameters(HybridTrackingParameters& record);

    // Derived each frame from the edge tracker's thresholds.
    float mapCreationQualityThreshold() const;
    float verificationQualityThreshold() const;
    // Whether the edge tracker's COS 1 quality is above t (with the gravity
    // test when it is on).
    bool edgePasses(float t, const std::map<int, math::FMatrix>& edgePoses,
                    const std::map<int, float>& edgeQualities) const;
    // Share of the line model's projected length inside the image.
    float visibleRatio(const math::FMatrix& pose) const;

    EdgeBasedTrackingSensor* getEdgeTracker() const { return edgeTracker.get(); }
    FeatureTrackingSensor* getFeatureTracker() const { return featureTracker.get(); }
    ImageBuffers* getImageBuffers() const { return imageBuffers; }

    // Settings.
    int32_t mode;
    int32_t preferredResult;
    bool drawFeatures;
    bool parallelExecution;
    bool parallelEdgeTrackingActive;
    bool parallelFeatureTrackingActive;
    int32_t numDesiredInitialFeatures;
    int32_t lostLocalTrackingRestartThreshold;
    float reprojectionErrorThreshold;
    OptionalParameter<float> ebsMapCreationQualityThreshold;
    OptionalParameter<float> ebsVerificationQualityThreshold;
    float ebsRequiredModelVisibilityRatio;
    float ebsMapCreationRequiredModelVisibilityRatio;
    bool enableAutoInitAfterFirstSnap;
    float maxGravityOffsetCosine;
    bool forceGravityAlignmentOfAllPoses;

    // Kept for the export.
    std::string slamVersion;
    bool slamLearningEnabled;
    int32_t slamMinNumberOfObservations;
    float slamMinTriangulationAngle;
    float slamSimilarityThreshold;
    std::string fuserXml;
    FuserExportParameters fuser;

    // Run-time state.
    Vector3d gravity;
    bool featureTrackingInitialized;
    bool lastFeaturePoseValid;
    math::FMatrix lastFeaturePose;
    int32_t lostCounter;

    // Decisions of the last frame step, for inspection.
    struct FrameDecisions {
        bool featureRan = false;
        bool edgeRan = false;
        bool edgeGood = false;
        bool edgeMapQualityOk = false;
        bool edgeClose = false;
        bool edgeMapVisible = false;
        bool edgeVisible = false;
        bool featureValid = false;
        bool posesAgree = false;
        bool reinitNeeded = false;
        bool reinitialized = false;
        // Of the last comparison; -1 when none was made.
        float reprojectionError = -1.f;
        // Of the comparison that led to a re-initialisation.
        float reprojectionErrorBeforeReinit = -1.f;
    };
    FrameDecisions lastDecisions;

    // Starts a worker; a test seam to make starting fail.
    virtual bool startWorker(TrackingThread& thread) { return thread.start(); }

private:
    void readHybridValues(xml::IXml& xml, const std::string& xpath);
    void readExportValues(xml::IXml& xml, const std::string& xpath);
    // One tracker's frame step, on its thread or inline; true when it ran on
    // a thread that must be joined.
    bool runTracker(ISensor* tracker, TrackingThread& thread, Frame* frame);
    // Pose comparison of step 11; updates posesAgree and reinitNeeded.
    void comparePoses(FrameDecisions& d, const std::map<int, math::FMatrix>& edgePoses,
                      const std::map<int, math::FMatrix>& featurePoses);

    std::unique_ptr<EdgeBasedTrackingSensor> edgeTracker;
    std::unique_ptr<FeatureTrackingSensor> featureTracker;
    ImageBuffers* imageBuffers;
    MobileCamera camera;
};

}  // namespace tracking
}  // namespace trelvo

#endif

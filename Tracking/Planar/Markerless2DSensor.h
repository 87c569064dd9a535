#ifndef TRELVO_TRACKING_PLANAR_MARKERLESS2DSENSOR_H
#define TRELVO_TRACKING_PLANAR_MARKERLESS2DSENSOR_H

// Tracks flat reference images ("patterns"), one coordinate system each (up
// to 1000). Found patterns are followed by frame-to-frame template tracking;
// a bounded number of detection attempts per frame goes to the others,
// ranked by the classifier or by their recent failures. Reference features
// can be prepared by a background thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Math/Matrix.h"
#include "Common/System/Mutex.h"
#include "Common/System/Thread.h"
#include "Tracking/Classification/LearningModeDetector.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/FeatureMatcher.h"
#include "Tracking/Features/RansacHomographyEstimator.h"
#include "Tracking/Planar/Markerless2DTracker.h"
#include "Tracking/Framework/Sensor.h"

namespace trelvo {
namespace tracking {

class Markerless2DSensor : public virtual Sensor {
public:
    static constexpr int32_t kMaxPatterns = 1000;

    struct InitDetectionJob {
        graphics::Image image;  // shares the reference's pixels
        int32_t generation = 0;
        int32_t requestedFeatures = 0;
        bool optimize = false;
    };

    struct InitDetectionResult {
        std::vector<Feature2D> features;
        int32_t capacity = 0;
        int32_t descriptorType = 0;
        int32_t generation = 0;
    };

    class InitDetectionThread : public common::Thread {
    public:
        explicit InitDetectionThread(Markerless2DSensor* sensor_) : sensor(sensor_) {}
        ~InitDetectionThread() override;

    protected:
        void run() override;

    private:
        Markerless2DSensor* sensor;
    };

    Markerless2DSensor();
    ~Markerless2DSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    int getRequiredSensors() override;

    // One SensorCOS: its COS index, or -1.
    virtual int configurePattern(xml::IXml& xml, const std::string& cosXPath);
    // Queues (replaces) the background job of the COS and makes sure the
    // worker runs.
    virtual bool addInitDetectionJob(unsigned int cosIndex, const graphics::Image& image, int requestedFeatures,
                                     bool optimize);

    // Inspection.
    int32_t getMaxObjectsToTrackInParallel() const { return maxObjectsToTrackInParallel; }
    int32_t getMaxObjectsToDetectPerFrame() const { return maxObjectsToDetectPerFrame; }
    float getSimilarityThreshold() const { return similarityThreshold; }
    const float* getRegionOfInterest() const { return regionOfInterest; }
    int32_t getIterationsFast() const { return iterationsFast; }
    int32_t getFeatureOrientationAssignment() const { return featureOrientationAssignment; }
    int32_t getNumberOfRequestedCameraImageFeatures() const { return numberOfRequestedCameraImageFeatures; }
    bool usesAsynchronousInit() const { return asynchronousInitUsed; }
    const LearningModeDetector* getClassifier() const { return classifier.get(); }
    const Markerless2DTracker* getTracker(int cos) const;
    int32_t getDetectionFailures(int cos) const;
    bool isTracked(int cos) const;
    int32_t getGeneration(int cos) const;
    int32_t getDescriptorType() const { return features.descriptorType; }
    // Camera features of the last frame that extracted them.
    const FeatureContainer<Feature2D>& getCameraFeatures() const { return features; }
    int32_t getCameraExtractions() const { return cameraExtractions; }
    // The region of interest of the last frame, in pixels.
    void getRegionOfInterestPixels(int32_t* out) const;
    // Waits until the background worker has emptied the queue.
    void waitForInitJobs();
    // Per-frame pattern steps, public for tests.
    bool processPattern(int cos, const graphics::Image& image);
    int countTrackedPatterns() const;

private:
    friend class InitDetectionThread;

    void unload();
    void resetDefaults();
    void installInitResults();
    static void addSmallScaleFeatures(FeatureExtractor& extractor, const graphics::const_Image& image,
                                      FeatureContainer<Feature2D>& container);

    int32_t maxObjectsToTrackInParallel;
    int32_t maxObjectsToDetectPerFrame;
    float similarityThreshold;
    float regionOfInterest[4];
    int32_t iterationsFast;
    int32_t featureOrientationAssignment;
    math::FMatrix cameraMatrix;
    std::map<std::string, int> cosByName;
    std::map<int, Markerless2DTracker*> trackers;
    std::map<int, int32_t> detectionFailures;
    std::map<int, bool> trackingState;
    graphics::ImagePyramid pyramid;
    std::unique_ptr<FeatureExtractor> featureExtractor;
    FeatureContainer<Feature2D> features;
    FeatureMatcher featureMatcher;
    RansacHomographyEstimator homographyEstimator;
    std::unique_ptr<LearningModeDetector> classifier;
    int32_t numberOfRequestedCameraImageFeatures;
    bool asynchronousInitUsed;
    // With a fixed random seed runs repeat: the first frame then waits for the
    // background features instead of taking them whenever they are ready.
    bool awaitBackgroundFeatures;
    std::map<int, int32_t> generation;
    std::unique_ptr<FeatureExtractor> initFeatureExtractor;
    std::unique_ptr<InitDetectionThread> initThread;
    std::map<unsigned int, InitDetectionJob> initJobs;
    common::Mutex jobMutex;
    // Guarded by jobMutex: the worker takes jobs; cleared by the worker
    // under jobMutex when it finds the queue empty and ends.
    bool workerActive;
    std::map<unsigned int, InitDetectionResult> initResults;
    common::Mutex resultMutex;
    std::atomic<bool> abortInit;
    MobileCamera camera;
    graphics::Image uprightImage;
    // A dim picture stretched for corner detection.
    graphics::Image stretchedImage;
    int32_t roiPixels[4];
    int32_t cameraExtractions;
};

}  // namespace tracking
}  // namespace trelvo

#endif

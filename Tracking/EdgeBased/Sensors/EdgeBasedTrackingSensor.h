#ifndef TRELVO_TRACKING_EDGEBASED_EDGEBASEDTRACKINGSENSOR_H
#define TRELVO_TRACKING_EDGEBASED_EDGEBASEDTRACKINGSENSOR_H

// Tracks a rigid object by snapping its 3D line model to the edges of the
// camera image. The start pose comes from a nested tracking configuration,
// from the device's gravity, compass and GPS readings or from a default pose.
// COS 1 carries the tracked pose, COS 2 the initial pose. The sensor can turn
// the current view into a feature map on its surface model and save it with
// a tracking configuration (EdgeBasedTrackingSensorMap.cpp); its commands
// are in EdgeBasedTrackingSensorCommands.cpp, the frame step in
// EdgeBasedTrackingSensorFrame.cpp.

#include <cstdint>
#include <memory>
#include <string>

#include <trelvo/Path.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Configuration/TrackingConfigurationExport.h"
#include "Tracking/EdgeBased/Model/ControlPointSampler.h"
#include "Tracking/EdgeBased/Model/SceneModel.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Framework/Sensor.h"

namespace trelvo {
namespace tracking {

class EdgeBasedSnapping;
class FeatureExtractor;
class GeometryBasedPoseQualityEvaluator;
class GeometryBasedPoseRangeEvaluator;
class GyroscopeIntegration;
class ImageBuffers;
class PoseVariationSampler;
class SlamInitializer;
class TrackingManager;

enum ESENSOR_USAGE : int32_t { ESU_OFF = 0, ESU_GRAVITY = 1, ESU_GRAVITY_COMPASS = 2, ESU_ALL = 3 };
enum EPOSE_ESTIMATION : int32_t { EPE_OFF = 0, EPE_PREDICT = 1, EPE_SENSORS = 2 };
enum EVARIATION_PRESET : int32_t { EVT_OFF = 0, EVT_INDOOR = 1, EVT_OUTDOOR = 2, EVT_CUSTOM = 3 };

// Case-insensitive parsers; recognised tells whether the text was known.
ESENSOR_USAGE stringToSensorUsage(const std::string& text, bool* recognised = nullptr);
std::string sensorUsageToString(int32_t usage);
EPOSE_ESTIMATION stringToPoseEstimationType(const std::string& text, bool* recognised = nullptr);
std::string poseEstimationTypeToString(int32_t type);
// The empty text answers EVT_OFF and counts as recognised.
EVARIATION_PRESET stringToVariationPreset(const std::string& text, bool* recognised = nullptr);
std::string variationPresetToString(int32_t preset);

// The record of this sensor's own export.
struct EdgeBasedTrackingExportParameters {
    EdgeBasedTrackingParameters tracking;
    FuserExportParameters fuser;
    FeatureTrackingExportParameters featureTracking;
};

class EdgeBasedTrackingSensor : public virtual Sensor {
public:
    using FeatureMap = UniqueFeatureContainer<Feature3D>;

    explicit EdgeBasedTrackingSensor(int32_t descriptorKind);
    ~EdgeBasedTrackingSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;
    bool setDefaultPose(const math::FMatrix& pose) override;

    float getMinQualityInit() const { return minQualityInit; }
    float getMinQualityTrack() const { return minQualityTrack; }
    void disablePoseVariation() { usePoseVariation = false; }
    void clearDefaultPose() { hasDefaultPose = false; }
    bool isFourDoF() const { return fourDoF; }
    // Null without a snapping.
    Line3dModel* getLineModel();
    const std::shared_ptr<FeatureMap>& getFeatureMap() const { return featureMap; }
    void setNumDesiredFeaturesInMap(int32_t n) { numDesiredFeaturesInMap = n == 0 ? 1 : n; }
    void setImageBuffers(ImageBuffers* buffers);
    ImageBuffers* getImageBuffers() const { return imageBuffers; }
    float getAcceptanceThreshold() const;
    bool setSensorUsage(int32_t usage);
    EdgeBasedSnapping* getSnapping() const { return snapping.get(); }
    GeometryBasedPoseQualityEvaluator* getQualityEvaluator() const { return qualityEvaluator.get(); }
    GeometryBasedPoseRangeEvaluator* getPoseRangeEvaluator() const { return poseRangeEvaluator.get(); }
    PoseVariationSampler* getPoseVariationSampler() const { return poseVariationSampler.get(); }
    TrackingManager* getInnerTrackingManager() const { return innerTrackingManager.get(); }

    void applyInitializationParameters();
    void setRelativeSearchRangeInit(float r);
    void setRelativeSearchRangeTrack(float r);

    // Frame step parts.
    int32_t trackStep();
    int32_t initializeFromInitialPose();
    int32_t snapFrom(math::FMatrix& pose);
    bool snap(math::FMatrix& pose, bool fourDoF);
    void computeInitialPose();
    bool predictWithGyroscope(math::FMatrix& pose);
    bool poseFromGravityAndHeading(const math::FMatrix& position, const Vector3d& g, float headingDegrees,
                                   math::FMatrix& outPose);
    bool poseFromLocation(math::FMatrix& outPose);

    // Map creation, saving and export.
    bool extractFeaturesWith3DCoordinatesFromCurrentView();
    Path saveMap();
    void getEdgeBasedTrackingParameters(EdgeBasedTrackingParameters& record);
    void getFullParameters(EdgeBasedTrackingExportParameters& record);
    void exportConfig(std::string& text);
    static std::string writeDefaultConfiguration(const EdgeBasedTrackingExportParameters& record);

    // A SLAM initializer that starts a map from this sensor's view; null for
    // any sensor other than this one.
    std::shared_ptr<SlamInitializer> createSlamInitializer(EdgeBasedTrackingSensor* sensor);

    // The members, in the order of the sensor's settings table.
    Frame* currentFrame;
    int32_t state;
    int32_t debugRenderMode;
    int32_t poseEstimationRotation;
    std::unique_ptr<GyroscopeIntegration> gyroscopeIntegration;
    bool hasGyroscopeReadings;
    Eigen::Matrix3f gyroscopeRotation;
    ImageBuffers* imageBuffers;
    std::unique_ptr<FeatureExtractor> featureExtractor;
    int32_t descriptorKind;
    int32_t featureOrientationAssignment;
    std::string featureTrackingParametersXml;
    std::string fuserXml;
    std::unique_ptr<PoseVariationSampler> poseVariationSampler;
    int32_t variationPreset;
    bool usePoseVariation;
    bool useFastVariation;
    std::unique_ptr<GeometryBasedPoseRangeEvaluator> poseRangeEvaluator;
    float minModelVisibilityRatio;
    int32_t numSharedVariationsPerFrame;
    std::unique_ptr<EdgeBasedSnapping> snapping;
    float lastScore;
    float lastRatio;
    int32_t variationCount;
    int32_t numDesiredControlPointsInit;
    int32_t numDesiredControlPointsForScoreInit;
    float edgeSamplingInit;
    float edgeSamplingForScoreInit;
    int32_t numIterationsInit;
    float searchRangeInit;
    float minQualityInit;
    FloatRangePtr searchRangeBoundsPixelInit;
    FloatRangePtr searchRangeBoundsImageSizeInit;
    FloatRangePtr searchRangeBoundsAbsoluteInit;
    int32_t numDesiredControlPointsTrack;
    int32_t numDesiredControlPointsForScoreTrack;
    float edgeSamplingTrack;
    float edgeSamplingForScoreTrack;
    int32_t numIterationsTrack;
    float searchRangeTrack;
    float minQualityTrack;
    // A tracked pose whose edge correspondences lie further than this from
    // the model (median, pixels) is not accepted; 0: no limit.
    float maxResidualMedianTrack;
    FloatRangePtr searchRangeBoundsPixelTrack;
    FloatRangePtr searchRangeBoundsImageSizeTrack;
    FloatRangePtr searchRangeBoundsAbsoluteTrack;
    std::unique_ptr<GeometryBasedPoseQualityEvaluator> qualityEvaluator;
    bool fourDoF;
    bool varyThreshold;
    bool edgeTrackingActive;
    int32_t lostCount;
    int32_t numFramesToHold;
    int32_t numFramesToReinit;
    int32_t sensorUsage;
    math::FMatrix initialPose;
    math::FMatrix gpsPosition;
    math::FMatrix currentPose;
    math::FMatrix previousPose;
    math::FMatrix predictedPose;
    math::FMatrix poseOffset;
    MobileCamera camera;
    float originLatitude;
    float originLongitude;
    bool hasOrigin;
    Vector3d gravity;
    float heading;
    LLACoordinate location;
    bool tracked;
    bool gpsEnabled;
    Path triangleMeshPath;
    IntrusivePointer<scene::IModel> surfaceModel;
    std::unique_ptr<TrackingManager> innerTrackingManager;
    std::shared_ptr<FeatureMap> featureMap;
    bool saveMapConfiguration;
    math::FMatrix defaultPose;
    bool hasDefaultPose;
    int32_t numDesiredFeaturesInMap;
    bool mapCreationActive;
    bool initializeRequested;
    math::Vector<float> fixedOffset;
    std::string initialPoseText;
    std::string innerConfigurationText;
    std::string lineModelFileName;
    std::string triangleMeshFileName;
    bool absoluteSearchRangeGivenInit;
    bool absoluteSearchRangeGivenTrack;
    bool relativeSearchRangeGivenInit;
    bool relativeSearchRangeGivenTrack;
    float relativeSearchRangeInit;
    float relativeSearchRangeTrack;
    float absoluteSearchRangeInit;
    float absoluteSearchRangeTrack;
    // The COS 1 fuser values, exported when fuserXml is not empty.
    FuserExportParameters fuser;
    std::string mapExtensionMethod;
    int32_t minMatches;
    int32_t numExtensibleFeatures;
    int32_t minTriangulationAngle;

private:
    void readEdgeAlignment(xml::IXml& xml, const std::string& prefix);
    void readEdgeTracking(xml::IXml& xml, const std::string& prefix);
    void readAutoInit(xml::IXml& xml, const std::string& prefix);
    void applyTrackingParameters();
    // After the first snap from start (accepted or not): the start refined
    // with the tracking search where that scores better; whether accepted.
    bool keepCloserAlignment(const math::FMatrix& start, bool wideAccepted);
    // Whether the last alignment (initialisation settings) ended on edges
    // close to the model: its residual median within
    // ALIGNMENT_RESIDUAL_FACTOR x maxResidualMedianTrack while tracking.
    bool alignmentOnEdges() const;
    static constexpr float ALIGNMENT_RESIDUAL_FACTOR = 3.f;
    // Scores a snapped pose into lastScore and lastRatio; whether it is good.
    bool evaluateSnapped(const graphics::const_Image& image, const math::FMatrix& pose, int32_t flags,
                         VisualizationLines* lines);
    // The tuning commands ("VQA_..." with the value after a colon); false
    // when none matched.
    bool tuningCommand(const std::string& command, std::string& reply);
    // The forwarded initial-pose commands; false when the command is none.
    bool forwardedCommand(const std::string& command, const std::string& parameter, std::string& reply);
    bool settingCommand(const std::string& command, const std::string& parameter, std::string& reply);
    std::string nestedCommand(const std::string& command, const std::string& parameter);
};

}  // namespace tracking
}  // namespace trelvo

#endif

#ifndef TRELVO_TRACKING_CONFIGURATION_TRACKINGCONFIGURATIONEXPORT_H
#define TRELVO_TRACKING_CONFIGURATION_TRACKINGCONFIGURATIONEXPORT_H

// Value records of the edge tracker's settings as exported, and the writers
// of the commented XML blocks that the edge-based and hybrid sensors put into
// their exported tracking configurations. Every writer ends its output with a
// line feed; n is the number of leading tab characters.

#include <cstdint>
#include <ostream>
#include <string>

#include "Common/Types/OptionalParameter.h"

namespace trelvo {
namespace tracking {

struct OptionalRange {
    OptionalRange() = default;
    OptionalRange(float minimum, bool minimumSet, float maximum, bool maximumSet)
        : min(minimum, minimumSet), max(maximum, maximumSet) {}
    OptionalParameter<float> min;
    OptionalParameter<float> max;
};

struct EdgeAlignmentParameters {
    std::string lineModel;
    int32_t debugRendering = 0;
    float minQuality = 0.56f;
    OptionalParameter<float> searchRange;
    OptionalParameter<float> searchRangeRelative{0.23f};
    int32_t numFeatures = 300;
    int32_t numIterations = 25;
    bool visibilityTestEnabled = false;
    float testRate = 0.1f;
    float depthBias = 1.03f;
    int32_t edgeSampling = 0;
    int32_t edgeSamplingForScore = 0;
    int32_t numFeaturesForScore = 0;
    std::string poseOptimization = "6";
    OptionalRange imageSizeBounds{0.025f, true, 0.5f, true};
    OptionalRange pixelBounds{10.f, true, 3.4028235e38f, false};
    int32_t snappingMethod = 2;
    float minNormalVisibilityRatio = 0.4f;
};

struct EdgeTrackingParameters {
    int32_t numFramesToHold = 2;
    int32_t numFramesToReinit = 60;
    float minQuality = 0.4f;
    OptionalParameter<float> searchRange;
    OptionalParameter<float> searchRangeRelative{0.05f};
    int32_t numIterations = 4;
    int32_t numFeatures = 0;
    int32_t edgeSampling = 4;
    int32_t rotationEstimation = 1;
    int32_t numFeaturesForScore = 0;
    int32_t edgeSamplingForScore = 4;
    OptionalRange imageSizeBounds{0.f, true, 0.25f, true};
    OptionalRange pixelBounds{7.f, true, 3.4028235e38f, false};
};

struct EdgeBasedTrackingParameters {
    bool mapCreationActive = false;
    bool edgeBasedTracking = true;
    std::string triangleMesh;
    std::string initialPose;
    int32_t useSensorsForPoseCreation = 0;
    float originLatitude = 0.f;
    float originLongitude = 0.f;
    int32_t autoInitPreset = 0;
    EdgeAlignmentParameters edgeAlignment;
    EdgeTrackingParameters edgeTracking;
};

// The fuser values of an export (SmoothingFuser parameters).
struct FuserExportParameters {
    int32_t continueLostTrackingWithOrientationSensor = 1;
    int32_t keepPoseForNumberOfFrames = 0;
    int32_t gravityAssistance = 0;
    float alphaTranslation = 1.f;
    float gammaTranslation = 1.f;
    float alphaRotation = 1.f;
    float gammaRotation = 1.f;
};

// The feature-tracking values of the edge-based sensor's own export.
struct FeatureTrackingExportParameters {
    int32_t mapExtensionMethod = 0;  // 0 narrow, 1 wide
    int32_t numExtensibleFeatures = 2500;
    int32_t minTriangulationAngle = 4;
    int32_t minMatches = 20;
};

// Texts of the enumerated values; values not listed give the first text.
const char* executionText(bool parallel);
const char* hybridModeText(int32_t mode);
const char* preferredResultText(int32_t preferred);
const char* sensorUsageText(int32_t usage);
const char* autoInitPresetText(int32_t preset);
const char* debugRenderingText(int32_t mode);
const char* snappingMethodText(int32_t method);
const char* rotationEstimationText(int32_t estimation);
const char* mapExtensionMethodText(int32_t method);

// The records' parsers (exact, lower-case names); unknown texts give 0.
int32_t exportSensorUsageFromText(const std::string& text);
int32_t exportPresetFromText(const std::string& text);          // "off", "indoor", "outdoor"
int32_t exportDebugRenderingFromText(const std::string& text);  // the six names above
int32_t exportRotationEstimationFromText(const std::string& text);  // "off", "sensors"

// Writing primitives.
void writeExportLine(std::ostream& out, int n, const std::string& text);
void writeExportEmptyLine(std::ostream& out);
void writeExportElement(std::ostream& out, int n, const std::string& name, const std::string& value);
void writeExportElement(std::ostream& out, int n, const std::string& name, int32_t value);
void writeExportElement(std::ostream& out, int n, const std::string& name, float value);
// A value that is not set is written inside a comment.
void writeExportOptionalElement(std::ostream& out, int n, const std::string& name,
                                const OptionalParameter<float>& value);
void writeExportRangeElement(std::ostream& out, int n, const std::string& name, const OptionalRange& range);
// Floats as a default-formatted stream writes them (six significant digits).
std::string exportFloatText(float value);

// Blocks. The edge block writes its FeatureTracking part only when
// featureTracking is given.
void writeEdgeBlock(std::ostream& out, int b, const EdgeBasedTrackingParameters& parameters,
                    const FeatureTrackingExportParameters* featureTracking);
void writeEdgeAlignmentBlock(std::ostream& out, int b, const EdgeAlignmentParameters& parameters);
void writeEdgeTrackingBlock(std::ostream& out, int b, const EdgeTrackingParameters& parameters);
void writeFeatureTrackingBlock(std::ostream& out, int b, const FeatureTrackingExportParameters& parameters);
void writeFuserBlock(std::ostream& out, int b, const FuserExportParameters& parameters);
void writeLearningBlock(std::ostream& out, int b, int32_t minNumberOfObservations, float minTriangulationAngle,
                        float similarityThreshold);

// A one-sensor document with the tracking pose as COS 1 and the initial pose
// as COS 2: the lines down to the sensor's opening <Parameters>, and those
// from its closing </Parameters> to the end, COS 1 with a SmoothingFuser.
void writeSensorDocumentHead(std::ostream& out, const std::string& sensorType, const std::string& sensorId);
void writeSensorDocumentTail(std::ostream& out, const std::string& sensorId, const FuserExportParameters& fuser);

}  // namespace tracking
}  // namespace trelvo

#endif

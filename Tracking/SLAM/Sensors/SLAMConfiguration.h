#ifndef TRELVO_TRACKING_SLAM_SLAMCONFIGURATION_H
#define TRELVO_TRACKING_SLAM_SLAMCONFIGURATION_H

// The Sensor element of a SLAM tracking configuration turned into one
// settings record per coordinate system (SensorCOS). Two layouts: version 2
// (Sensor/@Version = 2) with Initialization, Tracking and Learning sections
// per SensorCOS, and the older layout 1 (any other version, absent = 1)
// with most keys at sensor level. Element and attribute names match in any
// case (the document is opened case-insensitively); values compare as
// documented per key. Also sets a SLAM target up from a record: its
// settings, its reference picture and its initializer.

#include <memory>
#include <string>
#include <vector>

#include <trelvo/Path.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"

namespace trelvo {

namespace xml {
class IXml;
}

namespace tracking {

class SLAMTarget;

struct SLAMCosConfiguration {
    SLAMCosConfiguration() { setDefaults(); }
    void setDefaults();

    std::string name;
    // "baseline", "image", "rgbd", "map", "extern", "markerless2d" (layout 1)
    // or "none".
    std::string initializationType;
    Path referenceImagePath;
    // Ends in "/ReferenceImage/".
    std::string referenceImageXPath;
    std::shared_ptr<graphics::Image> referenceImage;
    float referenceImageWidthMM;
    float referenceImageHeightMM;
    float initializationSimilarityThreshold;
    // "dominantplane", "firstcamera" or "depthimagecenter".
    std::string coordinateSystemOrigin;
    bool drawFeaturesDuringInitialization;
    float baselineMinTriangulationAngle;  // degrees
    Path mapPath;
    bool learningEnabled;
    int minNumberOfObservations;
    float minTriangulationAngle;  // degrees
    float learningSimilarityThreshold;
    int maxNumberOfFeaturesToLearn;
    bool alignZAxisWithGravity;
    bool useAttitudeForMotionPrediction;
    float trackingSimilarityThreshold;
    float maximumReprojectionError;  // pixels
    bool drawFeatures;
    int maxNumberOfFeaturesToTrack;
    int maxNumberOfFeaturesToRelocate;
};

class SLAMConfiguration
{
public:
    struct TrackingParameters {
        int maxObjectsToDetectPerFrame = 2;
        int maxObjectsToTrackInParallel = 5;
        std::vector<std::string> cosPaths;
    };

    SLAMConfiguration();

    void resetTrackingParameters();

    // Version (1 or 2) and, in layout 2, the Initialization section of every
    // SensorCOS; false with an error line.
    bool validate(xml::IXml& xml, const std::string& sensorPath);
    void getTrackingParameters(TrackingParameters& parameters) const;
    // The two object limits (positive values only) and the SensorCOS paths.
    bool parseObjectLimits(xml::IXml& xml, const std::string& sensorPath, TrackingParameters& parameters);
    // Fills one COS record by the document's layout.
    bool parse(xml::IXml& xml, const std::string& sensorPath, const std::string& cosPath,
               SLAMCosConfiguration& cos);

    // "true" and "false" are recognised; other text leaves value unchanged.
    static bool parseBool(const std::string& text, bool& value);

    // --- Target set-up --------------------------------------------------------
    static void applyToTarget(const SLAMCosConfiguration& cos, SLAMTarget& target);
    // The reference picture (file relative to the base path, or embedded);
    // a size of 0 millimetres becomes the picture's size in pixels.
    bool loadReferenceImage(xml::IXml& xml, SLAMCosConfiguration& cos) const;
    // The target's initializer for its initialisation type ("map", "extern"
    // and unknown types: none).
    static void createInitializer(SLAMTarget& target, const MobileCamera& camera);
    static void createImageInitializer(SLAMTarget& target, const MobileCamera& camera);

    SLAMCosConfiguration defaults;
    int maxObjectsToDetectPerFrame;
    int maxObjectsToTrackInParallel;
    std::vector<std::string> cosPaths;
    Path basePath;

private:
    static int readVersion(xml::IXml& xml, const std::string& sensorPath);
    static bool parseCosV2(xml::IXml& xml, const std::string& cosPath, SLAMCosConfiguration& cos);
    static bool parseSensorV1(xml::IXml& xml, const std::string& sensorPath, SLAMCosConfiguration& cos);
    static bool parseCosV1(xml::IXml& xml, const std::string& cosPath, SLAMCosConfiguration& cos);
    static bool parseReferenceImage(xml::IXml& xml, const std::string& prefix, SLAMCosConfiguration& cos);
};

}  // namespace tracking
}  // namespace trelvo

#endif

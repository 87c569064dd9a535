#ifndef TRELVO_TRACKING_TRACKINGCONFIGURATIONPRESETS_H
#define TRELVO_TRACKING_TRACKINGCONFIGURATIONPRESETS_H

// Built-in tracking configurations and the generators behind the
// parameterised keywords. Every result is a complete TrackingData document;
// nothing is written to disk.

#include <trelvo/Path.h>

#include <string>

namespace trelvo {
namespace tracking {

// The fixed configurations, built during static initialisation and never
// changed afterwards.
extern const std::string PRESET_DUMMY;
extern const std::string PRESET_GPS;
extern const std::string PRESET_ORIENTATION;
extern const std::string PRESET_ORIENTATION_FUSION;
extern const std::string PRESET_ORIENTATION_FLOOR;
extern const std::string PRESET_LLA;
extern const std::string PRESET_CODE;
extern const std::string PRESET_QRCODE;
extern const std::string PRESET_ZUDAZAROVU;
extern const std::string PRESET_INSTANT_2D;
extern const std::string PRESET_INSTANT_2D_GRAVITY;
extern const std::string PRESET_INSTANT_2D_GRAVITY_EXTRAPOLATED;
extern const std::string PRESET_INSTANT_2D_GRAVITY_SLAM;
extern const std::string PRESET_INSTANT_2D_GRAVITY_SLAM_EXTRAPOLATED;
extern const std::string PRESET_FACE;

// ID-marker tracking of one marker; the size (millimetres) is written as
// the shortest text that reads back as the same float. "" (with an error
// line naming the valid range) for an ID outside 1..512 or a threshold
// above 255.
std::string createIDMarkerConfiguration(unsigned int markerID, float markerSizeMM, bool robust,
                                        unsigned int threshold);

// GPS and compass tracking relative to an origin (degrees), on one line.
std::string createGPSOriginConfiguration(double latitude, double longitude);

// SLAM tracking: "rgbd" initialisation when rgbdInitialization, else
// "baseline" without a map path, else initialisation from the map file.
std::string createSLAMConfiguration(const Path& mapPath, bool alignZAxisWithGravity,
                                    float minTriangulationAngle, bool rgbdInitialization,
                                    bool firstCameraAsOrigin, bool drawFeatures, bool withConnections,
                                    const std::string& sensorID, const std::string& sensorCOSID,
                                    bool smoothingFuser);

// Stereo (two-view) initialisation, on one line. The angle is written as a
// whole number of degrees.
std::string createStereoInitializationConfiguration(float baseLineAngleThreshold, bool gravity,
                                                    int numExtensibleFeatures, bool drawFeatures,
                                                    bool returnPoseDuringInitialization,
                                                    bool egomotionEstimation);

// A smoothing Fuser element, on one line.
std::string createSmoothingFuserElement(float alphaRotation, float alphaTranslation, float gammaRotation,
                                        float gammaTranslation, unsigned int keepPoseForNumberOfFrames);

// "FirstCamera" or "DominantPlane".
std::string coordinateSystemOriginName(bool firstCamera);

}  // namespace tracking
}  // namespace trelvo

#endif

#ifndef TRELVO_TRACKING_MAPCONFIGURATIONWRITERS_H
#define TRELVO_TRACKING_MAPCONFIGURATIONWRITERS_H

// Tracking configurations written at run time so that an instant-tracking
// picture or a saved 3D feature map can be loaded again. The writers only
// build text. Every value placed into element text is XML-escaped; "none"
// arguments are null pointers.

#include <trelvo/Path.h>
#include <trelvo/Vectors.h>

#include <ostream>
#include <string>

namespace trelvo {

namespace graphics {
class Image;
}

namespace tracking {

// picture: 8-bit grey; all bytes of its buffer are embedded as Base64.
void writeInstantTracking2DConfiguration(const graphics::Image& picture, std::ostream& out, bool robust,
                                         bool smoothingFuser);
void writeInstantTrackingSLAMConfiguration(const graphics::Image& picture, std::ostream& out,
                                           bool smoothingFuser);

// "<name>value</name>", "" without a value.
std::string createXmlElement(const std::string& name, const std::string* value);
std::string createPathXmlElement(const std::string& name, const Path* path);
// "" for ETS_INITIALIZED (6) when leaveOutInitialized.
std::string createInitialTrackingStateElement(int state, bool leaveOutInitialized);

// The Parameters content of a map's SensorCOS, without an enclosing element.
std::string createMapSensorCOSParameters(const Path& map, int minMatches, int numExtensibleFeatures,
                                         float minTriangulationAngle, const std::string* mapExtensionMethod,
                                         const Vector3d& gravity, const std::string* sourceSensorID,
                                         const Path* triangleMesh);

// A feature-based ML3D configuration around a SensorCOS parameter block.
// restoreElementNames capitalises the known tags of a block read back in
// lower case. No fuser text: the default smoothing fuser.
std::string createML3DTrackingConfiguration(const std::string& parameters, const std::string& orientationAssignment,
                                            int initialTrackingState, const std::string* fuser,
                                            bool restoreElementNames, const std::string& cosName);

std::string createMapTrackingConfiguration(const Path& map, const std::string& orientationAssignment,
                                           int minMatches, int numExtensibleFeatures, float minTriangulationAngle,
                                           const Vector3d& gravity, int initialTrackingState,
                                           const std::string* mapExtensionMethod,
                                           const std::string* sourceSensorID, const Path* triangleMesh,
                                           const std::string* fuser, const std::string& cosName);

// out = the map configuration with orientation "gravity" or "regular", no
// minimum matches and the default smoothing fuser.
void writeMapTrackingConfiguration(const Path& map, std::string& out, bool gravityOrientation,
                                   int numExtensibleFeatures, float minTriangulationAngle, const Vector3d& gravity,
                                   int initialTrackingState, const std::string& cosName);

}  // namespace tracking
}  // namespace trelvo

#endif

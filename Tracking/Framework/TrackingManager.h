#ifndef TRELVO_TRACKING_TRACKINGMANAGER_H
#define TRELVO_TRACKING_TRACKINGMANAGER_H

// Turns one tracking configuration into one sensor and its output coordinate
// systems (one fuser each), runs them once per frame and keeps the tracking
// values of every output coordinate system. Coordinate systems are numbered
// from 1. All public operations are thread-safe: the configuration mutex is
// held for a whole frame, every configuration change and every command; the
// values mutex guards only the values map and is always taken second.

#include <trelvo/Path.h>
#include <trelvo/PathOrString.h>
#include <trelvo/TrelvoTypes.h>

#include "Common/Math/Matrix.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/System/Mutex.h"
#include "Tracking/Framework/ISensor.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trelvo {

class Frame;

namespace common {
class IMonotonicTimer;
}

namespace xml {
class IXml;
}

namespace tracking {

class DataLogger;
class IFuser;
class ISensor;
class TrackingGraphicsContext;

class TrackingManager {
public:
    TrackingManager();
    virtual ~TrackingManager();

    TrackingManager(const TrackingManager&) = delete;
    TrackingManager& operator=(const TrackingManager&) = delete;

    // A file path, an XML text or a keyword. True when the new sensor was
    // created and configured; the previous configuration is replaced only
    // then. Any failure keeps the previous configuration running as it was.
    // Relative file names inside an XML text resolve against basePath (the
    // working folder when empty); a file's own folder is used for a file.
    bool setTrackingConfiguration(const PathOrString& configuration, const Path& basePath = Path());
    // The nested configuration at xpath (composite sensors): an embedded
    // TrackingData element, an XML text, a keyword or a file name relative to
    // basePath.
    bool setTrackingConfigurationFromXml(xml::IXml& xml, const std::string& xpath, const Path& basePath);
    // Deletes the sensor and every coordinate system; empties the values.
    void clearSensor();

    void processFrame(Frame* frame);

    TrackingValues getTrackingValues(int index);
    std::map<int32_t, TrackingValues> copyTrackingValues();
    bool isTracking();
    int getNumberOfValidCoordinateSystems();
    int getNumberOfDefinedCoordinateSystems();
    std::string getCoordinateSystemName(int index);
    // Smallest index with exactly that name; 0 when none.
    int getCoordinateSystemID(const std::string& name);
    int getSensorType();
    std::string getSensorTypeName();
    int getRequiredSensors();
    void setCamera(const MobileCamera& camera);
    // The camera the sensor works with: the one last set (the default camera
    // until then), rescaled to the resolution of the last frame. Does not
    // wait for a running frame.
    MobileCamera getCamera();
    bool getCosPose(int index, math::FMatrix& pose, std::string& additionalValues);
    // pose := inverse(pose of b) * pose of a, mapping coordinates of a into b.
    bool getCosRelation(int a, int b, math::FMatrix& pose);
    void setCosOffset(int index, const TrackingValues& offset);
    TrackingValues getCosOffset(int index);

    // Forwards the command to the sensor and answers with its answer (" "
    // without sensor); also runs the manager's own logger commands.
    std::string sensorCommand(const std::string& command, const std::string& parameter);
    // The sensor's corner observations of the last frame; empty without sensor.
    std::vector<CornerObservation> getCornerObservations();

    // The hidden context, current on the calling thread. False when one
    // exists already or it cannot be made.
    bool createGraphicsContext();
    // False without a context.
    bool destroyGraphicsContext();
    // The context while one exists (for presenting it), else null.
    TrackingGraphicsContext* getGraphicsContext();

private:
    // Never throws: a failure while setting up (memory included) is false.
    bool loadDocument(xml::IXml* document, const Path& basePath);
    bool loadDocumentUnguarded(xml::IXml* document, const Path& basePath);
    // The auto-connected coordinate system k (configurations without
    // Connections); null when no fuser can be made.
    IFuser* addAutoConnection(int k);
    bool createSensorAndConnections(xml::IXml& xml);
    IFuser* createCoordinateSystem(xml::IXml& xml, int index, const std::map<std::string, int>& sensorCosNames);
    void fuseTrackingValues(double trackingTimeMs, double timestampInSeconds);
    std::string handleLoggerCommand(const std::string& command, const std::string& parameter);
    void deleteCoordinateSystems();
    IFuser* getFuser(int index) const;

    common::Mutex configurationMutex;
    common::Mutex valuesMutex;
    // A failed frame step was reported; cleared by the next one that works.
    bool frameFailureLogged = false;
    ISensor* sensor;
    MobileCamera camera;
    // A copy of camera for getCamera, under valuesMutex.
    MobileCamera cameraInUse;
    std::map<int, IFuser*> coordinateSystems;
    std::set<std::string> cosNameSet;
    std::map<int32_t, TrackingValues> trackingValues;
    // Coordinate systems whose last pose was not finite (logged once).
    std::set<int> nonFinitePoses;
    bool hasConnections;
    math::FMatrix identityPose;
    common::IMonotonicTimer* frameTimer;
    std::vector<std::shared_ptr<DataLogger>> loggers;
    TrackingGraphicsContext* graphicsContext;
};

// A case-insensitive document of the file (plain or inside a ZIP archive);
// null when it cannot be read or parsed. The caller deletes it.
xml::IXml* loadTrackingConfigurationFile(const Path& path);
// The pose of the TranslationOffset and RotationOffset children below xpath;
// false (and the identity) when they give no offset.
bool readPoseOffset(xml::IXml& xml, const std::string& xpath, math::FMatrix& pose);

}  // namespace tracking
}  // namespace trelvo

#endif

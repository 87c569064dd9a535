#ifndef TRELVO_TRACKING_SLAM_MAPBUILDINGSENSOR_H
#define TRELVO_TRACKING_SLAM_MAPBUILDINGSENSOR_H

// The sensor behind instant tracking: it shows a centred rectangle in the
// camera picture and, after "startMapping", cuts that rectangle out of the
// next suitable frame (optionally rectified by gravity), turns it into a
// tracking configuration (planar tracking of the picture, or SLAM started
// from it) and writes that to the "saveTo" path. It reports no poses.

#include <string>

#include <trelvo/Path.h>
#include <trelvo/Vectors.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Tracking/Framework/Sensor.h"

namespace trelvo {
namespace tracking {

// The guide rectangle for a W x H picture, in whole pixels.
struct MapBuildingRegion {
    int left;
    int top;
    int right;
    int bottom;
};
MapBuildingRegion mapBuildingRegion(int width, int height);

class MapBuildingSensor : public virtual Sensor {
public:
    MapBuildingSensor();
    ~MapBuildingSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    int getRequiredSensors() override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;

    bool useGravity;
    bool useSensorExtrapolation;
    bool useRobustTracking;
    bool useSLAM;
    bool mappingStarted;
    Vector3d gravity;
    double gravityTimestamp;
    double startTime;
    MobileCamera camera;
    std::string trackingData;
    Path savePath;
    bool saveFailed;

    // A gravity timestamp this far ahead of the monotonic clock belongs to
    // another clock (wall-clock seconds, milliseconds, ...).
    static constexpr double kClockTolerance = 60.0;

private:
    // Each told once per configuration.
    bool waitReported = false;
    bool otherClockReported = false;

    void drawRegion(Frame* frame, const MapBuildingRegion& region);
    void buildConfiguration(const graphics::Image& gray, const MapBuildingRegion& region);
};

}  // namespace tracking
}  // namespace trelvo

#endif

/*
 * Collects settings and commands first and does the work in processFrame, which either draws the
 * guide rectangle, waits for gravity or builds the configuration. The commands only set or read
 * members, so "startMapping" takes effect with a later frame. One result is made: a non-empty
 * trackingData or a set saveFailed ends the building. The file goes to whatever savePath holds at
 * that moment, so "saveTo" has to arrive before the frame that builds the map.
 */
#include "Tracking/SLAM/Sensors/MapBuildingSensor.h"

#include <trelvo/ISensorsComponent.h>

#include <memory>
#include <sstream>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "Common/Text/StringUtils.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/MapConfigurationWriters.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingHelpers.h"
#include "Tracking/SLAM/Initialization/GravityRectification.h"

TRELVO_REGISTER_SENSOR(18, MapBuildingSensor, new ::trelvo::tracking::MapBuildingSensor())

namespace trelvo {
namespace tracking {

namespace {

// Letter case is ignored, but nothing except the word itself counts: "1", "yes" and an absent
// value all mean false.
bool isTrueText(const std::string& text)
{
    return common::toLower(text) == "true";
}

}  // namespace

// Leaves a margin of a fifth of the shorter side and centres a 4:3 landscape rectangle, also in a
// portrait picture. 640 x 480 gives a margin of 96 and the region 128, 96 to 512, 384; 480 x 640
// gives 96, 212 to 384, 428.
MapBuildingRegion mapBuildingRegion(int W, int H)
{
    MapBuildingRegion r;
    if (W < H) {
        const int s = static_cast<int>(0.2 * W);
        r.left = s;
        r.right = W - s;
        const int w = W - 2 * s;
        const int h = (w / 4) * 3;
        r.top = (H - h) / 2;
        r.bottom = H - r.top;
    } else {
        const int s = static_cast<int>(0.2 * H);
        r.top = s;
        r.bottom = H - s;
        const int h = H - 2 * s;
        // Dividing first keeps the width a multiple of 4 and the ratio exact, with h rounded down
        // to a multiple of 3: h = 290 gives 384, not 386.
        const int w = (h / 3) * 4;
        r.left = (W - w) / 2;
        r.right = W - r.left;
    }
    return r;
}

MapBuildingSensor::MapBuildingSensor()
    : useGravity(false),
      useSensorExtrapolation(false),
      useRobustTracking(false),
      useSLAM(false),
      mappingStarted(false),
      gravity(0.0f, 0.0f, 0.0f),
      gravityTimestamp(0.0),
      startTime(0.0),
      saveFailed(false)
{
    sensorType = 18;
}

MapBuildingSensor::~MapBuildingSensor() {}

bool MapBuildingSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path&)
{
    cosNames.clear();
    const std::vector<std::string> names = {"UseGravity", "UseSensorExtrapolation", "UseRobustTracking", "UseSLAM"};
    std::map<std::string, std::string> values;
    xml.getValues((xpath + "/Parameters").c_str(), names, values);
    useGravity = isTrueText(values["UseGravity"]);
    useSensorExtrapolation = isTrueText(values["UseSensorExtrapolation"]);
    useRobustTracking = isTrueText(values["UseRobustTracking"]);
    useSLAM = isTrueText(values["UseSLAM"]);
    // Taken from the same clock that processFrame reads, so gravity timestamps can be compared
    // with it to refuse readings older than the configuration.
    if (useGravity)
        startTime = common::getTimeSecondsPrecise();
    waitReported = false;
    otherClockReported = false;
    return true;
}

void MapBuildingSensor::setCamera(const MobileCamera& value)
{
    camera = value;
}

// Depends on useGravity, so the answer is meaningful only after readConfiguration.
int MapBuildingSensor::getRequiredSensors()
{
    return useGravity ? ISensorsComponent::SENSOR_GRAVITY : 0;
}

std::string MapBuildingSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    if (command == "saveTo") {
        // An empty path is ignored and the former one stays.
        if (!parameter.empty())
            savePath = Path::fromUTF8(parameter.c_str());
        return " ";
    }
    if (command == "getMapPath") {
        // A file that could not be written is named by no path.
        if (saveFailed)
            return std::string();
        return savePath.asUTF8() ? std::string(savePath.asUTF8()) : std::string();
    }
    // "Done" means the configuration text exists, not that it was written. After a failed write
    // this still says "Done" while "requestErrorStatus" says "Error", so a caller needs both
    // answers.
    if (command == "requestMapStatus")
        return trackingData.empty() ? "Pending" : "Done";
    if (command == "requestErrorStatus")
        return saveFailed ? "Error" : " ";
    if (command == "startMapping")
        mappingStarted = true;
    return " ";
}

// With gravity in use the region is defined in the rectified picture, so its corners are mapped
// into the camera picture before drawing. The outline then surrounds the part that
// buildConfiguration cuts out, and is in general no longer a rectangle.
void MapBuildingSensor::drawRegion(Frame* frame, const MapBuildingRegion& region)
{
    float corners[4][2] = {{static_cast<float>(region.left), static_cast<float>(region.top)},
                           {static_cast<float>(region.left), static_cast<float>(region.bottom)},
                           {static_cast<float>(region.right), static_cast<float>(region.bottom)},
                           {static_cast<float>(region.right), static_cast<float>(region.top)}};
    if (useGravity) {
        math::FMatrix K;
        camera.getIntrinsicMatrix(K);
        const math::FMatrix H = gravityRectificationHomography(gravity, K, 1);
        for (auto& c : corners) {
            const float x = H(0, 0) * c[0] + H(0, 1) * c[1] + H(0, 2);
            const float y = H(1, 0) * c[0] + H(1, 1) * c[1] + H(1, 2);
            const float w = H(2, 0) * c[0] + H(2, 1) * c[1] + H(2, 2);
            // The homography yields homogeneous coordinates; without the division by w the
            // perspective would be lost.
            c[0] = x / w;
            c[1] = y / w;
        }
    }
    VisualizationLines& lines = frame->getVisualization();
    for (int i = 0; i < 4; ++i) {
        // Wraps from corner 3 back to corner 0 to close the outline.
        const int j = (i + 1) % 4;
        lines.addLine(corners[i][0], corners[i][1], corners[j][0], corners[j][1], 255.0f, 255.0f, 255.0f, 255.0f, 0,
                      0.0f);
    }
}

// Rectifies the picture if asked, crops it, turns the crop into configuration text and writes that
// to savePath.
void MapBuildingSensor::buildConfiguration(const graphics::Image& gray, const MapBuildingRegion& region)
{
    int x1 = region.left, y1 = region.top, x2 = region.right, y2 = region.bottom;
    std::unique_ptr<graphics::Image> picture;
    if (useGravity) {
        // The same size as the camera picture, so the region's pixel coordinates stay valid for
        // the crop.
        graphics::Image rectified(gray.getWidth(), gray.getHeight(), gray.getColorFormat());
        rectified.setOriginIsUpperLeft(gray.isOriginUpperLeft());
        math::FMatrix K;
        camera.getIntrinsicMatrix(K);
        math::FMatrix H;
        rectifyByGravity(H, gray, rectified, gravity, K, 1, 1.0f, false);
        picture.reset(cropImage(rectified, x1, y1, x2, y2, 0));
    } else {
        picture.reset(cropImage(gray, x1, y1, x2, y2, 0));
    }
    // trackingData is still empty here, so processFrame tries again with the next suitable frame.
    if (!picture)
        return;

    std::ostringstream text;
    if (useSLAM)
        writeInstantTrackingSLAMConfiguration(*picture, text, useSensorExtrapolation);
    else
        writeInstantTracking2DConfiguration(*picture, text, useRobustTracking, useSensorExtrapolation);
    // Kept before the file is written, and not withdrawn if writing fails. Robust tracking plays a
    // part only in the 2D variant.
    trackingData = text.str();

    RefCountedPtr<IFileWriter> writer = createSimpleFileWriter(savePath);
    const uint32_t length = static_cast<uint32_t>(trackingData.size());
    // A missing writer, a file that did not open and a short write are treated alike. The flag
    // also keeps processFrame from trying again.
    if (!writer || !writer->isOpen() || writer->write(trackingData.data(), length) != length) {
        logError("Failed to save tracking data file '%s'", savePath.asStringForLogging());
        saveFailed = true;
    }
}

void MapBuildingSensor::processFrame(Frame* frame)
{
    if (!frame)
        return;
    const double now = common::getTimeSecondsPrecise();
    // Being ahead by exactly the tolerance still passes: at 1000 s a timestamp of 1060 s is
    // accepted and one of 1061 s is refused.
    const bool otherClock =
        frame->sensorValues.hasGravity() && frame->sensorValues.gravityTimestamp > now + kClockTolerance;
    if (otherClock && useGravity && !otherClockReported) {
        logError("Gravity reading refused: its timestamp %.3f s lies ahead of the monotonic clock (%.3f s now); "
                 "gravity timestamps are seconds of CLOCK_MONOTONIC",
                 frame->sensorValues.gravityTimestamp, now);
        otherClockReported = true;
    }
    if (frame->sensorValues.hasGravity() && !otherClock) {
        gravity = frame->sensorValues.gravity;
        gravityTimestamp = frame->sensorValues.gravityTimestamp;
    } else {
        // An older reading is not carried over. The zero timestamp makes the start time test below
        // treat the frame as one without gravity.
        gravity = Vector3d(0.0f, 0.0f, 0.0f);
        gravityTimestamp = 0.0;
    }
    graphics::Image* gray = frame->getGrayImage();
    if (!gray || !gray->getData())
        return;
    const MapBuildingRegion region = mapBuildingRegion(gray->getWidth(), gray->getHeight());
    // Until mapping is started, frames only get the outline; afterwards it is no longer drawn.
    if (!mappingStarted) {
        drawRegion(frame, region);
        return;
    }
    if (!trackingData.empty() || saveFailed)
        return;
    // With a start time of 500 s, a reading from 499.8 s makes the sensor wait and one from 500.1
    // s lets it build. The warning appears once, but the wait applies to each such frame.
    if (useGravity && gravityTimestamp < startTime) {
        if (!waitReported)
            logWarning("Instant tracking waits for a gravity reading taken after its configuration was loaded "
                       "(timestamps in seconds of CLOCK_MONOTONIC); the map is made from the first frame with one");
        waitReported = true;
        return;
    }
    buildConfiguration(*gray, region);
}

}  // namespace tracking
}  // namespace trelvo

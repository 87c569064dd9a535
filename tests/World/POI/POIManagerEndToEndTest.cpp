// A channel of POIs served by a loopback content service around the
// recording's GPS position: the data source loads the channel, the POI
// manager turns its objects into geometries (the pin a billboard of the
// annotation group) and radar dots placed by the replayed GPS and compass,
// the renderer draws the pin the recording looks at and its annotation, and a
// pick reaches the scene.

#include "tests/World/POI/POITestSupport.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Geometries/PlaneSceneNode.h"
#include "Rendering/Overlays/Radar.h"
#include "TrelvoSDK/ITrelvoSDKPrivate.h"
#include "World/Client/TrelvoWorldClientCURL.h"
#include "World/Client/TrelvoWorldRequest.h"
#include "platform/egl/EglContext.h"
#include "tests/Rendering/Media/MovieTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScratchDir.h"

#include <trelvo/IRadar.h>
#include <trelvo/SensorsComponentFactory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace trelvo {
namespace {

using namespace world;

const double kLat0 = 48.1372000;
const double kLon0 = 11.5755000;
const double kMetresPerDegree = 6371009.0 * M_PI / 180.0;
// The frame size: that of the SDK's default camera (f = 306.1 pixels,
// principal point in the middle).
const int kWidth = 320, kHeight = 240;
const double kFocal = 306.1;

// The signed difference b - a of two bearings in degrees, in [-180, 180).
double angleBetween(double a, double b)
{
    return std::fmod(std::fmod(b - a, 360.0) + 540.0, 360.0) - 180.0;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string png(unsigned char r, unsigned char g, unsigned char b, const std::string& file)
{
    graphics::Image image(16, 16, common::ECF_RGBA8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            unsigned char* p = image.getData() + y * image.getStride() + 4 * x;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    EXPECT_TRUE(ImageIO::saveImage(image, Path::fromUTF8(file.c_str())));
    return readFile(file);
}

// The device's sensors: no hardware; the recording delivers every reading
// (so each is running), the location is that of the frame last drawn.
class FrameLocationSensors : public ISensorsComponent {
public:
    explicit FrameLocationSensors(ITrelvoSDKPrivate* sdk) : sdk(sdk), inner(CreateSensorsComponent()) {}
    int start(int s) override { return s; }
    int stop(int s) override { return inner->stop(s); }
    LLACoordinate getLocation() override { return sdk->getLastSensorValues().location; }
    Vector3d getGravity() override { return inner->getGravity(); }
    float getHeading() override { return inner->getHeading(); }
    SensorValues getSensorValues() override { return inner->getSensorValues(); }
    ITrelvoSDKPrivate* sdk;
    std::unique_ptr<ISensorsComponent> inner;
};

std::string object(const std::string& id, double north, double east, const std::string& assets)
{
    std::ostringstream os;
    os.precision(12);
    os << "<Object Id='" << id << "'><Location><Lat>" << kLat0 + north / kMetresPerDegree << "</Lat><Lon>"
       << kLon0 + east / (kMetresPerDegree * std::cos(kLat0 * M_PI / 180.0)) << "</Lon><Alt>519</Alt></Location>"
       << assets << "</Object>";
    return os.str();
}

// Where a geographic point shows on the screen, computed from its offset and
// the pose of the frame: east and north from the latitude and longitude
// differences, 1.3 m below the eye (only the direction matters), turned into
// the camera frame by the tracked rotation and projected by the default camera.
Vector2d projectLocation(const LLACoordinate& device, double latitude, double longitude, const Rotation& rotation)
{
    const double east = (longitude - device.longitude) * kMetresPerDegree * std::cos(device.latitude * M_PI / 180.0);
    const double north = (latitude - device.latitude) * kMetresPerDegree;
    const double world[3] = {east, north, -1.3};
    const Vector4d q = rotation.getQuaternion();
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    double c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = r[i][0] * world[0] + r[i][1] * world[1] + r[i][2] * world[2];
    if (c[2] >= 0)
        return Vector2d(-1, -1);
    return Vector2d(static_cast<float>(kWidth / 2.0 + kFocal * c[0] / -c[2]),
                    static_cast<float>(kHeight / 2.0 - kFocal * c[1] / -c[2]));
}

struct Pixel {
    int r, g, b;
};
Pixel pixelAt(const ImageStruct& image, int x, int y)
{
    const unsigned char* p = image.buffer + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2]};
}

TEST(POIManagerEndToEnd, AChannelAroundTheGPSPositionIsPlacedOnTheRadarAndPicked)
{
    setGlobalLogLevel(1);
    testsupport::ScratchDir scratch;
    const std::string red = png(255, 0, 0, scratch.file("red.png"));
    const std::string green = png(0, 255, 0, scratch.file("green.png"));
    png(0, 0, 255, scratch.file("label.png"));
    const std::string tri = "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n";
    movietest::MovieRecipe recipe;
    recipe.audio = false;
    const bool haveMovie = movietest::makeMovie(scratch.file("clip.mp4"), recipe);
    const std::string movie = haveMovie ? readFile(scratch.file("clip.mp4")) : std::string();

    std::string base;
    testing::LoopbackHttpServer server([&](const testing::RecordedRequest& r) {
        testing::ScriptedResponse response;
        if (r.path.rfind("/channels/manage/", 0) == 0) {
            response.body = "<Channel Id='7'><Name>Walk</Name><State>active</State></Channel>";
        } else if (r.path.rfind("/pois/search", 0) == 0) {
            response.body = "<Results Callbackurl='" + base + "/scene/index.xml'><Trackingdata Url='GPS'/>" +
                            object("north", 100, 0, "<Assets3d><Texture>" + base + "/a/red.png</Texture></Assets3d>") +
                            object("east", 0, 50, "<Assets3d><Model>" + base + "/a/tri.obj</Model></Assets3d>") +
                            (haveMovie ? object("west", 0, -60,
                                                "<Assets3d><Movie>" + base + "/a/clip.mp4</Movie></Assets3d>")
                                       : std::string()) +
                            object("pin", -85, 10, "<Thumbnail>a/green.png</Thumbnail>") + "</Results>";
        } else if (r.path == "/a/red.png") {
            response.body = red;
            response.contentType = "image/png";
        } else if (r.path == "/scene/a/green.png") {
            response.body = green;
            response.contentType = "image/png";
        } else if (r.path == "/a/tri.obj") {
            response.body = tri;
            response.contentType = "text/plain";
        } else if (r.path == "/a/clip.mp4") {
            response.body = movie;
            response.contentType = "video/mp4";
        } else {
            response.status = 404;
            response.body = "";
        }
        return response;
    });
    ASSERT_TRUE(server.running());
    base = server.baseURL();
    const ContentServiceEndpoints saved = getContentServiceEndpoints();
    setContentServiceEndpoints({server.hostAndPort(), server.hostAndPort(), false});

    std::string root = TRELVO_TEST_DATA_DIR;
    root = root.substr(0, root.rfind("/tests/data"));
    const std::string config = root + "/examples/data/recording/recording.config";

    platform::egl::PbufferContext context;
    ASSERT_TRUE(poitest::makePbuffer(context, kWidth, kHeight));
    {
        poitest::RecordingSDK sdk;
        sdk.initializeRenderer(kWidth, kHeight, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        FrameLocationSensors sensors(&sdk);
        poitest::RecordingDelegate delegate;
        // Billboards: pictures of the object's thumbnail; annotations: a blue label.
        const std::string greenFile = scratch.file("green.png");
        const std::string labelFile = scratch.file("label.png");
        delegate.billboardMaker = [&](ITrelvoSDK* s) {
            return s->createGeometryFromImage(Path::fromUTF8(greenFile.c_str()), true);
        };
        delegate.annotationMaker = [&](IDORVObject*, ITrelvoSDK* s) {
            return s->createGeometryFromImage(Path::fromUTF8(labelFile.c_str()), true);
        };
        poitest::RecordingForward forward;
        NoviroDataSource source("trelvo-test", "udid", "en");
        TrelvoWorldPOIManager manager(&delegate, &forward, &source, &sensors, nullptr, &sdk);
        ASSERT_NE(nullptr, manager.getRadar());

        // The walk replayed once for the first fix, so that the search carries the position.
        ASSERT_GT(sdk.setImage(stlcompat::String(config.c_str())).x, 0);
        const auto locating = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - locating < std::chrono::seconds(10) &&
               manager.getCurrentLocation().isNull()) {
            manager.onDrawFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(manager.getCurrentLocation().isNull());
        ASSERT_TRUE(source.loadPOIsAndChannelInformationForID(7));
        const std::vector<std::string> ids = haveMovie ? std::vector<std::string>{"north", "east", "west", "pin"}
                                                       : std::vector<std::string>{"north", "east", "pin"};
        auto allLoaded = [&]() {
            for (const std::string& id : ids) {
                TrelvoWorldPOI* o = source.getPOIForID(id);
                if (!o || !o->geometry)
                    return false;
            }
            return true;
        };
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20) && !allLoaded()) {
            manager.onDrawFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(allLoaded()) << forward.calls.size();
        EXPECT_TRUE(forward.has("channel 7"));
        EXPECT_TRUE(sdk.count("trackingText GPS") >= 1);
        EXPECT_EQ(std::string("GPSCompassSensorSource"), std::string(sdk.getSensorType()));

        // The walk again with the content there: frames until the GPS placed every object.
        ASSERT_GT(sdk.setImage(stlcompat::String(config.c_str())).x, 0);
        TrelvoWorldPOI* pin = nullptr;
        const auto placing = std::chrono::steady_clock::now();
        auto placed = [&]() {
            if (!allLoaded())
                return false;
            pin = source.getPOIForID("pin");
            for (const std::string& id : ids) {
                const Vector3d p = source.getPOIForID(id)->geometry->getTranslationLLACartesian();
                if (p.x == 0 && p.y == 0)
                    return false;
            }
            return true;
        };
        while (std::chrono::steady_clock::now() - placing < std::chrono::seconds(20) && !placed()) {
            manager.onDrawFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(placed());
        ASSERT_TRUE(pin->isBillboard());
        EXPECT_FALSE(manager.getCurrentLocation().isNull());
        EXPECT_GE(delegate.count("position"), 1);

        // Bearings of the placed geometries (clockwise from north) and their radar dots.
        const struct {
            const char* id;
            double bearing;
        } bearings[] = {{"north", 0}, {"east", 90}, {"west", 270}, {"pin", 173}};
        Radar* radar = dynamic_cast<Radar*>(manager.getRadar());
        ASSERT_NE(nullptr, radar);
        for (const auto& b : bearings) {
            TrelvoWorldPOI* o = source.getPOIForID(b.id);
            if (!o)
                continue;
            const Vector3d p = o->geometry->getTranslationLLACartesian();
            const double bearing = std::atan2(p.x, p.y) * 180.0 / M_PI;
            // The device walks a few metres during the recording (north may read 356 degrees).
            EXPECT_LE(std::fabs(angleBetween(b.bearing, bearing)), 8.0) << b.id << ": " << bearing;
            vela::scene::PlaneSceneNode* dot = radar->getObjectNode(o->geometry);
            ASSERT_NE(nullptr, dot) << b.id;
            const double dotBearing = std::atan2(-dot->getPosition().X, dot->getPosition().Y) * 180.0 / M_PI;
            EXPECT_LE(std::fabs(angleBetween(b.bearing, dotBearing)), 8.0) << b.id << ": " << dotBearing;
        }
        EXPECT_TRUE(radar->isVisible());

        // The recording looks south, at the pin: on a see-through screen the
        // renderer draws its billboard where its location projects, and the
        // annotation layout shows its label in the bottom row below it.
        sdk.setSeeThrough(true);
        sdk.setSeeThroughColor(0, 0, 0, 255);
        const auto showing = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - showing < std::chrono::seconds(10) &&
               !(pin->annotationGeometry && pin->annotationGeometry->isVisible() &&
                 pin->annotationGeometry->getIsRendered())) {
            manager.onDrawFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(pin->annotationGeometry && pin->annotationGeometry->isVisible());
        EXPECT_EQ(delegate.count("loadAnnotation pin"), delegate.count("loadAnnotation"));
        manager.onDrawFrame();
        const TrackingValues pose = sdk.getTrackingValues(1);
        ASSERT_TRUE(pose.isTrackingState());
        const LLACoordinate pinLocation = pin->geometry->getTranslationLLA();
        const Vector2d expected =
            projectLocation(sdk.getLastSensorValues().location, pinLocation.latitude, pinLocation.longitude, pose.rotation);
        ASSERT_GT(expected.x, 20);
        ASSERT_LT(expected.x, kWidth - 20);
        ASSERT_GT(expected.y, 20);
        ASSERT_LT(expected.y, kHeight - 20);
        std::unique_ptr<ImageStruct> shot(sdk.getScreenshotImage());
        ASSERT_TRUE(shot && shot->buffer);
        ASSERT_EQ(shot->colorFormat, common::ECF_RGBA8);
        ASSERT_EQ(shot->width, kWidth);
        ASSERT_EQ(shot->height, kHeight);
        // The billboard: green around the projected point (the connecting
        // line starts in its middle and runs down).
        const int px = static_cast<int>(std::lround(expected.x)), py = static_cast<int>(std::lround(expected.y));
        for (const auto& d : {std::make_pair(-5, 0), std::make_pair(5, 0), std::make_pair(0, -5),
                              std::make_pair(-5, 5), std::make_pair(5, -5)}) {
            const Pixel p = pixelAt(*shot, px + d.first, py + d.second);
            EXPECT_TRUE(p.g > 200 && p.r < 60 && p.b < 60)
                << "pin at " << px + d.first << ", " << py + d.second << ": " << p.r << " " << p.g << " " << p.b;
        }
        // The label: blue columns below the pin, centred on its projection.
        int labelLeft = kWidth, labelRight = -1, labelTop = kHeight;
        for (int y = py + 1; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Pixel p = pixelAt(*shot, x, y);
                if (p.b > 200 && p.r < 60 && p.g < 60) {
                    labelLeft = std::min(labelLeft, x);
                    labelRight = std::max(labelRight, x);
                    labelTop = std::min(labelTop, y);
                }
            }
        ASSERT_GE(labelRight, 0) << "no label below the pin";
        EXPECT_NEAR((labelLeft + labelRight + 1) / 2.0, expected.x, 3.0);
        // The label picture is normalised to 100 pixels wide.
        EXPECT_NEAR(labelRight - labelLeft + 1, 100, 2);
        EXPECT_GT(labelTop, kHeight / 2);
        // Nothing of either away from them, at the top left.
        const Pixel corner = pixelAt(*shot, 5, 5);
        EXPECT_TRUE(corner.r < 30 && corner.g < 30 && corner.b < 30);
        shot->release();

        // The scene hears of a pick once it is ready.
        manager.processURL("dorv://dorvready/?apilevel=18");
        delegate.calls.clear();
        manager.onGeometryPicked(ETOUCH_BEGAN, source.getPOIForID("north")->geometry);
        bool heard = false;
        for (const std::string& c : delegate.calls)
            heard = heard || (c.find("js ") == 0 && c.find("north") != std::string::npos);
        EXPECT_TRUE(heard);

        sdk.setTrackingConfiguration(stlcompat::String(""), false);
        sdk.registerSensorsComponent(nullptr);
    }
    context.release();
    setContentServiceEndpoints(saved);
}

}  // namespace
}  // namespace trelvo

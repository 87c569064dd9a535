// A channel of POIs served by a loopback content service around the
// recording's GPS position: the data source loads the channel, the POI
// manager turns its objects into geometries (the pin a billboard of the
// annotation group) and radar dots placed by the replayed GPS and compass,
// and a pick reaches the scene.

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

TEST(POIManagerEndToEnd, AChannelAroundTheGPSPositionIsPlacedOnTheRadarAndPicked)
{
    setGlobalLogLevel(1);
    testsupport::ScratchDir scratch;
    const std::string red = png(255, 0, 0, scratch.file("red.png"));
    const std::string green = png(0, 255, 0, scratch.file("green.png"));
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
                            object("pin", 15, 85, "<Thumbnail>a/green.png</Thumbnail>") + "</Results>";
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
    ASSERT_TRUE(poitest::makePbuffer(context, 96, 72));
    {
        poitest::RecordingSDK sdk;
        sdk.initializeRenderer(96, 72, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        FrameLocationSensors sensors(&sdk);
        poitest::RecordingDelegate delegate;
        // Billboards and annotations: pictures of the object's thumbnail.
        const std::string greenFile = scratch.file("green.png");
        delegate.billboardMaker = [&](ITrelvoSDK* s) {
            return s->createGeometryFromImage(Path::fromUTF8(greenFile.c_str()), true);
        };
        delegate.annotationMaker = [&](IDORVObject*, ITrelvoSDK* s) {
            return s->createGeometryFromImage(Path::fromUTF8(greenFile.c_str()), true);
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
        } bearings[] = {{"north", 0}, {"east", 90}, {"west", 270}, {"pin", 80}};
        Radar* radar = dynamic_cast<Radar*>(manager.getRadar());
        ASSERT_NE(nullptr, radar);
        for (const auto& b : bearings) {
            TrelvoWorldPOI* o = source.getPOIForID(b.id);
            if (!o)
                continue;
            const Vector3d p = o->geometry->getTranslationLLACartesian();
            double bearing = std::atan2(p.x, p.y) * 180.0 / M_PI;
            if (bearing < 0)
                bearing += 360;
            // The device walks a few metres during the recording.
            EXPECT_NEAR(b.bearing, bearing, 8.0) << b.id;
            vela::scene::PlaneSceneNode* dot = radar->getObjectNode(o->geometry);
            ASSERT_NE(nullptr, dot) << b.id;
            double dotBearing = std::atan2(-dot->getPosition().X, dot->getPosition().Y) * 180.0 / M_PI;
            if (dotBearing < 0)
                dotBearing += 360;
            EXPECT_NEAR(b.bearing, dotBearing, 8.0) << b.id;
        }
        EXPECT_TRUE(radar->isVisible());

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

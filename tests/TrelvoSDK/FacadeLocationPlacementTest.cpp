// Geometries placed by location under "GPS" and "GPS_WITH_ORIGIN", drawn by
// the engine renderer on a pbuffer (render system 3) and read back: a sensors
// component of the test's own reports a fixed location and an attitude that
// looks north, level; every point of interest must appear where a pinhole
// camera at the device puts it, wherever the configured origin lies.
#include "FacadeTestSupport.h"
#include "FacadePbuffer.h"
#include "ViewportPixels.h"

#include "Rendering/Geometries/Geometry.h"

#include <trelvo/ISensorsComponent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

const double kLat = 48.1372;
const double kLon = 11.5755;
const double kEarthRadius = 6371009.0;
const int kWidth = 320;
const int kHeight = 240;
// The default camera at 320 x 240.
const double kFocal = 306.1;
const double kCx = 160.0;
const double kCy = 120.0;

// The location east and north metres away from (kLat, kLon).
LLACoordinate offsetLocation(double east, double north)
{
    const double perDegree = kEarthRadius * M_PI / 180.0;
    return LLACoordinate(kLat + north / perDegree, kLon + east / (perDegree * std::cos(kLat * M_PI / 180.0)), 0,
                         5.0, 1.0);
}

// Device at (kLat, kLon), camera looking north and level: camera x is east,
// camera y is up, the camera looks along -z, so camera z points south.
class LevelNorthSensors : public ISensorsComponent {
public:
    LevelNorthSensors()
    {
        values.location = offsetLocation(0, 0);
        const float rows[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
        values.attitude = Rotation(rows);
        values.attitudeTimestamp = 1.0;
        values.gravity = Vector3d(0, -1, 0);
        values.gravityTimestamp = 1.0;
        values.heading = 0;
        values.headingTimestamp = 1.0;
    }
    int start(int sensors) override { return sensors; }
    int stop(int sensors) override { return sensors; }
    LLACoordinate getLocation() override { return values.location; }
    Vector3d getGravity() override { return values.gravity; }
    float getHeading() override { return values.heading; }
    SensorValues getSensorValues() override { return values; }

    SensorValues values;
};

struct POI {
    double east, north;  // metres from the device
    unsigned char r, g, b;
};

IGeometry* solidBillboard(TestSDK& sdk, const POI& p)
{
    std::vector<unsigned char> pixels(4 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = p.r;
        pixels[i + 1] = p.g;
        pixels[i + 2] = p.b;
        pixels[i + 3] = 255;
    }
    ImageStruct image(pixels.data(), 4, 4, common::ECF_RGBA8, true, 0, nullptr, 0);
    return sdk.createGeometryFromImage(stlcompat::String("poi"), image, true);
}

TEST(FacadeLocationPlacement, PointsOfInterestAppearWhereThePinholeCameraSeesThemWhereverTheOriginLies)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    const POI pois[] = {
        {0, 50, 255, 0, 0},     // straight ahead
        {10, 50, 0, 255, 0},    // right of it
        {-8, 40, 0, 0, 255},    // left
        {0, -50, 255, 255, 0},  // behind the camera: not drawn
    };
    struct Case {
        const char* name;
        bool withOrigin;
        double originEast, originNorth;  // metres from the device
    } cases[] = {
        {"GPS", false, 0, 0},
        {"origin 10 m west", true, -10, 0},
        {"origin 50 m south", true, 0, -50},
        {"origin 30 m north-east", true, 20, 30},
    };

    platform::egl::PbufferContext context;
    ASSERT_TRUE(createPbuffer(context, kWidth, kHeight));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelNorthSensors sensors;
        TestSDK sdk;
        sdk.install(new FakeCapture(std::make_shared<EventLog>(), 32, 24));
        sdk.initializeRenderer(kWidth, kHeight, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk.getRendererType()), 3);
        // Content up to 100 m away (the default far plane is 30 m).
        sdk.setRendererClippingPlaneLimits(100.0f, 100000.0f);
        sdk.registerSensorsComponent(&sensors);
        std::string configuration = "GPS";
        if (c.withOrigin) {
            const LLACoordinate origin = offsetLocation(c.originEast, c.originNorth);
            char text[128];
            std::snprintf(text, sizeof text, "GPS_WITH_ORIGIN LAT=%.12f LONG=%.12f", origin.latitude,
                          origin.longitude);
            configuration = text;
        }
        ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String(configuration.c_str()), false));
        std::vector<IGeometry*> geometries;
        for (const POI& p : pois) {
            IGeometry* g = solidBillboard(sdk, p);
            ASSERT_TRUE(g);
            g->setScale(10.0f, false);
            g->setTranslationLLA(offsetLocation(p.east, p.north));
            geometries.push_back(g);
        }
        for (int frame = 0; frame < 6; ++frame)
            sdk.render();

        // The coordinate system: the device's attitude, and with an origin the
        // origin's place in the camera frame; the location as reported.
        const TrackingValues values = sdk.getTrackingValues(1, false);
        ASSERT_TRUE(values.isTrackingState());
        const Vector3d origin(static_cast<float>(c.originEast * 1000), 0, static_cast<float>(-c.originNorth * 1000));
        EXPECT_NEAR(values.translation.x, origin.x, 30);
        EXPECT_NEAR(values.translation.y, 0, 30);
        EXPECT_NEAR(values.translation.z, origin.z, 30);
        EXPECT_NEAR(values.llaCoordinate.latitude, kLat, 1e-9);
        EXPECT_NEAR(values.llaCoordinate.longitude, kLon, 1e-9);

        const ViewportPixels shot = ViewportPixels::read(kWidth, kHeight);
        for (size_t i = 0; i < 4; ++i) {
            const POI& p = pois[i];
            SCOPED_TRACE("POI " + std::to_string(p.east) + " east " + std::to_string(p.north) + " north");
            const ColourBlob blob = findColour(shot, p.r, p.g, p.b);
            if (p.north < 0) {
                EXPECT_EQ(blob.count, 0);
                continue;
            }
            // Camera frame (east, 0, -north): the pinhole image of the POI.
            const double x = kCx + kFocal * p.east / p.north;
            const double y = kCy;
            ASSERT_GT(blob.count, 20);
            EXPECT_NEAR(blob.cx, x, 2.0);
            EXPECT_NEAR(blob.cy, y, 2.0);
            // The offset from the device stays the device's (the radar's).
            const Geometry* placed = dynamic_cast<const Geometry*>(geometries[i]);
            ASSERT_TRUE(placed);
            EXPECT_NEAR(placed->getTranslationLLACartesianUnclamped().x, p.east * 1000, 50);
            EXPECT_NEAR(placed->getTranslationLLACartesianUnclamped().y, p.north * 1000, 50);
            // In the coordinate system's frame, where the origin is (0, 0, 0).
            EXPECT_NEAR(geometries[i]->getTranslationLLACartesian().x, (p.east - c.originEast) * 1000, 50);
            EXPECT_NEAR(geometries[i]->getTranslationLLACartesian().y, (p.north - c.originNorth) * 1000, 50);
        }
        sdk.setTrackingConfiguration(stlcompat::String(""), false);
        sdk.registerSensorsComponent(nullptr);
    }
    context.release();
}

}  // namespace
}  // namespace trelvo

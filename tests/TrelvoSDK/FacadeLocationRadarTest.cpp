// The frame loop's location and radar steps with the shipped recording
// replayed under the "GPS" configuration, as the sample runs it, and the
// engine renderer on the context current on this thread (render system 3):
// location-anchored geometries are placed from each frame's GPS fix and the
// radar's dots follow them.
#include "FacadeTestSupport.h"

#include <trelvo/IRadar.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/SensorsComponentFactory.h>

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Geometries/PlaneSceneNode.h"
#include "Rendering/Overlays/Radar.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

// The recording's fixes: 48.1372 N 11.5755 E, then 1e-5 degrees north and
// 2e-5 degrees east per frame. Scene units are millimetres.
const double kLat0 = 48.1372000;
const double kLon0 = 11.5755000;
const double kMetresPerDegree = 6371009.0 * M_PI / 180.0;
const double kNorthStep = 1e-5 * kMetresPerDegree * 1000.0;
const double kEastStep = 2e-5 * kMetresPerDegree * std::cos(kLat0 * M_PI / 180.0) * 1000.0;

TEST(FacadeLocationRadar, ReplayedGpsPlacesGeometriesAndMovesTheRadarDots)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    std::string root = TRELVO_TEST_DATA_DIR;
    root = root.substr(0, root.rfind("/tests/data"));
    const std::string config = root + "/examples/data/recording/recording.config";

    platform::egl::PbufferContext context;
    platform::egl::PbufferRequest request;
    request.width = 64;
    request.height = 48;
    request.alphaBits = 8;
    request.depthBits = 16;
    ASSERT_TRUE(context.create(request));
    std::unique_ptr<ISensorsComponent> sensors(CreateSensorsComponent());
    {
        TestSDK sdk;
        sdk.initializeRenderer(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk.getRendererType()), 3);
        const Vector2di size = sdk.setImage(stlcompat::String(config.c_str()));
        ASSERT_GT(size.x, 0);
        sdk.registerSensorsComponent(sensors.get());
        ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String("GPS"), false));

        // Pictures 100 m north and 50 m east of the first fix.
        const std::string picture = root + "/examples/data/recording/images/frame_001.jpg";
        Geometry* north = dynamic_cast<Geometry*>(sdk.createGeometryFromImage(Path::fromUTF8(picture.c_str())));
        Geometry* east = dynamic_cast<Geometry*>(sdk.createGeometryFromImage(Path::fromUTF8(picture.c_str()), true));
        ASSERT_TRUE(north);
        ASSERT_TRUE(east);
        north->setTranslationLLA(LLACoordinate(kLat0 + 100.0 / kMetresPerDegree, kLon0, 0, 0));
        east->setTranslationLLA(
            LLACoordinate(kLat0, kLon0 + 50.0 / (kMetresPerDegree * std::cos(kLat0 * M_PI / 180.0)), 0, 0));
        Radar* radar = dynamic_cast<Radar*>(sdk.createRadar(100));
        ASSERT_TRUE(radar);
        ASSERT_TRUE(radar->add(north));
        ASSERT_TRUE(radar->add(east));

        // Frames until the five images have been shown, at most three seconds.
        std::vector<int> steps;  // fix index per new placement
        Vector3d last(-1e9f, -1e9f, -1e9f);
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3) && steps.size() < 5) {
            sdk.render();
            const Vector3d n = north->getTranslationLLACartesianUnclamped();
            if (n.x == last.x && n.y == last.y) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            last = n;
            // Which fix placed it: the device walks about 1.11 m north per fix.
            const int k = static_cast<int>(std::lround((100000.0 - n.y) / kNorthStep));
            SCOPED_TRACE("fix " + std::to_string(k));
            ASSERT_GE(k, 0);
            ASSERT_LE(k, 4);
            steps.push_back(k);
            // The coordinate system carries the fix the sensor reported.
            const TrackingValues values = sdk.getTrackingValues(1, false);
            EXPECT_GE(values.llaCoordinate.latitude, kLat0 - 1e-9);
            EXPECT_LE(values.llaCoordinate.latitude, kLat0 + 4e-5 + 1e-9);
            EXPECT_NEAR(values.llaCoordinate.longitude - kLon0, 2.0 * (values.llaCoordinate.latitude - kLat0), 1e-9);
            EXPECT_NEAR(n.y, 100000.0 - k * kNorthStep, 50.0);
            EXPECT_NEAR(n.x, -k * kEastStep, 50.0);
            const Vector3d e = east->getTranslationLLACartesianUnclamped();
            EXPECT_NEAR(e.x, 50000.0 - k * kEastStep, 50.0);
            EXPECT_NEAR(e.y, -k * kNorthStep, 50.0);

            // The farthest geometry lies 42 units out (x mirrored), the other in proportion.
            const double farthest = std::max(std::hypot(n.x, n.y), std::hypot(e.x, e.y));
            for (Geometry* g : {north, east}) {
                const Vector3d p = g->getTranslationLLACartesianUnclamped();
                const vela::core::vector3df dot = radar->getObjectNode(g)->getPosition();
                EXPECT_NEAR(dot.X, -42.0 * p.x / farthest, 0.05);
                EXPECT_NEAR(dot.Y, 42.0 * p.y / farthest, 0.05);
            }
        }
        // Every frame's fix in order, the first at the first fix.
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps.front(), 0);
        for (size_t i = 1; i < steps.size(); ++i)
            EXPECT_GT(steps[i], steps[i - 1]);
        sdk.setTrackingConfiguration(stlcompat::String(""), false);
        sdk.registerSensorsComponent(nullptr);
    }
    context.release();
}

}  // namespace
}  // namespace trelvo

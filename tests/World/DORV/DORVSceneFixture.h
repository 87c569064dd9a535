/*
 * Each test gets a scratch folder with a model and texture, an SDK drawing off screen, and an
 * engine wired to FakeServices and a RecordingHost. An object put into the store with addObject()
 * passes through load(), which creates its geometry or light in the SDK and reports back to the
 * engine; removal by id passes through unload(). Setup builds context, SDK, services and engine in
 * that order, and teardown runs the other way.
 */
#ifndef TRELVO_TESTS_WORLD_DORV_DORVSCENEFIXTURE_H
#define TRELVO_TESTS_WORLD_DORV_DORVSCENEFIXTURE_H

// A DORV engine over the desktop SDK with its engine renderer on an EGL
// pbuffer: objects a scene adds become real geometries (a textured MD2 square
// with animations) or lights, placed in coordinate system 1, which is tracked
// one metre in front of the camera.

#include "tests/World/DORV/DORVTestDoubles.h"

#include "tests/Rendering/GeometryFixtures.h"
#include "tests/TrelvoSDK/FacadeContentSupport.h"
#include "tests/TrelvoSDK/FacadePbuffer.h"

#include "tests/support/ScratchDir.h"

#include "Common/System/Logging.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trelvo {
namespace dorvtest {

class DORVSceneTest : public ::testing::Test {
protected:
    // A failing ASSERT returns from here at once and skips the test body, but TearDown still runs,
    // so it has to cope with a null engine and sdk.
    void SetUp() override
    {
        setGlobalLogLevel(5);
        ASSERT_TRUE(facadetest::createPbuffer(context, 64, 48));
        ASSERT_TRUE(scratch.ok());
        folder = scratch.path;
        geomtest::writeText(folder + "/walker.md2",
                            geomtest::md2Bytes(200.0f, {"stand01", "stand02", "run01", "run02", "run03", "run04"}));
        geomtest::writeSolidImage(folder + "/walker.png", geomtest::RGBA{255, 255, 255, 255});
        sdk.reset(new RecordingSDK());
        facadetest::FakeCapture* capture = new facadetest::FakeCapture(std::make_shared<facadetest::EventLog>());
        capture->produce = false;
        sdk->install(capture);
        sdk->initializeRenderer(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk->getRendererType()), 3);
        services.sdk = sdk.get();
        services.sceneFolder = Path::fromUTF8(folder.c_str());
        services.cache.reset(new world::CachingManager());
        // load() dereferences engine, which is created two statements later, so no object may be
        // added to the store before then.
        services.loader = [this](world::TrelvoWorldPOI& o) { load(o); };
        services.unloader = [this](world::TrelvoWorldPOI& o) { unload(o); };
        engine.reset(new world::DORVEngine(&services, &host));
        ASSERT_TRUE(engine->handleCalls("dorv://dorvready/?apilevel=18"));
    }
    void TearDown() override
    {
        // The engine goes first because it was given pointers to services and host. Clearing the
        // map directly does not run the unloader. The SDK goes before the context it renders with.
        engine.reset();
        services.objects.clear();
        sdk.reset();
        context.release();
    }

    // The content loading of the data source and the POI manager, in small.
    void load(world::TrelvoWorldPOI& o)
    {
        if (o.type == world::EPT_LIGHT) {
            o.light = sdk->createLight();
            engine->onObjectReady(&o, o.light != nullptr);
            return;
        }
        if (o.modelURL.empty()) {
            engine->onObjectReady(&o, false);
            return;
        }
        // A second load of the same object keeps the geometry it already has.
        if (!o.geometry)
            o.geometry = sdk->createGeometry(Path::fromUTF8((folder + "/" + o.modelURL).c_str()));
        if (o.geometry) {
            // Placement comes before the engine is told, so its reaction to the two notifications
            // finds the geometry in position.
            o.geometry->setCoordinateSystemID(o.coordinateSystemID);
            services.updateGeometry(o);
        }
        engine->onObjectLoad(&o);
        engine->onObjectReady(&o, o.geometry != nullptr);
    }
    void unload(world::TrelvoWorldPOI& o)
    {
        if (o.geometry)
            sdk->unloadGeometry(o.geometry);
        if (o.light)
            sdk->removeLight(o.light);
        // Cleared so that a later load() creates a new geometry and findObjectByGeometry() cannot
        // match the old pointer.
        o.geometry = nullptr;
        o.light = nullptr;
    }

    // Coordinate system 1 tracked a metre in front of the camera for the next frame.
    void trackInFront()
    {
        TrackingValues values;
        values.state = ETS_TRACKING;
        values.coordinateSystemID = 1;
        values.translation = Vector3d(0, 0, -1000);
        sdk->pushResult({{1, values}});
    }
    void frame()
    {
        trackInFront();
        sdk->render();
    }
    bool call(const std::string& calls) { return engine->handleCalls(calls); }
    std::string last() const { return host.scripts.empty() ? std::string() : host.scripts.back(); }
    world::TrelvoWorldPOI* object(const std::string& id) { return services.getObject(id, true); }

    facadetest::LogLevelGuard guard;
    platform::egl::PbufferContext context;
    testsupport::ScratchDir scratch{"trelvo-dorv-scene"};
    std::string folder;
    std::unique_ptr<RecordingSDK> sdk;
    FakeServices services;
    RecordingHost host;
    // Declared last and so destroyed first, ahead of the services and host it points to.
    std::unique_ptr<world::DORVEngine> engine;
};

}  // namespace dorvtest
}  // namespace trelvo

#endif

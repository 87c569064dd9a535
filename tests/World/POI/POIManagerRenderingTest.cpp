// The POI manager with the engine renderer on a pbuffer: the loading budget
// per frame, billboard scale, the thumbnail texture cache, picks and the
// legacy engine's movies.

#include "tests/World/POI/POITestSupport.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Overlays/GeometryRadar.h"
#include "Rendering/Overlays/Radar.h"
#include "Tracking/Configuration/TrackingConfigurationKeywords.h"
#include "platform/egl/EglContext.h"
#include "tests/Rendering/Media/MovieTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace trelvo {
namespace {

using namespace world;
using poitest::ManagerFixture;
using poitest::RecordingSDK;

// Runs the manager against a real renderer on a 64 by 48 pbuffer, where one call of onDrawFrame is
// one frame. Objects added to the source wait in the manager's loading queue until a frame takes
// them, and the recording engine then logs an "objectReady" for each. The tests therefore add
// objects, draw a counted number of frames and compare the recorders after each one. Context, SDK
// and manager build on each other, so they are set up in that order and taken down in reverse.
struct RenderingFixture : ::testing::Test {
    void SetUp() override
    {
        setGlobalLogLevel(1);
        // The renderer below needs a current context. If this fails, GoogleTest skips the test
        // body but still calls TearDown, which then resets empty pointers.
        ASSERT_TRUE(poitest::makePbuffer(context, 64, 48));
        sdk.reset(new RecordingSDK());
        sdk->initializeRenderer(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(3, static_cast<int>(sdk->getRendererType()));
        f.reset(new ManagerFixture(sdk.get()));
        // The recording engine hears notifications such as sceneReady only while the DORV engine
        // is selected, and a new manager starts without it.
        f->manager.setUseDORVEngine(true);

        graphics::Image image(8, 8, common::ECF_RGBA8);
        image.fill(200);
        picture = scratch.file("pic.png");
        ASSERT_TRUE(ImageIO::saveImage(image, Path::fromUTF8(picture.c_str())));
        model = scratch.file("tri.obj");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a frame reads it.
        std::ofstream(model) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    void TearDown() override
    {
        // The manager holds a pointer to the SDK, and the SDK's renderer needs the context, so the
        // context is released last.
        f.reset();
        sdk.reset();
        context.release();
    }
    // Adding the object to the source is enough to queue it; its geometry stays null until a frame
    // loads it. The returned pointer lets a test look at the object afterwards.
    TrelvoWorldPOI* image(const std::string& id)
    {
        TrelvoWorldPOI* o = new TrelvoWorldPOI();
        o->id = id;
        o->type = EPT_IMAGE;
        o->textureURL = picture;
        std::vector<TrelvoWorldPOI*> batch{o};
        f->source.addObjects(batch, false);
        return o;
    }
    TrelvoWorldPOI* modelObject(const std::string& id)
    {
        TrelvoWorldPOI* o = new TrelvoWorldPOI();
        o->id = id;
        o->type = EPT_MODEL;
        o->modelURL = model;
        std::vector<TrelvoWorldPOI*> batch{o};
        f->source.addObjects(batch, false);
        return o;
    }
    // Counts completions whatever flag ends the entry, so a test that cares about the outcome
    // checks the flag as well, as in "objectReady m0 1".
    int ready() const { return f->engine->count("objectReady "); }

    platform::egl::PbufferContext context;
    testsupport::ScratchDir scratch;
    std::string picture, model;
    std::unique_ptr<RecordingSDK> sdk;
    std::unique_ptr<ManagerFixture> f;
};

TEST_F(RenderingFixture, AtMostThreeNonModelObjectsPerFrameAnyNumberOfModels)
{
    // With a budget of three, five images take two frames: 3, then the remaining 2.
    for (int i = 0; i < 5; ++i)
        image("i" + std::to_string(i));
    EXPECT_EQ(5u, f->manager.loadingQueue().size());
    f->manager.onDrawFrame();
    EXPECT_EQ(3, ready());
    f->manager.onDrawFrame();
    EXPECT_EQ(5, ready());
    EXPECT_EQ(0, f->engine->count("objectReady i0 0"));

    // Models do not use up the budget: all five finish in a single frame, which takes the total
    // from 5 to 10.
    for (int i = 0; i < 5; ++i)
        modelObject("m" + std::to_string(i));
    f->manager.onDrawFrame();
    EXPECT_EQ(10, ready());
    EXPECT_EQ(5, f->engine->count("objectReady m"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1, f->engine->count("objectReady m" + std::to_string(i) + " 1"));
}

TEST_F(RenderingFixture, NothingLoadsInAFrameThatUnloads)
{
    image("a");
    f->manager.onDrawFrame();
    ASSERT_EQ(1, ready());
    // Removing a loaded object only queues its geometry; the SDK unloads it in the next frame.
    ASSERT_TRUE(f->source.removeObjectWithID("a"));
    EXPECT_EQ(1u, f->manager.unloadQueueSize());
    image("b");
    image("c");
    // Compared as a difference, so unloads from before this point do not matter.
    const int unloads = sdk->count("unload");
    f->manager.onDrawFrame();
    EXPECT_EQ(unloads + 1, sdk->count("unload"));
    // Still only "a": the frame spent on unloading left "b" and "c" waiting. The next frame loads
    // both, which makes 3.
    EXPECT_EQ(1, ready());
    f->manager.onDrawFrame();
    EXPECT_EQ(3, ready());
}

TEST_F(RenderingFixture, ATrackingConfigurationEndsTheFrameAndSetsTheLimitsNext)
{
    const std::string config = scratch.file("gps.xml");
    // Written to a file because only a path waits in the queue for a frame; configuration text
    // would be applied at once.
    std::ofstream(config) << tracking::trackingConfigurationFromKeyword("GPS");
    EXPECT_FALSE(f->manager.loadTrackingConfiguration(PathOrString(Path::fromUTF8(config.c_str()))));
    for (int i = 0; i < 3; ++i)
        image("i" + std::to_string(i));
    // Drops the calls made during setup, so the counts below belong to the frames drawn here.
    sdk->log.clear();
    f->manager.onDrawFrame();
    EXPECT_EQ(1, sdk->count("trackingFile " + config));
    // The images were queued behind the configuration and have to wait for the next frame, which
    // sets the limits and loads all three.
    EXPECT_EQ(0, ready());
    EXPECT_EQ(0, sdk->count("llaLimits"));
    f->manager.onDrawFrame();
    EXPECT_EQ(1, sdk->count("llaLimits 80 2500"));
    EXPECT_EQ(1, sdk->count("clipping 50 2505000"));
    EXPECT_EQ(3, ready());
    f->manager.onDrawFrame();
    // The limits are set once per configuration, not in every frame.
    EXPECT_EQ(1, sdk->count("llaLimits"));

    // A configuration the SDK refuses: error 768, completed as failed.
    sdk->trackingResult = false;
    f->manager.loadTrackingConfiguration(PathOrString(Path::fromUTF8(config.c_str())));
    f->manager.onDrawFrame();
    // The path follows the colon without a space.
    EXPECT_EQ(1, f->engine->count("reportError 768 Error when loading tracking configuration:" + config));
}

TEST_F(RenderingFixture, BillboardScaleByDistanceAndStereo)
{
    // Distances beyond the limits 80 and 2500 count as the limit itself: 50 gives the same 65 as
    // 80, and 90000 the same 390 as 2500.
    EXPECT_FLOAT_EQ(65, TrelvoWorldPOIManager::billboardScale(50));
    EXPECT_FLOAT_EQ(65, TrelvoWorldPOIManager::billboardScale(80));
    EXPECT_FLOAT_EQ(390, TrelvoWorldPOIManager::billboardScale(2500));
    EXPECT_FLOAT_EQ(390, TrelvoWorldPOIManager::billboardScale(90000));

    IGeometry* g = sdk->createGeometryFromImage(Path::fromUTF8(picture.c_str()), true);
    ASSERT_NE(nullptr, g);
    // No object belongs to this geometry, hence the null; the scale is set on the geometry itself.
    f->manager.onGeometryDistanceUpdated(g, nullptr, 50, LLACoordinate(), Vector2d(32, 24));
    EXPECT_FLOAT_EQ(65, g->getScale().x);
    f->manager.onGeometryDistanceUpdated(g, nullptr, 2500, LLACoordinate(), Vector2d(32, 24));
    EXPECT_FLOAT_EQ(390, g->getScale().x);

    // A left eye with four times the mono focal ratio divides by 3, not 4.
    sdk->setCameraParameters(Vector2di(640, 480), Vector2d(500, 500), Vector2d(320, 240), Vector4d(0, 0, 0, 0),
                             ECT_RENDERING_MONO);
    // 2000 / 500 is a ratio of 4, which is capped at 3. The scale becomes 65 / 3, about 21.67,
    // where 4 would give 16.25.
    sdk->setCameraParameters(Vector2di(640, 480), Vector2d(2000, 2000), Vector2d(320, 240), Vector4d(0, 0, 0, 0),
                             ECT_RENDERING_STEREO_LEFT);
    sdk->setStereoRendering(true);
    ASSERT_TRUE(sdk->isStereoRenderingEnabled());
    f->manager.onGeometryDistanceUpdated(g, nullptr, 50, LLACoordinate(), Vector2d(32, 24));
    EXPECT_NEAR(65.0f / 3, g->getScale().x, 1e-3);
    sdk->setStereoRendering(false);
}

TEST_F(RenderingFixture, ThumbnailTexturesAreCachedOnceAndUnloadedWithTheContent)
{
    f->manager.cachePOITexture(picture);
    // The same path again adds no second entry.
    f->manager.cachePOITexture(picture);
    EXPECT_EQ(1u, f->manager.textureCacheSize());
    // The texture moves from the cache to the unload queue instead of being unloaded on the spot,
    // so one entry is left there.
    f->manager.onDidRemoveContent(true);
    EXPECT_EQ(0u, f->manager.textureCacheSize());
    EXPECT_EQ(1u, f->manager.unloadQueueSize());
}

TEST_F(RenderingFixture, PicksOfTheRadarAnnotationsAndUnplacedBillboards)
{
    Radar* radar = dynamic_cast<Radar*>(f->manager.getRadar());
    ASSERT_NE(nullptr, radar);
    // Began and ended together make one pick, and it goes to the delegate alone; the engine sees
    // no touch.
    f->manager.onGeometryPicked(ETOUCH_BEGAN, radar->getGeometry());
    f->manager.onGeometryPicked(ETOUCH_ENDED, radar->getGeometry());
    EXPECT_EQ(1, f->delegate.count("radarPicked"));
    EXPECT_EQ(0, f->engine->count("touch"));
    const BoundingBox box = f->manager.getRadarBoundingBox();
    EXPECT_GE(box.max.x, box.min.x);

    // A touch that ends on an annotation picks the annotated object.
    TrelvoWorldPOI* o = image("a");
    // Loads the object, so that it has a geometry of its own besides the annotation that is
    // touched.
    f->manager.onDrawFrame();
    ASSERT_NE(nullptr, o->geometry);
    o->annotationGeometry = sdk->createGeometryFromImage(Path::fromUTF8(picture.c_str()), true);
    f->manager.onGeometryPicked(ETOUCH_ENDED, o->annotationGeometry);
    EXPECT_EQ(1, f->engine->count("touchEnded a"));
    EXPECT_EQ(1, f->delegate.count("playAlert 3"));

    // A billboard not placed yet cannot be picked.
    IGeometry* billboard = sdk->createGeometryFromImage(Path::fromUTF8(picture.c_str()), true);
    // The delegate supplies the geometry of a POI, so the test knows the pointer it will pick
    // later.
    f->delegate.billboardMaker = [billboard](ITrelvoSDK*) { return billboard; };
    TrelvoWorldPOI* poi = f->add("p", EPT_POI);
    f->manager.onDrawFrame();
    ASSERT_EQ(billboard, poi->geometry);
    ASSERT_TRUE(poi->isBillboard());
    // The two checks above show that the geometry is p's and a billboard, so the missing
    // touchStarted comes from its not being placed.
    f->manager.onGeometryPicked(ETOUCH_BEGAN, billboard);
    EXPECT_EQ(0, f->engine->count("touchStarted p"));
}

TEST_F(RenderingFixture, LegacyMoviesLoopUnlessNamedNoLoop)
{
    movietest::MovieRecipe recipe;
    recipe.audio = false;
    // Both movies use the same recipe, so only ".noloop" in the name can cause the different
    // looping state.
    const std::string loop = scratch.file("clip.mp4"), once = scratch.file("clip.noloop.mp4");
    if (!movietest::makeMovie(loop, recipe) || !movietest::makeMovie(once, recipe))
        GTEST_SKIP() << "the ffmpeg program could not make the test movies";
    // The manager is set to the DORV engine, so the legacy engine is built here and given its
    // tracking event directly.
    NoviroAPI1Engine engine(&f->manager, &f->source, &f->delegate);
    TrelvoWorldPOI* a = modelObject("a");
    a->movieURL = loop;
    a->coordinateSystemID = 1;
    TrelvoWorldPOI* b = modelObject("b");
    b->movieURL = once;
    b->coordinateSystemID = 1;
    // The file map is keyed by the movie URL, which here is the same string as the path on disk.
    a->localFiles[loop] = Path::fromUTF8(loop.c_str());
    b->localFiles[once] = Path::fromUTF8(once.c_str());
    f->manager.onDrawFrame();
    ASSERT_NE(nullptr, a->geometry);
    ASSERT_NE(nullptr, b->geometry);
    a->loadGeometry(sdk.get(), &f->delegate);
    b->loadGeometry(sdk.get(), &f->delegate);
    TrackingValues v;
    v.state = ETS_FOUND;
    // Both objects are bound to coordinate system 1, so a single found event reaches both movies.
    v.coordinateSystemID = 1;
    v.quality = 1;
    v.sensor = "FeatureBasedSensorSource";
    engine.onTrackingEvent({v});
    EXPECT_TRUE(a->geometry->getMovieTextureStatus().looping);
    EXPECT_FALSE(b->geometry->getMovieTextureStatus().looping);
    EXPECT_EQ(EPLAYBACK_STATUS_PLAYING, a->geometry->getMovieTextureStatus().playbackStatus);
}

}  // namespace
}  // namespace trelvo

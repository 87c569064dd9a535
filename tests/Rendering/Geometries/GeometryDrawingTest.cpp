/*
 * Draws a small textured quad through a real engine renderer and checks the result by reading back
 * screen pixels, materials, callback events and line lists. The fixture writes the quad's image,
 * OBJ and material file into a temporary folder, and its helpers project a point on coordinate
 * system 1 to the screen pixel that is then sampled. The tests follow one rhythm: change the
 * geometry, draw a frame, then probe, because pixels and materials reflect a change only once a
 * frame has been drawn. Tests also cover visibility events, textures handed over from a worker
 * thread, selection box lines, fading driven by tracking time and the choice of built-in programs.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry3D.h"
#include "Rendering/Overlays/LineRenderNode.h"

#include <trelvo/ILight.h>
#include <trelvo/ITrelvoSDKCallback.h>

#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <map>
#include <thread>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// Compares red, green and blue separately and ignores alpha. The wide default leaves room for
// filtering and rounding: 220 against 250 differs by 30 and passes, 200 against 250 does not.
bool near(const Pixel& p, const RGBA& c, int tolerance = 40)
{
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
}

// Failure text for a sampled pixel. Alpha is printed too, although near() does not look at it.
std::string describe(const Pixel& p)
{
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
           std::to_string(p.a) + ")";
}

// A textured square of side 2 x 100 on coordinate system 1, 1000 in front of the camera.
class GeometryDrawingTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the lines below already use the renderer.
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        // Cuts the separator and the "x" off the temporary path, which leaves the folder without a
        // trailing slash; the names below add their own.
        dir = any.substr(0, any.size() - 2);
        writeQuadrantImage(dir + "/quad.png");
        writeText(dir + "/quad.obj", objText("quad.mtl", 100.0f));
        writeText(dir + "/quad.mtl", mtlText("quad.png"));
        renderer->setClearColor(0, 0, 0, 255);
        trackCOS(1, Vector3d(0, 0, -1000));
    }
    // Loads a new geometry per call, so two calls give two independent quads from the same files.
    // The cast yields null when loading fails or gives another type, which is why callers assert
    // the result first.
    Geometry3D* quad()
    {
        return dynamic_cast<Geometry3D*>(
            renderer->createGeometry(Path::fromUTF8((dir + "/quad.obj").c_str()), Path()));
    }
    // Screen pixel of a point on coordinate system 1.
    Pixel at(float x, float y)
    {
        // Projects with the current tracking pose and truncates to whole pixels. The colour comes
        // from what was drawn last, so a frame has to lie between a change and its probe.
        const Vector2d p = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(x, y, 0), false);
        return shot(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // The four quadrants of a square of half side s centred at (cx, cy).
    void expectQuadrants(float cx, float cy, float s, const RGBA& tl, const RGBA& tr, const RGBA& bl, const RGBA& br)
    {
        // Half of the half side puts a probe in the middle of its quadrant, away from the outer
        // edge and the seams where filtering mixes colours. With s = 100 around (0, 0) the top
        // left probe is (-50, 50).
        const float d = s / 2;
        const struct {
            float x, y;
            RGBA colour;
            const char* where;
        } probes[] = {{cx - d, cy + d, tl, "top left"},
                      {cx + d, cy + d, tr, "top right"},
                      {cx - d, cy - d, bl, "bottom left"},
                      {cx + d, cy - d, br, "bottom right"}};
        for (const auto& p : probes) {
            const Pixel px = at(p.x, p.y);
            EXPECT_TRUE(near(px, p.colour)) << p.where << " " << describe(px);
        }
    }
    std::string dir;
};

// Each property is put back to its neutral value before the next one is tried, so a wrong colour
// points at a single setter.
TEST_F(GeometryDrawingTest, ATexturedQuadIsMovedRotatedScaledFadedAndParented)
{
    Geometry3D* g = quad();
    ASSERT_TRUE(g);
    frame();
    expectQuadrants(0, 0, 100, kTopLeft, kTopRight, kBottomLeft, kBottomRight);
    // The square ends at y = 100, so y = 160 has to show the clear colour.
    EXPECT_TRUE(near(at(0, 160), RGBA{0, 0, 0, 255})) << describe(at(0, 160));

    g->setTranslation(Vector3d(60, -40, 0));
    frame();
    // The square now spans x from -40 to 160 and y from -140 to 60; its top left probe moves to
    // (10, 10).
    expectQuadrants(60, -40, 100, kTopLeft, kTopRight, kBottomLeft, kBottomRight);
    g->setTranslation(Vector3d(0, 0, 0));

    // Half a turn about z swaps the diagonals; a quarter turn moves top left to bottom left.
    g->setRotation(Rotation(0, 0, static_cast<float>(M_PI)));
    frame();
    expectQuadrants(0, 0, 100, kBottomRight, kBottomLeft, kTopRight, kTopLeft);
    g->setRotation(Rotation(0, 0, static_cast<float>(M_PI / 2)));
    frame();
    expectQuadrants(0, 0, 100, kTopRight, kBottomRight, kTopLeft, kBottomLeft);
    g->setRotation(Rotation());

    g->setScale(0.5f);
    frame();
    expectQuadrants(0, 0, 50, kTopLeft, kTopRight, kBottomLeft, kBottomRight);
    // At scale 0.5 the square ends at 50, so (80, 80), covered at full size, is background again.
    EXPECT_TRUE(near(at(80, 80), RGBA{0, 0, 0, 255})) << describe(at(80, 80));
    g->setScale(1.0f);

    // Half transparent over the black clear colour: half the brightness.
    g->setTransparency(0.5f);
    frame();
    const Pixel faded = at(-50, 50);
    EXPECT_NEAR(faded.r, 128, 40) << describe(faded);
    EXPECT_LT(faded.g, 40);
    // Transparency 0 is opaque, so the full colour has to return without reloading the texture.
    g->setTransparency(0.0f);
    frame();
    EXPECT_TRUE(near(at(-50, 50), kTopLeft)) << describe(at(-50, 50));

    // A child follows its parent's translation.
    Geometry3D* child = quad();
    ASSERT_TRUE(child);
    child->setRotation(Rotation(0, 0, static_cast<float>(M_PI)));
    // The camera sits at z = 1000 as seen from the coordinate system, so z = 1 brings the child
    // slightly nearer and lets it cover the parent instead of sharing its depth.
    child->setTranslation(Vector3d(0, 0, 1));
    child->setParentGeometry(g);
    g->setTranslation(Vector3d(-60, 0, 0));
    frame();
    // The child, half a turn round, covers its parent and moves with it.
    expectQuadrants(-60, 0, 100, kBottomRight, kBottomLeft, kTopRight, kTopLeft);
    // Unloading the parent leaves the child on its coordinate system, at its own place.
    EXPECT_TRUE(renderer->unloadGeometry(g));
    frame();
    expectQuadrants(0, 0, 100, kBottomRight, kBottomLeft, kTopRight, kTopLeft);
    // While the parent stood at x = -60 the squares reached out to x = -160. The child alone spans
    // -100 to 100, so this point is background again.
    EXPECT_TRUE(near(at(-160, 0), RGBA{0, 0, 0, 255})) << describe(at(-160, 0));
}

// Keeps a copy of every event in order of arrival, so a test can check both how many came and what
// they said.
struct RecordingCallback : public ITrelvoSDKCallback {
    void onRenderEvent(const RenderEvent& e) override { events.push_back(e); }
    std::vector<RenderEvent> events;
};

// An event reports a difference from the state last reported to a callback: type 0 when the
// geometry comes into view, type 1 when it goes out of view. Drawing the same state again reports
// nothing.
TEST_F(GeometryDrawingTest, VisibilityEventsFireOncePerChange)
{
    Geometry3D* g = quad();
    ASSERT_TRUE(g);
    RecordingCallback callback;
    auto drawWith = [&] {
        renderer->beginFrame();
        renderer->drawFrame(&callback);
        renderer->endFrame();
    };
    drawWith();
    drawWith();
    // Two frames were drawn with the callback, but the geometry became visible just once.
    ASSERT_EQ(callback.events.size(), 1u);
    EXPECT_EQ(callback.events[0].geometry, g);
    EXPECT_EQ(callback.events[0].type, 0);
    // Lost: the coordinate-system node hides; found again.
    renderer->setTrackingValues(std::map<int32_t, TrackingValues>(), true);
    drawWith();
    drawWith();
    ASSERT_EQ(callback.events.size(), 2u);
    EXPECT_EQ(callback.events[1].type, 1);
    // Without a callback the set stays: no event for a change nobody saw.
    trackCOS(1, Vector3d(0, 0, -1000));
    frame();
    // The last reported state is "out of view". The geometry is found again and then hidden in
    // frames without a callback, so the next reporting frame sees it out of view as before and the
    // count stays at 2.
    g->setVisible(false);
    frame();
    drawWith();
    EXPECT_EQ(callback.events.size(), 2u);
    g->setVisible(true);
    drawWith();
    ASSERT_EQ(callback.events.size(), 3u);
    EXPECT_EQ(callback.events[2].type, 0);
    // Out of view: behind the camera.
    g->setTranslation(Vector3d(0, 0, 3000));
    // The coordinate system lies at z = -1000, so a translation of 3000 puts the quad at z = 2000,
    // behind a camera that looks along negative z.
    drawWith();
    ASSERT_EQ(callback.events.size(), 4u);
    EXPECT_EQ(callback.events[3].type, 1);
}

// A callback that unloads a geometry whose event is still to come gets no event
// for it; the others' events come as before.
TEST_F(GeometryDrawingTest, AGeometryUnloadedByTheCallbackGetsNoEvent)
{
    Geometry3D* a = quad();
    Geometry3D* b = quad();
    Geometry3D* c = quad();
    ASSERT_TRUE(a && b && c);
    struct Unloading : public ITrelvoSDKCallback {
        void onRenderEvent(const RenderEvent& e) override
        {
            events.push_back(e);
            // Clearing the victim after the unload makes this happen once; a later event for the
            // first geometry must not unload the same pointer again.
            if (e.geometry == first && victim) {
                renderer->unloadGeometry(victim);
                victim = nullptr;
            }
        }
        IRenderer* renderer = nullptr;
        IGeometry* first = nullptr;
        IGeometry* victim = nullptr;
        std::vector<RenderEvent> events;
    } callback;
    // The callback merely borrows the renderer and the geometries. It is wired so that the event
    // for a, the first to come, removes c, whose event would be the third.
    callback.renderer = renderer.get();
    callback.first = a;
    callback.victim = c;
    frame();  // drawn once: all three are rendered now
    renderer->beginFrame();
    renderer->drawFrame(&callback);
    renderer->endFrame();
    // Events come in loading order: a, then b. The one for c was still due when c was unloaded and
    // has to be dropped, as it would carry a pointer to a geometry that is gone.
    ASSERT_EQ(callback.events.size(), 2u);
    EXPECT_EQ(callback.events[0].geometry, a);
    EXPECT_EQ(callback.events[1].geometry, b);
    renderer->beginFrame();
    renderer->drawFrame(&callback);
    renderer->endFrame();
    // The unloaded geometry does not turn up later as "out of view" either.
    EXPECT_EQ(callback.events.size(), 2u);
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 2u);
}

// Replaces the texture of one quad again and again, from raw pixels, an image object, a file and
// an engine texture. Each source has its own colour, so a probe tells whether the newest one is
// shown.
TEST_F(GeometryDrawingTest, TexturesFromPixelsImagesAndFiles)
{
    Geometry3D* g = quad();
    ASSERT_TRUE(g);
    vela::video::IVideoDriver* driver = engine->getVideoDriver();

    // RGB pixels are converted to RGBA8 by the geometry.
    std::vector<unsigned char> rgb(4 * 4 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 0, rgb[i + 1] = 200, rgb[i + 2] = 200;
    ImageStruct image(rgb.data(), 4, 4, common::ECF_RGB8, true, 0, nullptr, 0);
    // The last argument asks for an updateable texture.
    EXPECT_TRUE(g->setTexture(stlcompat::String("cyan"), image, true));
    // An updateable texture is made without mip maps; the flag is on again afterwards.
    EXPECT_TRUE(driver->getTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS));
    ASSERT_TRUE(g->getSceneNode()->getMaterial(0).TextureLayer[0].Texture);
    EXPECT_FALSE(g->getSceneNode()->getMaterial(0).TextureLayer[0].Texture->hasMipMaps());
    frame();
    EXPECT_TRUE(near(at(-50, 50), RGBA{0, 200, 200, 255})) << describe(at(-50, 50));
    ASSERT_EQ(g->getTextureNames().size(), 1u);
    EXPECT_STREQ(g->getTextureNames()[0].c_str(), "cyan");

    // BGRA pixels go straight through.
    std::vector<unsigned char> bgra(4 * 4 * 4);
    // Blue is the first byte here, so 200 in that place has to appear as {0, 0, 200}; a mix-up of
    // the channel order would show red.
    for (size_t i = 0; i < bgra.size(); i += 4)
        bgra[i] = 200, bgra[i + 1] = 0, bgra[i + 2] = 0, bgra[i + 3] = 255;
    ImageStruct blue(bgra.data(), 4, 4, common::ECF_BGRA8, true, 0, nullptr, 0);
    EXPECT_TRUE(g->setTexture(stlcompat::String("blue"), blue, false));
    // Not updateable this time, so mip maps are made.
    EXPECT_TRUE(g->getSceneNode()->getMaterial(0).TextureLayer[0].Texture->hasMipMaps());
    frame();
    EXPECT_TRUE(near(at(50, -50), RGBA{0, 0, 200, 255})) << describe(at(50, -50));
    // The replaced texture, used by nothing else, left the driver.
    EXPECT_EQ(driver->findTexture("cyan"), nullptr);

    graphics::Image red(4, 4, common::ECF_RGBA8);
    for (int i = 0; i < 16; ++i)
        red.getData()[i * 4] = 220, red.getData()[i * 4 + 1] = 0, red.getData()[i * 4 + 2] = 0,
                    red.getData()[i * 4 + 3] = 255;
    // Takes the way through the renderer instead of calling the geometry directly.
    EXPECT_TRUE(renderer->setTexture(g, stlcompat::String("red"), red));
    frame();
    EXPECT_TRUE(near(at(50, 50), RGBA{220, 0, 0, 255})) << describe(at(50, 50));

    writeSolidImage(dir + "/white.png", RGBA{250, 250, 250, 255});
    EXPECT_TRUE(g->setTexture(Path::fromUTF8((dir + "/white.png").c_str())));
    frame();
    EXPECT_TRUE(near(at(50, 50), RGBA{250, 250, 250, 255})) << describe(at(50, 50));
    // The message has to reach stderr to be checked, so the level is set and the capture started
    // before the failing call.
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(g->setTexture(Path::fromUTF8("/nonexistent/none.png")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not load texture from path /nonexistent/none.png"),
              std::string::npos);

    // A managed texture survives being replaced; releasing it while shown keeps it in the driver.
    const unsigned char green[4] = {0, 255, 0, 255};
    vela::video::ITexture* managed = engine->createSolidTexture("managed green", green);
    ASSERT_TRUE(managed);
    // Registered twice on purpose: registrations are not counted, so further down the first
    // release succeeds and the second returns false.
    engine->addManagedTexture(managed);
    engine->addManagedTexture(managed);
    g->setSceneNodeTexture(managed);
    // Unlike "cyan", the managed texture stays in the driver although no material shows it at this
    // point.
    g->setSceneNodeTexture(engine->getDefaultTexture());
    EXPECT_EQ(driver->findTexture("managed green"), managed);
    g->setSceneNodeTexture(managed);
    // Releasing ends the management, but the quad still shows the texture, and that use in the
    // node tree keeps it in the driver.
    EXPECT_TRUE(engine->releaseManagedTexture(managed));
    EXPECT_FALSE(engine->releaseManagedTexture(managed));
    EXPECT_EQ(driver->findTexture("managed green"), managed);
    EXPECT_TRUE(engine->isTextureUsedInNodeTree(managed, engine->getSceneManager()->getRootSceneNode()));
    frame();
    EXPECT_TRUE(near(at(50, 50), RGBA{0, 255, 0, 255})) << describe(at(50, 50));
}

TEST_F(GeometryDrawingTest, ATextureFromAWorkerThreadShowsInTheNextFrame)
{
    Geometry3D* g = quad();
    ASSERT_TRUE(g);
    frame();
    const RGBA colours[] = {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}};
    for (const RGBA& c : colours) {
        // Atomic because the worker sets it while the main thread polls it between frames.
        std::atomic<bool> done(false);
        // The pixels and the image struct are locals of the worker and gone once it ends, yet the
        // colour has to be there in the frame drawn after the join.
        std::thread worker([&] {
            std::vector<unsigned char> pixels(8 * 8 * 4);
            for (size_t i = 0; i < pixels.size(); i += 4)
                pixels[i] = c.r, pixels[i + 1] = c.g, pixels[i + 2] = c.b, pixels[i + 3] = 255;
            ImageStruct image(pixels.data(), 8, 8, common::ECF_RGBA8, true, 0, nullptr, 0);
            EXPECT_TRUE(g->setTexture(stlcompat::String("worker"), image, true));
            done = true;
        });
        // Frames keep rendering while the worker hands its image over.
        while (!done)
            frame();
        worker.join();
        // The last frame of the loop may have started before the hand-over was complete, so one
        // more is drawn before probing.
        frame();
        EXPECT_TRUE(near(at(-50, 50), c)) << describe(at(-50, 50));
        EXPECT_FALSE(g->hasPendingTexture());
    }
}

// Checks the 2D box against the pixels really drawn, then the lines built from it.
TEST_F(GeometryDrawingTest, SelectionBoxLinesFollowTheViewportBox)
{
    Geometry3D* g = quad();
    ASSERT_TRUE(g);
    frame();
    const BoundingBox box = g->getBoundingBox2D();
    const Vector2d centre = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(0, 0, 0), false);
    EXPECT_LT(box.min.x, centre.x);
    EXPECT_GT(box.max.x, centre.x);
    EXPECT_EQ(box.min.z, 0.0f);
    // It is the rectangle of the drawn pixels.
    int drawn[4] = {W, H, -1, -1};
    {
        // Starting from the reversed rectangle (W, H, -1, -1), the first lit pixel sets all four
        // sides and later ones widen them.
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        ASSERT_TRUE(image);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Pixel p = pixelOf(*image, x, y);
                // The clear colour is black, so a channel sum below 60 counts as background.
                if (p.r + p.g + p.b < 60)
                    continue;
                drawn[0] = std::min(drawn[0], x);
                drawn[1] = std::min(drawn[1], y);
                drawn[2] = std::max(drawn[2], x);
                drawn[3] = std::max(drawn[3], y);
            }
        // Calls the struct's own release(); the struct itself is deleted by the unique_ptr at the
        // end of the block.
        image->release();
    }
    EXPECT_NEAR(box.min.x, drawn[0], 1.5);
    EXPECT_NEAR(box.min.y, drawn[1], 1.5);
    // The scan gives the last lit column while the box gives the edge behind it, hence the + 1:
    // columns 10 to 19 end at 20.
    EXPECT_NEAR(box.max.x, drawn[2] + 1, 1.5);
    EXPECT_NEAR(box.max.y, drawn[3] + 1, 1.5);
    g->setSelectionBoxVisibility(true);
    // The lines are built by update(), not by the setter.
    g->update();
    const VisualizationLines& lines = g->getVisualizationLines();
    // Two nested rectangles of four lines each: the one from index 4 starts on the box itself, the
    // one from index 0 a pixel further in.
    ASSERT_EQ(lines.lines.size(), 8u);
    EXPECT_FLOAT_EQ(lines.lines[0].red, 106.0f);
    EXPECT_FLOAT_EQ(lines.lines[4].alpha, 255.0f);
    EXPECT_FLOAT_EQ(lines.lines[4].start.x, box.min.x);
    EXPECT_FLOAT_EQ(lines.lines[4].start.y, box.max.y);
    EXPECT_FLOAT_EQ(lines.lines[0].start.x, box.min.x + 1);
    EXPECT_EQ(lines.lines[7].style, 1);
    // The frame hands them to the "geometries" lists and empties them.
    frame();
    EXPECT_TRUE(g->getVisualizationLines().lines.empty());
    g->setSelectionBoxVisibility(false);
    g->update();
    EXPECT_TRUE(g->getVisualizationLines().lines.empty());
}

TEST_F(GeometryDrawingTest, FramesHandOverSelectionBoxesOnlyWhileOneIsShown)
{
    Geometry3D* boxed = quad();
    Geometry3D* plain = quad();
    ASSERT_TRUE(boxed && plain);
    // Moved aside to x from 200 to 400, so the two quads do not overlap.
    plain->setTranslation(Vector3d(300, 0, 0));
    // A line takes two vertices in the list, so half the vertex count is the number of lines. A
    // list that does not exist counts as 0.
    const auto handedOver = [&] {
        const LineList* list = engine->getLineRenderNode()->findList("geometries");
        return list ? list->vertices.size() / 2 : 0u;
    };
    frame();
    EXPECT_EQ(handedOver(), 0u);
    // The box drawn by the frame's update is in the lists of that frame, and of
    // the next ones while it stays shown; only the boxed geometry has lines.
    boxed->setSelectionBoxVisibility(true);
    // The count stays at 8 and does not grow to 16 and 24, which shows that the lists are refilled
    // for each frame instead of being added to.
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_EQ(handedOver(), 8u) << "frame " << i;
        EXPECT_TRUE(boxed->getVisualizationLines().lines.empty());
        EXPECT_TRUE(plain->getVisualizationLines().lines.empty());
    }
    // Hidden again: the next frame empties the lists.
    boxed->setSelectionBoxVisibility(false);
    frame();
    EXPECT_EQ(handedOver(), 0u);
    // A box drawn by an update outside a frame is handed over by the next one,
    // with the one that frame's update draws.
    boxed->setSelectionBoxVisibility(true);
    boxed->update();
    frame();
    // 8 lines from the explicit update plus 8 from the frame's own update.
    EXPECT_EQ(handedOver(), 16u);
    EXPECT_TRUE(boxed->getVisualizationLines().lines.empty());
    boxed->setSelectionBoxVisibility(false);
    frame();
    EXPECT_EQ(handedOver(), 0u);
}

TEST_F(GeometryDrawingTest, TrackingFadesInAndPausesModels)
{
    Geometry3D* g = quad();
    ASSERT_TRUE(g);
    // The fade takes 2 seconds and runs from fully transparent to the geometry's own transparency,
    // here 0.2.
    g->setFadeInTime(2.0f);
    g->setTransparency(0.2f);
    // Feeds one tracked pose with a chosen elapsed time, so the fade is tested without waiting for
    // a clock.
    auto trackedFor = [&](double elapsed) {
        std::map<int32_t, TrackingValues> values;
        values[1].state = ETS_TRACKING;
        values[1].translation = Vector3d(0, 0, -1000);
        values[1].timeElapsed = elapsed;
        renderer->setTrackingValues(values, true);
    };
    // Expected value is 1 - elapsed / 2 * (1 - 0.2). At 0.5 s that is 1 - 0.25 * 0.8 = 0.8 and at
    // 1 s it is 0.6; from 2 s on it rests at 0.2 and the fade is over.
    const struct {
        double elapsed;
        float transparency;
        bool fading;
    } steps[] = {{0.0, 1.0f, true}, {0.5, 1.0f - 0.25f * 0.8f, true}, {1.0, 0.6f, true}, {2.0, 0.2f, false},
                 {3.0, 0.2f, false}};
    for (const auto& s : steps) {
        trackedFor(s.elapsed);
        EXPECT_NEAR(g->getTransparency(), s.transparency, 1e-5f) << s.elapsed;
        EXPECT_EQ(g->isFadingIn(), s.fading) << s.elapsed;
    }
    // Lost: the model stops animating and the next find fades in again.
    g->getMeshNode()->setAnimationSpeed(25.0f);
    renderer->setTrackingValues(std::map<int32_t, TrackingValues>(), true);
    EXPECT_EQ(g->getMeshNode()->getAnimationSpeed(), 0.0f);
    EXPECT_TRUE(g->isFadingIn());
    trackedFor(0.0);
    EXPECT_NEAR(g->getTransparency(), 1.0f, 1e-5f);
}

TEST_F(GeometryDrawingTest, BuiltInProgramsFollowLevelTransparencyLightingAndOcclusion)
{
    Geometry3D* g = quad();
    ASSERT_TRUE(g);
    ASSERT_FALSE(g->isHardwareSkinning());
    // An opaque texture: the material's base is "solid".
    EXPECT_EQ(static_cast<int>(g->getSceneNode()->getMaterial(0).MaterialType), 0);
    // A case applies one setting and names the built-in entry whose driver material number the
    // geometry has to carry afterwards.
    struct Case {
        const char* what;
        std::function<void()> set;
        int entry;
    };
    const Case cases[] = {
        {"plain", [] {}, 7},
        {"shader level 1", [&] { g->setShaderLevel(1); }, 11},
        {"transparent", [&] { g->setTransparency(0.3f); }, 15},
        {"render order", [&] { g->setRenderOrder(2); }, 15},
        {"occluding", [&] { g->setOcclusionMode(true); }, 5},
    };
    for (const Case& c : cases) {
        c.set();
        // The material type is chosen while drawing, so it is compared after a frame and not right
        // after the setter.
        frame();
        EXPECT_EQ(static_cast<int>(g->getSceneNode()->getMaterial(0).MaterialType),
                  engine->getBuiltInShaderMaterial(c.entry))
            << c.what;
        // All four settings are reset and drawn once, whatever the case changed, so no case
        // depends on the one before.
        g->setShaderLevel(0);
        g->setTransparency(0.0f);
        g->setRenderOrder(0);
        g->setOcclusionMode(false);
        frame();
    }
    // A dynamic light selects the lit program while lighting is on.
    ILight* light = renderer->createLight();
    ASSERT_TRUE(light);
    g->setDynamicLightingEnabled(true);
    frame();
    EXPECT_EQ(static_cast<int>(g->getSceneNode()->getMaterial(0).MaterialType), engine->getBuiltInShaderMaterial(9));
    // The light still exists, so going back to entry 7 shows that the geometry's own switch
    // decides as well.
    g->setDynamicLightingEnabled(false);
    frame();
    EXPECT_EQ(static_cast<int>(g->getSceneNode()->getMaterial(0).MaterialType), engine->getBuiltInShaderMaterial(7));
    renderer->removeLight(light);
}

}  // namespace
}  // namespace trelvo

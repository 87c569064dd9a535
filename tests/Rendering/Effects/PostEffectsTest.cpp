/*
 * Checks blur effects by drawing a red square whose edge crosses the middle row of the screen and
 * counting the in-between red values there. track() sets the pose, the renderer's setters choose
 * the effect, row() draws a frame and reads it, and blended() and expectEnds() judge the edge.
 * Motion blur depends on the pose change between frames, so the order of track() and row() calls
 * is part of that test. Other tests compare target sizes, default values and settings carried
 * across a reload or to another renderer.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Renderer/NullRenderer.h"
#include "Rendering/Effects/PostEffects.h"
#include "Rendering/Renderer/RendererBase.h"

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace trelvo {
namespace {

using namespace rendertest;

// Writes pure red whatever the lighting and texture, so without an effect the square has a red
// value of 255 right up to its edge.
const char* const kRed =
    "<ShaderMaterials><ShaderMaterial name=\"Red\"><Type>solid</Type><Pass><VertexShader>attribute vec4 inVertex;\n"
    "uniform mat4 trelvo_mat4_modelViewProjection;\n"
    "void main() { gl_Position = trelvo_mat4_modelViewProjection * inVertex; }</VertexShader>"
    "<FragmentShader>void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }</FragmentShader></Pass>"
    "</ShaderMaterial></ShaderMaterials>";

// A red square over one half of the screen, its edge at the centre column.
class PostEffectsTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string dir = tempPath("");
        geomtest::writeSolidImage(dir + "quad.png", geomtest::RGBA{255, 0, 0, 255});
        geomtest::writeText(dir + "quad.obj", geomtest::objText("quad.mtl", 4000.0f));
        geomtest::writeText(dir + "quad.mtl", geomtest::mtlText("quad.png"));
        track(0.0f);
        geometry = renderer->createGeometry(Path::fromUTF8((dir + "quad.obj").c_str()), Path());
        ASSERT_NE(geometry, nullptr);
        // Moved sideways by the same 4000 that went into the mesh, which brings one edge of the
        // square to x = 0.
        geometry->setTranslation(Vector3d(4000.0f, 0.0f, 0.0f));
        std::vector<ShaderMaterialDefinition> definitions;
        // Parsing, loading into the engine and assigning go in this order, because the material is
        // chosen by a name that the loaded definitions bring in.
        ASSERT_TRUE(EngineRenderer::loadShaderMaterialsFromString(kRed, definitions));
        ASSERT_TRUE(engine->loadShaderMaterials(definitions));
        ASSERT_TRUE(geometry->setShaderMaterial("Red"));
        // Takes the pose away again, so each test starts untracked and its first track() leads to
        // a first tracked frame.
        renderer->setTrackingValues({}, true);
    }

    // Red values of the middle row.
    std::vector<int> row()
    {
        frame();
        std::vector<int> out;
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        if (!image)
            return out;
        for (int x = 0; x < image->width; ++x)
            out.push_back(pixelOf(*image, x, image->height / 2).r);
        image->release();
        return out;
    }
    // Pixels of the row that are neither the quad nor the background.
    static int blended(const std::vector<int>& r)
    {
        // A sharp edge counts next to nothing and a soft one counts its ramp: in 255, 255, 180,
        // 60, 0 the values 180 and 60 count, so the result is 2.
        int n = 0;
        for (int v : r)
            n += v > 25 && v < 230;
        return n;
    }
    // Coordinate system 1 (the square's) 1000 in front of the camera, moved sideways by x.
    void track(float x)
    {
        std::map<int32_t, TrackingValues> values;
        TrackingValues v;
        v.state = ETS_TRACKING;
        v.translation = Vector3d(x, 0, -1000);
        values[1] = v;
        renderer->setTrackingValues(values, true);
    }
    // One end of the row is the square, the other the background.
    static void expectEnds(const std::vector<int>& r, int inside, int outside)
    {
        // Has to come before the indexing, since row() returns an empty vector when there is no
        // screenshot.
        ASSERT_EQ(r.size(), static_cast<size_t>(W));
        // Taking the larger and the smaller end leaves open which side holds the square.
        const int hi = std::max(r[1], r[W - 2]);
        const int lo = std::min(r[1], r[W - 2]);
        EXPECT_GE(hi, inside);
        EXPECT_LE(lo, outside);
    }

    // Owned by the renderer.
    IGeometry* geometry = nullptr;
};

TEST_F(PostEffectsTest, ConstantBlurSoftensTheEdgeAndTakesPrecedence)
{
    track(0.0f);
    const std::vector<int> plain = row();
    expectEnds(plain, 250, 5);
    EXPECT_LE(blended(plain), 1);

    renderer->setAdvancedRenderingFeatures(false);
    renderer->setConstantBlur(true);
    renderer->setConstantBlurIntensity(2.0f);
    const std::vector<int> blurred = row();
    EXPECT_GE(blended(blurred), 4);
    // The limits are looser than the 250 and 5 of the plain row, because a blur may reach the
    // ends.
    expectEnds(blurred, 200, 40);
    // A stronger blur spreads further.
    renderer->setConstantBlurIntensity(6.0f);
    EXPECT_GT(blended(row()), blended(blurred));
    renderer->setConstantBlurIntensity(2.0f);

    // With depth of field on as well, only the constant blur runs.
    renderer->setAdvancedRenderingFeatures(true);
    // Similar values blur the square in the depth of field test, so a second effect running here
    // would change the row.
    renderer->setDepthOfFieldParameters(0.1f, 0.99f, 5.0f);
    EXPECT_EQ(row(), blurred);

    renderer->setConstantBlur(false);
    renderer->setAdvancedRenderingFeatures(false);
    EXPECT_EQ(row(), plain);
}

TEST_F(PostEffectsTest, DepthOfFieldBlursWhatIsNearerThanTheFocalPlane)
{
    track(0.0f);
    const std::vector<int> plain = row();
    renderer->setAdvancedRenderingFeatures(true);
    // The quad's depth value is about 0.9: behind a focal plane at 0.6 it stays sharp.
    renderer->setDepthOfFieldParameters(0.1f, 0.6f, 5.0f);
    EXPECT_LE(blended(row()), 1);
    // In front of a plane at 0.99 it is blurred.
    renderer->setDepthOfFieldParameters(0.1f, 0.99f, 5.0f);
    const std::vector<int> near = row();
    EXPECT_GE(blended(near), 3);
    EXPECT_EQ(renderer->getDepthOfFieldParameters().y, 0.99f);

    // Without a tracked system the scene goes straight to the screen (the
    // square's system is hidden then).
    renderer->setAdvancedRenderingFeatures(false);
    // The row without effects is taken first as the reference; with the effects on and still no
    // pose, the frame must match it exactly.
    renderer->setTrackingValues({}, true);
    const std::vector<int> untracked = row();
    renderer->setAdvancedRenderingFeatures(true);
    EXPECT_EQ(row(), untracked);
}

TEST_F(PostEffectsTest, MotionBlurFollowsThePoseChangeButNotOnTheFirstFrame)
{
    renderer->setAdvancedRenderingFeatures(true);
    // A focal plane at 0.6 keeps the square sharp, so softness counted below comes from motion.
    renderer->setDepthOfFieldParameters(0.1f, 0.6f, 0.0f);
    renderer->setMotionBlurIntensity(4.0f);
    track(0.0f);
    // There is no earlier tracked pose to compare with yet, so the edge must stay sharp.
    EXPECT_LE(blended(row()), 1) << "first tracked frame";
    track(0.0f);
    EXPECT_LE(blended(row()), 1) << "no motion";
    // The square has moved 300 sideways since the last drawn frame, and this difference is what
    // the blur follows.
    track(300.0f);
    const int moving = blended(row());
    EXPECT_GE(moving, 3);
    renderer->setMotionBlurIntensity(0.0f);
    // The square moves by another 300, so the sharp edge is due to the intensity and not to a lack
    // of motion.
    track(600.0f);
    EXPECT_LE(blended(row()), 1) << "intensity 0";
}

// The square in the screen system, with the tracking values of every frame:
// the constant blur softens it as it does tracked content.
TEST_F(PostEffectsTest, ConstantBlurSoftensContentOfTheScreenSystem)
{
    geometry->setCoordinateSystemID(0);
    // Without a tracked pose the 1000 in front of the camera has to come from the translation; the
    // 4000 keeps the edge in the centre.
    geometry->setTranslation(Vector3d(4000.0f, 0.0f, -1000.0f));
    renderer->setTrackingValues({}, true);
    const std::vector<int> plain = row();
    expectEnds(plain, 250, 5);
    EXPECT_LE(blended(plain), 1);
    renderer->setConstantBlur(true);
    renderer->setConstantBlurIntensity(2.0f);
    for (int i = 0; i < 2; ++i) {
        renderer->setTrackingValues({}, true);
        const std::vector<int> blurred = row();
        EXPECT_GE(blended(blurred), 4) << i;
        expectEnds(blurred, 200, 40);
    }
}

TEST_F(PostEffectsTest, TargetsFollowTheScreenSize)
{
    track(0.0f);
    renderer->setConstantBlur(true);
    frame();
    MultiPassRendering* effects = engine->getPostEffects();
    ASSERT_NE(effects, nullptr);
    // Quarter sizes are rounded up for some targets and down for others: 30 / 4 = 7.5 gives 8 and
    // 7, and 50 / 4 = 12.5 gives 13 and 12. For 64 x 48 both agree. Rotated motion vectors are
    // expected for the case that is taller than wide.
    const struct {
        int w, h;
        int quarterW, quarterH, floorW, floorH;
        bool rotated;
    } cases[] = {
        {64, 48, 16, 12, 16, 12, false},
        {30, 50, 8, 13, 7, 12, true},
        {50, 30, 13, 8, 12, 7, false},
    };
    for (const auto& c : cases) {
        renderer->setViewport(0, 0, c.w, c.h);
        // A frame has to be drawn between the viewport change and the size checks, so that the
        // effects have run at the new size.
        frame();
        const vela::core::dimension2du full(static_cast<vela::u32>(c.w), static_cast<vela::u32>(c.h));
        const vela::core::dimension2du quarter(static_cast<vela::u32>(c.quarterW), static_cast<vela::u32>(c.quarterH));
        const vela::core::dimension2du floored(static_cast<vela::u32>(c.floorW), static_cast<vela::u32>(c.floorH));
        // By index, 0 and 5 have the full size, 1 to 4 the quarter rounded up, and 6 and 7 the
        // quarter rounded down.
        const vela::core::dimension2du sizes[MultiPassRendering::TARGET_COUNT] = {full,    quarter, quarter, quarter,
                                                                                quarter, full,    floored, floored};
        for (int i = 0; i < MultiPassRendering::TARGET_COUNT; ++i) {
            ASSERT_NE(effects->getTarget(i), nullptr) << i;
            EXPECT_EQ(effects->getTarget(i)->getSize(), sizes[i]) << c.w << "x" << c.h << " target " << i;
        }
        EXPECT_EQ(effects->usesRotatedMotionVectors(), c.rotated) << c.w << "x" << c.h;
        EXPECT_NE(effects->getSceneTarget()->getDepthTexture(), nullptr);
    }
    for (int i = 0; i < MultiPassRendering::PROGRAM_COUNT; ++i)
        EXPECT_GE(effects->getProgram(i), 0) << i;
    renderer->setViewport(0, 0, W, H);
}

TEST_F(PostEffectsTest, SettingsSurviveAContextLossAndCarryOverWithoutDoubling)
{
    track(0.0f);
    renderer->setConstantBlur(true);
    renderer->setConstantBlurIntensity(2.0f);
    const std::vector<int> blurred = row();
    // Motion blur and depth of field are set while the advanced features are off, so they do not
    // alter the picture and the row can still be compared with blurred.
    renderer->setMotionBlurIntensity(0.5f);
    EXPECT_FLOAT_EQ(renderer->getMotionBlurIntensity(), 0.5f);
    // The factor is twice the intensity, so 0.5 gives 1.0.
    EXPECT_FLOAT_EQ(engine->getPostEffects()->getMotionBlurFactor(), 1.0f);
    renderer->setDepthOfFieldParameters(0.2f, 0.7f, 0.3f);

    engine->reloadOpenGLResources();
    EXPECT_FLOAT_EQ(renderer->getMotionBlurIntensity(), 0.5f);
    EXPECT_FLOAT_EQ(renderer->getConstantBlurIntensity(), 2.0f);
    EXPECT_FLOAT_EQ(renderer->getDepthOfFieldParameters().z, 0.3f);
    EXPECT_EQ(row(), blurred);

    // Carried to a new renderer and back: the intensity stays what was set.
    NullRenderer other(0, nullptr);
    // Carrying the factor in place of the intensity would double the value with each transfer,
    // from 0.5 to 1.0.
    CarriedRendererSettings::readFrom(*renderer).applyTo(other, false, 1);
    EXPECT_FLOAT_EQ(other.getMotionBlurIntensity(), 0.5f);
    EXPECT_TRUE(other.isConstantBlurEnabled());
    // A new value, so that the 0.25 found at the end must have come from other and is not the 0.5
    // that renderer still held.
    other.setMotionBlurIntensity(0.25f);
    CarriedRendererSettings::readFrom(other).applyTo(*renderer, false, 1);
    EXPECT_FLOAT_EQ(renderer->getMotionBlurIntensity(), 0.25f);
    EXPECT_FLOAT_EQ(engine->getPostEffects()->getMotionBlurFactor(), 0.5f);
}

TEST(PostEffectsFocus, SweepWhileTheCameraFocuses)
{
    // The distance is 1.0 below 100, comes down to 0.2 at 300, is back up at 0.8 from 450 and
    // equals the second argument from 500 on. The pairs 99.9 and 100, and 499 and 500, fix two of
    // the boundaries.
    const float cases[][2] = {{0, 1.0f},    {99.9f, 1.0f}, {100, 0.9f}, {250, 0.5f}, {300, 0.2f},
                              {450, 0.8f},  {499, 0.8f},   {500, 0.6f}, {5000, 0.6f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(focusSweepDistance(c[0], 0.6f), c[1]) << c[0];
}

TEST(PostEffectsObject, DefaultsBeforeAnySetting)
{
    platform::egl::PbufferContext context;
    ASSERT_TRUE(makeContext(context));
    {
        // Built without the fixture, so no setter has run. The block around it destroys the
        // renderer before its context is released.
        std::unique_ptr<IRenderer> renderer(createRenderer(W, H, ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
        EXPECT_FLOAT_EQ(renderer->getMotionBlurIntensity(), 1.0f);
        EXPECT_FLOAT_EQ(renderer->getConstantBlurIntensity(), 1.0f);
        const Vector3d dof = renderer->getDepthOfFieldParameters();
        EXPECT_FLOAT_EQ(dof.x, 0.1f);
        EXPECT_FLOAT_EQ(dof.y, 0.6f);
        EXPECT_FLOAT_EQ(dof.z, 0.2f);
        EXPECT_FLOAT_EQ(static_cast<EngineRenderer*>(renderer.get())->getPostEffects()->getMotionBlurFactor(), 2.0f);
        EXPECT_FALSE(renderer->isAdvancedRenderingEnabled());
        EXPECT_FALSE(renderer->isConstantBlurEnabled());
    }
    context.release();
}

}  // namespace
}  // namespace trelvo

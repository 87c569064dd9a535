/*
 * Checks the radar overlay on a renderer: which geometries have a dot, where the dot sits, how
 * large it is and which texture it shows. The fixture tracks coordinate system 1 and creates small
 * models on it; the tests register these with a radar and find each dot again by its geometry.
 * Positions and visibility of dots follow from an update of the radar, so the tests call it after
 * a change and before they read positions or draw.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Shaders/BuiltInShaders.h"
#include "Rendering/Overlays/GeometryRadar.h"
#include "Rendering/Geometries/PlaneSceneNode.h"
#include "Rendering/Overlays/Radar.h"

#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/ITexture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

const int RW = 320;
const int RH = 240;

// A larger pbuffer: the radar keeps its size in pixels in a screen corner.
class RadarObjectsTest : public EngineRendererTest {
protected:
    // Does the set-up itself instead of calling the base version, because the context has to have
    // this size before the renderer is created for it. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override
    {
        level = getLogLevel();
        ASSERT_TRUE(makeContext(context, RW, RH)) << "no surfaceless EGL display with an OpenGL pbuffer";
        renderer.reset(createRenderer(RW, RH, ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
        ASSERT_EQ(renderer->getRendererType(), IRenderer::RENDERER_TYPE_ENGINE);
        // The static cast is valid only because the renderer type was asserted just before.
        engine = static_cast<EngineRenderer*>(renderer.get());
        renderer->setClearColor(0, 0, 0, 255);
        std::map<int32_t, TrackingValues> values;
        TrackingValues v;
        v.state = ETS_TRACKING;
        // Only the state is set, so system 1 counts as tracked with the default pose.
        values[1] = v;
        renderer->setTrackingValues(values, true);
    }
    // A model standing at t on coordinate system 1.
    IGeometry* object(const Vector3d& t)
    {
        // The empty string means that the model files are not written yet; later calls in the same
        // test reuse them.
        if (dir.empty()) {
            const std::string any = tempPath("x");
            // Cuts the separator and the "x" off the path, which leaves the directory.
            dir = any.substr(0, any.size() - 2);
            writeText(dir + "/o.obj", objText("o.mtl", 1.0f));
            writeText(dir + "/o.mtl", mtlText(""));
        }
        IGeometry* g = renderer->createGeometry(Path::fromUTF8((dir + "/o.obj").c_str()), Path());
        // A failed load is passed on as null, so callers have to check the result before using it.
        if (g)
            g->setTranslation(t);
        return g;
    }
    Radar* radar(float size = 100)
    {
        return dynamic_cast<Radar*>(renderer->createRadar(size));
    }
    // The geometry must have a dot, since the node lookup gives null after a geometry has been
    // taken off the radar. The dot hangs below the radar's overlay node.
    static Vector3d dotPosition(Radar* r, IGeometry* g)
    {
        const vela::core::vector3df p = r->getObjectNode(g)->getPosition();
        return Vector3d(p.X, p.Y, p.Z);
    }
    static float radarTurn(Radar* r)
    {
        const float a = r->getGeometry()->getRotation().getEulerAngleRadians().z;
        return std::fmod(a + 4 * 3.14159265f, 2 * 3.14159265f);
    }

    std::string dir;
};

TEST_F(RadarObjectsTest, DotsAreAddedRemovedAndScaled)
{
    Radar* r = radar();
    IGeometry* a = object(Vector3d(0, 1000, 0));
    IGeometry* b = object(Vector3d(1000, 0, 0));
    ASSERT_TRUE(a && b);
    // Taking the flag here discards changes from before, so the true read after the adds comes
    // from them.
    r->takeObjectsChanged();
    EXPECT_TRUE(r->add(a));
    // A geometry has at most one dot; adding it again is refused.
    EXPECT_FALSE(r->add(a));
    EXPECT_TRUE(r->add(b));
    EXPECT_TRUE(r->takeObjectsChanged());
    vela::scene::PlaneSceneNode* dot = r->getObjectNode(a);
    ASSERT_NE(dot, nullptr);
    EXPECT_STREQ(dot->getName(), "RadarOverlayObjectSceneNode");
    EXPECT_EQ(dot->getParent(), r->getGeometry()->getOverlayNode());
    // One below the largest signed 32-bit number, which puts the dot almost at the end of the
    // render order range.
    EXPECT_EQ(dot->RenderOrder, 2147483646);
    EXPECT_FLOAT_EQ(dot->getSize().Width, 8);
    ASSERT_NE(dot->getMaterial(0).TextureLayer[0].Texture, nullptr);
    EXPECT_STREQ(dot->getMaterial(0).TextureLayer[0].Texture->getName().getPath().c_str(),
                 L"RadarOverlayObjectDefaultTexture");

    // The new size also reaches dots that exist already: the default of 8 becomes 12 without
    // adding them again.
    r->setObjectsSize(12);
    EXPECT_FLOAT_EQ(r->getObjectNode(b)->getSize().Height, 12);
    r->setObjectsScale(2);
    EXPECT_FLOAT_EQ(r->getObjectScale(a).y, 2);
    // A scale for one dot overrides the common one for that dot alone, so the other keeps its 2.
    r->setObjectScale(b, Vector3d(3, 4, 5));
    EXPECT_FLOAT_EQ(r->getObjectScale(b).y, 4);
    EXPECT_FLOAT_EQ(r->getObjectScale(a).y, 2);
    IGeometry* stranger = object(Vector3d(0, 0, 0));
    // A scale of -1 is the answer for a geometry that is not registered.
    EXPECT_FLOAT_EQ(r->getObjectScale(stranger).x, -1);
    r->setObjectScale(stranger, 7);  // ignored
    EXPECT_FALSE(r->remove(stranger));
    EXPECT_FALSE(r->setObjectTexture(stranger, Path::fromUTF8("none.png")));

    // Unloading a registered geometry takes its dot away first.
    EXPECT_TRUE(renderer->unloadGeometry(b));
    EXPECT_EQ(r->getObjectNode(b), nullptr);
    // The one child left is the dot of the first geometry; unloading must remove the node as well
    // as the entry.
    EXPECT_EQ(r->getGeometry()->getOverlayNode()->getChildren().size(), 1u);
    EXPECT_TRUE(r->remove(a));
    EXPECT_FALSE(r->remove(a));
    EXPECT_EQ(r->getGeometry()->getOverlayNode()->getChildren().size(), 0u);
    // A removed geometry can be registered again, which gives removeAll two dots to clear.
    r->add(a);
    r->add(stranger);
    r->removeAll();
    EXPECT_EQ(r->getGeometry()->getOverlayNode()->getChildren().size(), 0u);
}

TEST_F(RadarObjectsTest, HiddenGeometriesKeepAnInvisibleDot)
{
    Radar* r = radar(100);
    IGeometry* near = object(Vector3d(0, 50000, 0));
    IGeometry* far = object(Vector3d(0, 100000, 0));
    IGeometry* hidden = object(Vector3d(0, 400000, 0));
    for (IGeometry* g : {near, far, hidden})
        ASSERT_TRUE(r->add(g));
    hidden->setRadarVisibility(false);
    r->update(0, nullptr);
    // The hidden one is left out of the scale as well.
    EXPECT_FALSE(r->getObjectNode(hidden)->isVisible());
    // The farthest geometry that counts is put at 42 and the others in proportion: 100000 gives 42
    // and 50000 gives 21. If the hidden one at 400000 counted, the far dot would sit at 10.5.
    EXPECT_NEAR(dotPosition(r, far).y, 42, 1e-3);
    EXPECT_NEAR(dotPosition(r, near).y, 21, 1e-3);
    // Hiding the geometry itself works like hiding it from the radar: its dot disappears and the
    // near one, now the farthest, moves out to 42.
    far->setVisible(false);
    r->update(0, nullptr);
    EXPECT_FALSE(r->getObjectNode(far)->isVisible());
    EXPECT_NEAR(dotPosition(r, near).y, 42, 1e-3);
    hidden->setRadarVisibility(true);
    far->setVisible(true);
    r->update(0, nullptr);
    EXPECT_TRUE(r->getObjectNode(hidden)->isVisible());
    // Back in the scale, the geometry at 400000 is the farthest again and takes the 42.
    EXPECT_NEAR(dotPosition(r, hidden).y, 42, 1e-3);
}

TEST_F(RadarObjectsTest, TexturesOfDotsAndBackground)
{
    Radar* r = radar();
    IGeometry* a = object(Vector3d(0, 1000, 0));
    r->add(a);
    // The failure is reported on the error stream, so capturing has to begin before the call.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r->setObjectsDefaultTexture(Path::fromUTF8("/nonexistent/dot.png")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Error: default texture for radar objects could not be created: /nonexistent/dot.png"),
              std::string::npos)
        << err;
    // The old texture stays.
    EXPECT_STREQ(r->getObjectNode(a)->getMaterial(0).TextureLayer[0].Texture->getName().getPath().c_str(),
                 L"RadarOverlayObjectDefaultTexture");

    unsigned char blue[4] = {0, 0, 255, 255};
    ImageStruct image(blue, 1, 1, common::ECF_RGBA8, true, 0, nullptr, 0);
    // A new default texture replaces the one on dots that are already there, as the first
    // geometry's dot shows.
    EXPECT_TRUE(r->setObjectsDefaultTexture("blue dot", image, false));
    vela::video::ITexture* texture = r->getObjectNode(a)->getMaterial(0).TextureLayer[0].Texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->getName().getPath().c_str(), L"blue dot");
    EXPECT_TRUE(engine->isManagedTexture(texture));
    // New dots get it too.
    IGeometry* b = object(Vector3d(0, 2000, 0));
    r->add(b);
    // Comparing pointers shows that the new dot shares the default texture rather than having a
    // copy.
    EXPECT_EQ(r->getObjectNode(b)->getMaterial(0).TextureLayer[0].Texture, texture);

    unsigned char green[4] = {0, 255, 0, 255};
    ImageStruct greenImage(green, 1, 1, common::ECF_RGBA8, true, 0, nullptr, 0);
    // A texture set for one dot leaves the default alone, so the other dot stays blue.
    EXPECT_TRUE(r->setObjectTexture(b, "green dot", greenImage, false));
    EXPECT_STREQ(r->getObjectNode(b)->getMaterial(0).TextureLayer[0].Texture->getName().getPath().c_str(),
                 L"green dot");
    EXPECT_STREQ(r->getObjectNode(a)->getMaterial(0).TextureLayer[0].Texture->getName().getPath().c_str(),
                 L"blue dot");
    EXPECT_TRUE(r->setBackgroundTexture("radar background", greenImage, false));
}


// A dot with a texture of its own keeps the dots' program: it shows the
// texture in its place, not a raw engine material.
TEST_F(RadarObjectsTest, ADotWithItsOwnTextureIsDrawnWithIt)
{
    Radar* r = radar(100);
    IGeometry* centre = object(Vector3d(0, 0, 0));
    IGeometry* north = object(Vector3d(0, 100000, 0));
    ASSERT_TRUE(r->add(centre));
    ASSERT_TRUE(r->add(north));
    unsigned char green[4] = {0, 255, 0, 255};
    ImageStruct greenImage(green, 1, 1, common::ECF_RGBA8, true, 0, nullptr, 0);
    ASSERT_TRUE(r->setObjectTexture(centre, "centre dot", greenImage, false));
    // Each round places the dots first and then draws them.
    for (int i = 0; i < 2; ++i) {
        r->update(0, nullptr);
        frame();
    }
    const int program = engine->getBuiltInShader(EBS_DIFFUSE_TRANSPARENT).materialType;
    // Giving a dot its own texture must leave its material type as it is; the other dot, still on
    // the default texture, serves as the comparison.
    EXPECT_EQ(static_cast<int>(r->getObjectNode(centre)->getMaterial(0).MaterialType), program);
    EXPECT_EQ(static_cast<int>(r->getObjectNode(north)->getMaterial(0).MaterialType), program);

    std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
    ASSERT_TRUE(image);
    // The row sums gy and ry are divided by the counts at the end to give the mean row of each
    // colour.
    int lit = 0, greenCount = 0, redCount = 0;
    double gy = 0, ry = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const Pixel p = pixelOf(*image, x, y);
            // The threshold of 30 ignores nearly black pixels; anything brighter counts, whatever
            // its colour.
            if (p.r + p.g + p.b > 30)
                ++lit;
            if (p.g > 150 && p.r < 80 && p.b < 80)
                ++greenCount, gy += y;
            if (p.r > 150 && p.g < 80 && p.b < 80)
                ++redCount, ry += y;
        }
    image->release();
    // Two small dots and nothing else.
    EXPECT_GT(greenCount, 4);
    EXPECT_GT(redCount, 4);
    // Two squares of 8 by 8 come to 128 pixels, so 200 leaves some room at the edges but not for a
    // larger lit area.
    EXPECT_LT(lit, 200);
    // North above the centre.
    if (greenCount > 0 && redCount > 0) {
        // Rows count downwards, so the smaller mean is higher on the screen. The EXPECT checks
        // above do not end the test, which is why the counts are tested again before dividing by
        // them.
        EXPECT_LT(ry / redCount, gy / greenCount);
    }
}

}  // namespace
}  // namespace trelvo

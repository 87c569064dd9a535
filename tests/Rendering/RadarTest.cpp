/*
 * Exercises the radar on a 320 x 240 surface: creation and replacement, adding and removing dots,
 * their placement, turn and textures, and finally the pixels on screen. Objects stand at plain
 * translations in millimetres instead of geographic locations. A test registers them with
 * Radar::add(), calls Radar::update() and reads the dots from the overlay node, whose turn they
 * share as its children. Since creating a radar replaces the previous one, tables that call
 * radar() per case start afresh, while the turning tests keep one radar through their cases.
 */
#include "EngineRendererTestSupport.h"
#include "GeometryFixtures.h"

#include "Rendering/GeometryRadar.h"
#include "Rendering/PlaneSceneNode.h"
#include "Rendering/Radar.h"

#include "engine/scene/ISceneManager.h"
#include "engine/video/ITexture.h"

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
class RadarTest : public EngineRendererTest {
protected:
    // EngineRendererTest::SetUp() is not called; the inherited context, renderer and engine are
    // filled here for the larger surface instead.
    void SetUp() override
    {
        level = getLogLevel();
        ASSERT_TRUE(makeContext(context, RW, RH)) << "no surfaceless EGL display with an OpenGL pbuffer";
        renderer.reset(createRenderer(RW, RH, ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
        ASSERT_EQ(renderer->getRendererType(), IRenderer::RENDERER_TYPE_ENGINE);
        // The cast relies on the type check above, which ends SetUp() for any other kind of
        // renderer.
        engine = static_cast<EngineRenderer*>(renderer.get());
        renderer->setClearColor(0, 0, 0, 255);
        std::map<int32_t, TrackingValues> values;
        TrackingValues v;
        v.state = ETS_TRACKING;
        values[1] = v;
        renderer->setTrackingValues(values, true);
    }
    // A model standing at t on coordinate system 1.
    IGeometry* object(const Vector3d& t)
    {
        // The model files are written on the first call only and reused by later objects of the
        // same test; a filled dir marks them as present.
        if (dir.empty()) {
            const std::string any = tempPath("x");
            dir = any.substr(0, any.size() - 2);
            writeText(dir + "/o.obj", objText("o.mtl", 1.0f));
            writeText(dir + "/o.mtl", mtlText(""));
        }
        IGeometry* g = renderer->createGeometry(Path::fromUTF8((dir + "/o.obj").c_str()), Path());
        if (g)
            g->setTranslation(t);
        return g;
    }
    Radar* radar(float size = 100)
    {
        return dynamic_cast<Radar*>(renderer->createRadar(size));
    }
    // The geometry has to be registered with the radar, because the node found for it is
    // dereferenced without a check.
    static Vector3d dotPosition(Radar* r, IGeometry* g)
    {
        const vela::core::vector3df p = r->getObjectNode(g)->getPosition();
        return Vector3d(p.X, p.Y, p.Z);
    }
    // Brings the turn about z into [0, 2 pi) so that equal directions compare as equal: -3 pi / 2
    // + 4 pi is 5 pi / 2, which leaves pi / 2. Adding 4 pi first matters because fmod keeps the
    // sign of its first argument. A turn of about zero could land at either end of the range.
    static float radarTurn(Radar* r)
    {
        const float a = r->getGeometry()->getRotation().getEulerAngleRadians().z;
        return std::fmod(a + 4 * 3.14159265f, 2 * 3.14159265f);
    }
    // Centre of the pixels close to colour c.
    bool centroid(const RGBA& c, float& x, float& y, int& count)
    {
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        if (!image)
            return false;
        double sx = 0, sy = 0;
        count = 0;
        for (int j = 0; j < image->height; ++j)
            for (int i = 0; i < image->width; ++i) {
                const Pixel p = pixelOf(*image, i, j);
                // A channel may be off by up to 59, which admits blended edge pixels yet keeps
                // pure red and pure green apart.
                if (std::abs(p.r - c.r) < 60 && std::abs(p.g - c.g) < 60 && std::abs(p.b - c.b) < 60) {
                    sx += i, sy += j;
                    ++count;
                }
            }
        image->release();
        // Without a match x and y stay unwritten, so callers must test the result before they use
        // them.
        if (count == 0)
            return false;
        x = static_cast<float>(sx / count);
        y = static_cast<float>(sy / count);
        return true;
    }

    std::string dir;
};

TEST_F(RadarTest, CreationDefaultsAndReplacement)
{
    Radar* r = radar(100);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(renderer->getRadar(), r);
    GeometryRadar* g = r->getGeometry();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getType(), EGEOMETRY_TYPE_RADAR);
    // Anchored to the screen; its own coordinate system comes back without the anchor.
    EXPECT_TRUE(g->isRelativeToScreen());
    r->setRelativeToScreen(0, 0);
    EXPECT_EQ(g->getCoordinateSystemID(), EngineRenderer::RADAR_COS_ID);
    r->setRelativeToScreen(IGeometry::ANCHOR_BR);
    EXPECT_FALSE(r->isPickingEnabled());
    EXPECT_FLOAT_EQ(r->getSize(), 100);
    EXPECT_FLOAT_EQ(r->getBorder(), 8);
    EXPECT_FLOAT_EQ(r->getObjectsSize(), 8);
    EXPECT_FLOAT_EQ(r->getObjectsScale().x, 1);
    EXPECT_EQ(r->getRelativeToScreen(), IGeometry::ANCHOR_BR);
    EXPECT_EQ(g->getRenderOrder(), 2147483645);
    EXPECT_STREQ(g->getSceneNode()->getName(), "RadarBackgroundSceneNode");
    EXPECT_STREQ(g->getOverlayNode()->getName(), "RadarOverlaySceneNode");
    EXPECT_TRUE(r->takeObjectsChanged());
    EXPECT_FALSE(r->takeObjectsChanged());
    // The radar's own drawing is listed like a loaded geometry, which is also why unloadGeometry()
    // accepts it further down.
    const stlcompat::Vector<IGeometry*> listed = renderer->getLoadedGeometries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], g);

    // A second radar replaces the first and its geometry.
    Radar* second = radar(60);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(renderer->getRadar(), second);
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 1u);
    EXPECT_FLOAT_EQ(second->getSize(), 60);
    // Resizing works on the live radar; no new one is created for it.
    second->setSize(80);
    EXPECT_FLOAT_EQ(second->getSize(), 80);

    // Unloading the radar's geometry deletes the radar.
    EXPECT_TRUE(renderer->unloadGeometry(second->getGeometry()));
    // The radar went with its geometry, so second dangles from here on and only the renderer may
    // be asked.
    EXPECT_EQ(renderer->getRadar(), nullptr);
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 0u);
}

TEST_F(RadarTest, DotsAreAddedRemovedAndScaled)
{
    Radar* r = radar();
    IGeometry* a = object(Vector3d(0, 1000, 0));
    IGeometry* b = object(Vector3d(1000, 0, 0));
    ASSERT_TRUE(a && b);
    // Lowers the flag raised by creating the radar, so that the check after the two add() calls
    // sees a change made by them.
    r->takeObjectsChanged();
    EXPECT_TRUE(r->add(a));
    // A geometry has at most one dot; adding it again is refused and reported as false.
    EXPECT_FALSE(r->add(a));
    EXPECT_TRUE(r->add(b));
    EXPECT_TRUE(r->takeObjectsChanged());
    vela::scene::PlaneSceneNode* dot = r->getObjectNode(a);
    ASSERT_NE(dot, nullptr);
    EXPECT_STREQ(dot->getName(), "RadarOverlayObjectSceneNode");
    // Hanging below the overlay node makes the dot turn with it, without a change to the dot's own
    // position.
    EXPECT_EQ(dot->getParent(), r->getGeometry()->getOverlayNode());
    EXPECT_EQ(dot->RenderOrder, 2147483646);
    EXPECT_FLOAT_EQ(dot->getSize().Width, 8);
    ASSERT_NE(dot->getMaterial(0).TextureLayer[0].Texture, nullptr);
    EXPECT_STREQ(dot->getMaterial(0).TextureLayer[0].Texture->getName().getPath().c_str(),
                 L"RadarOverlayObjectDefaultTexture");

    // The new size reaches dots that already exist, not only those added later.
    r->setObjectsSize(12);
    EXPECT_FLOAT_EQ(r->getObjectNode(b)->getSize().Height, 12);
    r->setObjectsScale(2);
    EXPECT_FLOAT_EQ(r->getObjectScale(a).y, 2);
    // A dot's own scale replaces the common one for that dot alone: b goes to 4 while a stays at
    // 2.
    r->setObjectScale(b, Vector3d(3, 4, 5));
    EXPECT_FLOAT_EQ(r->getObjectScale(b).y, 4);
    EXPECT_FLOAT_EQ(r->getObjectScale(a).y, 2);
    // Loaded in the renderer but never added to the radar, so lookups give -1 and changes are
    // ignored or answered with false.
    IGeometry* stranger = object(Vector3d(0, 0, 0));
    EXPECT_FLOAT_EQ(r->getObjectScale(stranger).x, -1);
    r->setObjectScale(stranger, 7);  // ignored
    EXPECT_FALSE(r->remove(stranger));
    EXPECT_FALSE(r->setObjectTexture(stranger, Path::fromUTF8("none.png")));

    // Unloading a registered geometry takes its dot away first.
    EXPECT_TRUE(renderer->unloadGeometry(b));
    // The geometry is already gone; its address serves only as a key and must not be dereferenced.
    // The one child left is the dot of a.
    EXPECT_EQ(r->getObjectNode(b), nullptr);
    EXPECT_EQ(r->getGeometry()->getOverlayNode()->getChildren().size(), 1u);
    EXPECT_TRUE(r->remove(a));
    EXPECT_FALSE(r->remove(a));
    EXPECT_EQ(r->getGeometry()->getOverlayNode()->getChildren().size(), 0u);
    // Fills the overlay with two dots again, so that removeAll() has something to clear.
    r->add(a);
    r->add(stranger);
    r->removeAll();
    EXPECT_EQ(r->getGeometry()->getOverlayNode()->getChildren().size(), 0u);
}

// A dot's distance is (size / 2 - border) times the horizontal distance over the farthest one. For
// (30000, 40000) that distance is 50000, so the rim of 42 splits into 25.2 and 33.6, with x
// negated. In the third case the rim is 30 - 10 = 20; if the height of 5000 counted, the farthest
// distance would be about 11180 and the second dot would sit near 17.9 instead of 20.
TEST_F(RadarTest, DotsArePlacedByDistance)
{
    struct Case {
        const char* what;
        float size, border;
        std::vector<Vector3d> positions;  // millimetres around the device
        std::vector<Vector3d> dots;       // expected overlay positions
    };
    const Case cases[] = {
        {"50 m and 100 m north", 100, 8, {{0, 50000, 0}, {0, 100000, 0}}, {{0, 21, 0.1f}, {0, 42, 0.1f}}},
        {"east is mirrored into the engine frame", 100, 8, {{30000, 40000, 0}}, {{-25.2f, 33.6f, 0.1f}}},
        {"height does not count", 60, 10, {{0, -10000, 5000}, {10000, 0, 0}}, {{0, -20, 0.1f}, {-20, 0, 0.1f}}},
        {"all at the device: the centre", 100, 8, {{0, 0, 0}}, {{0, 0, 0.1f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Radar* r = radar(c.size);
        // The border changes the rim and so has to be set before update() places the dots.
        r->setBorder(c.border);
        std::vector<IGeometry*> objects;
        for (const Vector3d& p : c.positions) {
            objects.push_back(object(p));
            ASSERT_TRUE(r->add(objects.back()));
        }
        r->update(0, nullptr);
        for (size_t i = 0; i < objects.size(); ++i) {
            const Vector3d d = dotPosition(r, objects[i]);
            // If the farthest distance of zero in the last case were divided by, the result would
            // be NaN, which fails EXPECT_NEAR.
            EXPECT_NEAR(d.x, c.dots[i].x, 1e-3) << i;
            EXPECT_NEAR(d.y, c.dots[i].y, 1e-3) << i;
            EXPECT_NEAR(d.z, c.dots[i].z, 1e-6) << i;
            EXPECT_TRUE(r->getObjectNode(objects[i])->isVisible());
        }
        for (IGeometry* g : objects)
            renderer->unloadGeometry(g);
    }
}

// A geometry drops out of the radar either through setRadarVisibility() or by being invisible
// itself. In both cases its dot stays registered, and the remaining ones are spread over the full
// rim again.
TEST_F(RadarTest, HiddenGeometriesKeepAnInvisibleDot)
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
    // If the hidden geometry at 400 m still counted, this dot would sit at 42 * 100 / 400 = 10.5.
    EXPECT_NEAR(dotPosition(r, far).y, 42, 1e-3);
    EXPECT_NEAR(dotPosition(r, near).y, 21, 1e-3);
    far->setVisible(false);
    r->update(0, nullptr);
    EXPECT_FALSE(r->getObjectNode(far)->isVisible());
    // With the one at 100 m invisible, the one at 50 m is the farthest and moves from 21 out to
    // the rim.
    EXPECT_NEAR(dotPosition(r, near).y, 42, 1e-3);
    hidden->setRadarVisibility(true);
    far->setVisible(true);
    r->update(0, nullptr);
    EXPECT_TRUE(r->getObjectNode(hidden)->isVisible());
    // Back in view, the one at 400 m sets the scale again without having been added anew.
    EXPECT_NEAR(dotPosition(r, hidden).y, 42, 1e-3);
}

// The heading cases follow heading + 90 * (screenRotation + 1) degrees, so 30 at rotation 3 comes
// to 390, or 30. An attitude is reduced to its third row and takes precedence: the fifth case also
// sets heading 30, which alone would give 120 degrees instead of 90.
TEST_F(RadarTest, TurnsByHeadingOrAttitude)
{
    const float pi = 3.14159265f;
    struct Case {
        const char* what;
        int screenRotation;
        bool heading;
        float headingDegrees;
        bool attitude;
        Rotation attitudeValue;
        float turn;  // radians in [0, 2 pi)
    };
    const Case cases[] = {
        {"heading 30, rotation 1", 1, true, 30, false, Rotation(), 3.6651914f},
        {"heading 30, rotation 0", 0, true, 30, false, Rotation(), 120 * pi / 180},
        {"heading 30, rotation 2", 2, true, 30, false, Rotation(), 300 * pi / 180},
        {"heading 30, rotation 3", 3, true, 30, false, Rotation(), 30 * pi / 180},
        // Third attitude row (-1, 0, 0): -atan2(0, -1) - pi / 2 = -3 pi / 2.
        {"attitude before heading", 0, true, 30, true, Rotation(0, pi / 2, 0), pi / 2},
        // Third row (0, 1, 0) after a quarter turn about x: -pi.
        {"attitude about x", 0, false, 0, true, Rotation(pi / 2, 0, 0), pi},
    };
    // One radar serves the whole table, so the expected values hold only if update() sets the turn
    // outright and does not add to the previous one.
    Radar* r = radar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh values for each case, so that no timestamp from an earlier one makes a heading or
        // attitude count.
        SensorValues values;
        if (c.heading) {
            values.heading = c.headingDegrees;
            values.headingTimestamp = 1;
        }
        if (c.attitude) {
            values.attitude = c.attitudeValue;
            values.attitudeTimestamp = 1;
        }
        r->update(c.screenRotation, &values);
        EXPECT_NEAR(radarTurn(r), c.turn, 1e-4);
        // The overlay turns; the background does not.
        EXPECT_NEAR(r->getGeometry()->getSceneNode()->getRotation().getLength(), 0.0f, 1e-4);
    }
    // Without a heading or attitude, or without values, the turn stays.
    const float before = radarTurn(r);
    SensorValues none;
    r->update(0, &none);
    r->update(0, nullptr);
    EXPECT_NEAR(radarTurn(r), before, 1e-6);
}

// Three levels are told apart: the default texture shared by the dots, a texture given to one dot,
// and the background's. A new default reaches existing dots as well as later ones.
TEST_F(RadarTest, TexturesOfDotsAndBackground)
{
    Radar* r = radar();
    IGeometry* a = object(Vector3d(0, 1000, 0));
    r->add(a);
    testing::internal::CaptureStderr();
    // A path that cannot be loaded gives false and a logged error and must leave the dots as they
    // were.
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
    EXPECT_TRUE(r->setObjectsDefaultTexture("blue dot", image, false));
    vela::video::ITexture* texture = r->getObjectNode(a)->getMaterial(0).TextureLayer[0].Texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->getName().getPath().c_str(), L"blue dot");
    EXPECT_TRUE(engine->isManagedTexture(texture));
    // New dots get it too.
    IGeometry* b = object(Vector3d(0, 2000, 0));
    r->add(b);
    // The same texture object as on the first dot, not a second one of the same name.
    EXPECT_EQ(r->getObjectNode(b)->getMaterial(0).TextureLayer[0].Texture, texture);

    unsigned char green[4] = {0, 255, 0, 255};
    ImageStruct greenImage(green, 1, 1, common::ECF_RGBA8, true, 0, nullptr, 0);
    // Only the dot of b takes the green texture; the other keeps the common blue one, as the
    // checks below show.
    EXPECT_TRUE(r->setObjectTexture(b, "green dot", greenImage, false));
    EXPECT_STREQ(r->getObjectNode(b)->getMaterial(0).TextureLayer[0].Texture->getName().getPath().c_str(),
                 L"green dot");
    EXPECT_STREQ(r->getObjectNode(a)->getMaterial(0).TextureLayer[0].Texture->getName().getPath().c_str(),
                 L"blue dot");
    EXPECT_TRUE(r->setBackgroundTexture("radar background", greenImage, false));
}

// Read back: a red dot north of a green centre dot, turned with the heading.
TEST_F(RadarTest, DotsOnScreenTurnWithTheHeading)
{
    Radar* r = radar(100);
    IGeometry* centre = object(Vector3d(0, 0, 0));
    IGeometry* north = object(Vector3d(0, 100000, 0));
    for (IGeometry* g : {centre, north})
        ASSERT_TRUE(r->add(g));
    unsigned char green[4] = {0, 255, 0, 255};
    ImageStruct greenImage(green, 1, 1, common::ECF_RGBA8, true, 0, nullptr, 0);
    // The centre dot gets its own colour so that the two can be told apart in the screenshot; the
    // other keeps the red default.
    ASSERT_TRUE(r->setObjectTexture(centre, "centre dot", greenImage, false));

    struct Case {
        float heading;
        float dx, dy;  // direction of the red dot from the green one on screen (y down)
    };
    // Heading -90 at rotation 0 gives no turn: north stays up.
    const Case cases[] = {{-90, 0, -1}, {90, 0, 1}, {0, -1, 0}, {180, 1, 0}};
    // The turn is heading + 90 degrees at rotation 0, counted from north up: heading 90 gives 180
    // and points down, heading 0 gives 90 and points left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        SensorValues values;
        values.heading = c.heading;
        values.headingTimestamp = 1;
        r->update(0, &values);
        frame();
        // The first frame after a change places the anchored radar; the second shows it.
        frame();
        float gx, gy, rx, ry;
        int gn, rn;
        ASSERT_TRUE(centroid(RGBA{0, 255, 0, 255}, gx, gy, gn));
        ASSERT_TRUE(centroid(RGBA{255, 0, 0, 255}, rx, ry, rn));
        // Both in the bottom-right corner.
        EXPECT_GT(gx, RW / 2);
        EXPECT_GT(gy, RH / 2);
        const float length = std::sqrt((rx - gx) * (rx - gx) + (ry - gy) * (ry - gy));
        // Keeps the divisions below from a zero length and shows that the two dots really lie
        // apart.
        ASSERT_GT(length, 5);
        // Only the direction is compared, so the result does not depend on the radar's size in
        // pixels.
        EXPECT_NEAR((rx - gx) / length, c.dx, 0.1f);
        EXPECT_NEAR((ry - gy) / length, c.dy, 0.1f);
    }
}

}  // namespace
}  // namespace trelvo

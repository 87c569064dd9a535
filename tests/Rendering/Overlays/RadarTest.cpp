/*
 * Drives the radar overlay through the renderer and checks its defaults, dot distances, turn and
 * drawn pixels. Models are placed by latitude north of a fixed device location and registered with
 * Radar::add(); Radar::update() then works out the dot positions and the overlay's turn, which the
 * tests read from the scene nodes or from a screenshot. The renderer holds one radar at a time, so
 * after a second call of radar() the earlier pointer must not be used. Half the radar's size less
 * its border is the rim, and the farthest shown geometry lies on it.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Overlays/GeometryRadar.h"
#include "Rendering/Geometries/PlaneSceneNode.h"
#include "Rendering/Overlays/Radar.h"

#include "engine/scene/manager/ISceneManager.h"

#include <cmath>
#include <map>
#include <thread>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

const double kEarthRadius = 6371009.0;

// Turns an arc length along the meridian into degrees of latitude: 100 m is 100 / 6371009 * 180 /
// pi, about 0.0009 degrees. The longitude stays at 11, so the point lies due north of the device
// at (48, 11).
LLACoordinate north(double metres)
{
    return LLACoordinate(48.0 + metres / kEarthRadius * 180.0 / M_PI, 11.0, 0, 0);
}

// Sets the timestamp together with the heading; values with neither timestamp set are the case in
// which the overlay keeps its turn.
SensorValues headingValues(float heading)
{
    SensorValues v;
    v.heading = heading;
    v.headingTimestamp = 1.0;
    return v;
}

class RadarTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        // tempPath("x") ends in a separator and the x; cutting these two characters leaves the
        // directory for both model files.
        const std::string any = tempPath("x");
        dir = any.substr(0, any.size() - 2);
        writeText(dir + "/quad.obj", objText("quad.mtl", 1.0f));
        writeText(dir + "/quad.mtl", mtlText(""));
        renderer->setClearColor(0, 0, 0, 255);
        std::map<int32_t, TrackingValues> values;
        values[1].state = ETS_TRACKING;
        renderer->setTrackingValues(values, true);
    }
    // A model at metres north of the device, placed by location.
    Geometry* placedNorth(double metres)
    {
        Geometry* g = dynamic_cast<Geometry*>(
            renderer->createGeometry(Path::fromUTF8((dir + "/quad.obj").c_str()), Path()));
        if (g) {
            g->setTranslationLLA(north(metres));
            // The device location handed in is the same (48, 11) that north() starts from, so only
            // the northward distance remains.
            g->updateTranslationLLA(LLACoordinate(48.0, 11.0, 0, 0), true, 0, 0);
        }
        return g;
    }
    Radar* radar(float size)
    {
        return dynamic_cast<Radar*>(renderer->createRadar(size));
    }
    std::string dir;
};

TEST_F(RadarTest, CreationNodesAndDefaults)
{
    Radar* r = radar(100);
    ASSERT_TRUE(r);
    EXPECT_EQ(renderer->getRadar(), r);
    GeometryRadar* g = r->getGeometry();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->getType(), EGEOMETRY_TYPE_RADAR);
    EXPECT_FALSE(g->isPickingEnabled());
    EXPECT_EQ(r->getRelativeToScreen(), IGeometry::ANCHOR_BR);
    // One less than the render order of the dots checked below, which puts them after the radar's
    // own drawing.
    EXPECT_EQ(g->getRenderOrder(), 2147483645);
    EXPECT_STREQ(g->getOverlayNode()->getName(), "RadarOverlaySceneNode");
    EXPECT_STREQ(g->getBackgroundNode()->getName(), "RadarBackgroundSceneNode");
    EXPECT_EQ(r->getBorder(), 8.0f);
    EXPECT_EQ(r->getObjectsSize(), 8.0f);
    EXPECT_EQ(r->getSize(), 100.0f);
    // Reading the flag clears it: a new radar starts with it raised and the second call finds it
    // lowered.
    EXPECT_TRUE(r->takeObjectsChanged());
    EXPECT_FALSE(r->takeObjectsChanged());

    Geometry* a = placedNorth(10);
    ASSERT_TRUE(a);
    EXPECT_TRUE(r->add(a));
    EXPECT_FALSE(r->add(a));
    EXPECT_TRUE(r->takeObjectsChanged());
    vela::scene::PlaneSceneNode* dot = r->getObjectNode(a);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->RenderOrder, 2147483646);
    EXPECT_EQ(dot->getSize().Width, 8.0f);
    // The pointer is only a key that was never added, so the lookup must not dereference it. An
    // unknown geometry answers -1 on each axis.
    const Vector3d none = r->getObjectScale(reinterpret_cast<IGeometry*>(0x1));
    EXPECT_EQ(none.x, -1.0f);
    EXPECT_EQ(none.y, -1.0f);
    EXPECT_EQ(none.z, -1.0f);
    // The common scale reaches the dot already added; the single scale set afterwards replaces it
    // for this geometry.
    r->setObjectsScale(2.0f);
    EXPECT_EQ(r->getObjectScale(a).y, 2.0f);
    r->setObjectScale(a, Vector3d(1, 3, 1));
    EXPECT_EQ(r->getObjectScale(a).y, 3.0f);
    r->setObjectsSize(5.0f);
    EXPECT_EQ(dot->getSize().Height, 5.0f);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r->setObjectsDefaultTexture(Path::fromUTF8((dir + "/none.png").c_str())));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "ERROR: Error: default texture for radar objects could not be created: "),
              std::string::npos);

    // Unloading a registered geometry takes its dot; unloading the drawing deletes the radar.
    EXPECT_TRUE(renderer->unloadGeometry(a));
    EXPECT_EQ(r->getObjectNode(a), nullptr);
    EXPECT_TRUE(renderer->unloadGeometry(g));
    EXPECT_EQ(renderer->getRadar(), nullptr);
    EXPECT_TRUE(renderer->getLoadedGeometries().empty());

    // Off the renderer's thread.
    IRadar* off = reinterpret_cast<IRadar*>(1);
    testing::internal::CaptureStderr();
    std::thread([&] { off = renderer->createRadar(50); }).join();
    // The pointer started out non-null, so nullptr here can only be what createRadar() returned on
    // the other thread.
    EXPECT_EQ(off, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: Radar can only be created in the renderer thread"),
              std::string::npos);
    // A new radar replaces the old one and its drawing.
    radar(50);
    radar(60);
    // The model and the first drawing were unloaded above, so the single entry is the drawing of
    // the last radar.
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 1u);
    EXPECT_EQ(renderer->getRadar()->getSize(), 60.0f);
}

// With size 100 and the default border of 8 the rim lies at 100 / 2 - 8 = 42. A dot sits at 42
// times its distance over the farthest one, so 10 m out of 40 m gives 10.5. A lone geometry at the
// device makes the farthest distance zero, and its dot has to stay in the centre.
TEST_F(RadarTest, DotDistancesFollowTheFarthestGeometry)
{
    const struct {
        const char* what;
        std::vector<double> metres;  // north of the device
        std::vector<float> drawn;    // distance of each dot from the centre
    } rows[] = {
        {"50 m and 100 m", {50, 100}, {21, 42}},
        {"one at the device", {0}, {0}},
        {"three", {10, 20, 40}, {10.5f, 21, 42}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Radar* r = radar(100);
        ASSERT_TRUE(r);
        std::vector<Geometry*> placed;
        for (double m : row.metres) {
            placed.push_back(placedNorth(m));
            ASSERT_TRUE(r->add(placed.back()));
        }
        r->update(0, nullptr);
        for (size_t i = 0; i < placed.size(); ++i) {
            const vela::core::vector3df p = r->getObjectNode(placed[i])->getPosition();
            EXPECT_NEAR(p.X, 0.0f, 1e-3);
            EXPECT_NEAR(p.Y, row.drawn[i], 1e-2);
            EXPECT_NEAR(p.Z, 0.1f, 1e-6);
        }
        // Hidden from the radar: the dot stays but is not shown, and no longer counts.
        placed.back()->setRadarVisibility(false);
        // The dot is looked at after another update(), which carries the change of visibility over
        // to it.
        r->update(0, nullptr);
        EXPECT_FALSE(r->getObjectNode(placed.back())->isVisible());
        placed.back()->setRadarVisibility(true);
        r->update(0, nullptr);
        EXPECT_TRUE(r->getObjectNode(placed.back())->isVisible());
        for (Geometry* g : placed)
            renderer->unloadGeometry(g);
    }
    // Without a location the translation counts (x mirrored into the overlay).
    Radar* r = radar(100);
    Geometry* g = dynamic_cast<Geometry*>(renderer->createGeometry(Path::fromUTF8((dir + "/quad.obj").c_str()), Path()));
    // The horizontal length is 500 and the height of 900 is left out, which gives the factors 0.6
    // and 0.8. As the only dot it lies on the rim, at -25.2 and 33.6.
    g->setTranslation(Vector3d(300, 400, 900));
    r->add(g);
    r->update(0, nullptr);
    EXPECT_NEAR(r->getObjectNode(g)->getPosition().X, -42 * 0.6f, 1e-3);
    EXPECT_NEAR(r->getObjectNode(g)->getPosition().Y, 42 * 0.8f, 1e-3);
}

// The heading rows follow heading + 90 * (screenRotation + 1) degrees: 30 at rotation 1 gives 210
// degrees, or 3.6651914, and 30 at rotation 2 gives 300, written as -60. The last row sets both
// sources, and the attitude wins: the heading alone would give 120 degrees, the row expects -90.
TEST_F(RadarTest, TheOverlayTurnsByHeadingOrAttitude)
{
    Radar* r = radar(100);
    ASSERT_TRUE(r);
    vela::scene::ISceneNode* overlay = r->getGeometry()->getOverlayNode();
    const struct {
        const char* what;
        float heading;
        int screenRotation;
        bool attitude;
        double turn;  // radians, as handed to the geometry's rotation
    } rows[] = {
        {"30 degrees, rotation 1", 30, 1, false, 3.6651914},
        {"30 degrees, rotation 0", 30, 0, false, 120 * M_PI / 180},
        {"30 degrees, rotation 2", 30, 2, false, -60 * M_PI / 180},
        {"30 degrees, rotation 3", 30, 3, false, 30 * M_PI / 180},
        {"0 degrees, rotation 0", 0, 0, false, M_PI / 2},
        {"level attitude over any heading", 30, 0, true, -M_PI / 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SensorValues v = headingValues(row.heading);
        if (row.attitude) {
            v.attitude = Rotation();
            v.attitudeTimestamp = 1.0;
        }
        r->update(row.screenRotation, &v);
        // The engine turns the other way about z (mirrored x).
        const double expected = std::remainder(-row.turn * 180 / M_PI, 360.0);
        // The difference is wrapped once more so that angles on either side of 180 and -180
        // compare as equal. In the first row -210 has become 150.
        EXPECT_NEAR(std::remainder(overlay->getRotation().Z - expected, 360.0), 0.0, 1e-2)
            << overlay->getRotation().Z;
        EXPECT_NEAR(overlay->getRotation().X, 0.0, 1e-3);
        EXPECT_NEAR(overlay->getRotation().Y, 0.0, 1e-3);
        // The background does not turn.
        EXPECT_EQ(r->getGeometry()->getBackgroundNode()->getRotation().Z, 0.0f);
    }
    // Without a heading or attitude nothing turns.
    const float before = overlay->getRotation().Z;
    SensorValues empty;
    // Values without timestamps must leave the last row's turn exactly as it was, not set it back
    // to zero.
    r->update(0, &empty);
    EXPECT_EQ(overlay->getRotation().Z, before);
}

// Reads the dot back as pixels. Size 40 with border 8 puts the rim at 20 - 8 = 12 units from the
// centre, which is the 12 in the table.
TEST_F(RadarTest, DotsAreDrawnWhereTheyLieAndTurnWithTheHeading)
{
    Radar* r = radar(40);
    ASSERT_TRUE(r);
    // One unit a pixel at the viewport centre.
    r->setRelativeToScreen(IGeometry::ANCHOR_CC, 0);
    r->setObjectsSize(4);
    Geometry* g = placedNorth(100);
    ASSERT_TRUE(g);
    ASSERT_TRUE(r->add(g));
    // The model itself, far up north, is too small to show.
    g->setScale(0.0001f);
    // Averages the clearly red pixels, taken at their centres (+ 0.5) so that the result compares
    // with W / 2 and H / 2. The centre goes out by reference because the ASSERT macros need a
    // function returning void; a failed one leaves only the lambda, and the row's own checks still
    // run.
    auto redCentre = [&](float& cx, float& cy) {
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        ASSERT_TRUE(image);
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Pixel p = pixelOf(*image, x, y);
                if (p.r > 150 && p.g < 80 && p.b < 80)
                    sx += x + 0.5, sy += y + 0.5, ++n;
            }
        image->release();
        // A dot of 4 x 4 units covers about 16 pixels, so a count outside 5 to 29 means it is
        // missing, cut off or mixed with something else.
        ASSERT_GT(n, 4);
        EXPECT_LT(n, 30);
        cx = static_cast<float>(sx / n);
        cy = static_cast<float>(sy / n);
    };
    // The row without a heading has to come first: update() with null values keeps the current
    // turn, so north is up only while the radar is new.
    const struct {
        const char* what;
        float heading;
        float dx, dy;  // dot centre from the viewport centre, pixels (y down)
    } rows[] = {
        {"no heading yet: north is up", -1, 0, -12},
        {"heading 90: north at the bottom", 90, 0, 12},
        {"heading 0: north to the left", 0, -12, 0},
        {"heading 180: north to the right", 180, 12, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SensorValues v = headingValues(row.heading);
        // Two rounds, since the anchored radar is placed during the first frame after a change and
        // seen there in the second.
        for (int i = 0; i < 2; ++i) {
            r->update(0, row.heading < 0 ? nullptr : &v);
            frame();
        }
        float cx = 0, cy = 0;
        redCentre(cx, cy);
        EXPECT_NEAR(cx - W / 2.0f, row.dx, 1.5f);
        EXPECT_NEAR(cy - H / 2.0f, row.dy, 1.5f);
    }
}

}  // namespace
}  // namespace trelvo

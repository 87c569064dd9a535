/*
 * Places geometries by geographic position or by screen anchor and compares the result with
 * worked-out numbers and with the pixels that reach the frame. The geographic tests shift a device
 * position by some metres, hand both points to the geometry and read back the offset in
 * millimetres together with the node's transform. The pixel tests draw a red shape on black, take
 * a screenshot and compare the red area with the rectangle the geometry reports for itself. The
 * fixture's temporary files, renderer and coordinate system 1 are the ground they share. A target
 * position has to be set and then updated against a device position before an offset can be read.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/GeometryPlane.h"
#include "Rendering/Geometries/ImageBillboard.h"

#include "engine/scene/manager/ISceneManager.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

const double kEarthRadius = 6371009.0;

// A point metres north and east of (lat, lon).
LLACoordinate moved(double lat, double lon, double north, double east)
{
    // Arc length over radius gives the angle in radians, then degrees: 100 m north is about 0.0009
    // degrees.
    const double dLat = north / kEarthRadius * 180.0 / M_PI;
    // Meridians close up towards the poles, so the radius shrinks by cos(lat). At 48 degrees that
    // factor is about 0.669, and a metre east is about 1.5 times as many degrees as a metre north.
    // The formula fails at the poles, where the cosine reaches zero.
    const double dLon = east / (kEarthRadius * std::cos(lat * M_PI / 180.0)) * 180.0 / M_PI;
    return LLACoordinate(lat + dLat, lon + dLon, 0, 0);
}

class GeometryPlacementTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the renderer is used further down.
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        // Cuts the last two characters, a separator and the "x", to leave the bare directory. This
        // relies on the path ending in exactly those two.
        dir = any.substr(0, any.size() - 2);
        writeText(dir + "/quad.obj", objText("quad.mtl", 1.0f));
        writeText(dir + "/quad.mtl", mtlText(""));
        writeSolidImage(dir + "/red.png", RGBA{255, 0, 0, 255});
        // The black background keeps empty pixels out of both the red and the white match.
        renderer->setClearColor(0, 0, 0, 255);
        // System 1 sits at the origin here. A test that looks at pixels of geometry placed in it
        // has to move it first.
        trackCOS(1, Vector3d(0, 0, 0));
    }
    Geometry* model()
    {
        // The cast yields null when nothing was created or the type differs, so callers assert on
        // the pointer before using it.
        return dynamic_cast<Geometry*>(renderer->createGeometry(Path::fromUTF8((dir + "/quad.obj").c_str()), Path()));
    }
    // Where the geometry's node stands in its coordinate system, SDK axes.
    Vector3d placed(Geometry* g)
    {
        vela::core::CMatrix4 m;
        engine->getNodeTransformInCOS(1, g->getSceneNode(), m);
        const vela::core::vector3df t = m.getTranslation();
        // The engine's x axis runs opposite to the SDK's, hence the flipped sign. Without it an
        // offset to the east would read as one to the west.
        return Vector3d(-t.X, t.Y, t.Z);
    }
    // The box of the red pixels of the frame (min x, min y, max x, max y); all -1 when none.
    void redBox(int box[4])
    {
        // The limit on green keeps white selection lines out, and the one on red drops the black
        // background. An edge pixel half covered by red, such as (128, 0, 0), still counts.
        boxOf(box, [](const Pixel& p) { return p.r >= 128 && p.g <= 100; });
    }
    // The same for the white pixels of a selection box.
    void whiteBox(int box[4])
    {
        // Pure red fails on green and blue, so the shape itself never widens this box.
        boxOf(box, [](const Pixel& p) { return p.r > 200 && p.g > 200 && p.b > 200; });
    }
    template <typename Match>
    void boxOf(int box[4], Match match)
    {
        // The value -1 stands for "nothing found yet" and stays if no pixel matches. It also stays
        // if the screenshot fails, since the assertion leaves just this helper and the calling
        // test runs on.
        box[0] = box[1] = box[2] = box[3] = -1;
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        ASSERT_TRUE(image);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Pixel p = pixelOf(*image, x, y);
                if (!match(p))
                    continue;
                // The minimum needs the extra test for -1, because no x is smaller than that. The
                // maximum below can start from -1 as it is.
                if (box[0] < 0 || x < box[0])
                    box[0] = x;
                if (box[1] < 0 || y < box[1])
                    box[1] = y;
                // The maxima are the last matching pixels, not the edge after them: a shape 12
                // wide starting at 0 gives 11.
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
        image->release();
    }
    std::string dir;
};

TEST_F(GeometryPlacementTest, AnchorAndFlagBits)
{
    const struct {
        const char* name;
        int value, expected;
    } rows[] = {
        {"NONE", IGeometry::ANCHOR_NONE, 0},
        {"LEFT", IGeometry::ANCHOR_LEFT, 1},
        {"RIGHT", IGeometry::ANCHOR_RIGHT, 2},
        {"BOTTOM", IGeometry::ANCHOR_BOTTOM, 4},
        {"TOP", IGeometry::ANCHOR_TOP, 8},
        {"CENTER_H", IGeometry::ANCHOR_CENTER_H, 16},
        {"CENTER_V", IGeometry::ANCHOR_CENTER_V, 32},
        {"TL", IGeometry::ANCHOR_TL, IGeometry::ANCHOR_TOP | IGeometry::ANCHOR_LEFT},
        {"TC", IGeometry::ANCHOR_TC, IGeometry::ANCHOR_TOP | IGeometry::ANCHOR_CENTER_H},
        {"TR", IGeometry::ANCHOR_TR, IGeometry::ANCHOR_TOP | IGeometry::ANCHOR_RIGHT},
        {"CL", IGeometry::ANCHOR_CL, IGeometry::ANCHOR_CENTER_V | IGeometry::ANCHOR_LEFT},
        {"CC", IGeometry::ANCHOR_CC, IGeometry::ANCHOR_CENTER_V | IGeometry::ANCHOR_CENTER_H},
        {"CR", IGeometry::ANCHOR_CR, IGeometry::ANCHOR_CENTER_V | IGeometry::ANCHOR_RIGHT},
        {"BL", IGeometry::ANCHOR_BL, IGeometry::ANCHOR_BOTTOM | IGeometry::ANCHOR_LEFT},
        {"BC", IGeometry::ANCHOR_BC, IGeometry::ANCHOR_BOTTOM | IGeometry::ANCHOR_CENTER_H},
        {"BR", IGeometry::ANCHOR_BR, IGeometry::ANCHOR_BOTTOM | IGeometry::ANCHOR_RIGHT},
        {"FLAG_NONE", IGeometry::FLAG_NONE, 0},
        {"FLAG_IGNORE_ROTATION", IGeometry::FLAG_IGNORE_ROTATION, 1},
        {"FLAG_IGNORE_ANIMATIONS", IGeometry::FLAG_IGNORE_ANIMATIONS, 2},
        {"FLAG_MATCH_DISPLAY", IGeometry::FLAG_MATCH_DISPLAY, 4},
        {"FLAG_AUTOSCALE", IGeometry::FLAG_AUTOSCALE, 8},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
    // Plain totals pin the combined values independently of the enumerators used in the table: 8 +
    // 1, 32 + 16 and 4 + 2.
    EXPECT_EQ(IGeometry::ANCHOR_TL, 9);
    EXPECT_EQ(IGeometry::ANCHOR_CC, 48);
    EXPECT_EQ(IGeometry::ANCHOR_BR, 6);
}

TEST_F(GeometryPlacementTest, GeographicOffsetsWithAndWithoutLimits)
{
    // The device's third value is 520 while the targets from moved() have 0 there. The expected z
    // values show no trace of that difference.
    const LLACoordinate device(48.0, 11.0, 520, 5);
    const struct {
        const char* what;
        double north, east;
        Vector3d translation;
        // Limits are in metres, whereas the vectors are in millimetres. A far limit of 0 means
        // there is no upper bound.
        int nearLimit, farLimit;
        bool limitsEnabled;
        // Setting a limit lowers z by 1300, even in the row where clamping is switched off.
        // Clamping then scales the whole vector and keeps its direction: 4 m east gives (4000, 0,
        // -1300), about 4206 long, and a near limit of 10 m stretches it by about 2.378 to (9510,
        // 0, -3091). The unclamped vector includes the geometry's own translation, while the
        // offset leaves it out.
        Vector3d unclamped, offset;  // millimetres; offset is what the transformation node carries
    } rows[] = {
        {"100 m north", 100, 0, Vector3d(0, 0, 0), 0, 0, true, Vector3d(0, 100000, 0), Vector3d(0, 100000, 0)},
        {"100 m north, limits 10-50", 100, 0, Vector3d(0, 0, 0), 10, 50, true, Vector3d(0, 100000, -1300),
         Vector3d(0, 1e5 * 5e4 / std::sqrt(1e10 + 1300.0 * 1300), -1300 * 50000 / std::sqrt(1e10 + 1300.0 * 1300))},
        {"100 m north, limits off", 100, 0, Vector3d(0, 0, 0), 10, 50, false, Vector3d(0, 100000, -1300),
         Vector3d(0, 100000, -1300)},
        {"4 m east, near limit 10", 0, 4, Vector3d(0, 0, 0), 10, 50, true, Vector3d(4000, 0, -1300),
         Vector3d(4e3 * 1e4 / std::sqrt(4000.0 * 4000 + 1300 * 1300),
                  0, -1300 * 10000 / std::sqrt(4000.0 * 4000 + 1300 * 1300))},
        {"30 m south-west", -30, -30, Vector3d(0, 0, 0), 0, 0, true, Vector3d(-30000, -30000, 0),
         Vector3d(-30000, -30000, 0)},
        {"100 m north, translated", 100, 0, Vector3d(200, 0, 500), 0, 0, true, Vector3d(200, 100000, 500),
         Vector3d(0, 100000, 0)},
        {"near only, 20 m", 20, 0, Vector3d(0, 0, 0), 30, 0, true, Vector3d(0, 20000, -1300),
         Vector3d(0, 2e4 * 3e4 / std::sqrt(4e8 + 1300.0 * 1300), -1300 * 30000 / std::sqrt(4e8 + 1300.0 * 1300))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Geometry* g = model();
        ASSERT_TRUE(g);
        // Holds because each row loads a fresh model and unloads it at the end.
        EXPECT_FALSE(g->hasTranslationLLA());
        g->setTranslation(row.translation);
        g->setLLALimitsEnabled(row.limitsEnabled);
        g->setTranslationLLA(moved(device.latitude, device.longitude, row.north, row.east));
        EXPECT_TRUE(g->hasTranslationLLA());
        // The position went in with 0 for its accuracy and has to read back as 1.
        EXPECT_EQ(g->getTranslationLLA().accuracy, 1.0);
        // The true says that the device position is valid. This call computes the offset from the
        // position set above.
        g->updateTranslationLLA(device, true, row.nearLimit, row.farLimit);
        const Vector3d u = g->getTranslationLLACartesianUnclamped();
        const Vector3d o = g->getTranslationLLACartesian();
        EXPECT_NEAR(u.x, row.unclamped.x, 2.0);
        EXPECT_NEAR(u.y, row.unclamped.y, 2.0);
        EXPECT_NEAR(u.z, row.unclamped.z, 0.01);
        EXPECT_NEAR(o.x, row.offset.x, 2.0);
        EXPECT_NEAR(o.y, row.offset.y, 2.0);
        EXPECT_NEAR(o.z, row.offset.z, 0.5);
        // The world position holds the offset and the translation once each.
        const Vector3d at = placed(g);
        EXPECT_NEAR(at.x, o.x + row.translation.x, 2.0);
        EXPECT_NEAR(at.y, o.y + row.translation.y, 2.0);
        EXPECT_NEAR(at.z, o.z + row.translation.z, 0.5);
        if (row.limitsEnabled && (row.nearLimit > 0 || row.farLimit > 0)) {
            // The rows with limits have no translation of their own, so the distance of the node
            // equals the length of the clamped offset. One millimetre of slack is left for
            // rounding.
            const double length = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
            if (row.farLimit > 0) {
                EXPECT_LE(length, row.farLimit * 1000.0 + 1.0);
            }
            EXPECT_GE(length, row.nearLimit * 1000.0 - 1.0);
        }
        EXPECT_TRUE(renderer->unloadGeometry(g));
    }
}

// Each step changes one input and then repeats the update. The z of the unclamped vector tells
// whether a recomputation took place, because it picks up the translation at that moment.
TEST_F(GeometryPlacementTest, LocationUpdatesRunOnlyOnChangeAndResetWhenInvalid)
{
    const LLACoordinate device(48.0, 11.0, 0, 0);
    Geometry* g = model();
    ASSERT_TRUE(g);
    g->setTranslationLLA(moved(48.0, 11.0, 100, 0));
    g->updateTranslationLLA(device, true, 0, 0);
    EXPECT_NEAR(placed(g).y, 100000, 2.0);

    // The same reference and limits again: nothing is recomputed (the new
    // translation enters the node, the offset stays).
    g->setTranslation(Vector3d(0, 0, 700));
    g->updateTranslationLLA(device, true, 0, 0);
    // Still the z from the first update, although the node already stands at 700.
    EXPECT_NEAR(g->getTranslationLLACartesianUnclamped().z, 0.0, 1e-3);
    EXPECT_NEAR(placed(g).z, 700, 1e-3);
    EXPECT_NEAR(placed(g).y, 100000, 2.0);
    // The same position set again forces the update.
    g->setTranslationLLA(g->getTranslationLLA());
    g->updateTranslationLLA(device, true, 0, 0);
    EXPECT_NEAR(g->getTranslationLLACartesianUnclamped().z, 700, 1e-3);
    // New limits count as a change.
    g->updateTranslationLLA(device, true, 1, 0);
    // The 1300 drop comes with the first non-zero limit, giving -600. The 1 m near limit does not
    // stretch anything at a distance of 100 m.
    EXPECT_NEAR(g->getTranslationLLACartesianUnclamped().z, 700 - 1300, 1e-3);

    // An invalid location drops the offset instead of keeping a stale one.
    g->updateTranslationLLA(device, false, 0, 0);
    // An exact zero is expected, as the offset is reset and not computed from two positions.
    EXPECT_EQ(g->getTranslationLLACartesian().y, 0.0f);
    EXPECT_NEAR(placed(g).y, 0.0, 1e-3);
    EXPECT_NEAR(placed(g).z, 700, 1e-3);
    // The target position itself survives, so a later update with a valid location has something
    // to work from.
    EXPECT_TRUE(g->hasTranslationLLA());

    // Coordinate system 0 is never placed by location.
    g->setCoordinateSystemID(0);
    // Setting the position again forces an update, so the zero below is not merely the result of a
    // skipped call.
    g->setTranslationLLA(moved(48.0, 11.0, 100, 0));
    g->updateTranslationLLA(device, true, 0, 0);
    EXPECT_EQ(g->getTranslationLLACartesian().y, 0.0f);
}

TEST_F(GeometryPlacementTest, BillboardsArePlacedByLocationButNeverAnchored)
{
    const LLACoordinate device(48.0, 11.0, 0, 0);
    ImageBillboard* b = dynamic_cast<ImageBillboard*>(renderer->createBillboard(Path::fromUTF8((dir + "/red.png").c_str())));
    ASSERT_TRUE(b);
    b->setTranslation(Vector3d(0, 0, 300));
    b->setTranslationLLA(moved(48.0, 11.0, 0, 50));
    b->updateTranslationLLA(device, true, 0, 0);
    const Vector3d at = placed(b);
    EXPECT_NEAR(at.x, 50000, 2.0);
    // No limits are set, so z is the plain translation without the 1300 drop.
    EXPECT_NEAR(at.z, 300, 1e-3);

    // Capturing covers just the one call, and fetching the text ends it.
    testing::internal::CaptureStderr();
    b->setRelativeToScreen(IGeometry::ANCHOR_TL, IGeometry::FLAG_AUTOSCALE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "ERROR: Error: billboards cannot be assigned relative-to-screen"),
              std::string::npos);
    // A refused call must leave no trace: the anchor stays at none and the billboard stays in
    // system 1.
    EXPECT_EQ(b->getRelativeToScreen(), 0);
    EXPECT_EQ(b->getCoordinateSystemID(), 1);
}

TEST_F(GeometryPlacementTest, GeographicallyPlacedGeometriesAreBoxedWhereTheyAreDrawn)
{
    // Moves the system 1000 mm along negative z, so that shapes a few centimetres off its centre
    // land inside the frame.
    trackCOS(1, Vector3d(0, 0, -1000));
    const LLACoordinate device(48.0, 11.0, 0, 0);
    const struct {
        const char* what;
        // Small on purpose: 0.15 m east becomes 150 mm, which has to stay visible at that
        // distance.
        double north, east;  // metres
    } rows[] = {{"north east", 0.05, 0.15}, {"south west", -0.08, -0.2}, {"at the device", 0, 0}};
    for (const auto& row : rows)
        for (const bool billboard : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (billboard ? " billboard" : " plane"));
            // Both kinds go through the same steps. The billboard brings its image along, while
            // the plane needs the red texture set separately.
            Geometry* g = billboard ? dynamic_cast<Geometry*>(renderer->createBillboard(
                                          Path::fromUTF8((dir + "/red.png").c_str())))
                                    : dynamic_cast<Geometry*>(renderer->createPlaneGeometry(200, 120, false));
            ASSERT_TRUE(g);
            if (billboard)
                g->setScale(1.0f);
            else
                ASSERT_TRUE(g->setTexture(Path::fromUTF8((dir + "/red.png").c_str())));
            g->setTranslationLLA(moved(48.0, 11.0, row.north, row.east));
            g->updateTranslationLLA(device, true, 0, 0);
            frame();
            frame();
            int box[4];
            redBox(box);
            // Stops here if nothing red was drawn, since -1 would make the comparisons below
            // meaningless.
            ASSERT_GE(box[0], 0);
            const BoundingBox onScreen = g->getBoundingBox2D();
            EXPECT_NEAR(onScreen.min.x, box[0], 1.5);
            EXPECT_NEAR(onScreen.min.y, box[1], 1.5);
            // The rectangle ends at the edge after the last pixel, so 1 is added to the inclusive
            // maximum.
            EXPECT_NEAR(onScreen.max.x, box[2] + 1, 1.5);
            EXPECT_NEAR(onScreen.max.y, box[3] + 1, 1.5);

            // The selection box is drawn round it.
            g->setSelectionBoxVisibility(true);
            frame();
            int selection[4];
            whiteBox(selection);
            EXPECT_NEAR(selection[0], onScreen.min.x, 1.5);
            EXPECT_NEAR(selection[1], onScreen.min.y, 1.5);
            EXPECT_NEAR(selection[2], onScreen.max.x, 1.5);
            EXPECT_NEAR(selection[3], onScreen.max.y, 1.5);
            // Beyond being close to the reported rectangle, the white outline may not cut into the
            // red area measured before it was switched on.
            EXPECT_LE(selection[0], box[0]);
            EXPECT_LE(selection[1], box[1]);
            EXPECT_GE(selection[2], box[2]);
            EXPECT_GE(selection[3], box[3]);
            EXPECT_TRUE(renderer->unloadGeometry(g));
        }
}

TEST_F(GeometryPlacementTest, AnchoredPlanesCoverTheExpectedPixels)
{
    // The expected positions are worked out from W, so the test is pointless at another render
    // width.
    ASSERT_EQ(renderer->getRenderSize().x, W);
    // Plane size, flags, and the size it shows at in pixels.
    const struct {
        const char* what;
        float w, h;
        int flags;
        // Both factors multiply when the flags are combined: 200 x 64 / 640 x 96 / 160 = 12, and
        // 100 shrinks to 6 in the same way.
        float pw, ph;
    } sizes[] = {
        {"pixel scale", 12, 8, IGeometry::FLAG_NONE, 12, 8},
        {"autoscale", 120, 80, IGeometry::FLAG_AUTOSCALE, 12, 8},         // x 64 / 640
        {"match display", 20, 10, IGeometry::FLAG_MATCH_DISPLAY, 12, 6},  // x 96 / 160
        {"both", 200, 100, IGeometry::FLAG_AUTOSCALE | IGeometry::FLAG_MATCH_DISPLAY, 12, 6},
    };
    const struct {
        const char* name;
        int anchor;
        char h, v;  // l, c, r and t, c, b
    } anchors[] = {
        {"TL", IGeometry::ANCHOR_TL, 'l', 't'}, {"TC", IGeometry::ANCHOR_TC, 'c', 't'},
        {"TR", IGeometry::ANCHOR_TR, 'r', 't'}, {"CL", IGeometry::ANCHOR_CL, 'l', 'c'},
        {"CC", IGeometry::ANCHOR_CC, 'c', 'c'}, {"CR", IGeometry::ANCHOR_CR, 'r', 'c'},
        {"BL", IGeometry::ANCHOR_BL, 'l', 'b'}, {"BC", IGeometry::ANCHOR_BC, 'c', 'b'},
        {"BR", IGeometry::ANCHOR_BR, 'r', 'b'},
    };
    for (const auto& size : sizes)
        for (const auto& anchor : anchors) {
            SCOPED_TRACE(std::string(size.what) + " " + anchor.name);
            GeometryPlane* p = dynamic_cast<GeometryPlane*>(renderer->createPlaneGeometry(size.w, size.h, false));
            ASSERT_TRUE(p);
            ASSERT_TRUE(p->setTexture(Path::fromUTF8((dir + "/red.png").c_str())));
            p->setRelativeToScreen(anchor.anchor, size.flags);
            EXPECT_TRUE(p->isRelativeToScreen());
            // Anchoring moves the plane to system 0, the one that location updates leave alone.
            EXPECT_EQ(p->getCoordinateSystemID(), 0);
            frame();
            frame();
            int box[4];
            redBox(box);
            // The right edge is W less the shown width, and the centre leaves half the rest on
            // either side. The shown size counts here, not the one the plane was created with.
            const float left = anchor.h == 'l' ? 0 : anchor.h == 'r' ? W - size.pw : (W - size.pw) / 2;
            const float top = anchor.v == 't' ? 0 : anchor.v == 'b' ? H - size.ph : (H - size.ph) / 2;
            EXPECT_NEAR(box[0], left, 1.0);
            EXPECT_NEAR(box[1], top, 1.0);
            // The last covered pixel is one before the edge: 12 pixels from 0 end at 11.
            EXPECT_NEAR(box[2], left + size.pw - 1, 1.0);
            EXPECT_NEAR(box[3], top + size.ph - 1, 1.0);
            // The screen rectangle of the anchored plane is where it is drawn.
            const BoundingBox onScreen = p->getBoundingBox2D();
            EXPECT_NEAR(onScreen.min.x, left, 1.0);
            EXPECT_NEAR(onScreen.min.y, top, 1.0);
            EXPECT_NEAR(onScreen.max.x, left + size.pw, 1.0);
            EXPECT_NEAR(onScreen.max.y, top + size.ph, 1.0);

            // Back to the former coordinate system, without the "RTS" node.
            p->setRelativeToScreen(IGeometry::ANCHOR_NONE, size.flags);
            EXPECT_EQ(p->getCoordinateSystemID(), 1);
            EXPECT_FALSE(p->isRelativeToScreen());
            EXPECT_STREQ(p->getSceneNode()->getParent()->getName(), "Transformation for plane");
            // Unloading keeps this plane's red pixels out of the next combination's screenshot.
            EXPECT_TRUE(renderer->unloadGeometry(p));
        }
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

// Reopening the unnamed namespace in the same translation unit continues the earlier one, so the
// fixture and the using directives still apply.
TEST_F(GeometryPlacementTest, AnchoringFollowsTheRotatedBoxUnlessToldNotTo)
{
    // A 12 x 8 plane turned a quarter: 8 wide and 12 tall on screen.
    const struct {
        const char* what;
        int flags;
        int box[4];  // min x, min y, max x, max y of the red pixels
        // Angle about z in radians. For the ignored turn, the 8 x 12 shape around (6, 4) spans x 2
        // to 10 and y -2 to 10. The screen cuts off the part above 0, which leaves pixels 2 to 9
        // and 0 to 9. The eighth turn gives 20 / 1.414 = 14.1, so its last pixel is 13.
        double turn;
    } rows[] = {
        {"rotation counted", IGeometry::FLAG_NONE, {0, 0, 7, 11}, M_PI / 2},
        // Placed as if unturned (12 x 8 in the corner), then turned about its centre (6, 4).
        {"rotation ignored", IGeometry::FLAG_IGNORE_ROTATION, {2, 0, 9, 9}, M_PI / 2},
        // An eighth turn: (12 + 8) / sqrt(2) on each side.
        {"an eighth turn", IGeometry::FLAG_NONE, {0, 0, 13, 13}, M_PI / 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GeometryPlane* p = dynamic_cast<GeometryPlane*>(renderer->createPlaneGeometry(12, 8, false));
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->setTexture(Path::fromUTF8((dir + "/red.png").c_str())));
        p->setRotation(Rotation(0, 0, static_cast<float>(row.turn)));
        p->setRelativeToScreen(IGeometry::ANCHOR_TL, row.flags);
        frame();
        frame();
        int box[4];
        redBox(box);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(box[i], row.box[i], 1.0) << i;
        // The screen rectangle encloses the turned plane (the pixels stop at the screen's edge).
        const BoundingBox onScreen = p->getBoundingBox2D();
        // With the rotation ignored the rectangle begins near y = -2, while red pixels cannot
        // start before 0. Raising the minimum to 0 makes the two comparable.
        EXPECT_NEAR(std::max(onScreen.min.x, 0.0f), box[0], 1.5);
        EXPECT_NEAR(std::max(onScreen.min.y, 0.0f), box[1], 1.5);
        EXPECT_NEAR(onScreen.max.x, box[2] + 1, 1.5);
        EXPECT_NEAR(onScreen.max.y, box[3] + 1, 1.5);
        EXPECT_TRUE(renderer->unloadGeometry(p));
    }
}

}  // namespace
}  // namespace trelvo

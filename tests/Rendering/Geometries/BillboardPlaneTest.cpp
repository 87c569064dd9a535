/*
 * Exercises billboards and planes through a live renderer: how their sizes follow picture, scale
 * and factors, which inputs are refused, and whether they turn with their coordinate system.
 * Geometries are created at coordinate system 1, which the fixture tracks straight ahead of the
 * camera, so they are in view without further placing. Size checks read the scene nodes directly,
 * while the facing test draws frames and counts lit pixels across the middle of the screenshot.
 * Refusals are checked on both the returned null and the text captured from stderr.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/BillboardGroup.h"
#include "Rendering/Geometries/GeometryPlane.h"
#include "Rendering/Geometries/ImageBillboard.h"
#include "Rendering/Geometries/PlaneSceneNode.h"

#include "Common/Images/Image.h"

#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/ITexture.h"

#include <cmath>
#include <map>
#include <thread>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

class BillboardPlaneTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        // Cutting the two characters "/x" off the path leaves the new folder itself.
        dir = any.substr(0, any.size() - 2);
        // A black background keeps extent() from counting anything but the drawn geometry.
        renderer->setClearColor(0, 0, 0, 255);
        track(Rotation());
    }
    // Coordinate system 1 at 1000 in front of the camera, turned.
    void track(const Rotation& rotation) { EngineRendererTest::trackCOS(1, Vector3d(0, 0, -1000), rotation); }
    // Lit pixels of the screenshot's middle row, and of its middle column.
    void extent(int& across, int& down)
    {
        // Zeroed before the assertion below can return early, so that a caller reads 0 and no
        // leftover values.
        across = down = 0;
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        ASSERT_TRUE(image);
        // Red above 100 out of 255 counts as lit, which leaves out the background and strongly
        // darkened edge pixels.
        for (int x = 0; x < W; ++x)
            across += pixelOf(*image, x, H / 2).r > 100 ? 1 : 0;
        for (int y = 0; y < H; ++y)
            down += pixelOf(*image, W / 2, y).r > 100 ? 1 : 0;
        image->release();
    }
    std::vector<unsigned char> redPixels(int w, int h)
    {
        // Four bytes per pixel: 400 x 200 needs 320000 bytes.
        std::vector<unsigned char> p(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < p.size(); i += 4)
            p[i] = 255, p[i + 1] = 0, p[i + 2] = 0, p[i + 3] = 255;
        return p;
    }
    std::string dir;
};

// The numbers here and in the next test fit a base width of 256 with the height following the
// picture's proportions: 400 x 200 gives 256 * 200 / 400 = 128, and 8 x 16 gives 512.
TEST_F(BillboardPlaneTest, BillboardSizesFollowThePictureAndTheScale)
{
    const std::vector<unsigned char> pixels = redPixels(400, 200);
    ImageBillboard* b = dynamic_cast<ImageBillboard*>(
        renderer->createBillboard("wide", pixels.data(), 400, 200, common::ECF_RGBA8, false));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getType(), EGEOMETRY_TYPE_IMAGE_BILLBOARD);
    EXPECT_EQ(b->getCoordinateSystemID(), 1);
    EXPECT_TRUE(b->isPickingEnabled());
    EXPECT_EQ(b->getBillboardSceneNode(), b->getSceneNode());
    ASSERT_EQ(b->getTextureNames().size(), 1u);
    EXPECT_STREQ(b->getTextureNames()[0].c_str(), "wide");
    const stlcompat::Vector<IGeometry*> listed = renderer->getLoadedGeometries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], b);

    // The rows build on each other, so their order matters. The node's size is the base size times
    // the scale: 256 x 128 at (2, 3) is 512 x 384. Concatenating (0.5, 0.5) turns that scale into
    // (1, 1.5), hence 256 x 192. setScaleFactor2D changes the base size instead and leaves the
    // scale at 1: (100, 50), then doubled to 200 x 100. The last scale of 1.5 widens this to 300
    // without touching the base.
    const struct {
        const char* step;
        std::function<void()> apply;
        float nodeW, nodeH, scaleX, scaleY, baseW, baseH;
    } rows[] = {
        {"created", [] {}, 256, 128, 1, 1, 256, 128},
        {"setScale((2, 3, 9))", [b] { b->setScale(Vector3d(2, 3, 9)); }, 512, 384, 2, 3, 256, 128},
        {"setScale((0.5, 0.5, 1), concat)", [b] { b->setScale(Vector3d(0.5f, 0.5f, 1), true); }, 256, 192, 1, 1.5f,
         256, 128},
        {"setScaleFactor2D((100, 50))", [b] { b->setScaleFactor2D(Vector2d(100, 50), false); }, 100, 50, 1, 1, 100,
         50},
        {"setScaleFactor2D((2, 2), multiply)", [b] { b->setScaleFactor2D(Vector2d(2, 2), true); }, 200, 100, 1, 1,
         200, 100},
        {"setScale((1.5, 1, 1))", [b] { b->setScale(Vector3d(1.5f, 1, 1)); }, 300, 100, 1.5f, 1, 200, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        row.apply();
        const vela::core::dimension2d<vela::f32>& size = b->getBillboardSceneNode()->getSize();
        EXPECT_FLOAT_EQ(size.Width, row.nodeW);
        EXPECT_FLOAT_EQ(size.Height, row.nodeH);
        const Vector3d scale = b->getScale();
        EXPECT_FLOAT_EQ(scale.x, row.scaleX);
        EXPECT_FLOAT_EQ(scale.y, row.scaleY);
        // A billboard has no depth: the 9 passed as z in the second row is dropped, and z reads 1
        // after each step.
        EXPECT_FLOAT_EQ(scale.z, 1.0f);
        EXPECT_FLOAT_EQ(b->getBaseSize().x, row.baseW);
        EXPECT_FLOAT_EQ(b->getBaseSize().y, row.baseH);
    }
    // Billboard mode is refused on a billboard.
    testing::internal::CaptureStderr();
    b->setBillboardModeEnabled(true);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot use billboard mode"), std::string::npos);
    EXPECT_FALSE(b->isBillboardModeEnabled());
    EXPECT_TRUE(renderer->unloadGeometry(b));
}

TEST_F(BillboardPlaneTest, BillboardsComeFromPixelsImagesAndFilesAndRefuseEmptyPictures)
{
    // A tall picture from each source: base size 256 x 512.
    writeSolidImage(dir + "/tall.png", RGBA{255, 0, 0, 255});
    graphics::Image tall(8, 16, common::ECF_RGBA8);
    // The fill value plays no part in the checks; the picture's size decides the billboard's.
    tall.fill(200);
    const std::vector<unsigned char> pixels = redPixels(8, 16);
    // Replaces the picture at this path by one of 8 x 16, so that the file source has the same 1:2
    // proportions as the other two.
    writeImage(dir + "/tall.png", 8, 16, [](int, int) { return RGBA{255, 0, 0, 255}; });
    IGeometry* made[] = {
        renderer->createBillboard("pixels", pixels.data(), 8, 16, common::ECF_RGBA8, false),
        renderer->createBillboard("image", tall),
        renderer->createBillboard(Path::fromUTF8((dir + "/tall.png").c_str())),
    };
    for (IGeometry* g : made) {
        ImageBillboard* b = dynamic_cast<ImageBillboard*>(g);
        ASSERT_TRUE(b);
        EXPECT_FLOAT_EQ(b->getBaseSize().x, 256.0f);
        EXPECT_FLOAT_EQ(b->getBaseSize().y, 512.0f);
    }
    // These three stay loaded, which makes 3 the count that the refused calls below must leave
    // unchanged.
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 3u);

    // Missing or empty pictures give null with the creation error, and nothing is listed.
    const graphics::Image empty;
    // The one letter names reappear in the messages, which ties each error to its own call. For
    // the missing file just the start of the message is compared, because the rest depends on the
    // temporary folder.
    const struct {
        const char* what;
        std::function<IGeometry*()> create;
        const char* message;
    } refused[] = {
        {"null buffer", [&] { return renderer->createBillboard("a", nullptr, 8, 8, common::ECF_RGBA8, false); },
         "Billboard could not be created from an empty image ('a')"},
        {"zero width", [&] { return renderer->createBillboard("b", pixels.data(), 0, 8, common::ECF_RGBA8, false); },
         "Billboard could not be created from an empty image ('b')"},
        {"zero height", [&] { return renderer->createBillboard("c", pixels.data(), 8, 0, common::ECF_RGBA8, false); },
         "Billboard could not be created from an empty image ('c')"},
        {"negative width",
         [&] { return renderer->createBillboard("d", pixels.data(), -4, 8, common::ECF_RGBA8, false); },
         "Billboard could not be created from an empty image ('d')"},
        {"empty image", [&] { return renderer->createBillboard("e", empty); },
         "Billboard could not be created from an empty image ('e')"},
        {"missing file", [&] { return renderer->createBillboard(Path::fromUTF8((dir + "/none.png").c_str())); },
         "Failed to load texture '"},
    };
    for (const auto& row : refused) {
        // Captured anew for each row, so that the message of an earlier refusal cannot satisfy a
        // later one.
        testing::internal::CaptureStderr();
        EXPECT_EQ(row.create(), nullptr) << row.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(row.message), std::string::npos) << row.what << ": " << err;
    }
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 3u);

    // Off the renderer's thread.
    IGeometry* offThread = reinterpret_cast<IGeometry*>(1);
    // Both pointers start at a dummy non-null value, so finding null afterwards proves that the
    // thread assigned them. The dummies are compared and never followed.
    IGeometry* plane = reinterpret_cast<IGeometry*>(1);
    testing::internal::CaptureStderr();
    // join() waits for the thread to finish, so the pointers and the captured text are read after
    // the last write to them.
    std::thread([&] {
        offThread = renderer->createBillboard("t", pixels.data(), 8, 16, common::ECF_RGBA8, false);
        plane = renderer->createPlaneGeometry(10, 10, false);
    }).join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(offThread, nullptr);
    EXPECT_EQ(plane, nullptr);
    EXPECT_NE(err.find("ERROR: Billboard can only be created in the renderer thread"), std::string::npos) << err;
    EXPECT_NE(err.find("ERROR: Geometry can only be created in the renderer thread (plane)"), std::string::npos);
}

// Covers a plane's scene nodes, its size rules, the picking switch, the two edge colours and a
// plane kept out of the renderer's list.
TEST_F(BillboardPlaneTest, PlaneSizesPickingAndNodeBasics)
{
    GeometryPlane* p = dynamic_cast<GeometryPlane*>(renderer->createPlaneGeometry(100, 100, false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getType(), EGEOMETRY_TYPE_PLANE);
    EXPECT_EQ(p->getCoordinateSystemID(), 1);
    vela::scene::PlaneSceneNode* node = p->getPlaneNode();
    // 667 is the id of a plane that can be picked; its parent node carries 666.
    EXPECT_EQ(node->getID(), 667);
    EXPECT_EQ(node->getType(), vela::scene::ESNT_BILLBOARD);
    EXPECT_EQ(node->getMaterialCount(), 1u);
    EXPECT_STREQ(node->getName(), "PlaneSceneNode");
    EXPECT_STREQ(node->getParent()->getName(), "Transformation for plane");
    EXPECT_EQ(node->getParent()->getID(), 666);

    // These rows are cumulative too. Multiplying 100 x 100 by (2, 3) gives 200 x 300. A side that
    // comes out as 0 is raised to 1: (0, 5) becomes 1 x 5, and that times (40, 0) becomes 40 x 1.
    // So no side collapses to 0, and a later multiplication still has something to scale.
    const struct {
        const char* step;
        Vector2d size;
        bool multiply;
        float w, h;
    } rows[] = {
        {"(2, 3) multiplied", Vector2d(2, 3), true, 200, 300},
        {"(0, 5)", Vector2d(0, 5), false, 1, 5},
        {"(40, 0) multiplied", Vector2d(40, 0), true, 40, 1},
        {"(100, 50)", Vector2d(100, 50), false, 100, 50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        p->setPlaneSize(row.size, row.multiply);
        const Vector3d s = p->getPlaneSize();
        EXPECT_FLOAT_EQ(s.x, row.w);
        EXPECT_FLOAT_EQ(s.y, row.h);
        EXPECT_FLOAT_EQ(s.z, 0.0f);
        // The geometry's initial box follows (x mirrored to SDK axes, symmetric).
        const BoundingBox box = p->getBoundingBox(true);
        // The extents are compared, not the corners, so mirroring x does not matter.
        EXPECT_FLOAT_EQ(box.max.x - box.min.x, row.w);
        EXPECT_FLOAT_EQ(box.max.y - box.min.y, row.h);
        EXPECT_FLOAT_EQ(box.max.z, 0.0f);
    }

    // The picking switch shows in the node's id, which moves between 667 and 666. Code that
    // searches the scene by id depends on this.
    p->setPickingEnabled(false);
    EXPECT_FALSE(p->isPickingEnabled());
    EXPECT_EQ(node->getID(), 666);
    p->setPickingEnabled(true);
    EXPECT_TRUE(p->isPickingEnabled());

    vela::video::SColor top, bottom;
    // Two different colours, so that a mix-up of top and bottom would show.
    node->setColor(vela::video::SColor(0xFF112233), vela::video::SColor(0xFF445566));
    node->getColor(top, bottom);
    EXPECT_EQ(top.color, 0xFF112233u);
    EXPECT_EQ(bottom.color, 0xFF445566u);

    // A plane made without registration is drawn but not listed.
    IGeometry* hidden = engine->createPlaneGeometry(10, 10, true, false);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(renderer->getLoadedGeometries().size(), 1u);
    // The renderer does not list this plane, so the test owns it and deletes it itself instead of
    // calling unloadGeometry.
    delete hidden;
}

// Puts each kind through the same steps: measure it facing the camera, turn the coordinate system,
// measure again, pick it at the centre and unload it.
TEST_F(BillboardPlaneTest, BillboardsAndWorldFacingPlanesFaceTheCameraWhileOwnFramePlanesTurn)
{
    writeSolidImage(dir + "/red.png", RGBA{255, 0, 0, 255});
    const Path red = Path::fromUTF8((dir + "/red.png").c_str());
    // Side 600 at 1000: about a third of the viewport.
    const struct {
        const char* what;
        std::function<IGeometry*()> create;
        bool turns;
    } kinds[] = {
        {"billboard", [&] {
             IGeometry* g = renderer->createBillboard(red);
             if (g)
                 dynamic_cast<ImageBillboard*>(g)->setScaleFactor2D(Vector2d(600, 600), false);
             return g;
         }, false},
        {"world-facing plane", [&] {
             IGeometry* g = renderer->createPlaneGeometry(600, 600, true);
             if (g)
                 g->setTexture(red);
             return g;
         }, false},
        {"plane in its own frame", [&] {
             IGeometry* g = renderer->createPlaneGeometry(600, 600, false);
             if (g)
                 g->setTexture(red);
             return g;
         }, true},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // The round before left the coordinate system turned, so the straight pose has to be set
        // again before measuring.
        track(Rotation());
        IGeometry* g = kind.create();
        ASSERT_TRUE(g);
        frame();
        int across = 0, down = 0;
        extent(across, down);
        EXPECT_GT(across, 10);
        EXPECT_GT(down, 10);
        // Turned 60 degrees about the vertical: a turning plane shows half its width.
        track(Rotation(0, static_cast<float>(M_PI / 3), 0));
        frame();
        int turnedAcross = 0, turnedDown = 0;
        extent(turnedAcross, turnedDown);
        // cos(60 degrees) is 0.5, so 20 lit pixels across would shrink to about 10. The tolerance
        // of 3 leaves room for perspective and for rounding at the edges.
        if (kind.turns)
            EXPECT_NEAR(turnedAcross, across / 2.0, 3.0);
        else
            EXPECT_NEAR(turnedAcross, across, 2.0);
        // The middle column lies on the axis of the turn, so its height stays nearly the same for
        // all three kinds.
        EXPECT_NEAR(turnedDown, down, 2.0);
        // Found under the centre by picking, in both modes.
        for (bool triangles : {false, true}) {
            const stlcompat::Vector<GeometryHit> hits =
                renderer->getAllGeometriesFromViewportCoordinates(W / 2, H / 2, triangles, 0, nullptr);
            // Exactly one hit also shows that the geometries of earlier rounds are gone.
            ASSERT_EQ(hits.size(), 1u) << triangles;
            EXPECT_EQ(hits[0].geometry, g);
        }
        EXPECT_TRUE(renderer->unloadGeometry(g));
        // Nothing of it is left in the scene.
        EXPECT_TRUE(renderer->getAllGeometriesFromViewportCoordinates(W / 2, H / 2, false, 0, nullptr).empty());
    }
}

// The addresses are made up and lead to no object, so this test works as long as the group merely
// compares and prints its pointers.
TEST_F(BillboardPlaneTest, BillboardGroupsRemoveTheirMembers)
{
    BillboardGroup group;
    IGeometry* a = reinterpret_cast<IGeometry*>(0x10);
    IGeometry* b = reinterpret_cast<IGeometry*>(0x20);
    group.addBillboard(a);
    group.addBillboard(a);
    group.addBillboard(b);
    // a was added twice, yet one removal takes it out completely: the remaining size of 1 is b.
    EXPECT_TRUE(group.removeBillboard(a, false));
    EXPECT_EQ(group.size(), 1u);
    testing::internal::CaptureStderr();
    // The second argument silences the complaint. For a missing member the call returns false
    // either way, but with true nothing is printed, and with false the error names the address.
    EXPECT_FALSE(group.removeBillboard(a, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(group.removeBillboard(a, false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "ERROR: removeBillboard: Billboard geometry not found in the BillboardGroup: 0x10"),
              std::string::npos);
    EXPECT_TRUE(group.removeBillboard(b, true));
    EXPECT_EQ(group.size(), 0u);
}

}  // namespace
}  // namespace trelvo

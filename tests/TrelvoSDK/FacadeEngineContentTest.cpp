// The facade's content operations with the engine renderer on the context
// current on this thread (render system 2).
#include "FacadeTestSupport.h"

#include <trelvo/GestureHandlerWindows.h>

#include <trelvo/IGeometry.h>

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/Geometry.h"
#include "engine/scene/nodes/CEmptySceneNode.h"
#include "engine/io/IFileList.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/manager/ISceneManager.h"
#include "FacadePbuffer.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include "tests/support/ZipMembers.h"

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;
using testsupport::writeZipMembers;

// Gives each test its own graphics context, scratch folder and SDK running the engine renderer.
// Tests act through sdk, read reported errors from callback and use engine where they need the
// renderer directly.
class FacadeEngineContent : public ::testing::Test {
protected:
    // The context has to be current before initializeRenderer, because the external render system
    // draws into a context it is given instead of making one.
    void SetUp() override
    {
        setGlobalLogLevel(1);
        ASSERT_TRUE(createPbuffer(context, 32, 24));
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X characters in place,
        // which is why it gets the string's own writable buffer.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-engine-content-XXXXXX";
        ASSERT_TRUE(::mkdtemp(&pattern[0]));
        folder = pattern;
        sdk.reset(new TestSDK());
        sdk->registerCallback(&callback);
        sdk->initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk->getRendererType()), 3);
        // The cast gives null for any other kind of renderer, so the assertion below stops the
        // test before engine is used.
        engine = dynamic_cast<EngineRenderer*>(sdk->currentRenderer());
        ASSERT_TRUE(engine);
    }
    // The SDK goes first, while the context is still there for the renderer's cleanup and the
    // callback it was given still exists. GoogleTest also calls this after a failed assertion in
    // SetUp, when sdk may still be null.
    void TearDown() override
    {
        sdk.reset();
        context.release();
        // With an error code, remove_all reports a failed cleanup here instead of throwing out of
        // the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Writes content unchanged (binary mode) into the scratch folder and returns the full path.
    // The default "x" gives a file that exists but is no valid image or model; a repeated name
    // overwrites the earlier file.
    std::string file(const std::string& name, const std::string& content = "x")
    {
        const std::string path = folder + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return path;
    }

    // Declared first and so destroyed last, after the other members.
    LogLevelGuard guard;
    platform::egl::PbufferContext context;
    std::string folder;
    std::unique_ptr<TestSDK> sdk;
    RecordingCallback callback;
    // Borrowed from sdk and never deleted here; it must not be used after sdk is reset.
    EngineRenderer* engine = nullptr;
};

// Creation is allowed to fail here, since image.png holds just the letter x. What counts is that
// error 0x402 is not reported and that the list of loaded geometries matches the successes: with
// two non-null results it must hold exactly two entries.
TEST_F(FacadeEngineContent, CreationReachesTheRendererInsteadOfRefusing)
{
    const std::string model = file("model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string image = file("image.png");
    unsigned long made = 0;
    // The comparison adds 1 for a geometry and 0 for null.
    made += sdk->createGeometry(Path::fromUTF8(model.c_str())) != nullptr;
    made += sdk->createGeometryFromImage(Path::fromUTF8(image.c_str())) != nullptr;
    made += sdk->createGeometryFromImage(Path::fromUTF8(image.c_str()), true) != nullptr;
    made += sdk->createGeometryFromMovie(Path::fromUTF8(image.c_str())) != nullptr;
    sdk->createRadar();
    sdk->loadShaderMaterials(stlcompat::String("<ShaderMaterials/>"), false);
    ImageStruct image1x1;
    unsigned char pixel[4] = {9, 9, 9, 255};
    // The struct borrows this local array, four bytes for the single RGBA pixel.
    image1x1.buffer = pixel;
    image1x1.width = image1x1.height = 1;
    image1x1.colorFormat = common::ECF_RGBA8;
    made += sdk->createGeometryFromImage(stlcompat::String("pixel"), image1x1, true) != nullptr;
    for (int code : callback.errors)
        EXPECT_NE(code, 0x402);
    // Whatever the renderer answers, nothing half-made stays listed.
    EXPECT_EQ(sdk->getLoadedGeometries().size(), made);
}

TEST_F(FacadeEngineContent, ModelsLoadFromDiskAndPackagesAndUnload)
{
    const std::string obj = "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n";
    const std::string model = file("triangle.obj", obj);
    const std::string zip = folder + "/package.zip";
    // The text member comes first, so the loader has to look past it to find the model.
    writeZipMembers(zip, {{"notes.txt", "-"}, {"inside.obj", obj}});
    IGeometry* fromDisk = sdk->createGeometry(Path::fromUTF8(model.c_str()));
    // The package goes through the string overload, the plain file above through the Path one.
    IGeometry* fromZip = sdk->createGeometry(stlcompat::String(zip.c_str()));
    ASSERT_TRUE(fromDisk);
    ASSERT_TRUE(fromZip);
    EXPECT_TRUE(callback.errors.empty());
    EXPECT_EQ(fromDisk->getType(), EGEOMETRY_TYPE_3D);
    EXPECT_EQ(fromZip->getTriangleCount(), 1u);
    ASSERT_EQ(sdk->getLoadedGeometries().size(), 2u);
    EXPECT_EQ(sdk->getLoadedGeometries()[0], fromDisk);
    sdk->render();
    EXPECT_TRUE(sdk->unloadGeometry(fromDisk));
    ASSERT_EQ(sdk->getLoadedGeometries().size(), 1u);
    // The list keeps creation order and closes gaps: the package's model moves from index 1 to 0.
    EXPECT_EQ(sdk->getLoadedGeometries()[0], fromZip);
    EXPECT_FALSE(sdk->unloadGeometry(nullptr));
}

TEST_F(FacadeEngineContent, ZipPackagesAreListedThroughTheRendererAndUnmountedAfterwards)
{
    const std::string zip = folder + "/package.zip";
    writeZipMembers(zip, {{"readme.txt", "hello"}, {"model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}});
    vela::io::IFileSystem* files = engine->getSceneManager()->getFileSystem();
    // The engine may have archives mounted already, so later counts are compared with this one and
    // not with zero.
    const vela::u32 mountedBefore = files->getFileArchiveCount();
    callback.errors.clear();
    sdk->createGeometry(Path::fromUTF8(zip.c_str()));
    // The listing was found (no "No geometry file found in the archive").
    for (int code : callback.errors)
        EXPECT_NE(code, 0x101);
    EXPECT_EQ(files->getFileArchiveCount(), mountedBefore);

    // A package without a model member gives 0x104 and is unmounted as well.
    const std::string empty = folder + "/textures.zip";
    writeZipMembers(empty, {{"a.png", "x"}});
    // Errors of the first package are dropped, so the exact comparison below sees this call alone.
    callback.errors.clear();
    EXPECT_EQ(sdk->createGeometry(Path::fromUTF8(empty.c_str())), nullptr);
    EXPECT_EQ(callback.errors, std::vector<int>{0x104});
    EXPECT_EQ(files->getFileArchiveCount(), mountedBefore);
}

TEST_F(FacadeEngineContent, TheCustomAnimationFolderOfAPackageIsListedWhateverItsCase)
{
    const std::string zip = folder + "/animated.zip";
    // Two members lie in the folder under different spellings and both must be listed. The last
    // one shares the name only as a file inside another folder and must not be, hence the count of
    // 2.
    writeZipMembers(zip, {{"model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
                   {"CustomAnimations/Walk.xml", "<CustomAnimation/>"},
                   {"customanimations/run.xml", "<CustomAnimation/>"},
                   {"Other/CustomAnimations.xml", "-"}});
    const Path archive = Path::fromUTF8(zip.c_str());
    // The archive has to be mounted before its folder can be listed; removeArchive at the end
    // balances this.
    ASSERT_TRUE(engine->addArchive(archive));
    vela::io::IFileList* listed = engine->listArchiveFolder(archive, "CustomAnimations");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->getFileCount(), 2u);
    // The list is reference counted and handed to the caller, who has to drop it.
    listed->drop();
    EXPECT_TRUE(engine->removeArchive(archive));
}

TEST_F(FacadeEngineContent, DebugLayersAndClipSpaceReachTheEngineRenderer)
{
    ITrelvoSDKPrivate& internal = *sdk;
    // An unknown coordinate system.
    const Vector4d origin = internal.projectToClipSpace(99, Vector3d(0, 0, 0));
    // The point (0, 0, 0, 1) is the answer for a system that has no pose. Comparing vectors checks
    // all four components at once.
    EXPECT_EQ(std::vector<float>({origin.x, origin.y, origin.z, origin.w}), std::vector<float>({0, 0, 0, 1}));
    // Lines and points are separate groups even under the same name, so each kind is styled,
    // filled and removed by its own calls before the frame is drawn.
    internal.setVisualizationLinesStyle("facade-test", -1, 2.0f, false, false);
    VisualizationLines::Line line;
    internal.addVisualizationLine("facade-test", line);
    internal.removeVisualizationLines("facade-test");
    internal.setVisualizationPointsStyle("facade-test", -1, false, false);
    internal.addVisualizationPoint("facade-test", VisualizationLines::Point());
    internal.removeVisualizationPoints("facade-test");
    sdk->render();
}

// Picks the one geometry when the point lies within 12 pixels of where its
// position shows.
class PickingSDK : public TestSDK {
public:
    // Tests each axis separately, so the hit area is a square: with the geometry showing at (80,
    // 60), a touch at (92, 72) hits and one at (93, 60) misses. No target means no hit.
    IGeometry* getGeometryFromViewportCoordinates(int x, int y, bool) override
    {
        if (!target)
            return nullptr;
        const Vector2d at = getViewportCoordinatesFrom3DPosition(1, target->getTranslation());
        return std::fabs(at.x - x) <= 12 && std::fabs(at.y - y) <= 12 ? target : nullptr;
    }
    // Not owned; the test that sets it also deletes the geometry.
    IGeometry* target = nullptr;
};

TEST(FacadeEngineGestures, RecordedTouchesDragPinchAndRotateAGeometryOfTheEngineRenderer)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    platform::egl::PbufferContext context;
    platform::egl::PbufferRequest request;
    request.width = 160;
    request.height = 120;
    ASSERT_TRUE(context.create(request));
    {
        PickingSDK sdk;
        sdk.initializeRenderer(160, 120, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        EngineRenderer* engine = dynamic_cast<EngineRenderer*>(sdk.currentRenderer());
        ASSERT_TRUE(engine);
        // Coordinate system 1 tracked straight ahead of the camera.
        TrackingValues values;
        values.state = ETS_TRACKING;
        values.coordinateSystemID = 1;
        values.translation = Vector3d(0, 0, -400);
        sdk.pushResult({{1, values}});
        sdk.render();
        sdk.render();

        vela::scene::CEmptySceneNode* node =
            new vela::scene::CEmptySceneNode(engine->getContentRootNode(), engine->getSceneManager(), 667);
        Geometry* geometry = new Geometry(engine, node);
        // Gives up the creation reference only after the parent and the geometry have been given
        // the node.
        node->drop();
        geometry->setTranslation(Vector3d(0, 0, 0));
        sdk.target = geometry;
        const Vector2d start = sdk.getViewportCoordinatesFrom3DPosition(1, geometry->getTranslation());
        ASSERT_GT(start.x, 10);
        ASSERT_LT(start.x, 150);
        ASSERT_GT(start.y, 10);
        ASSERT_LT(start.y, 110);

        GestureHandlerWindows windows(&sdk, GestureHandler::GESTURE_ALL);
        windows.getGestureHandler().addObject(geometry, 0);
        // The touch starts (3, 2) pixels off the projected position: near enough to be picked, yet
        // a geometry that jumped to the finger would miss the expected travel.
        const int x0 = static_cast<int>(start.x) + 3;
        const int y0 = static_cast<int>(start.y) + 2;
        auto feed = [&](int x, int y, unsigned long flags, int count) {
            // The primary finger gets id 1 and the other id 2, which keeps the two apart across
            // events.
            TOUCHINPUT input = makeTouchInput(x, y, (flags & TOUCHEVENTF_PRIMARY) ? 1 : 2, flags);
            windows.OnTouchInput(CPoint(x, y), 0, count, &input);
        };
        // A drag of (24, 16) pixels keeps the touched point under the finger.
        feed(x0, y0, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, 1);
        // Eight steps of (3, 2) pixels add up to the (24, 16) checked below.
        for (int step = 1; step <= 8; ++step)
            feed(x0 + 3 * step, y0 + 2 * step, TOUCHEVENTF_MOVE | TOUCHEVENTF_PRIMARY, 1);
        feed(x0 + 24, y0 + 16, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, 1);
        const Vector2d moved = sdk.getViewportCoordinatesFrom3DPosition(1, geometry->getTranslation());
        EXPECT_NEAR(moved.x - start.x, 24, 1.0);
        EXPECT_NEAR(moved.y - start.y, 16, 1.0);
        // The drag must stay in the plane of the coordinate system, with no change in depth.
        EXPECT_NEAR(geometry->getTranslation().z, 0, 1e-3);
        EXPECT_GT(std::fabs(geometry->getTranslation().x) + std::fabs(geometry->getTranslation().y), 1.0f);

        // Two fingers on it spreading from 30 to 45 pixels: 1.5 times the size.
        const int cx = static_cast<int>(moved.x);
        const int cy = static_cast<int>(moved.y);
        feed(cx, cy, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, 1);
        feed(cx + 30, cy, TOUCHEVENTF_DOWN, 2);
        for (int spread = 33; spread <= 45; spread += 3)
            feed(cx + spread, cy, TOUCHEVENTF_MOVE, 2);
        feed(cx + 45, cy, TOUCHEVENTF_UP, 2);
        feed(cx, cy, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, 1);
        EXPECT_NEAR(geometry->getScale().x, 1.5f, 1e-4);
        EXPECT_NEAR(geometry->getScale().y, 1.5f, 1e-4);

        // Turning the second finger by about 20 degrees turns it about z.
        feed(cx, cy, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, 1);
        feed(cx + 30, cy, TOUCHEVENTF_DOWN, 2);
        for (int degrees = 4; degrees <= 20; degrees += 4) {
            const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
            feed(cx + static_cast<int>(std::lround(30 * std::cos(a))),
                 cy + static_cast<int>(std::lround(30 * std::sin(a))), TOUCHEVENTF_MOVE, 2);
        }
        feed(cx, cy, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, 1);
        const Vector3d euler = geometry->getRotation().getEulerAngleRadians();
        // With image y pointing down the finger turns clockwise, hence the minus sign. Whole
        // pixels end at (28, 10), which is 19.7 degrees, well within the tolerance of 0.03
        // radians.
        EXPECT_NEAR(euler.z, -20.0f * 3.14159265f / 180.0f, 0.03f);
        // Rounding shortens the finger distance from 30 to about 29.7, which would give a scale
        // near 1.487 if it counted. Turning must leave the size alone.
        EXPECT_NEAR(geometry->getScale().x, 1.5f, 1e-4);
        // The handler has to let go of the geometry before it is deleted.
        windows.getGestureHandler().removeObjects();
        delete geometry;
    }
    // Comes after the inner block, so the SDK and its renderer are gone before their context.
    context.release();
}

}  // namespace
}  // namespace trelvo

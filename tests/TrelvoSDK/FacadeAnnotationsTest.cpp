// The SDK's annotated-geometries group with the engine renderer on the
// context current on this thread (render system 2).
#include "FacadeTestSupport.h"

#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/IGeometry.h>

#include "Rendering/Overlays/AnnotatedGeometriesGroup.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace trelvo {
namespace {

using namespace facadetest;

// Each test gets a real engine renderer on a 32 x 24 pbuffer and a one-triangle model on disk.
// load() reads that same file on every call, and the tests count on getting a separate geometry
// each time, as they unload one and keep another.
class FacadeAnnotations : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGlobalLogLevel(1);
        platform::egl::PbufferRequest request;
        request.width = 32;
        request.height = 24;
        request.alphaBits = 8;
        ASSERT_TRUE(context.create(request));
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-annotations-XXXXXX";
        ASSERT_TRUE(::mkdtemp(&pattern[0]));
        folder = pattern;
        sdk.reset(new TestSDK());
        sdk->initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        // The cast gives null for any other renderer, so the set-up stops here when the engine
        // renderer was not chosen.
        ASSERT_TRUE(dynamic_cast<EngineRenderer*>(sdk->currentRenderer()));
        model = folder + "/triangle.obj";
        FILE* f = std::fopen(model.c_str(), "wb");
        // Three corners in the plane z = 0 and one face. OBJ counts vertices from 1, hence "f 1 2
        // 3".
        const std::string obj = "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n";
        std::fwrite(obj.data(), 1, obj.size(), f);
        std::fclose(f);
    }
    void TearDown() override
    {
        // Renderer before context, as the renderer's resources live in it; the folder can go last
        // because nothing reads the model any more.
        sdk.reset();
        context.release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    IGeometry* load() { return sdk->createGeometry(Path::fromUTF8(model.c_str())); }

    LogLevelGuard guard;
    platform::egl::PbufferContext context;
    std::string folder;
    std::string model;
    std::unique_ptr<TestSDK> sdk;
};

TEST_F(FacadeAnnotations, TheSDKsGroupFollowsUnloadsAndRendererChanges)
{
    // The concrete class is needed because the test looks into the group with findAnnotation and
    // getAnnotations.
    AnnotatedGeometriesGroup* group = dynamic_cast<AnnotatedGeometriesGroup*>(sdk->createAnnotatedGeometriesGroup());
    ASSERT_TRUE(group);
    // Asking again hands out the same group, not a second one.
    EXPECT_EQ(sdk->createAnnotatedGeometriesGroup(), group);

    IGeometry* a = load();
    IGeometry* b = load();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(group->addGeometry(a, nullptr));
    EXPECT_TRUE(group->addGeometry(b, nullptr));
    // Selecting the geometry that is about to be unloaded makes the group hold it in two places,
    // as an annotation and as the selection; both have to be cleared.
    group->setSelectedGeometry(a);
    EXPECT_TRUE(sdk->unloadGeometry(a));
    // After the unload the pointer serves as a key to look up and is not dereferenced here.
    EXPECT_EQ(group->findAnnotation(a), nullptr);
    EXPECT_EQ(group->getSelectedGeometry(), nullptr);
    ASSERT_NE(group->findAnnotation(b), nullptr);

    // A new renderer: the old one's geometries leave the group, the group stays.
    sdk->initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
    // b was still annotated and was not unloaded by hand, so it must have left together with its
    // renderer. Its pointer is not used again after this.
    EXPECT_TRUE(group->getAnnotations().empty());
    EXPECT_EQ(sdk->createAnnotatedGeometriesGroup(), group);
    IGeometry* c = load();
    ASSERT_TRUE(c);
    EXPECT_TRUE(group->addGeometry(c, nullptr));
    // Draws one frame with a filled group after the change of renderer, before the last geometry
    // is taken away.
    sdk->render();
    EXPECT_TRUE(sdk->unloadGeometry(c));
    EXPECT_TRUE(group->getAnnotations().empty());
}

TEST_F(FacadeAnnotations, UnloadingTakesAGeometryOutOfTheHeldBillboardGroupSilently)
{
    setGlobalLogLevel(1);
    BillboardGroup* billboards = sdk->heldBillboardGroup();
    IGeometry* a = load();
    IGeometry* b = load();
    ASSERT_TRUE(a && b);
    billboards->addBillboard(a);
    // The same geometry is added twice on purpose: unloading it must leave no entry behind, so
    // that b alone remains.
    billboards->addBillboard(a);
    billboards->addBillboard(b);
    // Capturing starts after the adds, so a message about the repeated one would not count.
    // Everything up to GetCapturedStderr has to be silent, the removeBillboard call included.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(sdk->unloadGeometry(a));
    EXPECT_EQ(billboards->size(), 1u);
    EXPECT_FALSE(billboards->removeBillboard(a, true)) << "every entry of the geometry went";
    // A geometry the group never held unloads without a message.
    IGeometry* c = load();
    ASSERT_TRUE(c);
    EXPECT_TRUE(sdk->unloadGeometry(c));
    // This ends the capture; the unload of b below is checked by the group's size alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(billboards->size(), 1u);
    EXPECT_TRUE(sdk->unloadGeometry(b));
    EXPECT_EQ(billboards->size(), 0u);
}

}  // namespace
}  // namespace trelvo

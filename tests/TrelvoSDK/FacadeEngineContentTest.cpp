// The facade's content operations with the engine renderer on the context
// current on this thread (render system 2).
#include "FacadeTestSupport.h"

#include "Rendering/EngineRenderer.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/ISceneManager.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

void writeZip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& members)
{
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const auto& m : members) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof(info));
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(zip, m.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                              Z_DEFLATED, Z_DEFAULT_COMPRESSION));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, m.second.data(), static_cast<unsigned>(m.second.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

class FacadeEngineContent : public ::testing::Test {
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
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-engine-content-XXXXXX";
        ASSERT_TRUE(::mkdtemp(&pattern[0]));
        folder = pattern;
        sdk.reset(new TestSDK());
        sdk->registerCallback(&callback);
        sdk->initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk->getRendererType()), 3);
        engine = dynamic_cast<EngineRenderer*>(sdk->currentRenderer());
        ASSERT_TRUE(engine);
    }
    void TearDown() override
    {
        sdk.reset();
        context.release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string file(const std::string& name, const std::string& content = "x")
    {
        const std::string path = folder + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return path;
    }

    LogLevelGuard guard;
    platform::egl::PbufferContext context;
    std::string folder;
    std::unique_ptr<TestSDK> sdk;
    RecordingCallback callback;
    EngineRenderer* engine = nullptr;
};

TEST_F(FacadeEngineContent, CreationReachesTheRendererInsteadOfRefusing)
{
    const std::string model = file("model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string image = file("image.png");
    unsigned long made = 0;
    made += sdk->createGeometry(Path::fromUTF8(model.c_str())) != nullptr;
    made += sdk->createGeometryFromImage(Path::fromUTF8(image.c_str())) != nullptr;
    made += sdk->createGeometryFromImage(Path::fromUTF8(image.c_str()), true) != nullptr;
    made += sdk->createGeometryFromMovie(Path::fromUTF8(image.c_str())) != nullptr;
    for (int code : callback.errors)
        EXPECT_NE(code, 0x402);
    // Whatever the renderer answers, nothing half-made stays listed.
    EXPECT_EQ(sdk->getLoadedGeometries().size(), made);
}

TEST_F(FacadeEngineContent, ZipPackagesAreListedThroughTheRendererAndUnmountedAfterwards)
{
    const std::string zip = folder + "/package.zip";
    writeZip(zip, {{"readme.txt", "hello"}, {"model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}});
    vela::io::IFileSystem* files = engine->getSceneManager()->getFileSystem();
    const vela::u32 mountedBefore = files->getFileArchiveCount();
    callback.errors.clear();
    sdk->createGeometry(Path::fromUTF8(zip.c_str()));
    // The listing was found (no "No geometry file found in the archive").
    for (int code : callback.errors)
        EXPECT_NE(code, 0x101);
    EXPECT_EQ(files->getFileArchiveCount(), mountedBefore);

    // A package without a model member gives 0x104 and is unmounted as well.
    const std::string empty = folder + "/textures.zip";
    writeZip(empty, {{"a.png", "x"}});
    callback.errors.clear();
    EXPECT_EQ(sdk->createGeometry(Path::fromUTF8(empty.c_str())), nullptr);
    EXPECT_EQ(callback.errors, std::vector<int>{0x104});
    EXPECT_EQ(files->getFileArchiveCount(), mountedBefore);
}

TEST_F(FacadeEngineContent, DebugLayersAndClipSpaceReachTheEngineRenderer)
{
    ITrelvoSDKPrivate& internal = *sdk;
    // An unknown coordinate system.
    const Vector4d origin = internal.projectToClipSpace(99, Vector3d(0, 0, 0));
    EXPECT_EQ(std::vector<float>({origin.x, origin.y, origin.z, origin.w}), std::vector<float>({0, 0, 0, 1}));
    internal.setVisualizationLinesStyle("facade-test", -1, 2.0f, false, false);
    VisualizationLines::Line line;
    internal.addVisualizationLine("facade-test", line);
    internal.removeVisualizationLines("facade-test");
    internal.setVisualizationPointsStyle("facade-test", -1, false, false);
    internal.addVisualizationPoint("facade-test", VisualizationLines::Point());
    internal.removeVisualizationPoints("facade-test");
    sdk->render();
}

}  // namespace
}  // namespace trelvo

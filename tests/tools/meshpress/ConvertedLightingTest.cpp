// A model without normals is lit the same whether the SDK loads the OBJ file
// itself or the package meshpress made of it.
#include "MeshpressTestSupport.h"

#include "tests/TrelvoSDK/FacadePbuffer.h"
#include "tests/TrelvoSDK/FacadeTestSupport.h"

#include <trelvo/IGeometry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace meshpresstest;

// The sample's square pyramid (no "vn" lines, corners counter-clockwise
// seen from outside), one material per side.
const char* const kPyramidObj =
    "mtllib pyramid.mtl\n"
    "v -20 -20 0\nv 20 -20 0\nv 20 20 0\nv -20 20 0\nv 0 0 40\n"
    "usemtl red\nf 1 2 5\nusemtl green\nf 2 3 5\nusemtl blue\nf 3 4 5\nusemtl yellow\nf 4 1 5\n"
    "usemtl grey\nf 1 4 3\nf 1 3 2\n";
const char* const kPyramidMtl =
    "newmtl red\nKa 0.9 0.1 0.1\nKd 0.9 0.1 0.1\nd 1\n"
    "newmtl green\nKa 0.1 0.8 0.1\nKd 0.1 0.8 0.1\nd 1\n"
    "newmtl blue\nKa 0.1 0.2 0.9\nKd 0.1 0.2 0.9\nd 1\n"
    "newmtl yellow\nKa 0.95 0.85 0.1\nKd 0.95 0.85 0.1\nd 1\n"
    "newmtl grey\nKa 0.5 0.5 0.5\nKd 0.5 0.5 0.5\nd 1\n";

// Red, green and blue of every pixel of the model drawn alone, its tip
// towards the camera and turned a little so that its sides face the light
// at different angles.
std::vector<int> drawModel(trelvo::facadetest::TestSDK& sdk, const std::string& file)
{
    std::vector<int> rgb;
    trelvo::IGeometry* model = sdk.createGeometry(trelvo::Path::fromUTF8(file.c_str()));
    EXPECT_NE(model, nullptr) << file;
    if (!model)
        return rgb;
    model->setCoordinateSystemID(0);
    model->setTranslation(trelvo::Vector3d(0, 0, -120));
    model->setRotation(trelvo::Rotation(0.45f, 0.25f, 0.0f));
    sdk.render();
    std::unique_ptr<trelvo::ImageStruct> shot(sdk.currentRenderer()->getScreenshot(0, 0));
    EXPECT_TRUE(shot);
    if (shot) {
        for (size_t i = 0; i < static_cast<size_t>(shot->width) * shot->height; ++i)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(shot->buffer[i * 4 + c]);
        shot->release();
    }
    EXPECT_TRUE(sdk.unloadGeometry(model));
    return rgb;
}

TEST(MeshpressLighting, AModelWithoutNormalsIsLitLikeTheDirectlyLoadedFile)
{
    TempFolder dir;
    writeText(dir.file("pyramid.obj"), kPyramidObj);
    writeText(dir.file("pyramid.mtl"), kPyramidMtl);
    std::filesystem::create_directory(dir.file("out"));
    const RunResult run = runMeshpress({"pyramid.obj", "out/"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    trelvo::facadetest::LogLevelGuard guard;
    trelvo::setGlobalLogLevel(1);
    trelvo::platform::egl::PbufferContext context;
    ASSERT_TRUE(trelvo::facadetest::createPbuffer(context, 64, 48));
    {
        trelvo::facadetest::TestSDK sdk;
        sdk.initializeRenderer(64, 48, trelvo::ESCREEN_ROTATION_0, trelvo::ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_TRUE(sdk.currentRenderer());
        sdk.currentRenderer()->setClearColor(0, 0, 0, 255);
        // White light from the camera, little ambient light.
        sdk.setAmbientLight(trelvo::Vector3d(0.2, 0.2, 0.2));
        trelvo::ILight* light = sdk.createLight();
        ASSERT_NE(light, nullptr);
        light->setType(trelvo::ELIGHT_TYPE_DIRECTIONAL);
        light->setDirection(trelvo::Vector3d(0, 0, -1));
        light->setDiffuseColor(trelvo::Vector3d(1, 1, 1));
        light->setEnabled(true);
        const std::vector<int> direct = drawModel(sdk, dir.file("pyramid.obj"));
        const std::vector<int> converted = drawModel(sdk, dir.file("out/pyramid.zip"));
        ASSERT_EQ(direct.size(), converted.size());
        int drawn = 0, differing = 0;
        long directSum = 0, convertedSum = 0;
        for (size_t i = 0; i < direct.size(); ++i) {
            if (direct[i] < 8 && converted[i] < 8)
                continue;
            ++drawn;
            directSum += direct[i];
            convertedSum += converted[i];
            differing += std::abs(direct[i] - converted[i]) > 12;
        }
        ASSERT_GT(drawn, 300);
        // The same colours on the same pixels (a model lit by the ambient term
        // alone comes out at about a third of the brightness).
        EXPECT_LT(differing, drawn / 20) << directSum << " " << convertedSum;
        EXPECT_NEAR(static_cast<double>(convertedSum) / drawn, static_cast<double>(directSum) / drawn, 4.0);
        sdk.removeLight(light);
    }
    context.release();
}

}  // namespace

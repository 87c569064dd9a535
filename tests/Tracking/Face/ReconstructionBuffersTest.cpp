// The OpenGL side of the reconstruction on a Mesa pbuffer with the CPU
// back-end: buffer sizes of the map sets and of the head model, the radius
// calibration, the generator's set-up rules and the extension check.
#define GL_GLEXT_PROTOTYPES 1
#include "Tracking/Face/FaceReconstructingModelGenerator.h"
#include "Tracking/Face/HeadReconstructor.h"
#include "Tracking/Face/body/HeadModelStore.h"
#include "Tracking/Face/body/SphereLaunchers.h"
#include "Tracking/Face/frame/OffscreenMapRenderer.h"
#include "Tracking/Face/frame/VertexMapBuffer.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Face/gpu/MappedResources.h"

#include "Common/Types/Frame.h"
#include "platform/egl/EglContext.h"


#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking::face;

namespace {

class ReconstructionGL : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("TRELVO_FACE_BACKEND");
        platform::egl::PbufferRequest request;
        request.width = 640;
        request.height = 480;
        request.alphaBits = 8;
        request.depthBits = 24;
        if (!context.create(request))
            GTEST_SKIP() << "no OpenGL pbuffer on the surfaceless EGL display";
    }
    void TearDown() override { context.release(); }

    static GLint bufferSize(OpenGLExtensionLoader& gl, GLenum target, GLuint buffer)
    {
        GLint size = 0;
        gl.glBindBuffer(target, buffer);
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
        gl.glBindBuffer(target, 0);
        return size;
    }

    platform::egl::PbufferContext context;
};

TEST_F(ReconstructionGL, BufferSizesOfMapSetsAndModel)
{
    VertexMapBuffer maps(480, 640);
    EXPECT_EQ(bufferSize(maps, GL_ARRAY_BUFFER, maps.getVertexBufferId()), 640 * 480 * 40);
    EXPECT_EQ(bufferSize(maps, GL_ELEMENT_ARRAY_BUFFER, maps.getIndexBufferId()), 4897296);

    cuda::allocModelConstants();
    for (int scale : {1, 2}) {
        HeadModelStore store(scale);
        EXPECT_FALSE(store.buffersAllocated());
        store.reset();  // nothing to clear yet
        const float centre[3] = {0, 0, -0.8f};
        cuda::uploadSphereCentre(centre);
        store.calibrateSphere(maps);
        ASSERT_TRUE(store.buffersAllocated());
        SphereBumpModel& m = store.model();
        EXPECT_EQ(m.cells(), scale == 1 ? 64800u : 259200u);
        EXPECT_EQ(bufferSize(maps, GL_ARRAY_BUFFER, m.vertexBufferId), static_cast<GLint>(56 * m.cells()));
        const GLint indexBytes = bufferSize(maps, GL_ELEMENT_ARRAY_BUFFER, m.indexBufferId);
        EXPECT_EQ(indexBytes, scale == 1 ? 1028176 : 4129936);
        EXPECT_EQ(m.indexCount(), scale == 1 ? 257044u : 1032484u);
        // No samples: no radius, not calibrated.
        EXPECT_EQ(store.radius(), 0.0f);
        EXPECT_FALSE(store.calibrated());
    }
}

TEST_F(ReconstructionGL, CalibrationTakesTheSampleAboveTheMiddle)
{
    VertexMapBuffer maps(480, 640);
    HeadModelStore store(1);
    const float centre[3] = {0.1f, 0.0f, -0.8f};
    cuda::uploadSphereCentre(centre);
    struct Case {
        std::vector<float> distances;
        float radius;
    };
    const Case cases[] = {
        {{0.09f, 0.05f, 0.07f, 0.06f, 0.08f}, 0.08f},  // index 3 of 5: the fourth smallest
        {{0.09f, 0.05f, 0.07f, 0.06f}, 0.07f},         // index 2 of 4: the third smallest
        {{0.05f, 0.25f, 0.3f}, 0.05f},                 // one sample below 0.2: that sample, not the entry after it
    };
    for (const Case& c : cases) {
        maps.clear();
        {
            gpu::MappedResources mapped({maps.getVertexResource()});
            maps.takeMappedPointers();
            for (size_t k = 0; k < c.distances.size(); ++k) {
                float* v = maps.getVertices() + 3 * (1000 * (k + 1));
                v[0] = centre[0];
                v[1] = centre[1] + c.distances[k];
                v[2] = centre[2];
            }
            mapped.unmap();
        }
        store.calibrateSphere(maps);
        EXPECT_NEAR(store.radius(), c.radius, 1e-6f) << c.distances.size();
        EXPECT_TRUE(store.calibrated());
    }
}

TEST_F(ReconstructionGL, GeneratorSetUpRules)
{
    float p[16];
    defaultReconstructionProjection(p);
    EXPECT_FLOAT_EQ(p[0], 1.64063f);
    EXPECT_FLOAT_EQ(p[5], 2.1875f);
    EXPECT_FLOAT_EQ(p[11], -1.0f);

    const float centre[3] = {0.0f, 0.0f, -0.7f};
    const HeadBoxes boxes = computeHeadBoxes(centre);
    EXPECT_EQ(boxes.frameBox.width, 261);
    EXPECT_EQ(boxes.frameBox.height, 228);
    EXPECT_EQ(boxes.modelBox.width, 261);
    EXPECT_EQ(boxes.modelBox.height, 228);
    EXPECT_EQ(boxes.frameBox.x, 188);  // 319 - 130.6
    EXPECT_EQ(boxes.frameBox.y, 141);  // 239 - 97.96: the frame box reaches further down
    EXPECT_EQ(boxes.modelBox.y, 124);  // 239 - 114.3

    FaceReconstructingModelGenerator scaled(1.9f);
    EXPECT_EQ(scaled.modelScale(), 1);

    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.0f);
    setenv("TRELVO_FACE_BACKEND", "none", 1);
    FaceReconstructingModelGenerator noDevice(1.0f);
    EXPECT_FALSE(noDevice.initialize(pose));
    EXPECT_EQ(noDevice.getEngine(), nullptr);
    unsetenv("TRELVO_FACE_BACKEND");

    FaceReconstructingModelGenerator generator(1.0f);
    ASSERT_TRUE(generator.initialize(pose));
    ASSERT_NE(generator.getEngine(), nullptr);
    std::string text;
    Path path;
    EXPECT_FALSE(generator.saveModel(text)) << "no frame processed yet";
    EXPECT_FALSE(generator.saveModel(path));
    HeadReconstructor* engine = generator.getEngine();
    EXPECT_TRUE(generator.initialize(pose));
    EXPECT_EQ(generator.getEngine(), engine) << "a second initialize keeps the engine";
    // Without a depth image the frame is refused.
    Frame frame;
    EXPECT_FALSE(generator.processFrame(frame, pose));
}

TEST_F(ReconstructionGL, MissingEntryPointsFailInitialize)
{
    // No context current: the loader finds no extensions and no entry points.
    context.release();
    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.0f);
    FaceReconstructingModelGenerator generator(1.0f);
    EXPECT_FALSE(generator.initialize(pose));
    EXPECT_EQ(generator.getEngine(), nullptr);
}

TEST_F(ReconstructionGL, ADeviceFailureDropsTheEngineAndTheNextInitializeRebuildsIt)
{
    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.0f);
    {
        // Call 5 binds the device for OpenGL: its failure is only logged.
        FaceReconstructingModelGenerator generator(1.0f);
        gpu::injectCpuFailure(5, 2);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(generator.initialize(pose));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(
                      "ERROR: Unable to set device for CUDA. Check CUDA compatibility."),
                  std::string::npos);
    }
    // One reconstruction at a time: the module's buffers are shared.
    FaceReconstructingModelGenerator other(1.0f);
    for (int call : {6, 40}) {
        gpu::injectCpuFailure(call, 2);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(other.initialize(pose)) << call;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: CUDA error code=2\n"), std::string::npos);
        EXPECT_EQ(other.getEngine(), nullptr);
    }
    gpu::injectCpuFailure(0, 0);
    EXPECT_TRUE(other.initialize(pose));
    EXPECT_NE(other.getEngine(), nullptr);
}

}  // namespace

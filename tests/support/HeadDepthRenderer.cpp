#include "tests/support/HeadDepthRenderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "engine/IEngineDevice.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/vela.h"
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "platform/egl/EglContext.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace trelvo {
namespace testsupport {

namespace {

using namespace vela;

// View-space position for the fragment shader; projection * view * world for the vertex.
class DepthCallback : public video::IShaderConstantSetCallBack {
public:
    void OnSetConstants(video::IMaterialRendererServices* services, s32) override
    {
        video::COpenGLSLMaterialRenderer* r = static_cast<video::COpenGLSLMaterialRenderer*>(services);
        video::IVideoDriver* d = r->getVideoDriver();
        core::CMatrix4 worldView = d->getTransform(video::ETS_VIEW);
        worldView *= d->getTransform(video::ETS_WORLD);
        core::CMatrix4 mvp = d->getTransform(video::ETS_PROJECTION);
        mvp *= worldView;
        r->setShaderConstantCached("uMVP", mvp.pointer(), 16);
        r->setShaderConstantCached("uWorldView", worldView.pointer(), 16);
    }
};

// The depth in millimetres, rounded, in red (high byte) and green (low byte).
const char DEPTH_VS[] =
    "attribute vec4 inVertex;\n"
    "uniform mat4 uMVP;\n"
    "uniform mat4 uWorldView;\n"
    "varying float vDepth;\n"
    "void main() { gl_Position = uMVP * inVertex; vDepth = (uWorldView * inVertex).z; }\n";
const char DEPTH_FS[] =
    "varying float vDepth;\n"
    "void main() {\n"
    "  float d = clamp(floor(vDepth + 0.5), 0.0, 65535.0);\n"
    "  float high = floor(d / 256.0);\n"
    "  gl_FragColor = vec4(high / 255.0, (d - high * 256.0) / 255.0, 0.0, 1.0);\n"
    "}\n";

}  // namespace

struct HeadDepthRenderer::State {
    platform::egl::PbufferContext context;
    IEngineDevice* device = nullptr;
    video::IVideoDriver* driver = nullptr;
    scene::ISceneManager* smgr = nullptr;
    scene::IMeshSceneNode* head = nullptr;
    scene::IMeshSceneNode* nose = nullptr;
    s32 material = -1;

    ~State()
    {
        if (device)
            device->drop();
        context.release();
    }
};

HeadDepthRenderer::HeadDepthRenderer() {}

HeadDepthRenderer::~HeadDepthRenderer() {}

bool HeadDepthRenderer::init()
{
    state.reset(new State());
    platform::egl::PbufferRequest request;
    request.width = WIDTH;
    request.height = HEIGHT;
    request.alphaBits = 8;
    request.depthBits = 24;
    if (!state->context.create(request))
        return false;
    SDeviceCreationParameters p;
    p.DeviceType = 8;
    p.DriverType = 5;
    p.WindowSize = core::dimension2du(WIDTH, HEIGHT);
    state->device = createDeviceEx(p);
    if (!state->device)
        return false;
    state->driver = state->device->getVideoDriver();
    state->smgr = state->device->getSceneManager();
    if (!state->driver || !state->smgr)
        return false;

    DepthCallback* callback = new DepthCallback();
    state->material = state->driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
        DEPTH_VS, "main", video::EVST_VS_1_1, DEPTH_FS, "main", video::EPST_PS_1_1, nullptr, "main",
        video::EGST_GS_4_0, video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, 0, callback, video::EMT_SOLID, 0);
    callback->drop();
    if (state->material < 0)
        return false;

    scene::ICameraSceneNode* camera =
        state->smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    camera->setFOV(2.0f * std::atan(240.0f / 525.0f));
    camera->setAspectRatio(static_cast<f32>(WIDTH) / HEIGHT);
    camera->setNearValue(100.0f);
    camera->setFarValue(5000.0f);

    state->head = state->smgr->addSphereSceneNode(1.0f, 64);
    state->nose = state->smgr->addSphereSceneNode(1.0f, 32);
    for (scene::IMeshSceneNode* node : {state->head, state->nose}) {
        if (!node)
            return false;
        node->getMaterial(0).MaterialType = static_cast<video::E_MATERIAL_TYPE>(state->material);
        node->getMaterial(0).BackfaceCulling = false;
    }
    return true;
}

void HeadDepthRenderer::noseOffset(float radius, float yawDegrees, float* offset)
{
    // (0, 0.1 r, -0.95 r) turned about the vertical axis: x' = x cos + z sin, z' = -x sin + z cos.
    const float a = yawDegrees * 3.14159265f / 180.0f;
    offset[0] = -0.95f * radius * std::sin(a);
    offset[1] = 0.1f * radius;
    offset[2] = -0.95f * radius * std::cos(a);
}

graphics::Image HeadDepthRenderer::render(const float* centre, float radius) { return render(centre, radius, 0.0f); }

graphics::Image HeadDepthRenderer::render(const float* centre, float radius, float yawDegrees)
{
    graphics::Image image(WIDTH, HEIGHT, common::ECF_D16);
    image.setOriginIsUpperLeft(true);
    image.fill(0);
    if (!state || !state->smgr)
        return image;
    // The engine's camera looks along +z with y up: image rows grow downwards.
    const core::vector3df position(centre[0], -centre[1], centre[2]);
    state->head->setPosition(position);
    state->head->setScale(core::vector3df(radius, radius * headHeightFactor(), radius));
    float nose[3];
    noseOffset(radius, yawDegrees, nose);
    state->nose->setPosition(position + core::vector3df(nose[0], -nose[1], nose[2]));
    state->nose->setScale(core::vector3df(noseRadius(radius)));

    state->driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    state->smgr->drawAll();
    glFinish();
    std::vector<unsigned char> pixels(static_cast<size_t>(WIDTH) * HEIGHT * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    state->driver->endScene();

    for (int y = 0; y < HEIGHT; ++y) {
        // Read-back rows start at the bottom.
        const unsigned char* in = &pixels[static_cast<size_t>(HEIGHT - 1 - y) * WIDTH * 4];
        uint16_t* out = reinterpret_cast<uint16_t*>(image.getData() + y * image.getStride());
        for (int x = 0; x < WIDTH; ++x)
            out[x] = static_cast<uint16_t>(in[4 * x] * 256 + in[4 * x + 1]);
    }
    return image;
}

}  // namespace testsupport
}  // namespace trelvo

/*
 * Draws the scene into an off-screen texture and then runs a chain of full-screen quad passes over
 * it, the last of which goes to the screen. A pass reads the textures bound to the quad's layers
 * and the values held in its program's callback, so both must be set before the pass is drawn. The
 * renderer creates the pass object on demand on its own thread, forwards settings to it and hands
 * it the tracked poses each frame. The matrix of the previous frame is carried over to compute
 * motion.
 */
#include "Rendering/Effects/PostEffects.h"

#include "Rendering/Shaders/BuiltInShaders.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Effects/PostEffectShaders.h"

#include "Common/Types/Frame.h"
#include "Common/System/Timer.h"

#include "engine/IEngineDevice.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/COpenGLDriver.h"
#include "engine/video/drivers/COpenGLExtensionHandler.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/materials/IMaterialRendererServices.h"
#include "engine/video/materials/IShaderConstantSetCallBack.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <cmath>
#include <memory>

namespace trelvo {

namespace {

using vela::video::IMaterialRendererServices;

// The integer's bits are handed over unchanged through a float pointer: unit 1 arrives as integer
// 1, not as 1.0f, since a GLSL sampler takes an integer.
void setSampler(IMaterialRendererServices* services, const char* name, vela::s32 unit)
{
    services->setPixelShaderConstant(name, reinterpret_cast<const vela::f32*>(&unit), 1);
}

void setFloat(IMaterialRendererServices* services, const char* name, vela::f32 value)
{
    services->setPixelShaderConstant(name, &value, 1);
}

// The step is measured against the screen, not the current target. With numerator 4 and a width of
// 1920 it is 4 / 1920 = 1 / 480, one texel of a quarter-width target. A zero dimension counts as 1
// to avoid dividing by zero.
void setPixelSize(IMaterialRendererServices* services, float numerator)
{
    const vela::core::dimension2du size = services->getVideoDriver()->getScreenSize();
    const vela::f32 pixel[2] = {numerator / static_cast<float>(size.Width ? size.Width : 1),
                                numerator / static_cast<float>(size.Height ? size.Height : 1)};
    services->setVertexShaderConstant("uPixelSize", pixel, 2);
}

}  // namespace

// Steps through fixed distances in 100 ms slots, which makes the picture visibly hunt for focus:
// 250 ms gives 0.5 and 450 ms gives 0.8. From 500 ms on, and for negative times, the configured
// distance applies.
float focusSweepDistance(float elapsedMs, float configured)
{
    if (elapsedMs < 0)
        return configured;
    if (elapsedMs < 100)
        return 1.0f;
    if (elapsedMs < 200)
        return 0.9f;
    if (elapsedMs < 300)
        return 0.5f;
    if (elapsedMs < 400)
        return 0.2f;
    if (elapsedMs < 500)
        return 0.8f;
    return configured;
}

// Feeds the circle-of-confusion program and temporarily replaces its focal distance while the
// camera is focusing.
class CoCShaderCallback : public vela::video::IShaderConstantSetCallBack {
public:
    CoCShaderCallback() : timer(common::createTimer()) {}

    // Once per frame. The sweep runs from the frame after focusing started.
    void setFocusing(bool now)
    {
        // Must be computed before focusing is overwritten, as it compares this frame with the last
        // one. For the inputs false, true, true, sweeping becomes false, false, true. The timer
        // restarts only on the change from false to true, so a long focusing phase sweeps once.
        sweeping = now && focusing;
        if (now && !focusing)
            timer->start();
        focusing = now;
    }

    float focalDistanceNow()
    {
        // Leaves the configured focalDistance itself untouched, so getDepthOfFieldParameters never
        // reports a sweep value.
        if (!sweeping || !timer->isRunning())
            return focalDistance;
        return focusSweepDistance(timer->getElapsedMilliseconds(), focalDistance);
    }

    void OnSetConstants(IMaterialRendererServices* services, vela::s32) override
    {
        setSampler(services, "uDepthMap", 0);
        setFloat(services, "uFocalLength", focalLength);
        setFloat(services, "uFocalDistance", focalDistanceNow());
        setFloat(services, "uAperture", aperture);
    }

    // Used until setDepthOfFieldParameters overwrites them; the next pass picks up a change
    // without rebuilding the program.
    float focalLength = 0.1f;
    float focalDistance = 0.6f;
    float aperture = 0.2f;

private:
    bool focusing = false;
    bool sweeping = false;
    std::unique_ptr<common::ITimer> timer;
};

// Serves both the vertical and the horizontal blur of the CoC map; the direction is built into the
// vertex source.
class CoCBlurPassShaderCallback : public vela::video::IShaderConstantSetCallBack {
public:
    void OnSetConstants(IMaterialRendererServices* services, vela::s32) override
    {
        setSampler(services, "uCoCMap", 0);
        setPixelSize(services, 4.0f);
    }
};

// The units must match the quad layers that render fills: colour 0, blurred CoC 1, depth 2, motion
// 3.
class BlurPass1ShaderCallback : public vela::video::IShaderConstantSetCallBack {
public:
    void OnSetConstants(IMaterialRendererServices* services, vela::s32) override
    {
        setSampler(services, "uColorTexture", 0);
        setSampler(services, "uCoCMap", 1);
        setSampler(services, "uDepthMap", 2);
        setSampler(services, "uMotionMap", 3);
        setPixelSize(services, 4.0f);
    }
};

// The second directional pass needs the same uniforms; only its fragment source differs.
class BlurPass2ShaderCallback : public BlurPass1ShaderCallback {};

// The box source names its input uCoCMap, so here that sampler reads the scene colour.
class ConstBlurPassShaderCallback : public vela::video::IShaderConstantSetCallBack {
public:
    void OnSetConstants(IMaterialRendererServices* services, vela::s32) override
    {
        setSampler(services, "uCoCMap", 0);
        setPixelSize(services, intensity);
    }
    // Distance between neighbouring samples in screen pixels. With 1.0 and five samples per side
    // the blur reaches 5 pixels each way; render refreshes it before the passes.
    float intensity = 1.0f;
};

// Both matrices must belong to the frame being drawn when the pass starts, so render assigns them
// just before it.
class MotionVectorsShaderCallback : public vela::video::IShaderConstantSetCallBack {
public:
    void OnSetConstants(IMaterialRendererServices* services, vela::s32) override
    {
        setSampler(services, "uDepthMap", 0);
        services->setPixelShaderConstant("uInverseMvpMatrix", inverseMvp.pointer(), 16);
        services->setPixelShaderConstant("uLastMvpMatrix", lastMvp.pointer(), 16);
        setFloat(services, "uNearClippingPlane", nearValue);
        setFloat(services, "uFarClippingPlane", farValue);
        setFloat(services, "uMotionBlurFactor", factor);
    }
    vela::core::CMatrix4 inverseMvp;
    vela::core::CMatrix4 lastMvp;
    // The clipping planes are replaced by the active camera's values when there is one; otherwise
    // the last ones stay.
    float nearValue = 50.0f;
    float farValue = 30000.0f;
    float factor = 2.0f;
};

// ---- screen quad ----

ScreenQuadNode::ScreenQuadNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id)
    : ISceneNode(parent, manager, id), box(vela::core::vector3df(-1, -1, -1), vela::core::vector3df(1, 1, -1))
{
    const vela::video::SColor white(255, 255, 255, 255);
    // Corners are given directly in clip space because the vertex sources apply no matrix. The
    // bottom corners have v = 1, which the vertex source flips to 0.
    vertices[0] = vela::video::S3DVertex(-1, -1, -1, 0, 0, 1, white, 0, 1);
    vertices[1] = vela::video::S3DVertex(1, -1, -1, 0, 0, 1, white, 1, 1);
    vertices[2] = vela::video::S3DVertex(-1, 1, -1, 0, 0, 1, white, 0, 0);
    vertices[3] = vela::video::S3DVertex(1, 1, -1, 0, 0, 1, white, 1, 0);
    material.Lighting = false;
    material.ZWriteEnable = false;
    material.ZBuffer = vela::video::ECFN_NEVER;
    material.Wireframe = false;
    material.BackfaceCulling = false;
    // Blur samples reach past the border; clamping repeats the edge pixels there instead of
    // bringing in the opposite side.
    for (vela::u32 i = 0; i < vela::video::MATERIAL_MAX_TEXTURES; ++i) {
        material.TextureLayer[i].TextureWrapU = vela::video::ETC_CLAMP_TO_EDGE;
        material.TextureLayer[i].TextureWrapV = vela::video::ETC_CLAMP_TO_EDGE;
    }
    // The corners are not world positions, so culling them against a camera view would be
    // meaningless.
    setAutomaticCulling(0);
}

void ScreenQuadNode::OnRegisterSceneNode()
{
    if (IsVisible && SceneManager)
        SceneManager->registerNodeForRendering(this, vela::scene::ESNRP_SOLID);
    ISceneNode::OnRegisterSceneNode();
}

void ScreenQuadNode::render()
{
    vela::video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    // Without a texture on layer 0 nothing is drawn, so a pass whose input is null leaves just the
    // cleared target.
    if (!driver || !IsVisible || !material.getTexture(0))
        return;
    // As a strip, this order gives the triangles 0, 2, 1 and 2, 1, 3, which together cover the
    // square.
    static const vela::u16 indices[4] = {0, 2, 1, 3};
    driver->setMaterial(material);
    driver->drawVertexPrimitiveList(vertices, 4, indices, 2, vela::video::EVT_STANDARD,
                                    vela::video::EPT_TRIANGLE_STRIP, vela::video::EIT_16BIT);
}

// Takes the number stored in programs when the shader material was added; the quad changes program
// this way between passes.
void ScreenQuadNode::setMaterialType(int type)
{
    material.MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(type);
}

// ---- passes ----

MultiPassRendering::MultiPassRendering(vela::IEngineDevice* device)
    : device(device),
      sceneManager(device->getSceneManager()),
      driver(device->getVideoDriver()),
      quadScene(nullptr),
      quad(nullptr),
      quadCamera(nullptr),
      lastSize(0, 0),
      lastFrameHadPoses(false),
      focusing(false),
      constantBlurIntensity(1.0f),
      motionBlurIntensity(1.0f),
      motionVectorsProgram(-1),
      cocCallback(new CoCShaderCallback()),
      cocBlurCallback(new CoCBlurPassShaderCallback()),
      blur1Callback(new BlurPass1ShaderCallback()),
      blur2Callback(new BlurPass2ShaderCallback()),
      constBlurCallback(new ConstBlurPassShaderCallback()),
      motionCallback(new MotionVectorsShaderCallback())
{
    // These references are given back in the destructor, so the three objects outlive this one.
    device->grab();
    sceneManager->grab();
    driver->grab();
    // -1 marks a program that has not been built, and null a target that does not exist; render
    // tests the scene target before using it.
    for (int& p : programs)
        p = -1;
    for (vela::video::ITexture*& t : targets)
        t = nullptr;
    // A scene manager of its own lets a pass draw the quad without drawing the user's scene again.
    quadScene = sceneManager->createNewSceneManager(false);
    if (quadScene) {
        quad = new ScreenQuadNode(quadScene->getRootSceneNode(), quadScene, 1);
        quadCamera = quadScene->addCameraSceneNode(quadScene->getRootSceneNode(), vela::core::vector3df(0, 0, 0),
                                                   vela::core::vector3df(0, 0, 100), -1, true);
        // The camera comes from the scene manager rather than from new, so a reference is taken
        // here to match the drop in the destructor. The quad already has one from new.
        if (quadCamera)
            quadCamera->grab();
    }

    vela::video::COpenGLDriver* gl = dynamic_cast<vela::video::COpenGLDriver*>(driver);
    // A driver that is not the OpenGL one also counts as lacking depth textures and gets the
    // packed encoding.
    const bool depthTextures =
        gl && gl->queryOpenGLFeature(vela::video::COpenGLExtensionHandler::VELA_ARB_depth_texture);
    const bool packed = !depthTextures;
    using namespace posteffects;
    // Row i becomes programs[i], so the rows must stay in the order of the PROGRAM_ constants. The
    // motion and directional rows share one packed value, which keeps writer and reader in step.
    // The two copy programs have no callback: a GLSL sampler starts at 0 and therefore reads layer
    // 0.
    const struct {
        std::string vertex;
        std::string fragment;
        vela::video::IShaderConstantSetCallBack* callback;
    } table[PROGRAM_COUNT] = {
        {quadVertex(), copyFragment("uTexture0"), nullptr},
        {quadVertex(), cocFragment(), cocCallback},
        {blurVertex(3, true), boxFragment(3), cocBlurCallback},
        {blurVertex(3, false), boxFragment(3), cocBlurCallback},
        {quadVertex(), motionVectorsFragment(true, packed), motionCallback},
        {quadVertex(), motionVectorsFragment(false, packed), motionCallback},
        {quadVertex(), directionalBlurFragment(false, packed), blur1Callback},
        {quadVertex(), directionalBlurFragment(true, packed), blur2Callback},
        {blurVertex(5, true), boxFragment(5), constBlurCallback},
        {blurVertex(5, false), boxFragment(5), constBlurCallback},
        {quadVertex(), copyFragment("uTexture"), nullptr},
    };
    vela::video::IGPUProgrammingServices* gpu = driver->getGPUProgrammingServices();
    // Without programming services the loop does not run and every program stays -1.
    for (int i = 0; i < PROGRAM_COUNT && gpu; ++i) {
        const std::string vs = prepareBuiltInShaderSource(table[i].vertex);
        const std::string ps = prepareBuiltInShaderSource(table[i].fragment);
        programs[i] = gpu->addHighLevelShaderMaterial(
            vs.c_str(), "main", vela::video::EVST_VS_1_1, ps.c_str(), "main", vela::video::EPST_PS_1_1, nullptr,
            "main", vela::video::EGST_GS_4_0, static_cast<vela::video::E_PRIMITIVE_TYPE>(6),
            static_cast<vela::video::E_PRIMITIVE_TYPE>(4), 0, table[i].callback, vela::video::EMT_SOLID, 0);
    }
}

MultiPassRendering::~MultiPassRendering()
{
    // Gives up the reference each callback got from new. The casts are needed to put the different
    // classes into one list.
    for (vela::video::IShaderConstantSetCallBack* callback :
         {static_cast<vela::video::IShaderConstantSetCallBack*>(cocCallback),
          static_cast<vela::video::IShaderConstantSetCallBack*>(cocBlurCallback),
          static_cast<vela::video::IShaderConstantSetCallBack*>(blur1Callback),
          static_cast<vela::video::IShaderConstantSetCallBack*>(blur2Callback),
          static_cast<vela::video::IShaderConstantSetCallBack*>(constBlurCallback),
          static_cast<vela::video::IShaderConstantSetCallBack*>(motionCallback)})
        callback->drop();
    // The nodes leave the quad scene before it is dropped; the driver, scene manager and device go
    // last, since the earlier steps may still need them.
    if (quad) {
        quad->remove();
        quad->drop();
    }
    if (quadCamera) {
        quadCamera->remove();
        quadCamera->drop();
    }
    if (quadScene)
        quadScene->drop();
    driver->drop();
    sceneManager->drop();
    device->drop();
}

// The destructor does not free the render targets, so rebuildPostEffects calls this with true
// before deleting the object.
void MultiPassRendering::release(bool releaseTargets)
{
    if (releaseTargets)
        releaseRenderTargets();
}

void MultiPassRendering::setDepthOfFieldParameters(float focalLength, float focalDistance, float aperture)
{
    cocCallback->focalLength = focalLength;
    cocCallback->focalDistance = focalDistance;
    cocCallback->aperture = aperture;
}

// Packed as x = focal length, y = focal distance, z = aperture, the argument order of the setter.
Vector3d MultiPassRendering::getDepthOfFieldParameters()
{
    return Vector3d(cocCallback->focalLength, cocCallback->focalDistance, cocCallback->aperture);
}

// The shader gets twice the intensity, so 1 gives the callback's default factor of 2. The unscaled
// value is kept as well, so that reading it and setting it again does not double it.
void MultiPassRendering::setMotionBlurIntensity(float intensity)
{
    motionBlurIntensity = intensity;
    motionCallback->factor = 2.0f * intensity;
}

float MultiPassRendering::getMotionBlurIntensity()
{
    return motionBlurIntensity;
}

float MultiPassRendering::getMotionBlurFactor() const
{
    return motionCallback->factor;
}

// Only stored here; render copies it to the callback when the blur runs.
void MultiPassRendering::setConstantBlurIntensity(float intensity)
{
    constantBlurIntensity = intensity;
}

float MultiPassRendering::getConstantBlurIntensity()
{
    return constantBlurIntensity;
}

// Remembered until the next render, which turns it into the focus sweep.
void MultiPassRendering::updateCameraFrame(const Frame& frame)
{
    focusing = frame.metaData.isFocusing;
}

void MultiPassRendering::createRenderTargets()
{
    const vela::core::dimension2du size = driver->getScreenSize();
    const vela::u32 w = size.Width;
    const vela::u32 h = size.Height;
    // This rounds while the constant blur size below truncates: a width of 1078 gives 270 here and
    // 269 there.
    const vela::core::dimension2du quarter(static_cast<vela::u32>(std::lround(w / 4.0)),
                                           static_cast<vela::u32>(std::lround(h / 4.0)));
    const vela::core::dimension2du floorQuarter(w / 4, h / 4);
    const struct {
        const char* name;
        vela::core::dimension2du size;
        int format;
    } table[TARGET_COUNT] = {
        {"Scene Render Target Texture", size, 11}, {"CoC Texture", quarter, 7},
        {"CoC Blur Pass 1 Texture", quarter, 7},   {"Coc Blur Pass 2 Texture", quarter, 7},
        {"Motion Vectors Map", quarter, 7},        {"Final Blur Pass 1", size, 4},
        {"Const Blur Pass 1", floorQuarter, 4},    {"Const Blur Pass 2", floorQuarter, 4},
    };
    // Row i becomes targets[i], so the table follows the TARGET_ constants. A screen under 2
    // pixels rounds to a quarter of 0, which is raised to 1 so that no empty texture is requested.
    for (int i = 0; i < TARGET_COUNT; ++i) {
        vela::core::dimension2du s = table[i].size;
        if (s.Width == 0)
            s.Width = 1;
        if (s.Height == 0)
            s.Height = 1;
        targets[i] = driver->addRenderTargetTexture(s, table[i].name, static_cast<vela::video::ECOLOR_FORMAT>(table[i].format));
    }
    // A landscape screen such as 1920 x 1080 uses the straight program; portrait and square ones
    // use the rotated one. Choosing here is enough, because a size change always recreates the
    // targets.
    motionVectorsProgram = h < w ? programs[PROGRAM_MOTION_STRAIGHT] : programs[PROGRAM_MOTION_ROTATED];
}

void MultiPassRendering::releaseRenderTargets()
{
    // The quad must let go of the textures before the driver removes them, or its material would
    // still point at them.
    for (int layer = 0; layer < 4; ++layer)
        setQuadTexture(layer, nullptr);
    for (vela::video::ITexture*& target : targets) {
        if (target)
            driver->removeTexture(target);
        // Makes a second call harmless and sends render down its direct path if no new targets
        // follow.
        target = nullptr;
    }
}

void MultiPassRendering::setQuadTexture(int layer, vela::video::ITexture* texture)
{
    if (!quad)
        return;
    for (vela::u32 m = 0; m < quad->getMaterialCount(); ++m)
        quad->getMaterial(m).setTexture(static_cast<vela::u32>(layer), texture);
}

// Draws the quad with one program into a target, or onto the screen when target is null. Inputs
// must be bound beforehand. The target is switched and cleared even if there is no quad to draw.
void MultiPassRendering::pass(vela::video::ITexture* target, int program)
{
    driver->setRenderTarget(target, true, true, vela::video::SColor(0));
    if (!quad || !quadScene)
        return;
    quad->setMaterialType(program);
    quadScene->drawAll();
}

void MultiPassRendering::render(bool hasPoses, const std::map<int, vela::core::CMatrix4>& matrices, int flags)
{
    const vela::core::dimension2du size = driver->getScreenSize();
    // lastSize starts at 0 x 0, so the first call with a real screen size creates the targets.
    if (size != lastSize) {
        releaseRenderTargets();
        createRenderTargets();
        lastSize = size;
    }
    const bool constantBlur = (flags & EFFECT_CONSTANT_BLUR) != 0;
    vela::video::ITexture* scene = targets[TARGET_SCENE];
    // Depth of field and motion blur need a tracked pose, while constant blur does not. Without
    // either, or without a scene target, the scene is drawn directly.
    if (!scene || (!hasPoses && !constantBlur)) {
        sceneManager->drawAll();
        lastFrameHadPoses = hasPoses;
        return;
    }
    driver->setRenderTarget(scene, true, true, vela::video::SColor(0));
    sceneManager->drawAll();

    // Constant blur wins over the other effects: if all flags are set, only this branch runs. It
    // blurs vertically, then horizontally, at quarter size and stretches the result over the
    // screen.
    if (constantBlur) {
        constBlurCallback->intensity = constantBlurIntensity;
        setQuadTexture(0, scene);
        pass(targets[TARGET_CONST_BLUR_1], programs[PROGRAM_CONST_BLUR_1]);
        setQuadTexture(0, targets[TARGET_CONST_BLUR_1]);
        pass(targets[TARGET_CONST_BLUR_2], programs[PROGRAM_CONST_BLUR_2]);
        setQuadTexture(0, targets[TARGET_CONST_BLUR_2]);
        pass(nullptr, programs[PROGRAM_PRESENT]);
    } else if (flags & (EFFECT_DEPTH_OF_FIELD | EFFECT_MOTION_BLUR)) {
        vela::video::ITexture* depth = scene->getDepthTexture();
        // Both effects are computed from depth. Without it the scene is copied unblurred, so the
        // frame still appears.
        if (!depth) {
            setQuadTexture(0, scene);
            pass(nullptr, programs[PROGRAM_COPY]);
            return;
        }
        // The pose with the lowest key stands for the whole scene, so motion is measured relative
        // to that one target.
        const vela::core::CMatrix4 model = matrices.empty() ? vela::core::CMatrix4() : matrices.begin()->second;
        // Has to be read after the scene is drawn and before the first pass, because the quad
        // scene has a camera of its own.
        const vela::core::CMatrix4 mvp = driver->getTransform(vela::video::ETS_PROJECTION) *
                                         (driver->getTransform(vela::video::ETS_VIEW) * model);

        // Called once per frame and before the CoC pass, which reads the focal distance through
        // the callback.
        cocCallback->setFocusing(focusing);
        setQuadTexture(0, depth);
        pass(targets[TARGET_COC], programs[PROGRAM_COC]);
        setQuadTexture(0, targets[TARGET_COC]);
        pass(targets[TARGET_COC_BLUR_1], programs[PROGRAM_COC_BLUR_1]);
        setQuadTexture(0, targets[TARGET_COC_BLUR_1]);
        pass(targets[TARGET_COC_BLUR_2], programs[PROGRAM_COC_BLUR_2]);

        vela::core::CMatrix4 inverse;
        // A matrix that cannot be inverted is replaced by the identity, so the shader gets defined
        // values.
        if (!mvp.getInverse(inverse))
            inverse.makeIdentity();
        // When tracking has just begun there is no valid previous matrix. Using the current one
        // gives almost no motion instead of a streak from an outdated pose.
        if (!lastFrameHadPoses)
            lastMvp = mvp;
        vela::scene::ICameraSceneNode* camera = sceneManager->getActiveCamera();
        if (camera) {
            motionCallback->nearValue = camera->getNearValue();
            motionCallback->farValue = camera->getFarValue();
        }
        motionCallback->inverseMvp = inverse;
        // The callback must receive the old matrix before lastMvp takes the current one for the
        // next frame; swapped, the motion would always be zero.
        motionCallback->lastMvp = lastMvp;
        setQuadTexture(0, depth);
        pass(targets[TARGET_MOTION_VECTORS], motionVectorsProgram);
        lastMvp = mvp;

        // The first pass blurs along the motion into a texture, the second across it onto the
        // screen. Only layer 0 changes in between; depth, CoC and motion stay bound for both.
        setQuadTexture(0, scene);
        setQuadTexture(1, targets[TARGET_COC_BLUR_2]);
        setQuadTexture(2, depth);
        setQuadTexture(3, targets[TARGET_MOTION_VECTORS]);
        pass(targets[TARGET_FINAL_BLUR_1], programs[PROGRAM_FINAL_BLUR_1]);
        setQuadTexture(0, targets[TARGET_FINAL_BLUR_1]);
        pass(nullptr, programs[PROGRAM_FINAL_BLUR_2]);
        // The next frame renders into the CoC and motion textures again, and a texture must not be
        // bound for reading while it is being written.
        for (int layer = 1; layer < 4; ++layer)
            setQuadTexture(layer, nullptr);
    } else {
        // Poses exist but no effect bit is set, so the scene is shown as drawn.
        setQuadTexture(0, scene);
        pass(nullptr, programs[PROGRAM_PRESENT]);
    }
    lastFrameHadPoses = hasPoses;
}

// ---- renderer side ----

MultiPassRendering* EngineRenderer::getPostEffects()
{
    // Creation needs a device and the renderer thread, since it compiles shaders. Other threads
    // get the existing object or null, so callers must check the result.
    if (!postEffects && device && isRendererThread()) {
        postEffects = new MultiPassRendering(device);
    }
    return postEffects;
}

void EngineRenderer::deletePostEffects()
{
    delete postEffects;
    postEffects = nullptr;
}

// Settings live in the object, so they are read before it is deleted and written to its
// replacement. Does nothing if no object existed.
void EngineRenderer::rebuildPostEffects()
{
    if (!postEffects)
        return;
    const Vector3d dof = postEffects->getDepthOfFieldParameters();
    const float motion = postEffects->getMotionBlurIntensity();
    const float constant = postEffects->getConstantBlurIntensity();
    // The programs died with the old context; the targets go with the object.
    postEffects->release(true);
    deletePostEffects();
    getPostEffects();
    // Still null when called off the renderer thread, as getPostEffects creates nothing there.
    if (postEffects) {
        postEffects->setDepthOfFieldParameters(dof.x, dof.y, dof.z);
        postEffects->setMotionBlurIntensity(motion);
        postEffects->setConstantBlurIntensity(constant);
    }
}

// Returns false when nothing was drawn, which tells the caller to draw the scene itself.
bool EngineRenderer::drawWithPostEffects()
{
    if (!advancedRendering && !constantBlur)
        return false;
    MultiPassRendering* effects = getPostEffects();
    if (!effects)
        return false;
    // The numbers must agree with the EFFECT_ bits that render tests. Advanced rendering sets two
    // bits at once, so depth of field and motion blur are switched together.
    const int flags = (advancedRendering ? 3 : 0) | (constantBlur ? 4 : 0);
    effects->render(!cosPoses.empty(), cosPoses, flags);
    return true;
}

void EngineRenderer::setAdvancedRenderingFeatures(bool enable)
{
    // Builds the programs now if this is the renderer thread, rather than during the first frame
    // that needs them. This happens when disabling too.
    getPostEffects();
    RendererBase::setAdvancedRenderingFeatures(enable);
}

void EngineRenderer::setConstantBlur(bool enable)
{
    getPostEffects();
    RendererBase::setConstantBlur(enable);
}

// The base class keeps a copy, so the getter has an answer while there is no effects object.
void EngineRenderer::setDepthOfFieldParameters(float a, float b, float c)
{
    RendererBase::setDepthOfFieldParameters(a, b, c);
    if (MultiPassRendering* effects = getPostEffects())
        effects->setDepthOfFieldParameters(a, b, c);
}

Vector3d EngineRenderer::getDepthOfFieldParameters()
{
    // Even a getter may create the object when it runs on the renderer thread.
    MultiPassRendering* effects = getPostEffects();
    return effects ? effects->getDepthOfFieldParameters() : RendererBase::getDepthOfFieldParameters();
}

void EngineRenderer::setMotionBlurIntensity(float intensity)
{
    RendererBase::setMotionBlurIntensity(intensity);
    if (MultiPassRendering* effects = getPostEffects())
        effects->setMotionBlurIntensity(intensity);
}

float EngineRenderer::getMotionBlurIntensity()
{
    MultiPassRendering* effects = getPostEffects();
    return effects ? effects->getMotionBlurIntensity() : RendererBase::getMotionBlurIntensity();
}

void EngineRenderer::setConstantBlurIntensity(float intensity)
{
    RendererBase::setConstantBlurIntensity(intensity);
    // Reaches the shader at the next render call.
    if (MultiPassRendering* effects = getPostEffects())
        effects->setConstantBlurIntensity(intensity);
}

float EngineRenderer::getConstantBlurIntensity()
{
    MultiPassRendering* effects = getPostEffects();
    return effects ? effects->getConstantBlurIntensity() : RendererBase::getConstantBlurIntensity();
}

}  // namespace trelvo

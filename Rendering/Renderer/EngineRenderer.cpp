/*
 * Owns the engine device and runs the frame: it builds the scene and shaders, draws mono or
 * stereo, and takes everything down again. A frame goes through beginFrame, drawFrame and
 * endFrame, in that order. The constructor records its thread as the renderer thread, and work on
 * the graphics context such as screenshots and texture removal is tied to it until
 * reloadOpenGLResources adopts another. If no device can be created, driver and scene nodes stay
 * null, which is why so many methods test them first.
 */
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Geometries/GeometryStorage.h"
#include "Rendering/Renderer/CameraSceneNode.h"
#include "Rendering/Renderer/EngineRendererHooks.h"
#include "Rendering/Overlays/LineRenderNode.h"
#include "Rendering/Overlays/PointRenderNode.h"

#include "Common/System/ScreenDPI.h"

#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

#include "engine/IEngineDevice.h"
#include "engine/SDeviceCreationParameters.h"
#include "engine/scene/nodes/CDummyTransformationSceneNode.h"
#include "engine/scene/nodes/CEmptySceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/io/IFileSystem.h"
#include "engine/vela.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trelvo {

namespace {

// Runs of 4 opaque white pixels alternating with 4 transparent black ones.
void fillStipples(vela::video::IImage* image)
{
    // The bounds match the 1024 x 1 image made in createBuiltInTextures. The pattern has a period
    // of 8 pixels and 1024 is a multiple of it, so the texture repeats without a seam.
    for (vela::u32 x = 0; x < 1024; ++x)
        image->setPixel(x, 0, (x / 4) % 2 == 0 ? vela::video::SColor(255, 255, 255, 255)
                                               : vela::video::SColor(0, 0, 0, 0));
}

// A white disc, opaque within 5.5 pixels of the centre, fading out to 15.
void fillPointSprite(vela::video::IImage* image)
{
    for (vela::u32 y = 0; y < 32; ++y) {
        for (vela::u32 x = 0; x < 32; ++x) {
            // Distances are taken from pixel centres. The disc's centre lies between pixels 15 and
            // 16, at offsets -0.5 and 0.5, which keeps the sprite symmetric.
            const float dx = static_cast<float>(x) + 0.5f - 16.0f;
            const float dy = static_cast<float>(y) + 0.5f - 16.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            float a = 1.0f;
            if (d >= 15.0f)
                a = 0.0f;
            else if (d > 5.5f) {
                // A smoothstep falloff with no visible ring at either end. At d = 10.25, t is 0.5
                // and a = 1 - 0.25 * 2 = 0.5, stored as alpha 128.
                const float t = (d - 5.5f) / (15.0f - 5.5f);
                a = 1.0f - t * t * (3.0f - 2.0f * t);
            }
            // Only alpha varies; the colour stays white even where transparent, so filtering does
            // not darken the rim.
            image->setPixel(x, y, vela::video::SColor(static_cast<vela::u32>(a * 255.0f + 0.5f), 255, 255, 255));
        }
    }
}

}  // namespace

EngineRenderer::EngineRenderer(int width, int height, int screenRotation, void* window, ITrelvoSDK* sdk,
                               ITrelvoSDKPrivate* sdkPrivate, bool useCurrentContext)
    : RendererBase(screenRotation, sdk, sdkPrivate),
      rendererThread(std::this_thread::get_id()),
      device(nullptr),
      driver(nullptr),
      sceneManager(nullptr),
      cameraNode(nullptr),
      lineNode(nullptr),
      pointNode(nullptr),
      cameraTexture(nullptr),
      chromaTexture(nullptr),
      chromaVFirst(1.0f),
      shaderCallback(nullptr),
      lightManagerHook(nullptr),
      nodeBeingDrawn(nullptr),
      forceShaderRefresh(false),
      transparentMaterialType(0),
      contentRootNode(nullptr),
      screenNode(nullptr),
      screenRotationNode(nullptr),
      handEyeNode(nullptr)
{
    vela::SDeviceCreationParameters params;
    params.DeviceType = vela::EIDT_CURRENT_CONTEXT;
    params.DriverType = vela::video::EDT_OPENGL;
    // The device is asked for at least 1 x 1 pixel, even when the window has no size yet.
    params.WindowSize = vela::core::dimension2du(static_cast<vela::u32>(width > 0 ? width : 1),
                                                 static_cast<vela::u32>(height > 0 ? height : 1));
    params.Bits = 16;
    params.ZBufferBits = 16;
    params.StencilBuffer = false;
    params.DoubleBuffer = true;
    params.StereoBuffer = false;
    params.WindowId = window;
    params.EngineVersion = "1.7.2";
    // Either the context already current on this thread is used, or one is created and kept in
    // ownContext.
    if (useCurrentContext)
        device = vela::createDeviceEx(params);
    else
        device = createOwnContextDevice(params, ownContext);
    if (!device) {
        logError("Error creating rendering device");
        // Everything below needs the device, so construction ends here with driver, sceneManager
        // and the nodes still null.
        ownContext.reset();
        return;
    }
    presentsOwnFrames = !useCurrentContext;

    driver = device->getVideoDriver();
    // Set before the first texture is created, because the flag takes effect at creation.
    driver->setTextureCreationFlag(vela::video::ETCF_CREATE_MIP_MAPS, true);
    driver->disableFeature(static_cast<vela::video::E_VIDEO_DRIVER_FEATURE>(21), false);
    driver->disableFeature(static_cast<vela::video::E_VIDEO_DRIVER_FEATURE>(2), false);
    sceneManager = device->getSceneManager();
    lightManagerHook = new LightManagerHook(this);
    sceneManager->setLightManager(lightManagerHook);

    // The order matters: the shader table is made with the callback, and setupScene asks for the
    // material types that compileBuiltInShaders has produced.
    createBuiltInTextures();
    shaderCallback = new ShaderCallback(this);
    createShaderMaterialCallback();
    builtInShaders = makeBuiltInShaderTable(shaderCallback);
    compileBuiltInShaders(false);
    setupScene();
    // Uses the size as passed in; setViewport leaves the driver alone when it is not positive.
    setViewport(0, 0, width, height);
}

// Teardown runs from the content inwards: geometries, textures, nodes, then the device, and last
// the objects the device was still using.
EngineRenderer::~EngineRenderer()
{
    removeAllLights();
    // Textures can be deleted only where the graphics context is current, so on another thread the
    // explicit removals are skipped.
    const bool onRendererThread = isRendererThread();
    releaseAllGeometries();
    // The storage the geometries left goes back to the heap with the renderer.
    geometrystorage::trim();
    setAnnotatedGeometriesGroup(nullptr);
    if (driver && onRendererThread) {
        for (vela::video::ITexture* texture : managedTextures)
            driver->removeTexture(texture);
    }
    managedTextures.clear();
    // Done while the camera node still exists.
    if (driver && onRendererThread && cameraNode)
        removeCameraTextures();
    // The map's references; the nodes' parents hold the others.
    for (auto& entry : cosNodes)
        entry.second->drop();
    cosNodes.clear();
    // We hold one reference to each of these nodes besides the parent's, so drop gives up ours
    // only; a node lives on until its parent lets go as well.
    if (screenNode)
        screenNode->drop();
    if (handEyeNode)
        handEyeNode->drop();
    if (screenRotationNode)
        screenRotationNode->drop();
    if (contentRootNode)
        contentRootNode->drop();
    if (sceneManager && cameraNode) {
        // The manager must stop using the camera before the node goes. remove() then ends the
        // parent's reference and drop() ours.
        sceneManager->setActiveCamera(nullptr);
        cameraNode->remove();
        cameraNode->drop();
    }
    for (vela::scene::ISceneNode* node :
         {static_cast<vela::scene::ISceneNode*>(pointNode), static_cast<vela::scene::ISceneNode*>(lineNode)}) {
        if (node) {
            node->remove();
            node->drop();
        }
    }
    // Needs the driver, so it comes before the device is dropped.
    if (driver && onRendererThread)
        releaseEnvironmentMap();
    // The scene manager goes with the device, so the hook is detached while the manager can still
    // be reached; our own reference to it is dropped further down.
    deletePostEffects();
    if (sceneManager)
        sceneManager->setLightManager(nullptr);
    if (device)
        device->drop();
    dropShaderMaterialCallback();
    // The driver's programs held the callback until now.
    if (shaderCallback)
        shaderCallback->drop();
    if (lightManagerHook)
        lightManagerHook->drop();
    // The context goes last, since the driver's teardown above still works with it.
    if (ownContext)
        ownContext->release();
}

void EngineRenderer::createBuiltInTextures()
{
    // 1 x 1 opaque white.
    const unsigned char white[4] = {255, 255, 255, 255};
    defaultTexture = createSolidTexture("default_texture", white);
    addManagedTexture(defaultTexture);
    vela::video::IImage* stipples = driver->createImage(vela::video::ECF_RGBA8, vela::core::dimension2du(1024, 1));
    if (stipples) {
        fillStipples(stipples);
        // Only textures that were really created enter managedTextures, the list the destructor
        // removes from the driver.
        if (vela::video::ITexture* t = driver->addTexture("textureStipples.asset.png", stipples))
            managedTextures.push_back(t);
        // Ends our reference to the source image; the texture is tracked separately.
        stipples->drop();
    }
    vela::video::IImage* points = driver->createImage(vela::video::ECF_RGBA8, vela::core::dimension2du(32, 32));
    if (points) {
        fillPointSprite(points);
        if (vela::video::ITexture* t = driver->addTexture("texturePoints.asset.png", points))
            managedTextures.push_back(t);
        points->drop();
    }
}

// Builds the fixed part of the scene graph. It needs the compiled built-in shaders, as the camera,
// point and line nodes take their material types from them.
void EngineRenderer::setupScene()
{
    if (!isRendererThread())
        return;
    vela::scene::ISceneNode* root = sceneManager->getRootSceneNode();
    // Held by the root and by us.
    cameraNode = new CameraSceneNode(root, sceneManager, NODE_ID_CAMERA);
    // The initial background shader; updateCameraBackgroundShader deals with it again after a
    // reload.
    cameraNode->getMaterial(0).MaterialType =
        static_cast<vela::video::E_MATERIAL_TYPE>(getBuiltInShaderMaterial(EBS_CAMERA_BGR));
    cameraNode->setPosition(vela::core::vector3df(0, 0, 0));
    // The camera sits at the origin and looks along -z; setStereoRendering returns it to this
    // pose.
    cameraNode->setTarget(vela::core::vector3df(0, 0, -1));
    cameraNode->setNearValue(nearLimit);
    cameraNode->setFarValue(farLimit);
    sceneManager->setActiveCamera(cameraNode);

    pointNode = new PointRenderNode(root, sceneManager, NODE_ID_CAMERA);
    pointNode->getMaterial(0).MaterialType =
        static_cast<vela::video::E_MATERIAL_TYPE>(getBuiltInShaderMaterial(EBS_POINT));
    pointNode->setName("Point render node");
    // Two lists per node: "frame" is refilled by setVisualizationLines, "geometries" by
    // refreshDebugLists. Those methods use the same names, so they have to match.
    pointNode->createList("frame", -2, true, true);
    pointNode->createList("geometries", -1, true, true);
    lineNode = new LineRenderNode(root, sceneManager, NODE_ID_CAMERA);
    lineNode->getMaterial(0).MaterialType =
        static_cast<vela::video::E_MATERIAL_TYPE>(getBuiltInShaderMaterial(EBS_LINE));
    lineNode->setName("Line render node");
    // Scales line width with pixel density: 160 dpi gives 1, 320 dpi gives 2.
    const float lineWidth = common::getScreenDPI() / 160.0f;
    lineNode->createList("frame", -2, lineWidth, true, true);
    lineNode->createList("geometries", -1, lineWidth, true, true);

    // Each node is held by its parent and by us.
    contentRootNode = new vela::scene::CEmptySceneNode(root, sceneManager, NODE_ID_CONTENT_ROOT);
    // The screen node and the screen rotation node are siblings under the content root, so only
    // what hangs below the latter turns with the screen. The hand-eye node is its child and gets
    // both transforms.
    screenNode = new vela::scene::CDummyTransformationSceneNode(contentRootNode, sceneManager, NODE_ID_SCREEN);
    screenNode->setName("does NOT rotate");
    screenRotationNode =
        new vela::scene::CDummyTransformationSceneNode(contentRootNode, sceneManager, NODE_ID_SCREEN_ROTATION);
    screenRotationNode->setName("rotates with screen orientation");
    handEyeNode = new vela::scene::CDummyTransformationSceneNode(screenRotationNode, sceneManager, NODE_ID_HAND_EYE);
    handEyeNode->setName("hand-eye transform");
    // Called directly, because setScreenRotation would skip a value equal to the one already
    // stored.
    applyScreenRotation(screenRotation);
}

common::ECOLOR_FORMAT EngineRenderer::toColorFormat(unsigned int engineFormat)
{
    switch (engineFormat) {
    case 2:
        return common::ECF_RGB8;
    case 3:
        return common::ECF_BGR8;
    case 4:
        return common::ECF_RGBA8;
    case 11:
        return common::ECF_BGRA8;
    // Maps to unknown without a log entry; values not listed here are logged.
    case 1:
        return common::ECF_UNKNOWN;
    default:
        logError("Unsupported color format (unknown) used");
        return common::ECF_UNKNOWN;
    }
}

int EngineRenderer::getRendererType()
{
    return RENDERER_TYPE_ENGINE;
}

// Rebuilds what lived in a lost graphics context. Shaders come first, then textures, then the
// environment map and post effects, which build on both.
void EngineRenderer::reloadOpenGLResources()
{
    // The calling thread becomes the renderer thread, which later thread checks compare against.
    rendererThread = std::this_thread::get_id();
    if (!driver)
        return;
    driver->resetMaterialRenderers();
    compileBuiltInShaders(true);
    recompileCustomShaderMaterials();
    // Material types assigned before the reset may no longer fit, so a refresh of shaders is
    // requested.
    forceShaderRefresh = true;
    // A negative type marks a shader without a usable material. The first usable one becomes the
    // driver's current material, and the loop stops there.
    for (const BuiltInShader& e : builtInShaders) {
        if (e.materialType >= 0) {
            vela::video::SMaterial material;
            material.MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(e.materialType);
            driver->setMaterial(material);
            break;
        }
    }
    updateCameraBackgroundShader();
    driver->reloadTextures();
    // The old map is forgotten before it is loaded again from its remembered path; with no path
    // there is nothing to restore.
    forgetStaleEnvironmentMap();
    if (!environmentMapPath.empty())
        loadEnvironmentMap(environmentMapPath, environmentMapType);
    rebuildPostEffects();
    driver->releaseAllHardwareBuffers();
}

void EngineRenderer::setScreenRotation(int rotation)
{
    if (rotation != screenRotation)
        applyScreenRotation(rotation);
}

// Overwrites monoCamera, also when drawFrame calls it for an eye, which is why drawFrame saves and
// restores the mono camera.
void EngineRenderer::setRenderingCamera(const MobileCamera& camera)
{
    monoCamera = camera;
    applyCameraParameters(-1);
}

// Copies 16 floats, so matrix must have room for them; without a driver it is left untouched.
void EngineRenderer::getProjectionMatrix(float* matrix)
{
    if (!driver || !matrix)
        return;
    std::memcpy(matrix, driver->getTransform(vela::video::ETS_PROJECTION).pointer(), 16 * sizeof(float));
}

void EngineRenderer::setClippingPlaneLimits(float nearValue, float farValue)
{
    // When the limits are not taken, camera and projection stay as they are. Otherwise the stored
    // nearLimit and farLimit are used below, not the arguments.
    if (!storeClippingPlaneLimits(nearValue, farValue))
        return;
    if (cameraNode) {
        cameraNode->setNearValue(nearLimit);
        cameraNode->setFarValue(farLimit);
    }
    applyCameraParameters(-1);
}

// Copies the current frame into a new ImageStruct, stamped with the present time. The two size
// arguments are ignored; the image has the size the driver delivers.
ImageStruct* EngineRenderer::getScreenshot(int, int)
{
    if (!isRendererThread()) {
        logError("getScreenshot must be called on the renderer thread");
        return nullptr;
    }
    vela::video::IImage* image = driver ? driver->createScreenShot() : nullptr;
    if (!image) {
        logError("Could not create screenshot!");
        return nullptr;
    }
    const vela::core::dimension2du size = image->getDimension();
    const common::ECOLOR_FORMAT format = toColorFormat(image->getColorFormat());
    // The cast comes first so that the product is computed in size_t: 1920 x 1080 at 4 bytes is
    // 8294400.
    const std::size_t bytes = static_cast<std::size_t>(image->getBytesPerPixel()) * size.Width * size.Height;
    unsigned char* buffer = new unsigned char[bytes];
    const unsigned char* pixels = static_cast<const unsigned char*>(image->lock());
    if (pixels)
        std::memcpy(buffer, pixels, bytes);
    else
        std::memset(buffer, 0, bytes);
    image->unlock();
    image->drop();
    return new ImageStruct(buffer, static_cast<int>(size.Width), static_cast<int>(size.Height), format, true,
                           common::getTimeSecondsPrecise(), nullptr, 0);
}

// Returns 0 when written, 1 when writing failed, -1 on the wrong thread, -2 for a missing or too
// short path and -3 when there is no image. The size arguments are ignored.
int EngineRenderer::saveScreenshot(const Path& path, int, int)
{
    if (!isRendererThread()) {
        logError("Screen shot can only be saved in the renderer thread");
        return -1;
    }
    const char* text = path.asUTF8();
    // Five bytes are the least for a name with a three-letter extension, as in "a.png".
    if (!text || std::strlen(text) < 5)
        return -2;
    vela::video::IImage* image = driver ? driver->createScreenShot() : nullptr;
    if (!image)
        return -3;
    const bool written = driver->writeImageToFile(image, text);
    image->drop();
    return written ? 0 : 1;
}

void EngineRenderer::beginFrame()
{
    if (driver)
        driver->beginScene(true, true, vela::video::SColor(clearColor));
}

// Updates the geometries once, then draws the scene once in mono or once per enabled eye in
// stereo. Post effects are applied in the mono path only.
void EngineRenderer::drawFrame(ITrelvoSDKCallback* callback)
{
    if (!driver)
        return;
    updateGeometries(callback);
    if (!stereoRendering) {
        drawAnnotations(false);
        // A false result means the scene has not been drawn yet, so it is drawn plainly.
        if (!drawWithPostEffects())
            sceneManager->drawAll();
    } else {
        // Read before the loop, because OnResize below sets the driver to half the width.
        const Vector2di size = getRenderSize();
        const MobileCamera mono = monoCamera;
        const int half = size.x / 2;
        const MobileCamera* eyes[2] = {&leftCamera, &rightCamera};
        const int bits[2] = {ECT_RENDERING_STEREO_LEFT, ECT_RENDERING_STEREO_RIGHT};
        for (int eye = 0; eye < 2; ++eye) {
            // An eye missing from the mask is skipped and its half keeps what beginFrame left
            // there.
            if (!(stereoMask & bits[eye]))
                continue;
            setRenderingCamera(*eyes[eye]);
            driver->OnResize(vela::core::dimension2du(static_cast<vela::u32>(half), static_cast<vela::u32>(size.y)));
            // At 2400 x 1080, half is 1200: the left eye gets x 0 to 1200, the right eye 1200 to
            // 2400.
            driver->setViewPortClipped(vela::core::rect<vela::s32>(eye * half, 0, (eye + 1) * half, size.y), false);
            // Repeated with the full width, since setRenderingCamera applied the parameters before
            // the viewport was changed and without that width.
            applyCameraParameters(size.x);
            drawAnnotations(true);
            sceneManager->drawAll();
        }
        // Puts back the mono camera and the full viewport, so that code running between frames
        // does not see the state of the last eye.
        setRenderingCamera(mono);
        setViewport(0, 0, size.x, size.y);
    }
    device->run();
}

void EngineRenderer::endFrame()
{
    if (!driver)
        return;
    driver->endScene();
    // Only an own context is swapped here; with a borrowed one, presenting is left to its owner.
    if (ownContext)
        ownContext->swapBuffers();
}

// Replaces the "frame" lists as a whole; null just empties them.
void EngineRenderer::setVisualizationLines(const VisualizationLines* lines)
{
    if (!lineNode || !pointNode)
        return;
    // Both nodes stay locked across clearing and refilling, so that a user of the same locks does
    // not meet an empty or half-filled list.
    lineNode->lockLists();
    pointNode->lockLists();
    lineNode->clearList("frame");
    pointNode->clearList("frame");
    if (lines) {
        lineNode->addLines("frame", *lines);
        pointNode->addPoints("frame", *lines);
    }
    lineNode->unlockLists();
    pointNode->unlockLists();
}

void EngineRenderer::refreshDebugLists()
{
    if (!lineNode || !pointNode || !cameraNode)
        return;
    // The matrices are handed over on each refresh, since layout, roll or screen size may have
    // changed since the last one.
    lineNode->setImageSpaceMatrix(cameraNode->getBackgroundTransform());
    lineNode->setScreenSpaceMatrix(cameraNode->getScreenOrthoMatrix());
    pointNode->setImageSpaceMatrix(cameraNode->getBackgroundTransform());
    pointNode->setScreenSpaceMatrix(cameraNode->getScreenOrthoMatrix());
    lineNode->clearList("geometries");
    pointNode->clearList("geometries");
    appendGeometryDebugLists();
}

void EngineRenderer::addLinesToList(const char* name, const std::vector<VisualizationLines::Line>& lines)
{
    if (lineNode)
        lineNode->addLines(name, lines);
}

void EngineRenderer::addPointsToList(const char* name, const std::vector<VisualizationLines::Point>& points)
{
    if (pointNode)
        pointNode->addPoints(name, points);
}

void EngineRenderer::clearLineList(const char* name)
{
    if (lineNode)
        lineNode->clearList(name);
}

void EngineRenderer::clearPointList(const char* name)
{
    if (pointNode)
        pointNode->clearList(name);
}

void EngineRenderer::createLineList(const char* name, int cosId, float width, bool depthTest, bool depthWrite)
{
    if (lineNode)
        lineNode->createList(name, cosId, width, depthTest, depthWrite);
}

void EngineRenderer::createPointList(const char* name, int cosId, bool depthTest, bool depthWrite)
{
    if (pointNode)
        pointNode->createList(name, cosId, depthTest, depthWrite);
}

// Returns a new image the caller has to delete, or null when the file cannot be loaded, has an
// unknown format or is empty.
graphics::Image* EngineRenderer::loadImage(const Path& file)
{
    if (!driver)
        return nullptr;
    vela::video::IImage* engineImage = driver->createImageFromFile(common::toEngineString(file));
    if (!engineImage)
        return nullptr;
    graphics::Image* image = nullptr;
    const common::ECOLOR_FORMAT format = ImageIO::fromEngineFormat(engineImage->getColorFormat());
    const vela::core::dimension2du size = engineImage->getDimension();
    if (format != common::ECF_UNKNOWN && size.Width && size.Height) {
        image = new graphics::Image(static_cast<int32_t>(size.Width), static_cast<int32_t>(size.Height), format);
        const unsigned char* pixels = static_cast<const unsigned char*>(engineImage->lock());
        if (!image->getData() || !pixels) {
            delete image;
            image = nullptr;
        } else {
            // The two images may pad their rows differently, so rows are copied one by one with
            // the smaller length: with a pitch of 9 and a stride of 12, 9 bytes each.
            const size_t rowBytes = std::min<size_t>(engineImage->getPitch(), static_cast<size_t>(image->getStride()));
            for (vela::u32 y = 0; y < size.Height; ++y)
                std::memcpy(image->getData() + static_cast<size_t>(y) * image->getStride(),
                            pixels + static_cast<size_t>(y) * engineImage->getPitch(), rowBytes);
            // Tells users of the image that its first row is the top one.
            image->setOriginIsUpperLeft(true);
        }
        engineImage->unlock();
    }
    engineImage->drop();
    return image;
}

bool EngineRenderer::addArchive(const Path& archive)
{
    if (!device || !device->getFileSystem())
        return false;
    return device->getFileSystem()->addFileArchive(common::toEngineString(archive), true, false,
                                                   vela::io::ArchiveType::Unknown, "");
}

void EngineRenderer::setViewport(int x, int y, int width, int height)
{
    // An empty size leaves the driver's viewport as it was, yet the camera parameters are still
    // applied.
    if (driver && width > 0 && height > 0) {
        driver->OnResize(vela::core::dimension2du(static_cast<vela::u32>(width), static_cast<vela::u32>(height)));
        // The rectangle takes corners, not a size, hence x + width and y + height.
        driver->setViewPortClipped(vela::core::rect<vela::s32>(x, y, x + width, y + height), false);
    }
    applyCameraParameters(-1);
}

Vector2di EngineRenderer::getRenderSize()
{
    if (!driver)
        return Vector2di(0, 0);
    const vela::core::dimension2du& size = driver->getCurrentRenderTargetSize();
    return Vector2di(static_cast<int>(size.Width), static_cast<int>(size.Height));
}

void EngineRenderer::setStereoRendering(bool enable)
{
    RendererBase::setStereoRendering(enable);
    // Drawing the eyes may have moved the camera, so leaving stereo restores the pose from
    // setupScene, including the up vector.
    if (!enable && cameraNode) {
        cameraNode->setPosition(vela::core::vector3df(0, 0, 0));
        cameraNode->setTarget(vela::core::vector3df(0, 0, -1));
        cameraNode->setUpVector(vela::core::vector3df(0, 1, 0));
    }
}

void EngineRenderer::setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation,
                                           unsigned int cameraTypes)
{
    RendererBase::setHandEyeCalibration(translation, rotation, cameraTypes);
    // The base class only has the new calibration at this point; applying the parameters brings it
    // into the scene.
    applyCameraParameters(-1);
}

}  // namespace trelvo

// Renderer setup, renderer settings, geometries and rendering operations.
#include "TrelvoSDK/TrelvoSDKBase.h"

#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/IGeometry.h>
#include <trelvo/IRadar.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/PathOrString.h>

#include "TrelvoSDK/Capture/IImageCaptureComponent.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFactory.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFiles.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentMemory.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentSensorPlayback.h"
#include "World/VisualSearch/VisualSearchClient.h"

#include "Rendering/Geometries/BillboardGroup.h"
#include "Rendering/Overlays/AnnotatedGeometriesGroup.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"
#include "Rendering/Renderer/NullRenderer.h"
#include "Rendering/Renderer/RendererBase.h"
#include "Rendering/Renderer/RendererContentHooks.h"

#include "Tracking/Framework/SensorTypes.h"
#include "Tracking/Framework/TrackingManager.h"

#include "Common/Camera/CameraCalibration.h"
#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Camera/HandEyeCalibration.h"
#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"
#include "Common/Camera/PoseMatrix.h"
#include "Common/Text/StringUtils.h"
#include "Common/System/Timer.h"
#include "Common/Xml/Xml.h"

#include "engine/io/MemberLimits.h"
#include "engine/io/IFileList.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/path.h"
#include "engine/os.h"

#include <libxml/parser.h>

#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "TrelvoSDK/TrelvoSDKBaseHelpers.h"

namespace trelvo {

using namespace sdkbase;

// Replaces the current renderer with a new one while keeping its settings, content group and
// stereo state. A renderer must already exist, since its settings are read through the pointer
// before it is deleted. rendererMutex stays held from that read to the last line, so code that
// takes the mutex never meets a half-configured renderer.
void TrelvoSDKBase::initializeRenderer(int width, int height, ESCREEN_ROTATION rotation, ERENDER_SYSTEM renderSystem,
                                       void* window)
{
    int downsample = 1;
    {
        // The downsample factor belongs to the tracking side, so it is copied under trackingMutex
        // in its own scope. That lock is released before rendererMutex is taken, so this method
        // never holds the two together.
        Lock tracking(trackingMutex);
        downsample = currentCamera.downsample;
    }
    Lock lock(rendererMutex);
    // This has to run before the delete below, because the settings live in the old renderer and
    // are gone once it is destroyed.
    const CarriedRendererSettings carried = CarriedRendererSettings::readFrom(*renderer);

    IRenderer* created = nullptr;
    {
        // rendererSwapMutex covers the span in which the pointer is deleted, null or not yet
        // replaced. Code that holds just this mutex therefore sees either the old renderer or the
        // new one.
        Lock swap(rendererSwapMutex);
        delete renderer;
        // The pointer is cleared before creation starts, so nothing reached from createRendererFor
        // can find the deleted object through this member.
        renderer = nullptr;
        screenRotation = rotation;
        created = createRendererFor(width, height, rotation, static_cast<unsigned int>(renderSystem), window);
        renderer = created;
    }
    // Stereo state comes from the member and downsample from the camera; the other carried values
    // come from the snapshot taken of the old renderer.
    carried.applyTo(*renderer, stereoRendering, downsample);
    // The group belongs to this object and not to the renderer, so it survives the swap and has to
    // be attached again to each new renderer.
    if (annotatedGeometriesGroup)
        renderer->setAnnotatedGeometriesGroup(annotatedGeometriesGroup);
}

IRenderer* TrelvoSDKBase::createRendererFor(int width, int height, ESCREEN_ROTATION rotation,
                                            unsigned int renderSystem, void* window)
{
    // This object is passed twice because it fills two separate parameters of the factory
    // function.
    return createRenderer(width, height, rotation, renderSystem, this, this, window);
}

int TrelvoSDKBase::getRenderingDuration()
{
    return renderingDuration;
}

int TrelvoSDKBase::getTrackingDuration()
{
    return trackingDuration;
}

float TrelvoSDKBase::getRenderingFrameRate()
{
    return readFrameRate(renderingFrameRate);
}

float TrelvoSDKBase::getTrackingFrameRate()
{
    return readFrameRate(trackingFrameRate);
}

float TrelvoSDKBase::getCameraFrameRate()
{
    return readFrameRate(cameraFrameRate);
}


// ---------------------------------------------------------------------------
// Renderer settings and content

bool TrelvoSDKBase::rendererRefusesContent(bool customToo)
{
    Lock lock(rendererMutex);
    // A missing renderer counts as the null type, so callers get a refusal instead of a null
    // dereference. The lock ends with this method, so the answer describes the moment of the call;
    // a caller that then uses the renderer takes the lock again.
    const int type = renderer ? renderer->getRendererType() : IRenderer::RENDERER_TYPE_NULL;
    // The null type is refused in both modes. A custom renderer is refused when customToo is true,
    // as createRadar asks, and accepted when it is false.
    return type == IRenderer::RENDERER_TYPE_NULL || (customToo && type == IRenderer::RENDERER_TYPE_CUSTOM);
}

void TrelvoSDKBase::resizeRenderer(int width, int height)
{
    // A renderer must exist before this call, since the pointer is dereferenced directly. The same
    // holds for the other setters here that forward without a null test.
    Lock lock(rendererMutex);
    renderer->setViewport(0, 0, width, height);
}

Vector2di TrelvoSDKBase::getRenderSize()
{
    Lock lock(rendererMutex);
    return renderer->getRenderSize();
}

ERENDER_SYSTEM TrelvoSDKBase::getRendererType()
{
    Lock lock(rendererMutex);
    return static_cast<ERENDER_SYSTEM>(renderer->getRendererType());
}

// Stores the requested rotation, then passes a possibly different one to the capture component and
// the renderer. The locks are taken one after another in separate scopes, so captureMutex and
// rendererMutex are never held together here.
bool TrelvoSDKBase::setScreenRotation(ESCREEN_ROTATION rotation)
{
    ESCREEN_ROTATION old;
    {
        Lock lock(rendererMutex);
        old = screenRotation;
        screenRotation = rotation;
    }
    // While tracking is frozen a half turn keeps the frozen rotation.
    ESCREEN_ROTATION handedOn = rotation;
    // Rotations are compared by enum value, where a distance of 2 is a half turn. With 1 at the
    // freeze and 3 requested, the distance is 2 and 1 is handed on; with 2 requested, the distance
    // is 1 and 2 itself is handed on.
    if (trackingFrozen && std::abs(static_cast<int>(rotation) - static_cast<int>(screenRotationAtFreeze)) == 2)
        handedOn = screenRotationAtFreeze;
    {
        Lock lock(captureMutex);
        if (captureComponent)
            captureComponent->setScreenRotation(handedOn);
    }
    Lock lock(rendererMutex);
    if (renderer)
        renderer->setScreenRotation(handedOn);
    // The result compares requests, not what was handed on. A half turn during a freeze therefore
    // returns true although the renderer receives the frozen rotation. The handing on above
    // happens even when the result is false.
    return rotation != old;
}

ESCREEN_ROTATION TrelvoSDKBase::getScreenRotation()
{
    Lock lock(rendererMutex);
    // This is the last requested rotation, which can differ from the one the renderer uses while
    // tracking is frozen.
    return screenRotation;
}

void TrelvoSDKBase::setRendererFrameBuffers(int frameBuffer, int renderBuffer, bool flag)
{
    // The values are just stored in members; the current renderer is not called.
    Lock lock(rendererMutex);
    frameBuffers[0] = frameBuffer;
    frameBuffers[1] = renderBuffer;
    frameBuffersFlag = flag;
}

void TrelvoSDKBase::setAdvancedRenderingFeatures(bool enable)
{
    Lock lock(rendererMutex);
    renderer->setAdvancedRenderingFeatures(enable);
}

bool TrelvoSDKBase::autoEnableAdvancedRenderingFeatures()
{
    // The support query decides both the result and whether the renderer is touched. No lock is
    // held here, because setAdvancedRenderingFeatures takes rendererMutex itself.
    const bool supported = isAdvancedRenderingSupported();
    if (supported)
        setAdvancedRenderingFeatures(true);
    return supported;
}

bool TrelvoSDKBase::isAdvancedRenderingSupported()
{
    // With this answer autoEnableAdvancedRenderingFeatures returns false and leaves the renderer
    // setting as it was. A direct call to setAdvancedRenderingFeatures does not consult it.
    return false;
}

void TrelvoSDKBase::setDepthOfFieldParameters(float focalDistance, float focalRange, float blurAmount)
{
    Lock lock(rendererMutex);
    renderer->setDepthOfFieldParameters(focalDistance, focalRange, blurAmount);
}

void TrelvoSDKBase::setMotionBlurIntensity(float intensity)
{
    Lock lock(rendererMutex);
    renderer->setMotionBlurIntensity(intensity);
}

void TrelvoSDKBase::setConstantBlur(bool enable)
{
    Lock lock(rendererMutex);
    renderer->setConstantBlur(enable);
}

void TrelvoSDKBase::setConstantBlurIntensity(float intensity)
{
    Lock lock(rendererMutex);
    renderer->setConstantBlurIntensity(intensity);
}

bool TrelvoSDKBase::isSeeThrough()
{
    Lock lock(rendererMutex);
    return seeThrough;
}

void TrelvoSDKBase::setSeeThrough(bool value)
{
    bool nullRenderer = false;
    {
        Lock lock(rendererMutex);
        // An unchanged value ends the call here, so the capture component is not told again.
        if (seeThrough == value)
            return;
        seeThrough = value;
        // The renderer type is sampled while rendererMutex is held and kept in a local, because
        // the capture component below is guarded by a different mutex.
        nullRenderer = renderer && renderer->getRendererType() == IRenderer::RENDERER_TYPE_NULL;
    }
    // Only the null renderer draws see-through without the rendering image;
    // any other renderer gets it again, also after a switch from the null one.
    Lock lock(captureMutex);
    // The image is switched off for a null renderer with see-through on, and switched on for the
    // three other combinations. Without a capture component, just the seeThrough member changes.
    if (captureComponent)
        captureComponent->setShouldWriteRenderingImage(!(nullRenderer && value));
}

void TrelvoSDKBase::setSeeThroughColor(int red, int green, int blue, int alpha)
{
    Lock lock(rendererMutex);
    renderer->setSeeThroughColor(red, green, blue, alpha);
}

void TrelvoSDKBase::setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation, int cameraType)
{
    Lock lock(rendererMutex);
    renderer->setHandEyeCalibration(translation, rotation, static_cast<unsigned int>(cameraType));
}

bool TrelvoSDKBase::setHandEyeCalibrationByDevice()
{
    // Reports that no calibration was applied and leaves the renderer unchanged.
    return false;
}

bool TrelvoSDKBase::setHandEyeCalibrationFromFile(const Path& file)
{
    std::string device;
    if (!loadHandEyeCalibrationFile(file, device))
        return false;
    trelvo::logInfo("setHandEyeCalibrationFromFile: Applied stereo hand-eye calibration for device '%s', loaded from "
                    "file '%s'",
                    device.c_str(), file.asStringForLogging());
    return true;
}

// Reads the calibration of both eyes from an XML file and applies it to the renderer. The device
// name is written on success alone, so callers should read it after a true result.
bool TrelvoSDKBase::loadHandEyeCalibrationFile(const Path& file, std::string& device)
{
    // This trial open separates two failures: a file that cannot be opened returns false without a
    // log entry, while one that opens but then fails to load is logged as an error below.
    FILE* opened = common::openFile(file, "rb");
    if (!opened)
        return false;
    std::fclose(opened);

    std::unique_ptr<xml::IXml> document(xml::createXml(true));
    if (!document->loadFromFile(file, true)) {
        trelvo::logError("Failed to read file '%s', do you have read permissions to external storage?",
                         file.asStringForLogging());
        return false;
    }
    Vector3d leftTranslation, rightTranslation;
    Vector4d leftRotation, rightRotation;
    // Both eyes are read before either is applied. If the left is valid and the right is not, the
    // method returns here and the renderer keeps its former calibration for both.
    if (!readHandEyeCalibrationXML(document.get(), false, leftTranslation, leftRotation) ||
        !readHandEyeCalibrationXML(document.get(), true, rightTranslation, rightRotation))
    {
        trelvo::logError("Invalid hand-eye calibration XML content in file '%s'", file.asStringForLogging());
        return false;
    }
    // setHandEyeCalibration takes rendererMutex on each call, so no lock is held around the pair.
    setHandEyeCalibration(leftTranslation, Rotation(leftRotation), ECT_RENDERING_STEREO_LEFT);
    setHandEyeCalibration(rightTranslation, Rotation(rightRotation), ECT_RENDERING_STEREO_RIGHT);

    // The name serves the caller's log message. An empty one gets a placeholder and does not fail
    // the load, since the calibration is already applied.
    device = document->getString("/HandEyeCalibration/Metadata/Device");
    if (device.empty())
        device = "untitled device";
    return true;
}

void TrelvoSDKBase::getHandEyeCalibration(Vector3d& translation, Rotation& rotation, int cameraType)
{
    Lock lock(rendererMutex);
    renderer->getHandEyeCalibration(&translation, &rotation, cameraType);
}

bool TrelvoSDKBase::isStereoRenderingEnabled()
{
    Lock lock(rendererMutex);
    return stereoRendering;
}

void TrelvoSDKBase::setStereoRendering(bool enable)
{
    Lock lock(rendererMutex);
    // The flag is kept in a member as well as sent on, because initializeRenderer hands the member
    // to the next renderer.
    stereoRendering = enable;
    renderer->setStereoRendering(enable);
}

void TrelvoSDKBase::setStereoRenderingMask(int mask)
{
    Lock lock(rendererMutex);
    renderer->setStereoRenderingMask(mask);
}

void TrelvoSDKBase::setRendererClippingPlaneLimits(float nearLimit, float farLimit)
{
    Lock lock(rendererMutex);
    renderer->setClippingPlaneLimits(nearLimit, farLimit);
}

IGeometry* TrelvoSDKBase::createGeometry(const Path& modelFile)
{
    // The second argument selects the kind of geometry: 0 for a model, 1 for a billboard image and
    // 2 for a plain image. The third is true for movies, and the fourth carries their transparency
    // flag.
    return loadGeometry(modelFile, 0, false, false);
}

IGeometry* TrelvoSDKBase::createGeometry(const stlcompat::String& modelFile)
{
    // String overloads treat their text as a path in the file system's encoding and convert it
    // before forwarding, so the Path overload does the work.
    return createGeometry(Path::fromFSEncoding(modelFile.c_str()));
}

IGeometry* TrelvoSDKBase::createGeometryFromImage(const stlcompat::String& name, const ImageStruct& image,
                                                  bool asBillboard, bool scaleToHundred)
{
    // An image in memory uses the same codes as one from a file, 1 for a billboard and 2
    // otherwise, and goes through the same sizing step before it is returned.
    IGeometry* geometry = createGeometryFromImageStruct(name, image, asBillboard ? 1 : 2);
    sizeImageGeometry(geometry, scaleToHundred, name.c_str());
    return geometry;
}

IGeometry* TrelvoSDKBase::createGeometryFromImage(const Path& imageFile, bool asBillboard, bool scaleToHundred)
{
    IGeometry* geometry = loadGeometry(imageFile, asBillboard ? 1 : 2, false, false);
    sizeImageGeometry(geometry, scaleToHundred, imageFile.asStringForLogging());
    return geometry;
}

IGeometry* TrelvoSDKBase::createGeometryFromImage(const stlcompat::String& imageFile, bool asBillboard,
                                                  bool scaleToHundred)
{
    return createGeometryFromImage(Path::fromFSEncoding(imageFile.c_str()), asBillboard, scaleToHundred);
}

IGeometry* TrelvoSDKBase::createGeometryFromMovie(const Path& movieFile, bool transparentMovie, bool asBillboard)
{
    // Movies share the image codes 1 and 2 but skip sizeImageGeometry, so there is no
    // scaleToHundred choice for them.
    return loadGeometry(movieFile, asBillboard ? 1 : 2, true, transparentMovie);
}

IGeometry* TrelvoSDKBase::createGeometryFromMovie(const stlcompat::String& movieFile, bool transparentMovie,
                                                  bool asBillboard)
{
    return createGeometryFromMovie(Path::fromFSEncoding(movieFile.c_str()), transparentMovie, asBillboard);
}

ILight* TrelvoSDKBase::createLight()
{
    Lock lock(rendererMutex);
    return renderer->createLight();
}

Vector3d TrelvoSDKBase::getAmbientLight()
{
    Lock lock(rendererMutex);
    return renderer->getAmbientLight();
}

void TrelvoSDKBase::removeLight(ILight* light)
{
    Lock lock(rendererMutex);
    renderer->removeLight(light);
}

void TrelvoSDKBase::setAmbientLight(const Vector3d& color)
{
    Lock lock(rendererMutex);
    renderer->setAmbientLight(color);
}

// Detaches the geometry from the radar, the billboard group and the annotated group before the
// renderer unloads it. The order matters: afterwards those holders could be left with a pointer to
// an unloaded geometry.
bool TrelvoSDKBase::unloadGeometry(IGeometry* geometry)
{
    if (!geometry)
        return false;
    IRadar* radar = nullptr;
    {
        Lock lock(rendererMutex);
        // Just the radar pointer is fetched under the lock; the removals that follow run without
        // rendererMutex held by this method.
        radar = renderer ? renderer->getRadar() : nullptr;
    }
    if (radar)
        radar->remove(geometry);
    if (billboardGroup)
        billboardGroup->removeBillboard(geometry, true);
    // dynamic_cast on a null pointer gives null, so this one test covers both a group that was
    // never created and one that does not offer the removal interface.
    if (IAnnotatedGeometryRemoval* group = dynamic_cast<IAnnotatedGeometryRemoval*>(annotatedGeometriesGroup))
        group->removeGeometry(geometry, true);
    Lock lock(rendererMutex);
    // The renderer is tested again because the lock was released in between. The result is the
    // renderer's alone; whether the geometry was found in the radar or a group does not affect it.
    return renderer ? renderer->unloadGeometry(geometry) : false;
}

stlcompat::Vector<IGeometry*> TrelvoSDKBase::getLoadedGeometries()
{
    Lock lock(rendererMutex);
    if (!renderer)
        return stlcompat::Vector<IGeometry*>();
    stlcompat::Vector<IGeometry*> loaded = renderer->getLoadedGeometries();
    // The radar is itself a loaded geometry, so it has to be filtered out when one exists. Without
    // a radar the renderer's list is returned unchanged.
    if (!renderer->getRadar())
        return loaded;
    stlcompat::Vector<IGeometry*> listed;
    // From a model, the radar and a null entry, just the model is kept. The order of the remaining
    // entries stays the same.
    for (unsigned long i = 0; i < loaded.size(); ++i) {
        if (loaded[i] && loaded[i]->getType() != EGEOMETRY_TYPE_RADAR)
            listed.push_back(loaded[i]);
    }
    return listed;
}

stlcompat::Vector<GeometryHit> TrelvoSDKBase::getAllGeometriesFromViewportCoordinates(
    int x, int y, bool useTriangleTest, unsigned int maxNumberOfHits, const stlcompat::Vector<IGeometry*>* geometries)
{
    stlcompat::Vector<GeometryHit> hits;
    {
        Lock lock(rendererMutex);
        // The hits are copied into a local, so the lock can be released before they are trimmed. A
        // maximum of 0 means no limit in the trimming below; with a maximum of 2 and five hits,
        // the first two are returned in the renderer's order.
        hits = renderer->getAllGeometriesFromViewportCoordinates(x, y, useTriangleTest, maxNumberOfHits, geometries);
    }
    // The renderer stops at the maximum; the cut only guards one that does not.
    if (maxNumberOfHits == 0 || hits.size() <= maxNumberOfHits)
        return hits;
    stlcompat::Vector<GeometryHit> limited;
    for (unsigned int i = 0; i < maxNumberOfHits; ++i)
        limited.push_back(hits[i]);
    return limited;
}

IGeometry* TrelvoSDKBase::getGeometryFromViewportCoordinates(int x, int y, bool useTriangleTest)
{
    // A limit of 1 is enough, since just the first hit is used. An empty result becomes a null
    // pointer.
    stlcompat::Vector<GeometryHit> hits = getAllGeometriesFromViewportCoordinates(x, y, useTriangleTest, 1);
    return hits.empty() ? nullptr : hits[0].geometry;
}

Vector2d TrelvoSDKBase::getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point, bool flag)
{
    Lock lock(rendererMutex);
    return renderer->getViewportCoordinatesFrom3DPosition(coordinateSystemID, point, flag);
}

// Projects a point given in a tracked coordinate system into the camera image, using the tracking
// pose and not the renderer. It returns (0, 0) when the system is not tracked or the projection
// fails, which a caller cannot tell from a real hit on that pixel.
Vector2d TrelvoSDKBase::getCameraImageCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point)
{
    const TrackingValues values = getTrackingValues(coordinateSystemID, false);
    if (!values.isTrackingState())
        return Vector2d(0, 0);
    // The pose maps the coordinate system into the camera: the point is rotated first and the
    // translation added afterwards. Swapping the two would rotate the translation as well.
    const Vector3d inCamera = values.translation + values.rotation.rotatePoint(point);
    const MobileCamera camera = trackingManager->getCamera();
    // The row is flipped after projection. With a camera height of 480, a projected y of 0 becomes
    // 479 and a y of 479 becomes 0; the 1 is subtracted because rows are counted from pixel
    // centres.
    Eigen::Vector2f pixel;
    if (!camera.project(Eigen::Vector3f(inCamera.x, inCamera.y, inCamera.z), pixel))
        return Vector2d(0, 0);
    // The camera counts rows upwards from the bottom row's centre; the
    // answer counts them downwards from the top row's centre.
    return Vector2d(pixel.x(), static_cast<float>(camera.getHeight()) - 1.0f - pixel.y());
}

Vector3d TrelvoSDKBase::get3DPositionFromViewportCoordinates(int coordinateSystemID, const Vector2d& point,
                                                             const Vector3d& planePoint, const Vector3d& planeNormal)
{
    Lock lock(rendererMutex);
    // The casts drop the fraction, so a point at 10.9 is looked up at pixel 10.
    return renderer->get3DPositionFromViewportCoordinates(coordinateSystemID, static_cast<int>(point.x),
                                                          static_cast<int>(point.y), planePoint, planeNormal);
}

void TrelvoSDKBase::setLLAObjectRenderingLimits(int nearLimit, int farLimit)
{
    Lock lock(rendererMutex);
    llaRenderingLimits[0] = nearLimit;
    llaRenderingLimits[1] = farLimit;
}

Vector2di TrelvoSDKBase::getLLAObjectRenderingLimits()
{
    Lock lock(rendererMutex);
    return Vector2di(llaRenderingLimits[0], llaRenderingLimits[1]);
}

IAnnotatedGeometriesGroup* TrelvoSDKBase::createAnnotatedGeometriesGroup()
{
    // One group is created on first use, and later calls return the same one.
    if (annotatedGeometriesGroup)
        return annotatedGeometriesGroup;
    annotatedGeometriesGroup = makeAnnotatedGeometriesGroup();
    // If creation fails, the member stays null and the next call tries again. If no renderer
    // exists yet, the group is just stored, and initializeRenderer attaches it to the renderer it
    // creates.
    if (annotatedGeometriesGroup) {
        Lock lock(rendererMutex);
        if (renderer)
            renderer->setAnnotatedGeometriesGroup(annotatedGeometriesGroup);
    }
    return annotatedGeometriesGroup;
}

IAnnotatedGeometriesGroup* TrelvoSDKBase::makeAnnotatedGeometriesGroup()
{
    // The namespace qualifier is required: inside the class the plain name finds the member
    // without parameters, which hides the free function.
    return trelvo::createAnnotatedGeometriesGroup(this, this);
}

bool TrelvoSDKBase::loadShaderMaterials(const Path& file)
{
    // A null UTF-8 path becomes an empty string, so no string is built from a null pointer. The
    // path travels as UTF-8 and is turned back with fromUTF8 in loadShaderMaterialsInternal, so
    // both conversions must keep the same encoding.
    return loadShaderMaterialsInternal(stlcompat::String(file.asUTF8() ? file.asUTF8() : ""), true);
}

bool TrelvoSDKBase::loadShaderMaterials(const stlcompat::String& text, bool readFromFile)
{
    return loadShaderMaterialsInternal(text, readFromFile);
}

bool TrelvoSDKBase::loadShaderMaterialsInternal(const stlcompat::String& text, bool readFromFile)
{
    if (rendererRefusesContent(false)) {
        logError(0x402, "ITrelvoSDK.loadShaderMaterials cannot be used with Null or Custom renderer");
        return false;
    }
    std::vector<ShaderMaterialDefinition> definitions;
    const char* chars = text.c_str() ? text.c_str() : "";
    // Reading and parsing finish before rendererMutex is taken again, so a slow file does not hold
    // up rendering code that waits for it. Text given directly is passed with its length, so a
    // zero character inside does not cut it short.
    const bool parsed = readFromFile
                            ? EngineRenderer::loadShaderMaterialsFromPath(Path::fromUTF8(chars), definitions)
                            : EngineRenderer::loadShaderMaterialsFromString(std::string(chars, text.size()), definitions);
    if (!parsed)
        return false;
    Lock lock(rendererMutex);
    return renderer && renderer->loadShaderMaterials(definitions);
}

ImageStruct* TrelvoSDKBase::getScreenshotImage()
{
    Lock lock(rendererMutex);
    return renderer ? renderer->getScreenshot(0, 0) : nullptr;
}

IRadar* TrelvoSDKBase::createRadar(float size)
{
    // The check takes and releases rendererMutex itself, so it runs before the lock below is
    // taken.
    if (rendererRefusesContent(true)) {
        logError(0x402, "ITrelvoSDK.createRadar cannot be used with Null or Custom renderer");
        return nullptr;
    }
    Lock lock(rendererMutex);
    return renderer->createRadar(size);
}

bool TrelvoSDKBase::loadEnvironmentMap(const Path& path, int format)
{
    Lock lock(rendererMutex);
    return renderer->loadEnvironmentMap(path, format);
}

bool TrelvoSDKBase::loadEnvironmentMap(const stlcompat::String& path, int format)
{
    return loadEnvironmentMap(Path::fromFSEncoding(path.c_str()), format);
}

void TrelvoSDKBase::pauseAllMovieTextures()
{
    // The loop works on a copied list, so rendererMutex is not held while the textures are paused.
    // An existing radar is already left out of that list.
    stlcompat::Vector<IGeometry*> geometries = getLoadedGeometries();
    for (unsigned long i = 0; i < geometries.size(); ++i)
        geometries[i]->pauseMovieTexture();
}

// ---------------------------------------------------------------------------
// Internal operations for the scene and content subsystems

bool TrelvoSDKBase::registerArchive(const Path& archive)
{
    {
        // The renderer learns of the archive first, if there is one, and the lock is released
        // before mounting. The result reflects the mount alone.
        Lock lock(rendererMutex);
        if (renderer)
            renderer->addArchive(archive);
    }
    return mountArchive(archive) != nullptr;
}

void TrelvoSDKBase::lockRenderer()
{
    // The mutex stays locked after this returns, and no scope object releases it. Each call needs
    // a matching unlockRenderer on the same thread, on error paths too.
    rendererMutex.lock();
}

void TrelvoSDKBase::unlockRenderer()
{
    rendererMutex.unlock();
}

IRenderer* TrelvoSDKBase::getRenderer()
{
    // No lock is taken here. initializeRenderer deletes the object behind this pointer, so hold
    // lockRenderer from this call until the last use, and fetch the pointer again afterwards.
    return renderer;
}

Vector4d TrelvoSDKBase::projectToClipSpace(int coordinateSystemID, const Vector3d& point)
{
    Lock lock(rendererMutex);
    EngineRenderer* engine = dynamic_cast<EngineRenderer*>(renderer);
    // A missing renderer, one of another class and one of the null type all give the same
    // fallback. Its w of 1 keeps a later division by w defined and yields the origin.
    if (!engine || engine->getRendererType() == IRenderer::RENDERER_TYPE_NULL)
        return Vector4d(0, 0, 0, 1);
    return engine->projectPointInCOS(coordinateSystemID, point);
}

namespace {

// The engine renderer for the debug layers; null for the null renderer.
EngineRenderer* debugLayers(IRenderer* renderer)
{
    // The type is tested as well as the class, so an EngineRenderer that reports the null type is
    // refused too. Callers hold rendererMutex while they use the returned pointer.
    if (!renderer || renderer->getRendererType() == IRenderer::RENDERER_TYPE_NULL)
        return nullptr;
    return dynamic_cast<EngineRenderer*>(renderer);
}

}  // namespace

void TrelvoSDKBase::addVisualizationLines(const char* name, const std::vector<VisualizationLines::Line>& lines)
{
    Lock lock(rendererMutex);
    // Without an engine renderer the lines are dropped and not kept for a later one. An empty list
    // never reaches the engine.
    if (EngineRenderer* engine = debugLayers(renderer))
        if (!lines.empty())
            engine->addLinesToList(name, lines);
}

void TrelvoSDKBase::addVisualizationLine(const char* name, const VisualizationLines::Line& line)
{
    // A single line is wrapped in a one-element vector, so the locking and renderer tests stay in
    // one place.
    addVisualizationLines(name, std::vector<VisualizationLines::Line>(1, line));
}

void TrelvoSDKBase::addVisualizationPoints(const char* name, const std::vector<VisualizationLines::Point>& points)
{
    Lock lock(rendererMutex);
    if (EngineRenderer* engine = debugLayers(renderer))
        if (!points.empty())
            engine->addPointsToList(name, points);
}

void TrelvoSDKBase::addVisualizationPoint(const char* name, const VisualizationLines::Point& point)
{
    addVisualizationPoints(name, std::vector<VisualizationLines::Point>(1, point));
}

void TrelvoSDKBase::removeVisualizationLines(const char* name)
{
    Lock lock(rendererMutex);
    if (EngineRenderer* engine = debugLayers(renderer))
        engine->clearLineList(name);
}

void TrelvoSDKBase::removeVisualizationPoints(const char* name)
{
    Lock lock(rendererMutex);
    if (EngineRenderer* engine = debugLayers(renderer))
        engine->clearPointList(name);
}

void TrelvoSDKBase::setVisualizationLinesStyle(const char* name, int coordinateSystemID, float lineWidth,
                                               bool depthTest, bool depthWrite)
{
    Lock lock(rendererMutex);
    // The name ties this style to the lines added and removed under it. Nothing is stored in this
    // class, so a call made without an engine renderer has no later effect.
    if (EngineRenderer* engine = debugLayers(renderer))
        engine->createLineList(name, coordinateSystemID, lineWidth, depthTest, depthWrite);
}

void TrelvoSDKBase::setVisualizationPointsStyle(const char* name, int coordinateSystemID, bool depthTest,
                                                bool depthWrite)
{
    Lock lock(rendererMutex);
    if (EngineRenderer* engine = debugLayers(renderer))
        engine->createPointList(name, coordinateSystemID, depthTest, depthWrite);
}

}  // namespace trelvo

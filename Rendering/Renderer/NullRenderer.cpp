/*
 * Stands in for a drawing renderer: requests for geometry, lights, textures or screenshots fail
 * with harmless results, mostly after a log entry. Real work is limited to camera resolutions and
 * the frame's rendering image. setViewport and setScreenRotation store their values and pass them
 * to the cameras through applyResolution. updateCameraImage fills the rendering image with the
 * clear colour when the camera image is hidden, then has paintVisualization draw the debug points
 * and lines on it. Those arrive through setVisualizationLines, possibly from another thread, so
 * both sides take visualizationMutex.
 */
#include "Rendering/Renderer/NullRenderer.h"

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageDrawing.h"
#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"

#include <algorithm>
#include <cstring>

namespace trelvo {

namespace {

// These formats begin with a full-size luminance plane, so a grey mark can be written there
// without touching the colour planes.
bool isPlanarYUV(common::ECOLOR_FORMAT format)
{
    return format == common::ECF_NV21 || format == common::ECF_NV12 || format == common::ECF_YV12;
}

// Planar YUV images: the part of the rectangle inside the image, in the
// luminance plane (one byte per pixel, rows of stride bytes).
void fillLumaRect(graphics::Image& image, const graphics::Rect& rect, unsigned char grey)
{
    unsigned char* data = image.getData();
    if (!data)
        return;
    // Clips in long long so that adding x and width can't overflow an int. A rectangle with x -1
    // and width 3 gives x0 = 0 and x1 = 2, so two columns remain.
    const long long x0 = std::max<long long>(rect.x, 0);
    const long long y0 = std::max<long long>(rect.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(rect.x) + rect.width, image.getWidth());
    const long long y1 = std::min<long long>(static_cast<long long>(rect.y) + rect.height, image.getHeight());
    // A rectangle wholly outside ends here; otherwise the negative width would become a huge size
    // in memset.
    if (x0 >= x1 || y0 >= y1)
        return;
    // Goes row by row because stride may exceed the width, and the bytes between rows are not
    // pixels.
    for (long long y = y0; y < y1; ++y)
        std::memset(data + y * image.getStride() + x0, grey, static_cast<std::size_t>(x1 - x0));
}

}  // namespace

// The caller owns the result.
NullRenderer* NullRenderer::create(int screenRotation, ITrelvoSDK* sdk)
{
    return new NullRenderer(screenRotation, sdk);
}

// The size is 320 by 240 until setViewport gives another. The last* fields hold the state that
// updateCameraImage compares the next see-through frame with.
NullRenderer::NullRenderer(int screenRotation, ITrelvoSDK* sdk)
    : RendererBase(screenRotation, sdk, nullptr),
      renderWidth(320),
      renderHeight(240),
      visualizationMutex(true),
      lastFillColor(0),
      lastShow(false),
      lastScreenRotation(0)
{
}

NullRenderer::~NullRenderer()
{
}

int NullRenderer::getRendererType()
{
    return RENDERER_TYPE_NULL;
}

bool NullRenderer::loadShaderMaterials(const std::vector<ShaderMaterialDefinition>&)
{
    logError("loadShaderMaterials: null or custom renderer");
    return false;
}

void NullRenderer::reloadOpenGLResources()
{
    logWarning("reloadOpenGLResources: null or custom renderer");
}

// Gives the camera the render size as seen on the turned screen: 640 by 480 becomes 480 by 640 for
// rotation 1 or 3. Sizes must not be negative, since the casts to uint32_t would wrap them.
void NullRenderer::applyResolution(MobileCamera& camera) const
{
    if (screenRotation == 1 || screenRotation == 3)
        camera.setResolution(static_cast<uint32_t>(renderHeight), static_cast<uint32_t>(renderWidth));
    else
        camera.setResolution(static_cast<uint32_t>(renderWidth), static_cast<uint32_t>(renderHeight));
}

void NullRenderer::setScreenRotation(int rotation)
{
    // Stored first, because applyResolution reads screenRotation.
    screenRotation = rotation;
    applyResolution(monoCamera);
}

bool NullRenderer::setTexture(IGeometry*, const stlcompat::String&, const unsigned char*, int, int,
                              common::ECOLOR_FORMAT, bool)
{
    logError("Geometry cannot be created with null or custom renderer");
    return false;
}

bool NullRenderer::setTexture(IGeometry*, const stlcompat::String&, const graphics::Image&)
{
    logError("setTexture: null or custom renderer");
    return false;
}

bool NullRenderer::setTexture(IGeometry*, const Path&)
{
    logError("Geometry cannot be created with null or custom renderer");
    return false;
}

void NullRenderer::setRenderingCamera(const MobileCamera& camera)
{
    monoCamera = camera;
    // Has to follow the copy, which brings along the caller's resolution; the render size must
    // win.
    applyResolution(monoCamera);
}

// Leaves the caller's matrix as it was.
void NullRenderer::getProjectionMatrix(float*)
{
}

ImageStruct* NullRenderer::getScreenshot(int, int)
{
    logError("getScreenshot: null or custom renderer");
    return nullptr;
}

int NullRenderer::saveScreenshot(const Path&, int, int)
{
    logError("saveScreenshot: null or custom renderer");
    // Non-zero, since 0 would mean that the file was saved.
    return 1;
}

Vector3d NullRenderer::get3DPositionFromViewportCoordinates(int, int, int, const Vector3d&, const Vector3d&)
{
    logError("get3DPositionFromViewportCoordinates: null or custom renderer");
    return Vector3d(0, 0, 0);
}

Vector3d NullRenderer::get3DWorldPositionFromScreenCoordinates(int, int, const Vector3d&, const Vector3d&,
                                                                const Vector3d&)
{
    logError("get3DWorldPositionFromScreenCoordinates: null or custom renderer");
    return Vector3d(0, 0, 0);
}

Vector2d NullRenderer::getViewportCoordinatesFrom3DPosition(int, const Vector3d&, bool)
{
    logError("getViewportCoordinatesFrom3DPosition: null or custom renderer");
    return Vector2d(0, 0);
}

stlcompat::Vector<GeometryHit> NullRenderer::getAllGeometriesFromViewportCoordinates(
    int, int, bool, unsigned int, const stlcompat::Vector<IGeometry*>*)
{
    logError("getAllGeometriesFromViewportCoordinates: null or custom renderer");
    return stlcompat::Vector<GeometryHit>();
}

bool NullRenderer::releaseGeometry(IGeometry*)
{
    // No geometry is ever created here, so there is none to release; this counts as a plain "no"
    // and is not logged.
    return false;
}

void NullRenderer::setAnnotatedGeometriesGroup(IAnnotatedGeometriesGroup*)
{
}

void NullRenderer::beginFrame()
{
}

void NullRenderer::drawFrame(ITrelvoSDKCallback*)
{
}

void NullRenderer::endFrame()
{
}

// Replaces the earlier set rather than adding to it. The copies stay and are painted on each later
// trackable frame until the next call, so the caller may drop its object at once.
void NullRenderer::setVisualizationLines(const VisualizationLines* lines)
{
    visualizationMutex.lock();
    if (lines) {
        visualizationLines = lines->lines;
        visualizationPoints = lines->points;
    } else {
        visualizationLines.clear();
        visualizationPoints.clear();
    }
    visualizationMutex.unlock();
}

// Without captured pixels it reports no change and touches nothing. With the camera image shown, a
// captured frame always counts as changed; in see-through mode it counts as unchanged only when
// colour, mode and rotation match the last trackable frame.
void NullRenderer::updateCameraImage(Frame* frame, bool showCameraImage, bool* imageChanged)
{
    bool changed = false;
    if (!frame || !frame->capturedImage || !frame->capturedImage->buffer) {
        if (imageChanged)
            *imageChanged = false;
        return;
    }
    changed = true;

    if (!showCameraImage) {
        graphics::Image* rendering = frame->getRenderingImage();
        // A rendering image that shares the captured buffer must be replaced too: filling it would
        // overwrite the camera pixels.
        if (!rendering || !rendering->getData() || rendering->getData() == frame->capturedImage->buffer) {
            frame->setRenderingImage(new graphics::Image(frame->capturedImage->width, frame->capturedImage->height,
                                                         common::ECF_RGBA8));
            // Fetched again, as the local pointer still holds null or the previous image.
            rendering = frame->getRenderingImage();
        }
        if (rendering->getData()) {
            if (rendering->getColorFormat() == common::ECF_RGBA8) {
                // Unpacks ARGB into bytes in RGBA order: 0xFF336699 becomes 33, 66, 99, FF in hex.
                const unsigned char rgba[4] = {
                    static_cast<unsigned char>((clearColor >> 16) & 0xFF),
                    static_cast<unsigned char>((clearColor >> 8) & 0xFF),
                    static_cast<unsigned char>(clearColor & 0xFF),
                    static_cast<unsigned char>((clearColor >> 24) & 0xFF)};
                unsigned char* data = rendering->getData();
                const int stride = rendering->getStride();
                // Rows start stride bytes apart, while pixels within a row are 4 bytes apart.
                for (int y = 0; y < rendering->getHeight(); ++y) {
                    unsigned char* row = data + static_cast<long>(y) * stride;
                    for (int x = 0; x < rendering->getWidth(); ++x)
                        std::copy(rgba, rgba + 4, row + 4 * x);
                }
            } else {
                logError("Unsupported color format for see-through mode: %d",
                         static_cast<int>(rendering->getColorFormat()));
                // The four-byte pattern fits RGBA8 only, so other formats are filled with 0
                // instead of the clear colour.
                graphics::fillImage(*rendering, 0);
            }
        }
    }

    // Leaves before anything is painted and before the last* fields are updated, so this frame
    // does not count in the next comparison. changed is still true here.
    if (!frame->isTrackable()) {
        logError("not renderable");
        if (imageChanged)
            *imageChanged = changed;
        return;
    }

    // With the camera image shown, no rendering image was made above, so there may be none to
    // paint on.
    if (frame->getRenderingImage() && frame->getRenderingImage()->getData())
        paintVisualization(*frame->getRenderingImage());

    // Going from camera image to see-through reports a change once: lastShow is still true on the
    // first such frame, and false on the second, which then matches.
    if (!showCameraImage && clearColor == lastFillColor && showCameraImage == lastShow &&
        screenRotation == lastScreenRotation)
        changed = false;
    // Recorded after the comparison; done earlier, each see-through frame would match itself.
    lastFillColor = clearColor;
    lastShow = showCameraImage;
    lastScreenRotation = screenRotation;
    if (imageChanged)
        *imageChanged = changed;
}

void NullRenderer::paintVisualization(graphics::Image& image)
{
    // Held until both lists are painted, so setVisualizationLines can't replace them in the middle
    // of a loop.
    visualizationMutex.lock();
    const common::ECOLOR_FORMAT format = image.getColorFormat();
    const bool swapRB = format == common::ECF_BGR8 || format == common::ECF_BGRA8;
    // Brings positions from the downsampled camera image to the size of this one.
    const float s = static_cast<float>(cameraDownsample);
    // Drops the fraction, so 200.7 becomes 200. Components are expected from 0 to 255; 256 would
    // wrap to 0 in the byte.
    auto colourOf = [swapRB](float r, float g, float b, unsigned char* out) {
        out[0] = static_cast<unsigned char>(static_cast<int>(r));
        out[1] = static_cast<unsigned char>(static_cast<int>(g));
        out[2] = static_cast<unsigned char>(static_cast<int>(b));
        out[3] = 255;
        // Swapped once here, so the drawing calls can take the bytes in the image's own order.
        if (swapRB)
            std::swap(out[0], out[2]);
    };
    for (const VisualizationLines::Point& point : visualizationPoints) {
        unsigned char colour[4];
        colourOf(point.red, point.green, point.blue, colour);
        int x = static_cast<int>(point.position.x * s);
        int y = static_cast<int>(point.position.y * s);
        // Mirrors the row for such images: with height 240, y 0 becomes 239 and y 10 becomes 229.
        if (image.isOriginUpperLeft())
            y = image.getHeight() - 1 - y;
        graphics::Rect rect;
        // Centres a 3 by 3 square on the point: (10, 20) covers columns 9 to 11 and rows 19 to 21.
        rect.x = x - 1;
        rect.y = y - 1;
        rect.width = 3;
        rect.height = 3;
        // The luminance plane has no colour, so the red component serves as the grey value.
        if (isPlanarYUV(format))
            fillLumaRect(image, rect, colour[0]);
        else
            graphics::fillRect(image, rect, colour);
    }
    for (const VisualizationLines::Line& line : visualizationLines) {
        unsigned char colour[4];
        colourOf(line.red, line.green, line.blue, colour);
        graphics::drawLine(image, line.start.x * s, line.start.y * s, line.end.x * s, line.end.y * s, colour, true);
    }
    visualizationMutex.unlock();
}

void NullRenderer::setTrackingValues(const std::map<int32_t, TrackingValues>&, bool)
{
}

// Logs and gives null, as the other create functions here do; callers must expect it.
IGeometry* NullRenderer::createGeometry(const Path&, const Path&)
{
    logError("Geometry cannot be created with null or custom renderer");
    return nullptr;
}

IGeometry* NullRenderer::createBillboard(const stlcompat::String&, const unsigned char*, int, int,
                                         common::ECOLOR_FORMAT, bool)
{
    logError("Billboard cannot be created with null or custom renderer");
    return nullptr;
}

IGeometry* NullRenderer::createBillboard(const stlcompat::String&, const graphics::Image&)
{
    logError("Geometry cannot be created with null or custom renderer");
    return nullptr;
}

IGeometry* NullRenderer::createBillboard(const Path&)
{
    logError("Geometry cannot be created with null or custom renderer");
    return nullptr;
}

ILight* NullRenderer::createLight()
{
    logError("Light cannot be created with null or custom renderer");
    return nullptr;
}

IGeometry* NullRenderer::createPlaneGeometry(float, float, bool)
{
    logError("Geometry cannot be created with null or custom renderer");
    return nullptr;
}

IRadar* NullRenderer::createRadar(float)
{
    logError("Radar cannot be created with null or custom renderer");
    return nullptr;
}

Vector3d NullRenderer::getAmbientLight()
{
    logError("getAmbientLight: null or custom renderer");
    return Vector3d(0, 0, 0);
}

stlcompat::Vector<IGeometry*> NullRenderer::getLoadedGeometries()
{
    return stlcompat::Vector<IGeometry*>();
}

IRadar* NullRenderer::getRadar()
{
    // Null without a log entry: having no radar is the normal state here.
    return nullptr;
}

void NullRenderer::removeLight(ILight*)
{
    logError("removeLight: null or custom renderer");
}

void NullRenderer::setAmbientLight(const Vector3d&)
{
    logError("setAmbientLight: null or custom renderer");
}

bool NullRenderer::unloadGeometry(IGeometry*)
{
    return false;
}

graphics::Image* NullRenderer::loadImage(const Path&)
{
    logError("loadImage: null or custom renderer");
    return nullptr;
}

bool NullRenderer::addArchive(const Path&)
{
    logError("addArchive: null or custom renderer");
    return false;
}

// The offset has no use here. The size is stored first because applyResolution reads it for all
// three cameras: 800 by 600 with rotation 3 gives each 600 by 800.
void NullRenderer::setViewport(int, int, int width, int height)
{
    renderWidth = width;
    renderHeight = height;
    applyResolution(monoCamera);
    applyResolution(leftCamera);
    applyResolution(rightCamera);
}

Vector2di NullRenderer::getRenderSize()
{
    // The size as given to setViewport, not swapped for rotation as the cameras' resolution is.
    return Vector2di(renderWidth, renderHeight);
}

void NullRenderer::setCameraDownsample(int factor)
{
    // Takes effect at the next paintVisualization, as a multiplier: 1 leaves positions as they
    // are.
    cameraDownsample = factor;
}

}  // namespace trelvo

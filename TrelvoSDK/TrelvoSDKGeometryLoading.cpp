// Geometries from model files, ZIP packages, images and movies, and the
// engine callbacks every file-made geometry gets.
#include "TrelvoSDK/TrelvoSDKBase.h"

#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/IRadar.h>
#include <trelvo/ITrelvoSDKCallback.h>

#include "TrelvoSDK/RendererArchives.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Renderer/IRenderer.h"
#include "Rendering/Renderer/RendererContentHooks.h"

#include "Tracking/Framework/SensorTypes.h"

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"

#include "engine/io/IFileList.h"
#include "engine/io/path.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/ITexture.h"

#include "Rendering/Media/MovieTexture.h"

#include <string>
#include <vector>

#include "TrelvoSDK/TrelvoSDKBaseHelpers.h"

namespace trelvo {

using namespace sdkbase;

namespace {

// The kind values loadGeometry understands. createGeometryFromImageStruct takes only the billboard
// and plane kinds and logs the model kind as unknown.
const int kKindModel = 0;
const int kKindBillboard = 1;
const int kKindPlane = 2;
// Side of the placeholder picture a movie billboard starts with.
const int kMoviePlaceholderSide = 256;

// The pixel size of the geometry's first material's texture, (0, 0) when none.
Vector2di firstTextureSize(IGeometry* geometry)
{
    // A null geometry passes through the cast as null, so this also covers callers that hand in
    // nothing; the answer is then (0, 0), which sizeImageGeometry takes as "do not resize".
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
    if (!node || node->getMaterialCount() == 0)
        return Vector2di(0, 0);
    vela::video::ITexture* texture = node->getMaterial(0).getTexture(0);
    if (!texture)
        return Vector2di(0, 0);
    const vela::core::dimension2d<vela::u32>& size = texture->getImageSize();
    return Vector2di(static_cast<int>(size.Width), static_cast<int>(size.Height));
}

}  // namespace

// Makes this object the receiver of the three end events, which arrive in OnAnimationEnd,
// onCustomAnimationEnd and onMovieTextureEnd below. A geometry that is not a Geometry underneath
// is left without callbacks.
void TrelvoSDKBase::registerGeometryCallbacks(IGeometry* geometry)
{
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    if (!g)
        return;
    g->setAnimationEndCallback(this);
    g->setCustomAnimationCallback(this);
    g->setMovieTextureCallback(this);
}

// Gives a plane or billboard the proportions of its picture, read from the texture already on its
// first material, so the texture has to be set before this is called. Without a texture the size
// stays as it is, but the node name is still applied.
void TrelvoSDKBase::sizeImageGeometry(IGeometry* geometry, bool scaleToHundred, const char* nodeName)
{
    if (!geometry)
        return;
    Lock lock(rendererMutex);
    const Vector2di pixels = firstTextureSize(geometry);
    if (pixels.x > 0 && pixels.y > 0) {
        // With scaleToHundred the height becomes 100 and the width follows the aspect ratio: 640 x
        // 480 pixels give about 133.3 x 100, otherwise 640 x 480. Both sides are cast to float
        // before the division, because 640 / 480 in integers would be 1 and the picture would come
        // out square.
        const Vector2d size = scaleToHundred
                                  ? Vector2d(static_cast<float>(pixels.x) / static_cast<float>(pixels.y) * 100.0f,
                                             100.0f)
                                  : Vector2d(static_cast<float>(pixels.x), static_cast<float>(pixels.y));
        // The reported type decides first, so a plane is sized through the plane interface and
        // does not reach the billboard branch, even if the cast fails.
        if (geometry->getType() == EGEOMETRY_TYPE_PLANE) {
            if (IPlaneGeometrySize* plane = dynamic_cast<IPlaneGeometrySize*>(geometry))
                plane->setPlaneSize(size, false);
        } else if (IBillboardGeometrySize* billboard = dynamic_cast<IBillboardGeometrySize*>(geometry)) {
            billboard->setScaleFactor2D(size, false);
        }
    }
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    if (g && g->getSceneNode() && nodeName)
        g->getSceneNode()->setName(nodeName);
}

// Loads the first model found in a ZIP package together with its custom animations. It takes no
// lock itself; loadGeometry calls it with rendererMutex held. When the package has no model the
// result is null and loadGeometry logs the failure.
IGeometry* TrelvoSDKBase::loadGeometryFromArchive(const Path& archive)
{
    RendererArchives archives(renderer);
    // The archive must be added before the lookup on the next lines, which searches for it by its
    // path.
    renderer->addArchive(archive);
    const vela::io::IFileList* files = archives.findArchiveForPath(archive);
    if (!files) {
        logError(0x101, "No geometry file found in the archive: %s", archive.asStringForLogging());
        return nullptr;
    }
    // Plain models win over the "_enc" ones, since the second search runs only when the first
    // finds nothing. Within one search the order of the archive listing decides, not the order of
    // the extensions: a listing of "a.obj", "b.md2" yields "a.obj".
    std::string member = findArchiveMemberByExtension(*files, "md2", "obj", "tfbx");
    if (member.empty())
        member = findArchiveMemberByExtension(*files, "md2_enc", "obj_enc", "");

    IGeometry* geometry = nullptr;
    if (!member.empty()) {
        geometry = renderer->createGeometry(Path::fromUTF8(member.c_str()), archive);
        Geometry* g = dynamic_cast<Geometry*>(geometry);
        // The animations need the Geometry class, so a failed creation or another implementation
        // gives a null list and the loop is skipped.
        vela::io::IFileList* animations = g ? archives.listArchiveFolder(archive, "CustomAnimations") : nullptr;
        if (animations) {
            for (vela::u32 i = 0; i < animations->getFileCount(); ++i) {
                if (animations->isDirectory(i))
                    continue;
                const std::string name = vela::io::toNativePath(animations->getFullFileName(i));
                // The package is mounted just for the one load, and unmounted only if this mount
                // succeeded, so that each unmount matches a mount made here.
                const bool mounted = mountArchive(archive) != nullptr;
                g->loadCustomAnimations(Path::fromUTF8(name.c_str()));
                if (mounted)
                    unmountArchive(archive);
            }
            // This list is a counted reference held by this method and has to be given back,
            // unlike the list from findArchiveForPath, which is only borrowed.
            animations->drop();
        }
    }
    // Removed last, because both the model and the animation files are read out of the archive
    // above.
    archives.removeArchive(archive);
    return geometry;
}

// Creates a geometry from a file and returns null on failure. The choice runs in a fixed order: a
// ZIP package first, then a movie, then the kind. A movie of any kind but billboard becomes a
// plane. The geometry is made under rendererMutex, then gets its callbacks, and a movie is
// attached last.
IGeometry* TrelvoSDKBase::loadGeometry(const Path& file, int kind, bool isMovie, bool transparentMovie)
{
    if (rendererRefusesContent(true)) {
        logError(0x402, "Cannot load geometries with Null or Custom renderer");
        return nullptr;
    }
    if (!common::fileExists(file, false)) {
        logError(0x101, "File does not exist: %s", file.asStringForLogging());
        return nullptr;
    }

    IGeometry* geometry = nullptr;
    {
        Lock lock(rendererMutex);
        // The extension is compared in lower case, so "MODEL.ZIP" is a package too, whatever kind
        // was asked for. The null test is needed because a string must not be built from a null
        // pointer.
        if (lowerAscii(file.getFileExtension().asUTF8() ? file.getFileExtension().asUTF8() : "") == "zip") {
            geometry = loadGeometryFromArchive(file);
        } else if (isMovie) {
            if (kind == kKindBillboard) {
                // A transparent black picture until the movie's first frame.
                std::vector<unsigned char> placeholder(
                    static_cast<size_t>(kMoviePlaceholderSide) * kMoviePlaceholderSide * 4, 0);
                geometry = renderer->createBillboard(stlcompat::String(file.asStringForLogging()),
                                                     placeholder.data(), kMoviePlaceholderSide,
                                                     kMoviePlaceholderSide, common::ECF_RGBA8, true);
            } else {
                geometry = renderer->createPlaneGeometry(100.0f, 100.0f, false);
                if (!geometry && getLogLevel() <= 1)
                    trelvo::logError("Failed to create plane for movie '%s' (see previous errors)",
                                     file.asStringForLogging());
            }
        } else if (kind == kKindBillboard) {
            geometry = renderer->createBillboard(file);
        } else if (kind == kKindPlane) {
            // The plane starts at 100 x 100 whatever the picture's shape; sizeImageGeometry is
            // what fits it to the texture.
            geometry = renderer->createPlaneGeometry(100.0f, 100.0f, false);
            if (!geometry) {
                trelvo::logError("Failed to create plane for image '%s' (see previous errors)",
                                 file.asStringForLogging());
            } else if (!renderer->setTexture(geometry, file)) {
                // A plane without its picture is of no use to the caller, so it is given back to
                // the renderer here; the null pointer then leads to the common error below.
                renderer->releaseGeometry(geometry);
                geometry = nullptr;
            }
        } else if (kind == kKindModel) {
            geometry = renderer->createGeometry(file, Path());
        } else {
            trelvo::logError("Cannot load unknown geometry type: %i", kind);
        }
    }

    if (!geometry) {
        logError(0x104, "Couldn't create geometry: %s", file.asStringForLogging());
        return nullptr;
    }
    // Done before the movie is attached, so the movie callback is already in place when
    // setMovieTexture runs.
    registerGeometryCallbacks(geometry);
    if (isMovie) {
        // The lock from the creation block has been released by now and has to be taken again. If
        // the movie cannot be set, the geometry is released, so the caller never receives one that
        // lacks its movie.
        Lock lock(rendererMutex);
        if (!geometry->setMovieTexture(file, transparentMovie)) {
            renderer->releaseGeometry(geometry);
            return nullptr;
        }
    }
    return geometry;
}

// Creates a billboard or plane from pixels in memory. Billboards are converted to RGBA8 first
// where needed, while planes pass the picture on in its own colour format. Unlike loadGeometry,
// this registers no callbacks. Failure is logged and gives null.
IGeometry* TrelvoSDKBase::createGeometryFromImageStruct(const stlcompat::String& name, const ImageStruct& image,
                                                        int kind)
{
    if (rendererRefusesContent(true)) {
        logError(0x402, "Cannot load geometries with Null or Custom renderer");
        return nullptr;
    }
    IGeometry* geometry = nullptr;
    if (kind == kKindBillboard) {
        Lock lock(rendererMutex);
        if (image.colorFormat == common::ECF_RGBA8) {
            geometry = renderer->createBillboard(name, image.buffer, image.width, image.height, image.colorFormat,
                                                 image.originIsUpperLeft);
        } else if (image.buffer && image.width > 0 && image.height > 0) {
            // Source and target each pass their own stride, since rows may be padded differently
            // in the two formats. A target without data means there is nowhere to write, so it is
            // tested before the conversion.
            const graphics::Image source = graphics::Image::fromImageStruct(image);
            graphics::Image rgba(image.width, image.height, common::ECF_RGBA8);
            if (rgba.getData() &&
                graphics::Image::convertPixels(source.getData(), source.getColorFormat(), source.getStride(),
                                               rgba.getData(), common::ECF_RGBA8, rgba.getStride(), image.width,
                                               image.height, static_cast<int32_t>(image.planePaddingOffset)))
                geometry = renderer->createBillboard(name, rgba.getData(), image.width, image.height,
                                                     common::ECF_RGBA8, image.originIsUpperLeft);
            else
                trelvo::logError("Cannot convert the image '%s' to RGBA", name.c_str());
        } else {
            // Reached only by a picture in another format that has no buffer or no positive size.
            // There is nothing to convert, so it goes to the renderer as it is and the renderer's
            // answer decides.
            geometry = renderer->createBillboard(name, image.buffer, image.width, image.height, image.colorFormat,
                                                 image.originIsUpperLeft);
        }
    } else if (kind == kKindPlane) {
        Lock lock(rendererMutex);
        geometry = renderer->createPlaneGeometry(100.0f, 100.0f, false);
        if (geometry && !renderer->setTexture(geometry, name, image.buffer, image.width, image.height,
                                              image.colorFormat, false)) {
            renderer->releaseGeometry(geometry);
            geometry = nullptr;
        }
    } else {
        trelvo::logError("Cannot load unknown geometry type: %i", kind);
    }
    if (!geometry)
        logError(0x105, "Couldn't create geometry from image: %s", name.c_str());
    return geometry;
}

// Keeps deviceInLocationSystems, the device position per coordinate system, for
// updateAnchoredContent. A system that is present but no longer a location one loses its entry, so
// a reused ID cannot keep an old position. A location system that is not tracking just now keeps
// its last known position.
void TrelvoSDKBase::noteLocationSystems(const std::map<int32_t, TrackingValues>& values)
{
    for (const auto& entry : values) {
        const TrackingValues& v = entry.second;
        const int type = tracking::sensorTypeFromString(std::string(v.sensor.c_str()));
        // The orientation and location systems (the location-anchored
        // compass sensor's first system is its orientation part).
        const bool location = type == 4 || (type == 5 && entry.first == 1);
        if (!location)
            deviceInLocationSystems.erase(entry.first);
        if (!location || !v.isTrackingState())
            continue;
        // The camera in the system's frame: -R^T t. Without an origin the
        // translation is 0 and the device stands at the system's origin.
        const Vector3d t = v.rotation.inverse().rotatePoint(v.translation);
        deviceInLocationSystems[entry.first] = Vector3d(-t.x, -t.y, -t.z);
    }
}

// Moves content anchored by latitude and longitude, then updates the radar. Geometries move only
// when a new frame was taken; the radar is updated on each call but gets null instead of sensor
// values when there was no frame. No lock is taken here.
void TrelvoSDKBase::updateAnchoredContent(bool frameTaken, bool locationRuns)
{
    if (!renderer)
        return;
    if (frameTaken) {
        stlcompat::Vector<IGeometry*> geometries = renderer->getLoadedGeometries();
        for (unsigned long i = 0; i < geometries.size(); ++i) {
            Geometry* g = dynamic_cast<Geometry*>(geometries[i]);
            if (!g || !g->hasTranslationLLA())
                continue;
            // A geometry whose system has no noted position is treated as if the device stood at
            // that system's origin.
            const auto device = deviceInLocationSystems.find(g->getCoordinateSystemID());
            g->setLLADevicePosition(device != deviceInLocationSystems.end() ? device->second : Vector3d());
            g->updateTranslationLLA(lastSensorValues.location, locationRuns, llaRenderingLimits[0],
                                    llaRenderingLimits[1]);
        }
    }
    if (IRadarFrameUpdate* radar = dynamic_cast<IRadarFrameUpdate*>(renderer->getRadar()))
        radar->update(static_cast<int>(screenRotation), frameTaken ? &lastSensorValues : nullptr);
}

// ---------------------------------------------------------------------------
// Engine callbacks

void TrelvoSDKBase::OnAnimationEnd(vela::scene::IAnimatedMeshSceneNode* node)
{
    // Read once into a local, so that a registerCallback on another thread cannot turn the pointer
    // null between the test and the call.
    ITrelvoSDKCallback* receiver = callback.load();
    if (!receiver || !node)
        return;
    Geometry* owner = nullptr;
    {
        // Held only while looking for the owner. It is released before the receiver is called, so
        // application code does not run under a lock taken here.
        Lock lock(rendererMutex);
        if (!renderer)
            return;
        stlcompat::Vector<IGeometry*> geometries = renderer->getLoadedGeometries();
        for (unsigned long i = 0; i < geometries.size() && !owner; ++i) {
            Geometry* g = dynamic_cast<Geometry*>(geometries[i]);
            if (g && g->ownsSceneNode(node))
                owner = g;
        }
    }
    if (!owner || node->getType() != vela::scene::ESNT_ANIMATED_MESH)
        return;
    const float frame = node->getFrameNr();
    // The event counts only on an exact boundary frame. For a range of 0 to 40, frame 40 counts in
    // either direction, and frame 0 only when the speed is negative.
    const bool atEnd = frame == static_cast<float>(node->getEndFrame());
    const bool atStartBackwards = node->getAnimationSpeed() < 0 && frame == static_cast<float>(node->getStartFrame());
    const stlcompat::String name = owner->getCurrentAnimationName(1);
    if (name.size() == 0 || !(atEnd || atStartBackwards))
        return;
    // The name was copied above and is cleared before the receiver runs. A second event for the
    // same animation then finds no name and is dropped, and an animation the receiver starts from
    // its callback does not have its name wiped afterwards.
    owner->clearCurrentAnimationName();
    receiver->onAnimationEnd(owner, name);
}

// Reports through the same receiver method as OnAnimationEnd, but with the name kept in slot 2,
// which is neither tested for being empty nor cleared here.
void TrelvoSDKBase::onCustomAnimationEnd(IGeometry* geometry)
{
    ITrelvoSDKCallback* receiver = callback.load();
    Geometry* g = dynamic_cast<Geometry*>(geometry);
    if (receiver && g)
        receiver->onAnimationEnd(geometry, g->getCurrentAnimationName(2));
}

void TrelvoSDKBase::onMovieTextureEnd(IMovieTexture* movieTexture, IGeometry* geometry)
{
    ITrelvoSDKCallback* receiver = callback.load();
    if (!receiver)
        return;
    // Stays empty when there is no movie texture; the receiver is told about the end all the same.
    Path file;
    if (movieTexture)
        file = movieTexture->getPath();
    receiver->onMovieEnd(geometry, file);
}

}  // namespace trelvo

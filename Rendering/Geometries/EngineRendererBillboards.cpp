// Image billboards (from a file, an image or raw pixels) and plane geometries.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Geometries/GeometryPlane.h"
#include "Rendering/Geometries/ImageBillboard.h"
#include "Rendering/Geometries/PlaneSceneNode.h"

#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"

#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace trelvo {

namespace {

// Shared by the three createBillboard overloads.
const char* const kBillboardThreadError = "Billboard can only be created in the renderer thread";

}  // namespace

// The node chain and the geometry over it, sized for a picture of width x height.
static ImageBillboard* makeBillboard(EngineRenderer* renderer, const char* name, unsigned int width,
                                     unsigned int height)
{
    // Callers must have checked that the renderer has a scene manager.
    vela::scene::ISceneManager* scene = renderer->getSceneManager();
    vela::scene::IDummyTransformationSceneNode* transformation =
        scene->addDummyTransformationSceneNode(scene->getRootSceneNode(), 0);
    if (!transformation)
        return nullptr;
    transformation->setName("Transformation for billboard");
    vela::scene::IBillboardSceneNode* node =
        scene->addBillboardSceneNode(transformation, vela::core::dimension2d<vela::f32>(256, 256),
                                     vela::core::vector3df(0, 0, 0), -1, 0xFFFFFFFF, 0xFFFFFFFF);
    if (!node) {
        // The transformation already hangs below the root node; without this an empty node would
        // stay in the scene.
        transformation->remove();
        return nullptr;
    }
    node->setName(name ? name : "");
    if (vela::scene::ITriangleSelector* selector = scene->createBillboardTriangleSelector(node)) {
        node->setTriangleSelector(selector);
        // The billboard node keeps its own reference to the selector.
        selector->drop();
    }
    // The geometry is not registered yet. The caller passes it on to adoptBillboard, which either
    // registers or deletes it.
    ImageBillboard* billboard = new ImageBillboard(renderer, node);
    billboard->setBaseSizeFromPicture(width, height);
    billboard->setPickingEnabled(true);
    return billboard;
}

// Takes over the caller's reference to engineImage and drops it whether or not the texture could
// be made, so the image must not be used afterwards. A null image gives a null texture, which
// adoptBillboard then handles as the failure.
vela::video::ITexture* EngineRenderer::addBillboardTexture(const stlcompat::String& name,
                                                           vela::video::IImage* engineImage)
{
    vela::video::ITexture* texture =
        engineImage ? driver->addTexture(vela::io::fromNativePath(name.c_str(), name.size()), engineImage) : nullptr;
    if (engineImage)
        engineImage->drop();
    return texture;
}

// Takes ownership of the billboard in either case. Without a texture it is deleted and null is
// returned, so callers can pass on a failed texture unchecked and must not touch the billboard
// again.
IGeometry* EngineRenderer::adoptBillboard(ImageBillboard* billboard, vela::video::ITexture* texture, const char* name)
{
    if (!texture) {
        logError("Billboard could not be created: no texture for '%s'", name);
        delete billboard;
        return nullptr;
    }
    billboard->setSceneNodeTexture(texture);
    // Billboards start in system 1, not in the screen's system 0. getCOSNode places system 1 below
    // the hand-eye node and keeps it hidden until a tracking pose arrives.
    billboard->setCoordinateSystemID(1);
    billboard->setShaderLevel(0);
    geometries.push_back(billboard, billboard);
    // Comes after setSceneNodeTexture so that the geometry already has its texture when it is
    // counted.
    countGeometryTextures(billboard);
    attachGeometryNode(billboard);
    return billboard;
}

// Loads the texture before building any node, so a file that can't be read leaves nothing to undo.
// The other two overloads need the billboard first and leave that clean-up to adoptBillboard.
IGeometry* EngineRenderer::createBillboard(const Path& imagePath)
{
    if (!isRendererThread()) {
        logError("%s", kBillboardThreadError);
        return nullptr;
    }
    if (!sceneManager || !driver)
        return nullptr;
    // A std::string must not be built from a null pointer, so a path without UTF-8 text becomes an
    // empty name.
    const std::string path = imagePath.asUTF8() ? imagePath.asUTF8() : "";
    vela::video::ITexture* texture = imagePath.empty() ? nullptr : driver->getTexture(common::toEngineString(imagePath));
    if (!texture) {
        logError("Failed to load texture '%s'", imagePath.asStringForLogging());
        return nullptr;
    }
    // The billboard gets its proportions from the size the loaded texture reports.
    const vela::core::dimension2du size = texture->getImageSize();
    ImageBillboard* billboard = makeBillboard(this, path.c_str(), size.Width, size.Height);
    if (!billboard)
        return nullptr;
    return adoptBillboard(billboard, texture, path.c_str());
}

// Works on the image's own pixels through a view, so the image has to stay alive during the call.
IGeometry* EngineRenderer::createBillboard(const stlcompat::String& name, const graphics::Image& image)
{
    if (!isRendererThread()) {
        logError("%s", kBillboardThreadError);
        return nullptr;
    }
    if (!sceneManager || !driver)
        return nullptr;
    // Checked before makeBillboard, so a rejected image creates no nodes. Negative sizes must also
    // stop here, as they are cast to unsigned below.
    if (!image.getData() || image.getWidth() <= 0 || image.getHeight() <= 0) {
        logError("Billboard could not be created from an empty image ('%s')", name.c_str());
        return nullptr;
    }
    ImageBillboard* billboard = makeBillboard(this, name.c_str(), static_cast<unsigned int>(image.getWidth()),
                                              static_cast<unsigned int>(image.getHeight()));
    if (!billboard)
        return nullptr;
    // Rows stored bottom-up are read top-down (the caller's image stays as it is).
    const int stride = image.getStride() ? image.getStride() : image.getWidth() * image.getBytesPerPixel();
    // A bottom-up image is viewed from its last row with a negative stride. With 4 rows of 300
    // bytes the view starts at byte 900 and reads rows at 900, 600, 300 and 0. A stride of 0 means
    // packed rows: 100 pixels of 3 bytes give 300.
    graphics::Image upright =
        image.isOriginUpperLeft()
            ? graphics::Image::view(const_cast<unsigned char*>(image.getData()), image.getWidth(), image.getHeight(),
                                    stride, image.getColorFormat())
            : graphics::Image::view(const_cast<unsigned char*>(image.getData()) +
                                        static_cast<ptrdiff_t>(image.getHeight() - 1) * stride,
                                    image.getWidth(), image.getHeight(), -stride, image.getColorFormat());
    // Both views now run top-down, and the flag has to agree with that or the rows could be taken
    // as still upside down.
    upright.setOriginIsUpperLeft(true);
    vela::video::IImage* engineImage = toEngineImage(upright);
    // addBillboardTexture drops the engine image, so there is nothing to release here.
    return adoptBillboard(billboard, addBillboardTexture(name, engineImage), name.c_str());
}

// Takes no stride and no origin: the buffer must hold height rows of width pixels in colorFormat,
// and no row is flipped. It has to stay valid for the whole call. The last argument is ignored.
IGeometry* EngineRenderer::createBillboard(const stlcompat::String& name, const unsigned char* pixels, int width,
                                           int height, common::ECOLOR_FORMAT colorFormat, bool)
{
    if (!isRendererThread()) {
        logError("%s", kBillboardThreadError);
        return nullptr;
    }
    if (!sceneManager || !driver)
        return nullptr;
    if (!pixels || width <= 0 || height <= 0) {
        logError("Billboard could not be created from an empty image ('%s')", name.c_str());
        return nullptr;
    }
    ImageBillboard* billboard =
        makeBillboard(this, name.c_str(), static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    if (!billboard)
        return nullptr;
    // The engine image wraps the caller's buffer without copying or freeing it.
    vela::video::IImage* engineImage = driver->createImageFromData(
        ImageIO::toEngineFormat(colorFormat),
        vela::core::dimension2du(static_cast<vela::u32>(width), static_cast<vela::u32>(height)),
        const_cast<unsigned char*>(pixels), true, false);
    return adoptBillboard(billboard, addBillboardTexture(name, engineImage), name.c_str());
}

// Planes made through this overload are registered with the renderer.
IGeometry* EngineRenderer::createPlaneGeometry(float width, float height, bool worldSpaceFacing)
{
    return createPlaneGeometry(width, height, worldSpaceFacing, true);
}

// With registered false the plane is neither put in the geometry list, nor counted, nor attached
// to a coordinate system; its nodes are still created below the scene's root.
IGeometry* EngineRenderer::createPlaneGeometry(float width, float height, bool worldSpaceFacing, bool registered)
{
    if (!isRendererThread()) {
        logError("Geometry can only be created in the renderer thread (plane)");
        return nullptr;
    }
    if (!sceneManager)
        return nullptr;
    vela::scene::IDummyTransformationSceneNode* transformation =
        sceneManager->addDummyTransformationSceneNode(sceneManager->getRootSceneNode(), -1);
    if (!transformation)
        return nullptr;
    transformation->setID(666);
    transformation->setName("Transformation for plane");
    vela::scene::PlaneSceneNode* node =
        new vela::scene::PlaneSceneNode(transformation, sceneManager, vela::core::vector3df(0, 0, 0),
                                        vela::core::dimension2d<vela::f32>(width, height), worldSpaceFacing);
    node->setName("PlaneSceneNode");
    // The transformation node holds the plane node as its child, so the node outlives this drop
    // and can still be used below.
    node->drop();
    if (vela::scene::ITriangleSelector* selector = sceneManager->createTriangleSelectorFromBoundingBox(node)) {
        node->setTriangleSelector(selector);
        selector->drop();
    }
    // Created after the selector is set, so the geometry receives a node that is ready for
    // picking.
    GeometryPlane* plane = new GeometryPlane(this, node);
    if (registered) {
        geometries.push_back(plane, plane);
        countGeometryTextures(plane);
        attachGeometryNode(plane);
    }
    return plane;
}

}  // namespace trelvo

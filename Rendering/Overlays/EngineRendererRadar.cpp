// The renderer's one radar and the scene nodes of its drawing.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Overlays/GeometryRadar.h"
#include "Rendering/Geometries/PlaneSceneNode.h"
#include "Rendering/Overlays/Radar.h"

#include "Common/System/Logging.h"

#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <algorithm>

namespace trelvo {

// Replaces any existing radar, so a pointer returned earlier is invalid after a successful call.
// Off the renderer thread the existing radar is left alone.
IRadar* EngineRenderer::createRadar(float size)
{
    if (!isRendererThread()) {
        logError("Radar can only be created in the renderer thread");
        return nullptr;
    }
    if (radar) {
        // The old drawing leaves the geometry list with the old radar.
        Radar* old = radar;
        // Cleared before the delete, so that a call coming back into the renderer during
        // destruction finds no radar and cannot delete it twice.
        radar = nullptr;
        delete old;
    }
    radar = new Radar(this, size);
    return radar;
}

IRadar* EngineRenderer::getRadar()
{
    return radar;
}

// True means that the geometry was the radar's own drawing and the whole radar has been deleted.
// Any other geometry is just taken off the radar, and the caller goes on with it.
bool EngineRenderer::takeRadarFor(IGeometry* geometry)
{
    if (!radar)
        return false;
    if (static_cast<IGeometry*>(radar->getGeometry()) == geometry) {
        Radar* old = radar;
        radar = nullptr;
        delete old;
        return true;
    }
    radar->remove(geometry);
    return false;
}

// Builds the chain transformation, background, overlay, and wraps it in a geometry that is entered
// in the renderer's list. Without a scene manager or transformation node nothing is registered.
GeometryRadar* EngineRenderer::createRadarNodes(float size)
{
    if (!sceneManager)
        return nullptr;
    vela::scene::IDummyTransformationSceneNode* transformation =
        sceneManager->addDummyTransformationSceneNode(sceneManager->getRootSceneNode(), -1);
    if (!transformation)
        return nullptr;
    transformation->setID(666);
    transformation->setName("Transformation for radar");
    vela::scene::PlaneSceneNode* background =
        new vela::scene::PlaneSceneNode(transformation, sceneManager, vela::core::vector3df(0, 0, 0),
                                        vela::core::dimension2d<vela::f32>(size, size), false);
    background->setID(666);
    background->setName("RadarBackgroundSceneNode");
    background->setMaterialFlag(vela::video::EMF_ZWRITE_ENABLE, false);
    background->getMaterial(0).ZBuffer = 0;
    if (vela::scene::ITriangleSelector* selector = sceneManager->createTriangleSelectorFromBoundingBox(background)) {
        background->setTriangleSelector(selector);
        // The background keeps its own reference to the selector, so the one from creation is
        // given up.
        selector->drop();
    }
    vela::scene::ISceneNode* overlay = sceneManager->addEmptySceneNode(background, 666);
    overlay->setName("RadarOverlaySceneNode");
    GeometryRadar* g = new GeometryRadar(this, background, overlay);
    // Releases the reference from new, which must wait until the geometry has been built on the
    // node.
    background->drop();
    const unsigned char clear[4] = {0, 0, 0, 0};
    // The texture is shared by name and created only if it is not found.
    vela::video::ITexture* transparent = driver ? driver->findTexture("transparent-texture") : nullptr;
    if (!transparent)
        transparent = createSolidTexture("transparent-texture", clear);
    if (transparent)
        g->setSceneNodeTexture(transparent);
    geometries.push_back(g, g);
    countGeometryTextures(g);
    attachGeometryNode(g);
    return g;
}

}  // namespace trelvo

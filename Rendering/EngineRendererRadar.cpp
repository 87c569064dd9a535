// The engine renderer's radar: at most one, owned by the renderer.
#include "Rendering/EngineRenderer.h"

#include "Rendering/GeometryRadar.h"
#include "Rendering/PlaneSceneNode.h"
#include "Rendering/Radar.h"

#include "Common/Logging.h"

#include "engine/scene/IDummyTransformationSceneNode.h"
#include "engine/scene/ISceneManager.h"
#include "engine/scene/ITriangleSelector.h"

namespace trelvo {

// The returned radar stays the renderer's: the pointer is valid until the next createRadar or
// deleteRadar. Off the renderer thread the existing radar is left alone and null is returned.
IRadar* EngineRenderer::createRadar(float size)
{
    if (!isRendererThread()) {
        logError("Radar can only be created in the renderer thread");
        return nullptr;
    }
    // A new radar replaces the old one and its geometry.
    deleteRadar();
    radar = new Radar(this, size);
    return radar;
}

IRadar* EngineRenderer::getRadar()
{
    return radar;
}

// Clears the member before deleting, so getRadar already returns null while the destructor runs.
// Without a radar this does nothing.
void EngineRenderer::deleteRadar()
{
    Radar* old = radar;
    radar = nullptr;
    delete old;
}

// Builds the chain transformation, background plane, overlay, and the geometry on top of it. Null
// when there is no scene manager or the transformation can't be created.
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
    // With neither depth writing nor depth testing, the background is drawn whatever lies in front
    // of it and hides nothing drawn later.
    background->setMaterialFlag(vela::video::EMF_ZWRITE_ENABLE, false);
    background->getMaterial(0).ZBuffer = 0;
    if (vela::scene::ITriangleSelector* selector = sceneManager->createTriangleSelectorFromBoundingBox(background)) {
        background->setTriangleSelector(selector);
        // The node holds its own reference, so the one from creation is given up.
        selector->drop();
    }
    vela::scene::ISceneNode* overlay = sceneManager->addEmptySceneNode(background, 666);
    if (overlay)
        overlay->setName("RadarOverlaySceneNode");

    GeometryRadar* geometry = new GeometryRadar(this, background, overlay);
    // Gives up the reference from new; the transformation node, as parent, keeps the background
    // alive.
    background->drop();
    const unsigned char clear[4] = {0, 0, 0, 0};
    // All four channels are zero, so the background starts out fully transparent.
    if (vela::video::ITexture* transparent = createSolidTexture("transparent-texture", clear))
        geometry->setSceneNodeTexture(transparent);
    geometries.push_back(geometry);
    attachGeometryNode(geometry);
    return geometry;
}

}  // namespace trelvo

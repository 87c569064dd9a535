// The geometry operations the SDK facade and the gesture classes use beyond
// IGeometry: viewport queries, location updates, animation names.
#include "Rendering/Geometry.h"

#include "Rendering/EngineRenderer.h"
#include "Rendering/Geometry3D.h"

#include "engine/scene/IAnimatedMeshSceneNode.h"

namespace trelvo {

// The renderer gets whole pixels, as the casts cut off fractions: 10.9 becomes 10. Without a
// renderer or node the result is the zero vector, which a caller cannot tell from a real hit
// there.
Vector3d Geometry::get3DPositionFromViewportCoordinates(const Vector2d& viewport)
{
    if (!renderer || !node)
        return Vector3d(0, 0, 0);
    return renderer->get3DPositionFromViewportCoordinates(coordinateSystemID, static_cast<int>(viewport.x),
                                                          static_cast<int>(viewport.y), translation,
                                                          Vector3d(0, 0, 1));
}

// At this level a location is ignored and the translation stays as it is.
void Geometry::updateTranslationLLA(const LLACoordinate&, bool, int, int)
{
}

stlcompat::String Geometry::getCurrentAnimationName(int kind) const
{
    // Kind 1 is the model animation, 2 the custom one; other kinds give an empty name. After
    // startAnimationRange the model name is a range such as "frame10-50".
    if (kind == 1)
        return stlcompat::String(modelAnimationName.c_str());
    if (kind == 2)
        return stlcompat::String(customAnimationName.c_str());
    return stlcompat::String("");
}

// Reports failure without looking at the path.
bool Geometry::loadCustomAnimations(const Path&)
{
    return false;
}

void Geometry3D::setAnimationEndCallback(vela::scene::IAnimationEndCallBack* callback)
{
    Geometry::setAnimationEndCallback(callback);
    if (meshNode)
        meshNode->setAnimationEndCallback(callback);
}

}  // namespace trelvo

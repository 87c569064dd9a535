// Geometries under a viewport point: two rays through the pixel (one with the
// camera's projection, one with the centred projection that screen-anchored
// geometries are drawn with), queried repeatedly for the nearest pickable
// node, each found node hidden from the next queries.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Renderer/PickOwners.h"

#include "Common/System/Logging.h"

#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "engine/scene/collision/CSceneRayCache.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace trelvo {

namespace {

bool sameWithin(const vela::core::vector3df& a, const vela::core::vector3df& b, float tolerance)
{
    return std::fabs(a.X - b.X) <= tolerance && std::fabs(a.Y - b.Y) <= tolerance &&
           std::fabs(a.Z - b.Z) <= tolerance;
}

// One ray's answer to a query.
struct RayAnswer {
    size_t ray = 0;  // the query's in the cache
    vela::scene::ISceneNode* node = nullptr;
    vela::core::vector3df point;  // in the node's frame (triangle test only)
    vela::core::triangle3df triangle;
};

RayAnswer queryRay(vela::scene::CSceneRayCache& cache, size_t ray, bool testTriangles)
{
    RayAnswer answer;
    answer.ray = ray;
    if (!testTriangles) {
        answer.node = cache.nodeOnRay(ray, 1, false);
        return answer;
    }
    vela::core::vector3df world;
    answer.node = cache.nodeAndPointOnRay(ray, world, answer.triangle, 1, false);
    if (answer.node) {
        vela::core::CMatrix4 inverse;
        if (!answer.node->getAbsoluteTransformation().getInverse(inverse))
            inverse.makeIdentity();
        answer.point = world;
        inverse.transformVect(answer.point);
    }
    return answer;
}

// The first position in the list whose geometry owns the node, or npos.
size_t firstOwner(const PickOwners& owners, const vela::scene::ISceneNode* node, bool relativeToScreen,
                  size_t below)
{
    if (!node)
        return std::string::npos;
    for (uint32_t i : owners.owning(node)) {
        if (i >= below)
            break;
        if (owners.relativeToScreen(i) == relativeToScreen)
            return i;
    }
    return std::string::npos;
}

}  // namespace

stlcompat::Vector<GeometryHit> EngineRenderer::getAllGeometriesFromViewportCoordinates(
    int x, int y, bool testTriangles, unsigned int maxHits, const stlcompat::Vector<IGeometry*>* candidateList)
{
    vela::scene::ICameraSceneNode* camera = sceneManager ? sceneManager->getActiveCamera() : nullptr;
    vela::scene::ISceneCollisionManager* collision = sceneManager ? sceneManager->getSceneCollisionManager() : nullptr;
    if (!camera || !collision)
        return stlcompat::Vector<GeometryHit>();

    // The renderer's own list is not copied: nothing changes it during the pick.
    std::vector<IGeometry*> listed;
    if (candidateList)
        for (size_t i = 0; i < candidateList->size(); ++i)
            listed.push_back((*candidateList)[i]);
    const std::vector<IGeometry*>& candidates = candidateList ? listed : geometries.all();

    // The geometries by the nodes they own: of the list asked, and of all when a list is given.
    if (candidateList) {
        pickOwners.prepare(candidates);
        allPickOwners.prepare(geometries.all(), geometries.version());
    } else {
        pickOwners.prepare(candidates, geometries.version());
    }

    // Only a candidate placed relative to the screen takes a hit on the screen ray:
    // without one that ray is not walked (what it met would only be stepped over),
    // and it counts only when the camera ray has no length.
    const vela::core::position2di pixel(x, y);
    const vela::core::line3d<vela::f32> cameraRay = collision->getRayFromScreenPosition(pixel, camera);
    const bool cameraRayPoint = sameWithin(cameraRay.start, cameraRay.end, 1e-6f);
    vela::core::line3d<vela::f32> screenRay = cameraRay;
    const bool screenRayMade = pickOwners.anyRelativeToScreen() || cameraRayPoint;
    if (screenRayMade) {
        const vela::core::CMatrix4 ownProjection = camera->getProjectionMatrix();
        const bool orthogonal = camera->isOrthogonal();
        camera->setProjectionMatrix(centredProjection, false);
        screenRay = collision->getRayFromScreenPosition(pixel, camera);
        camera->setProjectionMatrix(ownProjection, orthogonal);
    }
    if (cameraRayPoint && sameWithin(screenRay.start, screenRay.end, 1e-6f))
        return stlcompat::Vector<GeometryHit>();

    // Found nodes are only ever hidden during a pick: a ray that met nothing meets nothing again,
    // and the same ray twice gives the same answer.
    const bool sameRays = screenRayMade && cameraRay.start == screenRay.start && cameraRay.end == screenRay.end;
    const bool screenRayWalked = !sameRays && pickOwners.anyRelativeToScreen();

    // The scene holds still during the pick: walk it once for the rays.
    vela::scene::CSceneRayCache& cache = pickCache;
    if (screenRayWalked)
        cache.build(sceneManager->getRootSceneNode(), collision, {cameraRay, screenRay}, testTriangles);
    else
        cache.build(sceneManager->getRootSceneNode(), collision, {cameraRay}, testTriangles);

    // Gathered here, then handed over in one piece.
    std::vector<GeometryHit> hits;
    hits.reserve(16);
    // A node found is hidden from the queries that follow.
    auto hide = [&cache](const RayAnswer& answer) { cache.hideFound(answer.ray); };
    bool othersBuilt = false;
    std::set<IGeometry*> listedSet;
    bool cameraRayEmpty = false;
    bool screenRayEmpty = !screenRayWalked;

    for (;;) {
        if (maxHits != 0 && hits.size() >= maxHits)
            break;
        RayAnswer onCamera = cameraRayEmpty ? RayAnswer() : queryRay(cache, 0, testTriangles);
        RayAnswer onScreen = sameRays ? onCamera : (screenRayEmpty ? RayAnswer() : queryRay(cache, 1, testTriangles));
        cameraRayEmpty = !onCamera.node;
        screenRayEmpty = !onScreen.node;
        if (!onCamera.node && !onScreen.node)
            break;
        // Nodes that ask to be stepped over.
        // (Both rays may have found the same node.)
        const bool skipCamera = onCamera.node && cache.foundId(onCamera.ray) == -1;
        const bool skipScreen = onScreen.node && cache.foundId(onScreen.ray) == -1;
        const bool skipped = skipCamera || skipScreen;
        if (skipCamera) {
            hide(onCamera);
            if (onScreen.node == onCamera.node)
                onScreen.node = nullptr;
            onCamera.node = nullptr;
        }
        if (skipScreen && onScreen.node) {
            hide(onScreen);
            onScreen.node = nullptr;
        }
        if (skipped && !onCamera.node && !onScreen.node)
            continue;

        // The first candidate that owns the node of its own ray takes the hit: a screen-anchored
        // one the screen ray's, any other the camera ray's.
        const RayAnswer* toHide = nullptr;
        const size_t none = std::string::npos;
        const size_t byCamera = firstOwner(pickOwners, onCamera.node, false, candidates.size());
        const size_t byScreen = firstOwner(pickOwners, onScreen.node, true, std::min(byCamera, candidates.size()));
        if (byScreen != none || byCamera != none) {
            const bool screen = byScreen != none;
            RayAnswer& own = screen ? onScreen : onCamera;
            hits.push_back(makeHit(candidates[screen ? byScreen : byCamera], own.node, testTriangles, own.point,
                                     own.triangle));
            toHide = &own;
        }
        // A candidate that owns the other ray's node counts as a match without a hit.
        const bool matched = !toHide && (firstOwner(pickOwners, onCamera.node, true, candidates.size()) != none ||
                                         firstOwner(pickOwners, onScreen.node, false, candidates.size()) != none);
        if (!toHide && candidateList) {
            if (!othersBuilt) {
                listedSet.insert(candidates.begin(), candidates.end());
                othersBuilt = true;
            }
            auto ownedByOther = [&](const vela::scene::ISceneNode* node) {
                if (!node)
                    return false;
                for (uint32_t i : allPickOwners.owning(node))
                    if (!listedSet.count(geometries[i]))
                        return true;
                return false;
            };
            if (ownedByOther(onCamera.node))
                toHide = &onCamera;
            else if (ownedByOther(onScreen.node))
                toHide = &onScreen;
        }
        if (!toHide) {
            if (!matched)
                logError("Didn't find matching geometry during picking (shouldn't happen), trying to go on picking");
            toHide = onCamera.node ? &onCamera : &onScreen;
        }
        hide(*toHide);
    }
    // While the hidden nodes' lines are still at hand.
    cache.showHidden();
    return stlcompat::Vector<GeometryHit>(hits);
}

GeometryHit EngineRenderer::makeHit(IGeometry* geometry, vela::scene::ISceneNode* node, bool testTriangles,
                                    const vela::core::vector3df& point, const vela::core::triangle3df& triangle)
{
    GeometryHit hit;
    hit.geometry = geometry;
    if (!testTriangles)
        return hit;
    hit.objectCoordinates = Vector3d(-point.X, point.Y, point.Z);
    IGeometry* top = geometry;
    while (top->getParentGeometry())
        top = top->getParentGeometry();
    vela::core::CMatrix4 transform;
    getNodeTransformInCOS(top->getCoordinateSystemID(), node, transform);
    vela::core::vector3df inCOS = point;
    transform.transformVect(inCOS);
    hit.cosCoordinates = Vector3d(-inCOS.X, inCOS.Y, inCOS.Z);
    vela::core::vector3df normal = (triangle.pointB - triangle.pointA).crossProduct(triangle.pointC - triangle.pointA);
    normal.normalize();
    hit.normal = Vector3d(-normal.X, normal.Y, normal.Z);
    return hit;
}

void EngineRenderer::getNodeTransformInCOS(int id, vela::scene::ISceneNode* node, vela::core::CMatrix4& matrix)
{
    vela::scene::ISceneNode* cos = (id == 0 || id == RADAR_COS_ID)
                                       ? static_cast<vela::scene::ISceneNode*>(screenNode)
                                       : static_cast<vela::scene::ISceneNode*>(findCOSNode(id));
    if (!cos || !node)
        return;
    matrix = node->getRelativeTransformation();
    for (vela::scene::ISceneNode* ancestor = node->getParent(); ancestor; ancestor = ancestor->getParent()) {
        if (ancestor == cos)
            return;
        matrix = ancestor->getRelativeTransformation() * matrix;
    }
    logError("Node is not below COS node");
}

Vector3d EngineRenderer::getNodePlanePointFromViewport(IGeometry* geometry, const Vector2di& point)
{
    Vector3d result(0, 0, 0);
    const Geometry* g = dynamic_cast<const Geometry*>(geometry);
    vela::scene::ISceneNode* node = g ? g->getSceneNode() : nullptr;
    vela::scene::ISceneNode* parent = node ? node->getParent() : nullptr;
    vela::scene::ICameraSceneNode* camera = sceneManager ? sceneManager->getActiveCamera() : nullptr;
    if (!parent || !camera)
        return result;
    vela::core::CMatrix4 inverse;
    if (!parent->getAbsoluteTransformation().getInverse(inverse))
        inverse.makeIdentity();
    vela::core::line3d<vela::f32> ray =
        sceneManager->getSceneCollisionManager()->getRayFromScreenPosition(vela::core::position2di(point.x, point.y),
                                                                           camera);
    inverse.transformVect(ray.start);
    inverse.transformVect(ray.end);
    vela::core::vector3df direction = ray.end - ray.start;
    direction.normalize();
    const float planeZ = parent->getPosition().Z;
    if (direction.Z == 0.0f)
        return result;
    const float t = (planeZ - ray.start.Z) / direction.Z;
    const vela::core::vector3df hit = ray.start + direction * t;
    if (hit.getLength() > 0.1f)
        result = Vector3d(-hit.X, hit.Y, hit.Z);
    return result;
}

}  // namespace trelvo

// Geometries under a viewport point: two rays through the pixel (one with the
// camera's projection, one with the centred projection that screen-anchored
// geometries are drawn with), queried repeatedly for the nearest pickable
// node, each found node hidden for the next query.
#include "Rendering/Renderer/EngineRenderer.h"

#include "Rendering/Geometries/Geometry.h"

#include "Common/System/Logging.h"

#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "engine/scene/CSceneRayCache.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/scene/ISceneManager.h"
#include "engine/scene/ISceneNode.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace trelvo {

namespace {

// Marks a node already reported or stepped over during one pick (even: no ray sees it).
const int kHiddenDuringPick = -2;

bool sameWithin(const vela::core::vector3df& a, const vela::core::vector3df& b, float tolerance)
{
    return std::fabs(a.X - b.X) <= tolerance && std::fabs(a.Y - b.Y) <= tolerance &&
           std::fabs(a.Z - b.Z) <= tolerance;
}

// One ray's answer to a query.
struct RayAnswer {
    vela::scene::ISceneNode* node = nullptr;
    vela::core::vector3df point;  // in the node's frame (triangle test only)
    vela::core::triangle3df triangle;
};

RayAnswer queryRay(vela::scene::CSceneRayCache& cache, size_t ray, bool testTriangles)
{
    RayAnswer answer;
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

bool owns(IGeometry* geometry, const vela::scene::ISceneNode* node)
{
    const Geometry* g = dynamic_cast<const Geometry*>(geometry);
    return g && node && g->ownsSceneNode(node);
}

// The candidates as geometries, each looked at once per pick when first asked.
class CandidateCasts {
public:
    explicit CandidateCasts(const std::vector<IGeometry*>& candidates)
        : candidates(candidates), casts(candidates.size(), nullptr), state(candidates.size(), kUnseen)
    {
    }

    bool isRelativeToScreen(size_t i) { return see(i) == kOnScreen; }

    bool owns(size_t i, const vela::scene::ISceneNode* node)
    {
        see(i);
        return casts[i] && node && casts[i]->ownsSceneNode(node);
    }

private:
    enum : char { kUnseen, kOnCamera, kOnScreen };

    char see(size_t i)
    {
        if (state[i] == kUnseen) {
            casts[i] = dynamic_cast<const Geometry*>(candidates[i]);
            state[i] = candidates[i] && candidates[i]->isRelativeToScreen() ? kOnScreen : kOnCamera;
        }
        return state[i];
    }

    const std::vector<IGeometry*>& candidates;
    std::vector<const Geometry*> casts;
    std::vector<char> state;
};

}  // namespace

stlcompat::Vector<GeometryHit> EngineRenderer::getAllGeometriesFromViewportCoordinates(
    int x, int y, bool testTriangles, unsigned int maxHits, const stlcompat::Vector<IGeometry*>* candidateList)
{
    stlcompat::Vector<GeometryHit> result;
    vela::scene::ICameraSceneNode* camera = sceneManager ? sceneManager->getActiveCamera() : nullptr;
    vela::scene::ISceneCollisionManager* collision = sceneManager ? sceneManager->getSceneCollisionManager() : nullptr;
    if (!camera || !collision)
        return result;

    std::vector<IGeometry*> candidates;
    if (candidateList)
        for (size_t i = 0; i < candidateList->size(); ++i)
            candidates.push_back((*candidateList)[i]);
    else
        candidates = geometries;

    const vela::core::position2di pixel(x, y);
    const vela::core::line3d<vela::f32> cameraRay = collision->getRayFromScreenPosition(pixel, camera);
    const vela::core::CMatrix4 ownProjection = camera->getProjectionMatrix();
    const bool orthogonal = camera->isOrthogonal();
    camera->setProjectionMatrix(centredProjection, false);
    const vela::core::line3d<vela::f32> screenRay = collision->getRayFromScreenPosition(pixel, camera);
    camera->setProjectionMatrix(ownProjection, orthogonal);
    if (sameWithin(cameraRay.start, cameraRay.end, 1e-6f) && sameWithin(screenRay.start, screenRay.end, 1e-6f))
        return result;

    // The scene holds still during the pick: walk it once for both rays.
    vela::scene::CSceneRayCache& cache = pickCache;
    cache.build(sceneManager->getRootSceneNode(), collision, {cameraRay, screenRay}, testTriangles);

    // Nodes hidden during this pick with the ids they had.
    std::vector<std::pair<vela::scene::ISceneNode*, int>> hidden;
    auto hide = [&hidden](vela::scene::ISceneNode* node) {
        hidden.emplace_back(node, node->getID());
        node->setID(kHiddenDuringPick);
    };
    bool othersBuilt = false;
    std::vector<IGeometry*> others;
    CandidateCasts candidateCasts(candidates);

    for (;;) {
        if (maxHits != 0 && result.size() >= maxHits)
            break;
        RayAnswer onCamera = queryRay(cache, 0, testTriangles);
        RayAnswer onScreen = queryRay(cache, 1, testTriangles);
        if (!onCamera.node && !onScreen.node)
            break;
        // Nodes that ask to be stepped over.
        // (Both rays may have found the same node.)
        const bool skipCamera = onCamera.node && onCamera.node->getID() == -1;
        const bool skipScreen = onScreen.node && onScreen.node->getID() == -1;
        const bool skipped = skipCamera || skipScreen;
        if (skipCamera) {
            hide(onCamera.node);
            if (onScreen.node == onCamera.node)
                onScreen.node = nullptr;
            onCamera.node = nullptr;
        }
        if (skipScreen && onScreen.node) {
            hide(onScreen.node);
            onScreen.node = nullptr;
        }
        if (skipped && !onCamera.node && !onScreen.node)
            continue;

        vela::scene::ISceneNode* toHide = nullptr;
        bool matched = false;
        for (size_t i = 0; i < candidates.size(); ++i) {
            IGeometry* candidate = candidates[i];
            const bool onScreenRay = candidateCasts.isRelativeToScreen(i);
            RayAnswer& own = onScreenRay ? onScreen : onCamera;
            const RayAnswer& other = onScreenRay ? onCamera : onScreen;
            if (own.node && candidateCasts.owns(i, own.node)) {
                result.push_back(makeHit(candidate, own.node, testTriangles, own.point, own.triangle));
                toHide = own.node;
                break;
            }
            if (other.node && candidateCasts.owns(i, other.node))
                matched = true;
        }
        if (!toHide && candidateList) {
            if (!othersBuilt) {
                const std::set<IGeometry*> listed(candidates.begin(), candidates.end());
                for (IGeometry* g : geometries)
                    if (!listed.count(g))
                        others.push_back(g);
                othersBuilt = true;
            }
            for (IGeometry* g : others)
                if (onCamera.node && owns(g, onCamera.node)) {
                    toHide = onCamera.node;
                    break;
                }
            if (!toHide)
                for (IGeometry* g : others)
                    if (onScreen.node && owns(g, onScreen.node)) {
                        toHide = onScreen.node;
                        break;
                    }
        }
        if (!toHide) {
            if (!matched)
                logError("Didn't find matching geometry during picking (shouldn't happen), trying to go on picking");
            toHide = onCamera.node ? onCamera.node : onScreen.node;
        }
        hide(toHide);
    }

    for (const auto& entry : hidden)
        entry.first->setID(entry.second);
    return result;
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

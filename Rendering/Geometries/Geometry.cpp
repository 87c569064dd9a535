#include "Rendering/Geometries/Geometry.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/ShortList.h"
#include "Rendering/Media/MovieTexture.h"

#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"

#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/materials/SMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

namespace trelvo {

using vela::core::quaternion;
using vela::core::vector3df;

vector3df toEnginePosition(const Vector3d& v)
{
    return vector3df(-v.x, v.y, v.z);
}

Vector3d fromEnginePosition(const vector3df& v)
{
    return Vector3d(-v.X, v.Y, v.Z);
}

quaternion toEngineQuaternion(const Rotation& rotation)
{
    const Vector4d q = rotation.getQuaternion();
    return quaternion(q.x, -q.y, -q.z, q.w);
}

Rotation fromEngineQuaternion(const quaternion& q)
{
    return Rotation(Vector4d(q.X, -q.Y, -q.Z, q.W));
}

vector3df engineEulerDegrees(const quaternion& q)
{
    // Euler extraction is singular here; the node gets the exact angles.
    if (std::fabs(q.X + 0.5f) < 1e-6f && std::fabs(q.Y + 0.5f) < 1e-6f && std::fabs(q.Z + 0.5f) < 1e-6f &&
        std::fabs(q.W - 0.5f) < 1e-6f)
        return vector3df(-90.0f, -90.0f, 0.0f);
    vector3df euler;
    q.toEuler(euler);
    return euler * 57.2957764f;
}

namespace {

BoundingBox toBox(const vela::core::aabbox3df& box)
{
    BoundingBox out;
    out.min = Vector3d(box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z);
    out.max = Vector3d(box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z);
    return out;
}

// Recomputes the absolute transformation of node and all its descendants.
void updateSubtree(vela::scene::ISceneNode* node)
{
    node->updateAbsolutePosition();
    for (vela::scene::ISceneNode* child : node->getChildren())
        updateSubtree(child);
}

}  // namespace

// The transformation node the renderer makes above a new geometry's node.
static bool isGeometryHolderNode(const vela::scene::ISceneNode* n)
{
    if (!n || n->getType() != vela::scene::ESNT_DUMMY_TRANSFORMATION)
        return false;
    const char* nodeName = n->getName();
    return nodeName && (std::strcmp(nodeName, "Transformation for mesh") == 0 ||
                        std::strcmp(nodeName, "Transformation for plane") == 0 ||
                        std::strcmp(nodeName, "Transformation for billboard") == 0 ||
                        std::strcmp(nodeName, "Transformation for radar") == 0);
}

Geometry::Geometry(EngineRenderer* renderer, vela::scene::ISceneNode* node) : renderer(renderer), node(node)
{
    if (node) {
        node->grab();
        node->setAutomaticCulling(1);
        node->UserObject = static_cast<IGeometry*>(this);
        initialBoundingBox = toBox(node->getBoundingBox());
        madeUnderHolder = isGeometryHolderNode(node->getParent());
    }
    boundingBox2D.min = Vector3d(-1, -1, -1);
    boundingBox2D.max = Vector3d(1, 1, 1);
    Geometry::setPickingEnabled(true);
    Geometry::setHardwareSkinning(true);
    constructed = true;
}

using NodeList = ShortList<const vela::scene::ISceneNode*, 8>;

static void appendSubtree(const vela::scene::ISceneNode* node, NodeList& out)
{
    out.push_back(node);
    for (const vela::scene::ISceneNode* child : node->getChildren())
        appendSubtree(child, out);
}

Geometry::~Geometry()
{
    if (movieTexture || retiredMovieTexture)
        removeMovieTexture();
    if (node)
        releaseNode();
    delete extrasIfAny();
}

Geometry::Extras& Geometry::extrasForWriting()
{
    Extras* e = extrasIfAny();
    if (e)
        return *e;
    // Two threads may make them at once: the first one's stay.
    Extras* made = new Extras;
    if (extras.compare_exchange_strong(e, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return *made;
    delete made;
    return *e;
}

const std::string& Geometry::extraString(std::string Extras::*member) const
{
    static const std::string none;
    const Extras* e = extrasIfAny();
    return e ? e->*member : none;
}

void Geometry::releaseNode()
{
    if (!node)
        return;
    node->UserObject = nullptr;
    // Textures of every layer (and of a model's mesh buffers), once each,
    // each with a reference of its own. A geometry has a handful of
    // textures: a linear look-up beats a set.
    ShortList<vela::video::ITexture*, 16> textures;
    // The first ones, handed over by the texture-use index, are known to be
    // on no other counted node.
    std::size_t uncounted = 0;

    vela::scene::ISceneManager* scene = node->getSceneManager();
    // The nodes leaving the tree, so the renderer's texture-use index keeps
    // its list of the scene's other nodes without listing them again.
    NodeList gone;
    TextureUseIndex::Removal removal;
    // The index counted the textures of the node's first layers: it hands
    // over those no other counted node has (with its references) as it
    // forgets the geometry.
    vela::u32 firstLayer = 0;
    if (renderer) {
        TextureUseIndex& index = renderer->getTextureUseIndex();
        removal = index.removing();
        const vela::scene::ISceneNode* counted =
            index.handOver(this, textureUseTicket, [&textures](vela::video::ITexture* t, bool stillCounted) {
                // Another counted node keeps it in use.
                if (!stillCounted)
                    textures.push_back(t);
            });
        uncounted = textures.size();
        if (counted == node)
            firstLayer = TextureUseIndex::kNodeLayers;
        // Without a current list there is nothing to take the nodes out of;
        // a counted node alone is not on it.
        if (removal.listCurrent && (counted != node || !node->getChildren().empty()))
            appendSubtree(node, gone);
    }
    // Layers from first on; most are empty: the set ones are gathered
    // without a branch.
    auto collectLayers = [&textures](const vela::video::SMaterial& m, vela::u32 first) __attribute__((always_inline)) {
        vela::video::ITexture* set[vela::video::MATERIAL_MAX_TEXTURES];
        std::size_t count = 0;
#pragma GCC unroll 8
        for (vela::u32 l = first; l < vela::video::MATERIAL_MAX_TEXTURES; ++l) {
            set[count] = m.TextureLayer[l].Texture;
            count += set[count] != nullptr;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Neighbouring layers often repeat a texture.
            if ((i > 0 && set[i] == set[i - 1]) || textures.contains(set[i]))
                continue;
            set[i]->grab();
            textures.push_back(set[i]);
        }
    };
    // Whether a layer beyond those the index counts has a texture (they
    // rarely have): one test for all of them.
    auto upperLayersSet = [](const vela::video::SMaterial& m) __attribute__((always_inline)) {
        std::uintptr_t bits = 0;
        for (vela::u32 l = TextureUseIndex::kNodeLayers; l < vela::video::MATERIAL_MAX_TEXTURES; ++l)
            bits |= reinterpret_cast<std::uintptr_t>(m.TextureLayer[l].Texture);
        return bits != 0;
    };
    // The node's first materials, so that a mesh buffer's material the node
    // shows itself is not looked at twice.
    constexpr vela::u32 kSeen = 8;
    const vela::video::SMaterial* seen[kSeen];
    const vela::u32 materials = node->getMaterialCount();
    for (vela::u32 i = 0; i < materials; ++i) {
        const vela::video::SMaterial& m = node->getMaterial(i);
        if (i < kSeen)
            seen[i] = &m;
        if (firstLayer == 0 || upperLayersSet(m))
            collectLayers(m, firstLayer);
    }
    // The model's mesh outlives the node here, so that its buffers are looked
    // at only when it may leave the cache: a cached one is held by the cache,
    // another one by this release. While the cache keeps the mesh, the
    // textures of its buffers are in use.
    const vela::scene::IAnimatedMesh* const mesh = getModelMesh();
    vela::scene::IMeshCache* const cache = scene ? scene->getMeshCache() : nullptr;
    bool meshCached = mesh && cache && cache->getMeshIndex(mesh) >= 0;
    if (mesh && !meshCached)
        mesh->grab();
    // The transformation node (and an "RTS" node) go with the geometry: the
    // topmost of the renderer's nodes that hold nothing else leaves its parent
    // and takes the others along as it is destroyed. Those nodes are bare:
    // never on the index's list, so not in gone.
    auto holdsOnlyOne = [](const vela::scene::ISceneNode* n) {
        return n && n->getParent() && n->getChildren().size() == 1;
    };
    vela::scene::ISceneNode* top = node;
    vela::scene::ISceneNode* up = node->getParent();
    bool climbing = true;
    if (rtsNode) {
        climbing = up == rtsNode && holdsOnlyOne(up);
        if (climbing) {
            top = up;
            up = up->getParent();
        }
    }
    if (climbing && madeUnderHolder && holdsOnlyOne(up))
        top = up;
    top->remove();
    // A holder kept elsewhere outlives that: what it holds leaves it too.
    for (vela::scene::ISceneNode* n = node; n != top;) {
        vela::scene::ISceneNode* above = n->getParent();
        if (!above)
            break;
        n->remove();
        n = above;
    }
    node->drop();
    node = nullptr;
    if (renderer)
        renderer->getTextureUseIndex().removed(removal, gone.data(), gone.size());

    // Only a cached model mesh that nothing else holds can become unused here
    // (a geometry without one may have held any mesh).
    bool meshMayLeave = !mesh;
    if (mesh) {
        const bool othersHoldMesh = mesh->getReferenceCount() > 1;
        meshMayLeave = meshCached && !othersHoldMesh;
        // Held by more, a cached mesh stays cached: its buffers' textures stay
        // in use.
        if (!meshCached || !othersHoldMesh) {
            const vela::u32 buffers = mesh->getMeshBufferCount();
            for (vela::u32 b = 0; b < buffers; ++b) {
                const vela::video::SMaterial& m = mesh->getMeshBuffer(b)->getMaterial();
                if (b >= materials || b >= kSeen || seen[b] != &m)
                    collectLayers(m, 0);
            }
        }
        if (!meshCached)
            mesh->drop();
    }
    if (cache && meshMayLeave) {
        cache->clearUnusedMeshes();
        // The pointer is only compared from here on: the mesh may be gone.
        meshCached = cache->getMeshIndex(mesh) >= 0;
    }
    const bool onRendererThread = !textures.empty() && renderer && renderer->isRendererThread();
    // The renderer's own question looks at every mesh of its scene's cache:
    // the cached mesh needs a look of its own only in another scene.
    const bool meshAskedApart = meshCached && scene != (renderer ? renderer->getSceneManager() : nullptr);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        vela::video::ITexture* t = textures.data()[i];
        // A texture a counted node still uses stays: no need to ask further
        // (nor for one the cached mesh of another scene uses).
        if (onRendererThread && t->getReferenceCount() > 1) {
            const bool counted = i >= uncounted && renderer->getTextureUseIndex().countsUse(t);
            if (!counted && !(meshAskedApart && TextureUseIndex::meshUses(mesh, t)))
                renderer->removeUncountedTextureIfUnused(t);
        }
        t->drop();
    }
}

void Geometry::setBillboardModeEnabled(bool enable)
{
    if (enable && getType() == EGEOMETRY_TYPE_IMAGE_BILLBOARD) {
        logError("Cannot use billboard mode for geometries that are of type billboard (different behavior)");
        billboardMode = false;
        return;
    }
    billboardMode = enable;
}

bool Geometry::isDynamicLightingEnabled() const
{
    if (!node || node->getMaterialCount() == 0)
        return true;
    return node->getMaterial(0).Lighting;
}

void Geometry::setDynamicLightingEnabled(bool enable)
{
    if (!node)
        return;
    for (vela::u32 i = 0; i < node->getMaterialCount(); ++i)
        node->getMaterial(i).setFlag(vela::video::EMF_LIGHTING, enable);
}

void Geometry::setTranslation(const Vector3d& value, bool concat)
{
    translation = concat ? Vector3d(translation.x + value.x, translation.y + value.y, translation.z + value.z)
                         : value;
    if (!node)
        return;
    // The geographic offset lies in the transformation node above.
    node->setPosition(toEnginePosition(translation));
    placeNode();
}

void Geometry::setScale(const float scale, bool concat)
{
    setScale(Vector3d(scale, scale, scale), concat);
}

void Geometry::setScale(const Vector3d& scale, bool concat)
{
    if (!node)
        return;
    vector3df s(scale.x, scale.y, scale.z);
    if (concat) {
        const vector3df& old = node->getScale();
        s = vector3df(old.X * s.X, old.Y * s.Y, old.Z * s.Z);
    }
    node->setScale(s);
    placeNode();
}

Vector3d Geometry::getScale() const
{
    if (!node)
        return Vector3d(1, 1, 1);
    const vector3df& s = node->getScale();
    return Vector3d(s.X, s.Y, s.Z);
}

void Geometry::setRotation(const Rotation& value, bool concat)
{
    // The same rotation again (every frame's update sets it) on a node that
    // still holds its angles: the conversions would give what they gave.
    const bool plain = !concat && !billboardMode && node;
    if (plain && heldRotation.valid && std::memcmp(heldRotation.given, value.m, sizeof heldRotation.given) == 0) {
        const vela::core::vector3df& now = node->getRotation();
        const float angles[3] = {now.X, now.Y, now.Z};
        const float held[3] = {heldRotation.degrees.X, heldRotation.degrees.Y, heldRotation.degrees.Z};
        if (std::memcmp(angles, held, sizeof angles) == 0) {
            rotation = heldRotation.kept;
            keepNodePlace();
            return;
        }
    }
    float given[9];
    std::memcpy(given, value.m, sizeof given);
    quaternion q = toEngineQuaternion(value);
    if (concat && node)
        q = quaternion(node->getRotation() * 0.017453292f) * q;
    rotation = fromEngineQuaternion(q);
    if (billboardMode && renderer) {
        float cos[4];
        if (renderer->getCOSRotation(coordinateSystemID, cos))
            q = q * quaternion(cos[0], cos[1], cos[2], cos[3]);
    }
    heldRotation.valid = false;
    if (!node)
        return;
    const vela::core::vector3df degrees = engineEulerDegrees(q);
    node->setRotation(degrees);
    placeNode();
    if (plain) {
        heldRotation.valid = true;
        std::memcpy(heldRotation.given, given, sizeof given);
        heldRotation.kept = rotation;
        heldRotation.degrees = node->getRotation();
    }
}

namespace {

void placeInputs(const vela::scene::ISceneNode* node, float* out)
{
    const vector3df& p = node->getPosition();
    const vector3df& r = node->getRotation();
    const vector3df& s = node->getScale();
    const float inputs[9] = {p.X, p.Y, p.Z, r.X, r.Y, r.Z, s.X, s.Y, s.Z};
    std::memcpy(out, inputs, sizeof inputs);
}

}  // namespace

void Geometry::placeNode()
{
    node->updateAbsolutePosition();
    const vela::scene::ISceneNode* parent = node->getParent();
    heldPlace.parent = parent;
    heldPlace.parentStamp = parent ? parent->getChangeStamp() : 0;
    heldPlace.nodeStamp = node->getChangeStamp();
    placeInputs(node, heldPlace.inputs);
    heldPlace.valid = true;
}

void Geometry::keepNodePlace()
{
    // The parent's absolute transformation and the node's own change only with
    // a new stamp on them.
    if (heldPlace.valid) {
        const vela::scene::ISceneNode* parent = node->getParent();
        float inputs[9];
        placeInputs(node, inputs);
        if (parent == heldPlace.parent && (!parent || parent->getChangeStamp() == heldPlace.parentStamp) &&
            node->getChangeStamp() == heldPlace.nodeStamp &&
            std::memcmp(inputs, heldPlace.inputs, sizeof inputs) == 0)
            return;
    }
    placeNode();
}

void Geometry::countAsChildOf(Geometry* parent)
{
    if (countedParent)
        --countedParent->childGeometries;
    countedParent = parent;
    if (countedParent)
        ++countedParent->childGeometries;
}

void Geometry::setParentGeometry(IGeometry* parent)
{
    if (parent == parentGeometry)
        return;
    if (!parent) {
        parentGeometry = nullptr;
        countAsChildOf(nullptr);
        if (renderer)
            renderer->attachGeometryNode(this);
        return;
    }
    // A cycle check before anything changes: the previous parent stays.
    const IGeometry* slow = parent;
    const IGeometry* fast = parent;
    for (;;) {
        if (slow == this || fast == this) {
            logError("setParentGeometry: Cycle found, not setting parent");
            return;
        }
        const IGeometry* next = fast->getParentGeometry();
        if (!next)
            break;
        if (next == this) {
            logError("setParentGeometry: Cycle found, not setting parent");
            return;
        }
        fast = next->getParentGeometry();
        slow = slow->getParentGeometry();
        if (!fast)
            break;
        if (fast == slow) {
            logError("setParentGeometry: Cycle found, not setting parent");
            return;
        }
    }
    parentGeometry = parent;
    Geometry* parentImpl = dynamic_cast<Geometry*>(parent);
    countAsChildOf(parentImpl);
    if (!node || !parentImpl || !parentImpl->node)
        return;
    vela::scene::ISceneNode* attachment = getAttachmentNode();
    if (!attachment)
        attachment = node;
    attachment->setParent(parentImpl->node);
    updateSubtree(attachment);
}

vela::scene::ISceneNode* Geometry::getAttachmentNode() const
{
    vela::scene::ISceneNode* attachment = node ? node->getParent() : nullptr;
    if (attachment && screenAnchor != 0 && attachment->getParent())
        attachment = attachment->getParent();
    return attachment;
}

stlcompat::String Geometry::getShaderMaterial() const
{
    return hasShaderMaterial ? stlcompat::String(extraString(&Extras::shaderMaterialName).c_str())
                             : stlcompat::String("");
}

bool Geometry::setShaderMaterial(const stlcompat::String& shaderMaterialName)
{
    if (!renderer)
        return false;
    const std::string wanted = shaderMaterialName.c_str() ? shaderMaterialName.c_str() : "";
    if (node && (!hasShaderMaterial || wanted != extraString(&Extras::shaderMaterialName)))
        node->setHardwareSkinning(true);
    return renderer->setShaderMaterial(this, wanted, true);
}

void Geometry::unsetShaderMaterial()
{
    hasShaderMaterial = false;
    if (Extras* e = extrasIfAny())
        e->shaderMaterialName.clear();
    if (node)
        node->setHardwareSkinning(true);
    if (renderer)
        renderer->applyBuiltInShaders(this, false);
}

bool Geometry::getIsRendered() const
{
    if (!node || !node->isTrulyVisible())
        return false;
    if (screenAnchor != 0)
        return true;
    vela::scene::ISceneManager* scene = node->getSceneManager();
    if (!scene)
        return false;
    const vela::s32 culling = node->getAutomaticCulling();
    const bool switchCulling = getType() != EGEOMETRY_TYPE_IMAGE_BILLBOARD && !isRelativeToScreen();
    if (switchCulling)
        node->setAutomaticCulling(2);
    const bool culled = scene->isCulled(node);
    node->setAutomaticCulling(culling);
    return !culled;
}

bool Geometry::isVisible() const
{
    return node && node->isVisible();
}

void Geometry::setVisible(bool visible)
{
    if (node)
        node->setVisible(visible);
}

void Geometry::setRenderOption(ERENDER_OPTION option, int value)
{
    if (option == ERENDEROPTION_DEBUG_DATA) {
        setDebugDataVisibility(static_cast<EDEBUG_VISIBILITY>(value));
        return;
    }
    if (!node)
        return;
    for (vela::u32 i = 0; i < node->getMaterialCount(); ++i) {
        vela::video::SMaterial& m = node->getMaterial(i);
        switch (option) {
        case ERENDEROPTION_BACK_FACE_CULLING:
            m.setFlag(vela::video::EMF_BACK_FACE_CULLING, value != 0);
            break;
        case ERENDEROPTION_FRONT_FACE_CULLING:
            m.setFlag(vela::video::EMF_FRONT_FACE_CULLING, value != 0);
            break;
        case ERENDEROPTION_ZWRITE:
            m.setFlag(vela::video::EMF_ZWRITE_ENABLE, value != 0);
            break;
        case ERENDEROPTION_ZTEST:
            m.ZBuffer = value != 0 ? 1 : 0;
            break;
        case ERENDEROPTION_COLOR_MASK:
            m.ColorMask = static_cast<vela::u8>(value & 15);
            break;
        case ERENDEROPTION_TEXTURE_FILTERING:
            m.setFlag(vela::video::EMF_BILINEAR_FILTER, value != 0);
            break;
        default:
            return;
        }
    }
}

int Geometry::getRenderOption(ERENDER_OPTION option) const
{
    if (option == ERENDEROPTION_DEBUG_DATA)
        return getDebugDataVisibility();
    if (!node || node->getMaterialCount() == 0)
        return 0;
    const vela::video::SMaterial& m = node->getMaterial(0);
    switch (option) {
    case ERENDEROPTION_BACK_FACE_CULLING:
        return m.BackfaceCulling ? 1 : 0;
    case ERENDEROPTION_FRONT_FACE_CULLING:
        return m.FrontfaceCulling ? 1 : 0;
    case ERENDEROPTION_ZWRITE:
        return m.ZWriteEnable ? 1 : 0;
    case ERENDEROPTION_ZTEST:
        return m.ZBuffer;
    case ERENDEROPTION_COLOR_MASK:
        return m.ColorMask;
    case ERENDEROPTION_TEXTURE_FILTERING:
        return m.TextureLayer[0].BilinearFilter ? 1 : 0;
    default:
        return 0;
    }
}

unsigned int Geometry::getTriangleCount() const
{
    if (!node)
        return 0;
    switch (getType()) {
    case EGEOMETRY_TYPE_3D: {
        const vela::scene::IMesh* mesh = getModelMesh();
        unsigned int count = 0;
        if (mesh)
            for (vela::u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
                count += mesh->getMeshBuffer(i)->getIndexCount() / 3;
        return count;
    }
    case EGEOMETRY_TYPE_IMAGE_BILLBOARD:
    case EGEOMETRY_TYPE_PLANE:
    case EGEOMETRY_TYPE_RADAR:
        return 2;
    default:
        return 0;
    }
}

void Geometry::setRenderOrder(int level, bool disableDepth, bool clearDepth)
{
    if (node) {
        for (vela::u32 i = 0; i < node->getMaterialCount(); ++i)
            node->getMaterial(i).setFlag(vela::video::EMF_ZWRITE_ENABLE, !disableDepth);
        node->RenderOrder = level;
        node->ClearDepthBeforeOrder = clearDepth ? 1u : 0u;
    }
    transparencyChanged = true;
}

int Geometry::getRenderOrder() const
{
    return node ? node->RenderOrder : 0;
}

void Geometry::setTransparency(float value)
{
    applyTransparency(value, true);
}

void Geometry::applyTransparency(float value, bool startFade)
{
    transparency = std::min(1.0f, std::max(0.0f, value));
    transparencyChanged = true;
    if (startFade && fadeInTime > 0.0f) {
        fadingIn = true;
        fadeTarget = transparency;
    }
}

void Geometry::setFadeInTime(float duration)
{
    if (duration <= 0.0f) {
        fadeInTime = 0.0f;
        fadingIn = false;
    } else {
        fadeInTime = duration;
        fadingIn = true;
    }
    fadeTarget = transparency;
}

bool Geometry::consumeTransparencyChanged()
{
    const bool changed = transparencyChanged;
    transparencyChanged = false;
    return changed;
}

BoundingBox Geometry::getBoundingBox(bool inObjectCoordinates) const
{
    if (!node)
        return BoundingBox();
    // The engine frame is the SDK's mirrored in x; both answers are given in
    // the SDK's right-handed frame, the model's own coordinates as its file
    // has them.
    vela::core::aabbox3df box = node->getBoundingBox();
    if (!inObjectCoordinates && isRelativeToScreen() && renderer) {
        // Everything between the node and the screen node: the "RTS" node
        // carries the anchor's pixel scale and depth.
        vela::core::CMatrix4 inCOS;
        renderer->getNodeTransformInCOS(coordinateSystemID, node, inCOS);
        inCOS.transformBoxEx(box);
    } else if (!inObjectCoordinates) {
        vela::core::CMatrix4 placement = node->getRelativeTransformation();
        // A geographic offset lives on the transformation node above.
        if (hasLLA && node->getParent())
            placement = node->getParent()->getRelativeTransformation() * placement;
        placement.transformBoxEx(box);
    }
    BoundingBox out = toBox(box);
    const float minX = out.min.x;
    out.min.x = -out.max.x;
    out.max.x = -minX;
    return out;
}

void Geometry::setCoordinateSystemID(int id)
{
    if (id != coordinateSystemID && id == 0)
        resetTranslationLLA();
    coordinateSystemID = id;
    if (renderer)
        renderer->attachGeometryNode(this);
}

void Geometry::setName(const stlcompat::String& value)
{
    std::string& name = extrasForWriting().name;
    name.assign(value.c_str(), value.size());
    if (node)
        node->setName(name.c_str());
}

stlcompat::String Geometry::getName() const
{
    const std::string& name = extraString(&Extras::name);
    return stlcompat::String(name.c_str(), name.size());
}

void Geometry::setPickingEnabled(bool enabled)
{
    if (node)
        node->setID(enabled ? kPickableNodeID : kUnpickableNodeID);
}

bool Geometry::isPickingEnabled() const
{
    return node && node->getID() == kPickableNodeID;
}

bool Geometry::setTexture(const stlcompat::String& textureName, const ImageStruct& image, bool updateable)
{
    if (renderer && renderer->isRendererThread())
        return applyTexture(textureName, image, updateable);
    // Another thread: a private copy shown from the next update on.
    Extras& e = extrasForWriting();
    std::lock_guard<std::mutex> lock(e.pendingTextureMutex);
    PendingTexture& pendingTexture = e.pendingTexture;
    pendingTexture.name.assign(textureName.c_str(), textureName.size());
    const size_t size = image.buffer ? image.getBufferSize() : 0;
    pendingTexture.pixels.assign(image.buffer, image.buffer + size);
    pendingTexture.image = image;
    pendingTexture.image.buffer = pendingTexture.pixels.empty() ? nullptr : pendingTexture.pixels.data();
    pendingTexture.updateable = updateable;
    pendingTexture.present = true;
    textureWaiting.store(true, std::memory_order_release);
    return true;
}

bool Geometry::applyTexture(const stlcompat::String& textureName, const ImageStruct& image, bool updateable)
{
    if (!renderer || !image.buffer || image.width <= 0 || image.height <= 0)
        return false;
    // The driver uploads four-byte textures as RGBA: BGRA pixels are swapped here,
    // or their red and blue would trade places on screen.
    const bool direct = image.colorFormat == common::ECF_RGBA8;
    const int32_t tightRow = graphics::Image::getRowSize(image.width, image.colorFormat);
    if (direct && (image.stride == 0 || image.stride == tightRow))
        return renderer->setTexture(this, textureName, image.buffer, image.width, image.height, image.colorFormat,
                                    updateable);
    // Any other format (or row size) becomes a tight RGBA8 copy first.
    const int32_t rgbaRow = image.width * 4;
    std::vector<unsigned char> rgba(static_cast<size_t>(rgbaRow) * static_cast<size_t>(image.height));
    const int32_t stride = image.stride != 0 ? image.stride : tightRow;
    if (!graphics::Image::convertPixels(image.buffer, image.colorFormat, stride, rgba.data(), common::ECF_RGBA8,
                                        rgbaRow, image.width, image.height,
                                        static_cast<int32_t>(image.planePaddingOffset))) {
        logError("setTexture: unsupported colour format %d", static_cast<int>(image.colorFormat));
        return false;
    }
    return renderer->setTexture(this, textureName, rgba.data(), image.width, image.height, common::ECF_RGBA8,
                                updateable);
}

stlcompat::Vector<stlcompat::String> Geometry::getTextureNames() const
{
    std::vector<stlcompat::String> names;
    if (node)
        for (vela::u32 i = 0; i < node->getMaterialCount(); ++i)
            if (const vela::video::ITexture* texture = node->getMaterial(i).TextureLayer[0].Texture)
                names.push_back(stlcompat::String(vela::io::toNativePath(texture->getName().getPath()).c_str()));
    return stlcompat::Vector<stlcompat::String>(names);
}

bool Geometry::ownsSceneNode(const vela::scene::ISceneNode* candidate) const
{
    return candidate && node && (candidate == node || candidate == node->getParent());
}

void Geometry::appendOwnedSceneNodes(std::vector<const vela::scene::ISceneNode*>& out) const
{
    if (!node)
        return;
    out.push_back(node);
    if (node->getParent())
        out.push_back(node->getParent());
}

void Geometry::setSceneNodeTexture(vela::video::ITexture* texture, vela::scene::ISceneNode* targetNode)
{
    vela::scene::ISceneNode* n = targetNode ? targetNode : node;
    if (!n)
        return;
    std::vector<vela::video::ITexture*> old;
    for (vela::u32 i = 0; i < n->getMaterialCount(); ++i) {
        vela::video::SMaterial& m = n->getMaterial(i);
        vela::video::ITexture* previous = m.TextureLayer[0].Texture;
        if (previous && previous != texture && std::find(old.begin(), old.end(), previous) == old.end()) {
            previous->grab();
            old.push_back(previous);
        }
        if (i == 0) {
            m.setFlag(vela::video::EMF_WIREFRAME, false);
            m.AmbientColor = vela::video::SColor(255, 255, 255, 255);
            m.DiffuseColor = vela::video::SColor(255, 255, 255, 255);
        }
        m.TextureLayer[0].Texture = texture;
    }
    if (renderer)
        renderer->getTextureUseIndex().recountNode(n);
    const bool onRendererThread = renderer && renderer->isRendererThread();
    for (vela::video::ITexture* t : old) {
        if (onRendererThread)
            renderer->removeTextureIfUnused(t);
        t->drop();
    }
    if (renderer)
        renderer->applyTextureTransparency(this, n, texture);
}

bool Geometry::getShaderMaterialName(stlcompat::String* out) const
{
    if (out)
        *out = hasShaderMaterial ? stlcompat::String(extraString(&Extras::shaderMaterialName).c_str())
                                 : stlcompat::String("");
    return hasShaderMaterial;
}

void Geometry::setShaderMaterialName(bool has, const stlcompat::String& value)
{
    hasShaderMaterial = has;
    // No name to keep needs no extras.
    Extras* e = value.size() > 0 ? &extrasForWriting() : extrasIfAny();
    if (e)
        e->shaderMaterialName.assign(value.c_str(), value.size());
}

bool Geometry::hasPendingTexture()
{
    Extras* e = extrasIfAny();
    if (!e)
        return false;
    std::lock_guard<std::mutex> lock(e->pendingTextureMutex);
    return e->pendingTexture.present;
}

bool Geometry::setTexture(const Path& texturePath)
{
    return renderer ? renderer->setTexture(this, texturePath) : false;
}

bool Geometry::setTexture(const stlcompat::String& texturePath)
{
    return setTexture(Path::fromFSEncoding(texturePath.c_str()));
}

bool Geometry::getRadarVisibility() const
{
    return radarVisibility && coordinateSystemID > 0 && screenAnchor == 0;
}

EDEBUG_VISIBILITY Geometry::getDebugDataVisibility() const
{
    return node ? static_cast<EDEBUG_VISIBILITY>(node->isDebugDataVisible()) : EDV_OFF;
}

void Geometry::setDebugDataVisibility(EDEBUG_VISIBILITY flags)
{
    if (node)
        node->setDebugDataVisible(flags);
}

void Geometry::setSelectionBoxVisibility(bool visible)
{
    selectionBoxVisible = visible;
    if (!visible)
        clearVisualizationLines();
}

bool Geometry::isHardwareSkinning() const
{
    return node && node->isHardwareSkinningEnabled();
}

bool Geometry::setHardwareSkinning(bool hardwareSkinning)
{
    if (!node)
        return false;
    const bool before = node->isHardwareSkinningEnabled();
    const bool now = node->setHardwareSkinning(hardwareSkinning);
    if (now != hardwareSkinning && getType() == EGEOMETRY_TYPE_3D &&
        node->getType() == vela::scene::ESNT_ANIMATED_MESH) {
        vela::scene::IAnimatedMesh* mesh = static_cast<vela::scene::IAnimatedMeshSceneNode*>(node)->getMesh();
        if (mesh && mesh->getMeshType() == vela::scene::EAMT_SKINNED)
            logWarning("GPU skinning can't be enabled/disabled on this model! (e.g. it's not using bones or more "
                       "than 48 bones per meshbuffer)");
    }
    if (now != before && renderer && constructed)
        renderer->applyBuiltInShaders(this, true);
    return now;
}

void Geometry::update()
{
    // The flag is set after the extras are made.
    if (textureWaiting.load(std::memory_order_acquire)) {
        Extras& e = *extrasIfAny();
        bool pending = false;
        PendingTexture texture;
        {
            std::lock_guard<std::mutex> lock(e.pendingTextureMutex);
            if (e.pendingTexture.present) {
                std::swap(texture, e.pendingTexture);
                texture.image.buffer = texture.pixels.empty() ? nullptr : texture.pixels.data();
                pending = true;
            }
            textureWaiting.store(false, std::memory_order_relaxed);
        }
        if (pending)
            applyTexture(stlcompat::String(texture.name.c_str(), texture.name.size()), texture.image,
                         texture.updateable);
    }
    if (consumeTransparencyChanged() && renderer)
        renderer->applyBuiltInShaders(this, false);
    if (selectionBoxVisible && getIsRendered())
        drawSelectionBox();
    // Billboards turn with their coordinate system. The rotation is kept as it
    // is: taken through the quaternion again every frame it would creep in its
    // last bits, and a geometry held still would move.
    const Rotation kept = rotation;
    setRotation(kept, false);
    rotation = kept;
    if (!customFinished && speedAtStart != 0.0f)
        updateCustomAnimation();
    lastUpdateTime = engineTime();
    updateRelativeToScreen();
    updateMovieTexture();
}

BoundingBox Geometry::getBoundingBox2D()
{
    updateBoundingBox2D();
    return boundingBox2D;
}

void Geometry::updateBoundingBox2D()
{
    if (!renderer || !node)
        return;
    const BoundingBox box = getBoundingBox(false);
    Vector3d corners[8];
    for (int c = 0; c < 8; ++c)
        corners[c] = Vector3d((c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                              (c & 4) ? box.max.z : box.min.z);
    setBoundingBox2DFromPoints(corners, 8);
}

void Geometry::setBoundingBox2DFromPoints(const Vector3d* points, int count)
{
    float minX = EngineRenderer::NOT_PROJECTABLE, minY = EngineRenderer::NOT_PROJECTABLE;
    float maxX = EngineRenderer::NOT_PROJECTABLE, maxY = EngineRenderer::NOT_PROJECTABLE;
    bool any = false;
    for (int c = 0; c < count; ++c) {
        const Vector2d p = renderer->getViewportCoordinatesFrom3DPosition(coordinateSystemID, points[c],
                                                                          isRelativeToScreen());
        if (p.x == EngineRenderer::NOT_PROJECTABLE && p.y == EngineRenderer::NOT_PROJECTABLE)
            continue;
        if (!any || p.x < minX)
            minX = p.x;
        if (!any || p.y < minY)
            minY = p.y;
        if (!any || p.x > maxX)
            maxX = p.x;
        if (!any || p.y > maxY)
            maxY = p.y;
        any = true;
    }
    boundingBox2D.min = Vector3d(minX, minY, 0);
    boundingBox2D.max = Vector3d(maxX, maxY, 0);
}

void Geometry::drawSelectionBox()
{
    const BoundingBox b = getBoundingBox2D();
    const float x0 = b.min.x, y0 = b.min.y, x1 = b.max.x, y1 = b.max.y;
    // A grey shadow one pixel off, then the white box; bottom, right, top, left.
    struct Pass {
        float offset;
        float value;
    };
    VisualizationLines& visualizationLines = extrasForWriting().visualizationLines;
    for (const Pass& pass : {Pass{1.0f, 106.0f}, Pass{0.0f, 255.0f}}) {
        const float o = pass.offset, v = pass.value;
        visualizationLines.addLine(x0 + o, y1 + o, x1 + o, y1 + o, v, v, v, v, 1, 0.0f);
        visualizationLines.addLine(x1 + o, y1 + o, x1 + o, y0 + o, v, v, v, v, 1, 0.0f);
        visualizationLines.addLine(x1 + o, y0 + o, x0 + o, y0 + o, v, v, v, v, 1, 0.0f);
        visualizationLines.addLine(x0 + o, y0 + o, x0 + o, y1 + o, v, v, v, v, 1, 0.0f);
    }
    if (renderer)
        renderer->noteGeometryLines();
}

}  // namespace trelvo

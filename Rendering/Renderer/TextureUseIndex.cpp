#include "Rendering/Renderer/TextureUseIndex.h"

#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/materials/SMaterial.h"

#include <algorithm>
#include <unordered_set>

namespace trelvo {

namespace {

// The first Layers layers, compared without a branch each (most hold
// nothing, so the answer is mostly no).
template <vela::u32 Layers>
bool materialUses(const vela::video::SMaterial& m, const vela::video::ITexture* texture)
{
    bool found = false;
#pragma GCC unroll 8
    for (vela::u32 l = 0; l < Layers; ++l)
        found |= m.TextureLayer[l].Texture == texture;
    return found;
}

// Transformation and empty nodes have no materials.
bool isBareNode(const vela::scene::ISceneNode* node)
{
    const vela::scene::ESCENE_NODE_TYPE type = node->getType();
    return (type == vela::scene::ESNT_DUMMY_TRANSFORMATION || type == vela::scene::ESNT_EMPTY) &&
           node->getMaterialCount() == 0;
}

}  // namespace

// The counts are asked once: a material's layers are looked at, not changed.
bool TextureUseIndex::nodeUses(vela::scene::ISceneNode* node, const vela::video::ITexture* texture)
{
    const vela::u32 materials = node->getMaterialCount();
    for (vela::u32 i = 0; i < materials; ++i)
        if (materialUses<kNodeLayers>(node->getMaterial(i), texture))
            return true;
    return false;
}

bool TextureUseIndex::cachedMeshUses(vela::scene::ISceneManager* scene, const vela::video::ITexture* texture)
{
    vela::scene::IMeshCache* cache = scene->getMeshCache();
    const vela::u32 meshes = cache->getMeshCount();
    for (vela::u32 i = 0; i < meshes; ++i) {
        const vela::scene::IAnimatedMesh* mesh = cache->getMeshByIndex(i);
        if (mesh && meshUses(mesh, texture))
            return true;
    }
    return false;
}

bool TextureUseIndex::meshUses(const vela::scene::IMesh* mesh, const vela::video::ITexture* texture)
{
    const vela::u32 buffers = mesh->getMeshBufferCount();
    for (vela::u32 b = 0; b < buffers; ++b)
        if (materialUses<vela::video::MATERIAL_MAX_TEXTURES>(mesh->getMeshBuffer(b)->getMaterial(), texture))
            return true;
    return false;
}

TextureUseIndex::~TextureUseIndex()
{
    uses.forEach([](const vela::video::ITexture* t, uint32_t n) {
        if (n != 0)
            const_cast<vela::video::ITexture*>(t)->drop();
    });
}

uint32_t TextureUseIndex::slotOf(const void* owner) const
{
    const uint32_t* slotPlusOne = owners.find(owner);
    if (!slotPlusOne || pool[*slotPlusOne - 1].owner != owner)
        return kNoSlot;
    return *slotPlusOne - 1;
}

uint32_t TextureUseIndex::slotOfNode(const vela::scene::ISceneNode* node) const
{
    const uint32_t* slotPlusOne = nodeSlots.find(node);
    if (!slotPlusOne || !node || pool[*slotPlusOne - 1].node != node)
        return kNoSlot;
    return *slotPlusOne - 1;
}

void TextureUseIndex::dropReference(vela::video::ITexture* texture)
{
    texture->drop();
}

void TextureUseIndex::dropUses(Textures& textures)
{
    for (vela::video::ITexture* t : textures)
        if (!lowerUse(t))
            t->drop();
    textures.clear();
}

void TextureUseIndex::release(Counted& counted)
{
    dropUses(counted.textures);
    if (counted.node) {
        // The node may stay in the tree uncounted: list the tree again.
        othersValid = false;
        counted.node = nullptr;
    }
}

// Only counting purges, so forgetting (unloading many geometries at once)
// never rebuilds a table; a rebuild costs about as much as the forgetting
// that left its stale entries, so counting stays constant time on average.
void TextureUseIndex::purgeStale()
{
    const std::size_t allowed = 2 * liveSlots + 64;
    if (owners.size() > allowed || nodeSlots.size() > allowed) {
        owners.clear();
        nodeSlots.clear();
        for (uint32_t slot = 0; slot < pool.size(); ++slot) {
            if (!pool[slot].owner)
                continue;
            owners[pool[slot].owner] = slot + 1;
            if (pool[slot].node)
                nodeSlots[pool[slot].node] = slot + 1;
        }
    }
    if (zeroUses > uses.size() - zeroUses + 64) {
        std::vector<std::pair<const vela::video::ITexture*, uint32_t>> counted;
        counted.reserve(uses.size() - zeroUses);
        uses.forEach([&counted](const vela::video::ITexture* t, uint32_t n) {
            if (n != 0)
                counted.emplace_back(t, n);
        });
        uses.clear();
        for (const auto& entry : counted)
            uses[entry.first] = entry.second;
        zeroUses = 0;
    }
}

uint32_t TextureUseIndex::count(const void* owner, vela::scene::ISceneNode* node)
{
    if (!owner)
        return kNoTicket;
    if (!node) {
        forget(owner);
        return kNoTicket;
    }
    purgeStale();
    uint32_t slot = slotOf(owner);
    if (slot == kNoSlot) {
        if (freeSlots.empty()) {
            pool.emplace_back();
            slot = static_cast<uint32_t>(pool.size() - 1);
            // Forgetting every owner then needs no allocation.
            if (freeSlots.capacity() < pool.size())
                freeSlots.reserve(pool.capacity());
        } else {
            slot = freeSlots.back();
            freeSlots.pop_back();
        }
        pool[slot].owner = owner;
        owners[owner] = slot + 1;
        ++liveSlots;
    }
    std::vector<vela::video::ITexture*>& now = scratch;
    now.clear();
    for (vela::u32 i = 0; i < node->getMaterialCount(); ++i) {
        const vela::video::SMaterial& m = node->getMaterial(i);
        for (vela::u32 l = 0; l < kNodeLayers; ++l) {
            vela::video::ITexture* t = m.TextureLayer[l].Texture;
            if (t && std::find(now.begin(), now.end(), t) == now.end()) {
                now.push_back(t);
                // The index holds one reference to each texture while it counts it.
                if (uint32_t* n = uses.find(t)) {
                    if (*n == 0) {
                        --zeroUses;
                        t->grab();
                    }
                    ++*n;
                } else {
                    uses[t] = 1;
                    t->grab();
                }
            }
        }
    }
    if (pool[slot].node != node) {
        release(pool[slot]);
        const uint32_t taken = slotOfNode(node);
        // One owner per node: the earlier one stops counting it.
        if (taken != kNoSlot && taken != slot)
            forgetSlot(taken);
        // A counted node is never on the list of others: its removal need not
        // look for it there.
        else if (othersValid && taken == kNoSlot)
            unlistNode(node);
        nodeSlots[node] = slot + 1;
        pool[slot].node = node;
    } else {
        // Same node: only the textures change; the list of others stays right.
        dropUses(pool[slot].textures);
    }
    pool[slot].textures.assign(now);
    return slot;
}

void TextureUseIndex::recountNode(vela::scene::ISceneNode* node)
{
    const uint32_t slot = slotOfNode(node);
    if (slot != kNoSlot)
        count(pool[slot].owner, node);
}

void TextureUseIndex::listOthers(vela::scene::ISceneNode* node)
{
    if (!isBareNode(node) && !isCounted(node)) {
        if (node->hasFixedMaterials()) {
            const vela::u32 materials = node->getMaterialCount();
            for (vela::u32 i = 0; i < materials; ++i)
                others.push_back(Other{node, &node->getMaterial(i)});
        } else {
            others.push_back(Other{node, nullptr});
        }
    }
    for (vela::scene::ISceneNode* child : node->getChildren())
        listOthers(child);
}

bool TextureUseIndex::isInUse(const vela::video::ITexture* texture, vela::scene::ISceneManager* scene)
{
    if (!texture)
        return false;
    if (countsUse(texture))
        return true;
    return isUsedUncounted(texture, scene);
}

bool TextureUseIndex::isUsedUncounted(const vela::video::ITexture* texture, vela::scene::ISceneManager* scene)
{
    if (!texture || !scene)
        return false;
    if (cachedMeshUses(scene, texture))
        return true;
    vela::scene::ISceneNode* root = scene->getRootSceneNode();
    if (!listIsCurrent() || othersRoot != root)
        listTree(root);
    for (const Other& other : others)
        if (other.material ? materialUses<kNodeLayers>(*other.material, texture) : nodeUses(other.node, texture))
            return true;
    return false;
}

void TextureUseIndex::listTree(vela::scene::ISceneNode* root)
{
    others.clear();
    othersGeneration = vela::scene::ISceneNode::getTreeGeneration();
    othersRoot = root;
    if (root)
        listOthers(root);
    othersValid = true;
}

void TextureUseIndex::listOnce(vela::scene::ISceneManager* scene)
{
    if (!othersRoot && scene && scene->getRootSceneNode())
        listTree(scene->getRootSceneNode());
}

void TextureUseIndex::added(const Removal& adding, vela::scene::ISceneNode* subtree)
{
    // A list made anew since, or one a forgotten owner's node made stale, is left alone.
    if (!adding.listCurrent || !othersValid || !subtree)
        return;
    const uint64_t grown = vela::scene::ISceneNode::getTreeGeneration() - adding.generation;
    if (grown != vela::scene::ISceneNode::getThreadTreeGeneration() - adding.threadGeneration ||
        othersGeneration != adding.generation)
        return;
    listOthers(subtree);
    othersGeneration = vela::scene::ISceneNode::getTreeGeneration();
}

void TextureUseIndex::unlist(const vela::scene::ISceneNode* const* nodes, std::size_t count)
{
    if (count <= 8) {
        // A geometry takes a handful of nodes along: a linear look-up beats a
        // set; the list rarely holds any of them.
        for (std::size_t i = 0; i < count; ++i)
            unlistNode(nodes[i]);
    } else {
        const std::unordered_set<const vela::scene::ISceneNode*> gone(nodes, nodes + count);
        others.erase(std::remove_if(others.begin(), others.end(),
                                    [&](const Other& o) { return gone.count(o.node) != 0; }),
                     others.end());
    }
}

}  // namespace trelvo

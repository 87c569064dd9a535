// Answers whether any material of a scene still uses a texture without
// walking every geometry. The textures of each geometry's node are counted
// when the geometry sets them; the scene's remaining nodes are listed once per
// change of the tree's shape and looked at on every question (those whose
// materials stay put through the materials' addresses, without asking the
// node), and the mesh cache is looked at in full.
#pragma once

#include "Rendering/Renderer/PointerTable.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/vela.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vela {
namespace scene {
class IMesh;
class ISceneManager;
class ISceneNode;
}  // namespace scene
namespace video {
class ITexture;
struct SMaterial;
}  // namespace video
}  // namespace vela

namespace trelvo {

class TextureUseIndex {
public:
    // Texture layers of a node material that count as use.
    static constexpr vela::u32 kNodeLayers = 5;

    TextureUseIndex() = default;
    TextureUseIndex(const TextureUseIndex&) = delete;
    TextureUseIndex& operator=(const TextureUseIndex&) = delete;
    ~TextureUseIndex();

    // Counts what the materials of node use now, for owner (replacing what was
    // counted for owner before). A null node forgets owner. Answers the
    // owner's ticket: handed to forget, it finds the owner without a look-up.
    static constexpr uint32_t kNoTicket = UINT32_MAX;
    uint32_t count(const void* owner, vela::scene::ISceneNode* node);
    // Any ticket will do (one that is not the owner's costs a look-up).
    void forget(const void* owner, uint32_t ticket = kNoTicket)
    {
        forget(owner, ticket, [](const vela::video::ITexture*, bool) {});
    }
    // The same, telling told(texture, stillCounted) for each texture owner
    // counted: whether a counted node still has it.
    template <typename Told>
    void forget(const void* owner, uint32_t ticket, Told told)
    {
        handOver(owner, ticket, [&told](vela::video::ITexture* t, bool stillCounted) {
            told(t, stillCounted);
            if (!stillCounted)
                dropReference(t);
        });
    }
    // Forgets owner and hands each texture it counted for owner to
    // take(texture, stillCounted), each texture once: one no counted node has
    // any more comes with the reference the index held to it. Answers the node
    // they were counted for (null when owner was not counted).
    template <typename Take>
    vela::scene::ISceneNode* handOver(const void* owner, uint32_t ticket, Take take)
    {
        const uint32_t slot = ticket < pool.size() && pool[ticket].owner == owner && owner ? ticket : slotOf(owner);
        return slot == kNoSlot ? nullptr : retire(slot, take);
    }
    // Recounts the owner of node, if node is counted.
    void recountNode(vela::scene::ISceneNode* node);
    bool isCounted(const vela::scene::ISceneNode* node) const { return slotOfNode(node) != kNoSlot; }

    // A material of node itself (layers 0-4) has texture.
    static bool nodeUses(vela::scene::ISceneNode* node, const vela::video::ITexture* texture);
    // A buffer of mesh (any layer) has texture.
    static bool meshUses(const vela::scene::IMesh* mesh, const vela::video::ITexture* texture);
    // A buffer of a mesh in scene's cache (any layer) has texture.
    static bool cachedMeshUses(vela::scene::ISceneManager* scene, const vela::video::ITexture* texture);

    // A counted node has texture in a material (isInUse then holds too).
    bool countsUse(const vela::video::ITexture* texture) const
    {
        const uint32_t* n = uses.find(texture);
        return n && *n != 0;
    }

    // True while a counted node, another node of scene's tree or a mesh in
    // scene's cache has texture in a material.
    bool isInUse(const vela::video::ITexture* texture, vela::scene::ISceneManager* scene);
    // The same for a texture no counted node has (countsUse is false).
    bool isUsedUncounted(const vela::video::ITexture* texture, vela::scene::ISceneManager* scene);

    // Lets the caller take a counted subtree out of the tree without the next
    // question listing the tree again: removing starts before the first node
    // leaves the tree, removed ends after the last (with the nodes that left,
    // descendants of theirs included; nodes counted when removing started and
    // bare transformation and empty nodes may be left out: the list never
    // holds them).
    struct Removal {
        bool listCurrent = false;
        uint64_t generation = 0;
        uint64_t threadGeneration = 0;
    };
    Removal removing() const
    {
        Removal removal;
        removal.listCurrent = listIsCurrent();
        removal.generation = vela::scene::ISceneNode::getTreeGeneration();
        removal.threadGeneration = vela::scene::ISceneNode::getThreadTreeGeneration();
        return removal;
    }
    void removed(const Removal& removal, const vela::scene::ISceneNode* const* nodes, std::size_t count)
    {
        if (!removal.listCurrent)
            return;
        const uint64_t grown = vela::scene::ISceneNode::getTreeGeneration() - removal.generation;
        // Another thread changed some tree meanwhile: list again next time.
        if (grown != vela::scene::ISceneNode::getThreadTreeGeneration() - removal.threadGeneration)
            return;
        if (count > 0)
            unlist(nodes, count);
        othersGeneration = vela::scene::ISceneNode::getTreeGeneration();
        othersValid = true;
    }
    // Lists scene's other nodes unless a list was ever made: before the first
    // geometry the tree is small, and adding keeps the list current from then
    // on, so that the first question after many loads need not walk them all.
    void listOnce(vela::scene::ISceneManager* scene);
    // The same for hanging a new subtree into the tree: adding starts before
    // its first node is made, added ends once its nodes are counted and in
    // place. Meanwhile the tree may only gain that subtree and bare nodes
    // (and move nodes of its own); nothing may leave it.
    Removal adding() const { return removing(); }
    void added(const Removal& adding, vela::scene::ISceneNode* subtree);

private:
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    // The textures of an owner, each once: a node's few in the entry
    // itself (read with it, no trip to the heap), more on the heap.
    class Textures {
    public:
        vela::video::ITexture* const* begin() const { return count <= kFew ? few : more.data(); }
        vela::video::ITexture* const* end() const { return begin() + count; }
        void clear() { count = 0; }
        void assign(const std::vector<vela::video::ITexture*>& textures)
        {
            count = static_cast<uint32_t>(textures.size());
            if (count <= kFew)
                std::copy(textures.begin(), textures.end(), few);
            else
                more.assign(textures.begin(), textures.end());
        }

    private:
        static constexpr uint32_t kFew = 2;
        vela::video::ITexture* few[kFew];
        uint32_t count = 0;
        std::vector<vela::video::ITexture*> more;  // all of them beyond kFew
    };

    struct Counted {
        const void* owner = nullptr;  // null: a free entry
        vela::scene::ISceneNode* node = nullptr;
        Textures textures;
    };

    uint32_t slotOf(const void* owner) const;
    uint32_t slotOfNode(const vela::scene::ISceneNode* node) const;
    void release(Counted& counted);
    void dropUses(Textures& textures);
    // One use of a counted texture less; whether it is still counted (if not,
    // the caller takes over the index's reference to it).
    bool lowerUse(const vela::video::ITexture* texture)
    {
        uint32_t* n = uses.find(texture);
        if (!n || *n == 0)
            return false;
        if (--*n == 0) {
            ++zeroUses;
            return false;
        }
        return true;
    }
    static void dropReference(vela::video::ITexture* texture);
    // Frees a pool entry, handing each texture's reference to take(texture,
    // stillCounted); answers the node it counted.
    template <typename Take>
    vela::scene::ISceneNode* retire(uint32_t slot, Take take)
    {
        Counted& counted = pool[slot];
        for (vela::video::ITexture* t : counted.textures)
            take(t, lowerUse(t));
        counted.textures.clear();
        vela::scene::ISceneNode* const node = counted.node;
        if (node) {
            // The node may stay in the tree uncounted: list the tree again.
            othersValid = false;
            counted.node = nullptr;
        }
        counted.owner = nullptr;
        freeSlots.push_back(slot);  // room for every slot: no allocation
        --liveSlots;
        return node;
    }
    void forgetSlot(uint32_t slot)
    {
        retire(slot, [](vela::video::ITexture* t, bool stillCounted) {
            if (!stillCounted)
                dropReference(t);
        });
    }
    void purgeStale();
    // The list of others made anew from root.
    void listTree(vela::scene::ISceneNode* root);
    void listOthers(vela::scene::ISceneNode* node);
    bool listIsCurrent() const
    {
        return othersValid && othersGeneration == vela::scene::ISceneNode::getTreeGeneration();
    }
    // Takes nodes off the list of others.
    void unlist(const vela::scene::ISceneNode* const* nodes, std::size_t count);

    // What each owner counts lives in a pool whose freed entries (and their
    // lists' storage) the next owners reuse. Forgetting takes nothing out of
    // the tables: an owner's or a node's entry counts only while its pool
    // entry still names it, and a texture's use only while its count is not
    // zero. Stale entries go when counting finds them outnumbering the live
    // ones.
    std::vector<Counted> pool;
    std::vector<uint32_t> freeSlots;
    std::vector<vela::video::ITexture*> scratch;
    PointerTable<const void*, uint32_t> owners;  // pool slot + 1 of each owner
    PointerTable<const vela::scene::ISceneNode*, uint32_t> nodeSlots;  // pool slot + 1 of each node
    PointerTable<const vela::video::ITexture*, uint32_t> uses;
    std::size_t liveSlots = 0;
    std::size_t zeroUses = 0;

    // Nodes of the tree whose materials are not counted (a node leaves it as
    // it is counted): a node with fixed materials once for each of them (none
    // for a node without), any other node once, to be asked.
    struct Other {
        vela::scene::ISceneNode* node;
        const vela::video::SMaterial* material;  // null: ask the node
    };
    std::vector<Other> others;
    // Takes node's entries off the list of others.
    void unlistNode(const vela::scene::ISceneNode* node)
    {
        others.erase(std::remove_if(others.begin(), others.end(), [node](const Other& o) { return o.node == node; }),
                     others.end());
    }
    vela::scene::ISceneNode* othersRoot = nullptr;
    uint64_t othersGeneration = 0;
    bool othersValid = false;
};

}  // namespace trelvo

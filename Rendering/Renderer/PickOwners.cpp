#include "Rendering/Renderer/PickOwners.h"

#include "Rendering/Geometries/Geometry.h"

#include "engine/scene/nodes/ISceneNode.h"

namespace trelvo {

void PickOwners::prepare(const std::vector<IGeometry*>& list, unsigned long long version)
{
    if (ready && indexedVersion == version + 1 && vela::scene::ISceneNode::getTreeGeneration() == generation)
        return;
    prepare(list);
    indexedVersion = version + 1;
}

void PickOwners::prepare(const std::vector<IGeometry*>& list)
{
    // Which nodes a geometry owns changes only with the scene's shape (nodes added,
    // removed or moved to another parent), not when nodes move or the scene is drawn.
    const uint64_t now = vela::scene::ISceneNode::getTreeGeneration();
    indexedVersion = 0;
    if (ready && now == generation && list == indexed)
        return;
    ready = true;
    generation = now;
    indexed = list;
    casts.assign(list.size(), nullptr);
    owners.clear();
    screenRelative = false;
    std::vector<const vela::scene::ISceneNode*> nodes;
    for (size_t i = 0; i < list.size(); ++i) {
        casts[i] = dynamic_cast<const Geometry*>(list[i]);
        if (!casts[i])
            continue;
        screenRelative = screenRelative || casts[i]->isRelativeToScreen();
        nodes.clear();
        casts[i]->appendOwnedSceneNodes(nodes);
        for (const vela::scene::ISceneNode* node : nodes) {
            std::vector<uint32_t>& at = owners[node];
            if (at.empty() || at.back() != i)
                at.push_back(static_cast<uint32_t>(i));
        }
    }
}

const std::vector<uint32_t>& PickOwners::mayOwn(const vela::scene::ISceneNode* node) const
{
    static const std::vector<uint32_t> none;
    const auto it = owners.find(node);
    return it == owners.end() ? none : it->second;
}

}  // namespace trelvo

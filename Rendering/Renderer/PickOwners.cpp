#include "Rendering/Renderer/PickOwners.h"

#include "Rendering/Geometries/Geometry.h"

#include "engine/scene/nodes/ISceneNode.h"

#include <algorithm>
#include <utility>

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
    screenFlags.assign(list.size(), 0);
    owners.clear();
    runs.clear();
    screenRelative = false;
    // Every (node, position) pair, grouped by node with positions ascending.
    std::vector<std::pair<const vela::scene::ISceneNode*, uint32_t>> pairs;
    std::vector<const vela::scene::ISceneNode*> nodes;
    for (size_t i = 0; i < list.size(); ++i) {
        const Geometry* geometry = dynamic_cast<const Geometry*>(list[i]);
        if (!geometry)
            continue;
        screenFlags[i] = geometry->isRelativeToScreen() ? 1 : 0;
        screenRelative = screenRelative || screenFlags[i] != 0;
        nodes.clear();
        // Every node the geometry's ownsSceneNode answers true for.
        geometry->appendOwnedSceneNodes(nodes);
        for (const vela::scene::ISceneNode* node : nodes)
            if (node)
                pairs.emplace_back(node, static_cast<uint32_t>(i));
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    runs.reserve(pairs.size());
    for (size_t p = 0; p < pairs.size(); ++p) {
        Run& run = owners[pairs[p].first];
        if (run.count == 0)
            run.start = static_cast<uint32_t>(runs.size());
        runs.push_back(pairs[p].second);
        ++run.count;
    }
}

PickOwners::Positions PickOwners::owning(const vela::scene::ISceneNode* node) const
{
    const Run* run = node ? owners.find(node) : nullptr;
    if (!run)
        return Positions{nullptr, nullptr};
    const uint32_t* first = runs.data() + run->start;
    return Positions{first, first + run->count};
}

}  // namespace trelvo

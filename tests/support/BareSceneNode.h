/*
 * Smallest concrete scene node: it draws nothing, has no parent or manager and reports a fixed
 * box.
 */
#ifndef TRELVO_TESTS_SUPPORT_BARESCENENODE_H
#define TRELVO_TESTS_SUPPORT_BARESCENENODE_H

#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/materials/SMaterial.h"

namespace trelvo {
namespace testsupport {

// A node with one material, outside any scene.
class BareSceneNode : public vela::scene::ISceneNode {
public:
    BareSceneNode() : ISceneNode(nullptr, nullptr, -1) {}
    void render() override {}
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }
    // Ignores the index and returns a reference, so a change made through it shows in the public
    // member.
    vela::video::SMaterial& getMaterial(vela::u32) override { return material; }
    vela::u32 getMaterialCount() const override { return 1; }
    vela::video::SMaterial material;
    vela::core::aabbox3df box{-1, -1, -1, 1, 1, 1};
};

}  // namespace testsupport
}  // namespace trelvo

#endif

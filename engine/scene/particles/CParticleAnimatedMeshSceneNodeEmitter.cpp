/*
 * Emits particles from the mesh of an animated node at its current frame. setAnimatedMeshSceneNode
 * caches the node's mesh and buffer count, prepare picks the frame's mesh, and addBatch spawns
 * from it, so prepare has to succeed before each addBatch.
 */
#include "engine/scene/particles/CParticleAnimatedMeshSceneNodeEmitter.h"

#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/SMeshVertexPicker.inl"

namespace vela {
namespace scene {

CParticleAnimatedMeshSceneNodeEmitter::CParticleAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormals, const core::vector3df& direction, f32 normalDivisor,
    s32 meshBufferIndex, bool everyVertex, u32 minPPS, u32 maxPPS, const video::SColor& minColor,
    const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle, const core::dimension2df& minSize,
    const core::dimension2df& maxSize)
    : CParticleBatchEmitter(direction, minPPS, maxPPS, minColor, maxColor, minLife, maxLife, maxAngle, minSize,
                            maxSize),
      Node(nullptr), AnimatedMesh(nullptr), FrameMesh(nullptr) {
  P.UseNormals = useNormals;
  P.NormalDivisor = normalDivisor;
  P.MeshBufferIndex = meshBufferIndex;
  P.EveryVertex = everyVertex;
  setAnimatedMeshSceneNode(node);
}

void CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) {
  Node = node;
  // Cleared first, so a null node or one without a mesh leaves nothing to emit from and prepare
  // answers false. A node given another mesh later must be set again.
  AnimatedMesh = nullptr;
  P.BufferCount = 0;
  if (!Node) return;
  AnimatedMesh = Node->getMesh();
  // Buffers are counted on frame 0 only, so the count is taken to hold for every frame.
  IMesh* frame0 = AnimatedMesh ? AnimatedMesh->getMesh(0, 255, -1, -1) : nullptr;
  P.BufferCount = frame0 ? frame0->getMeshBufferCount() : 0;
}

bool CParticleAnimatedMeshSceneNodeEmitter::prepare() {
  if (!Node || !AnimatedMesh) return false;
  // The cast drops any fraction: frame 12.7 uses the mesh of frame 12.
  FrameMesh = AnimatedMesh->getMesh(static_cast<s32>(Node->getFrameNr()), 255, Node->getStartFrame(),
                                    Node->getEndFrame());
  return FrameMesh != nullptr;
}

void CParticleAnimatedMeshSceneNodeEmitter::addBatch(u32 now) {
  // The callback adds a particle at time now for each position and direction it is handed.
  P.batch(FrameMesh, S.Direction,
          [&](const core::vector3df& pos, const core::vector3df& dir) { add(now, pos, dir); });
}

}  // namespace scene
}  // namespace vela

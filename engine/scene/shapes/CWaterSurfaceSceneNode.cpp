/*
 * Animates a mesh as a water surface by writing new heights into a working copy while the source
 * mesh stays as it was. The constructor and setMesh store the source and call makeWorkingCopy, and
 * OnAnimate then computes each height from source to copy. SourceMesh and Mesh each hold their own
 * reference, even when both point to the same mesh.
 */
#include "engine/scene/shapes/CWaterSurfaceSceneNode.h"

#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshManipulator.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SMesh.h"

namespace vela {
namespace scene {

CWaterSurfaceSceneNode::CWaterSurfaceSceneNode(f32 waveHeight, f32 waveSpeed, f32 waveLength, IMesh* mesh,
                                               ISceneNode* parent, ISceneManager* mgr, s32 id,
                                               const core::vector3df& position, const core::vector3df& rotation,
                                               const core::vector3df& scale)
    : CMeshSceneNode(mesh, parent, mgr, id, position, rotation, scale),
      WaveLength(waveLength),
      WaveSpeed(waveSpeed),
      WaveHeight(waveHeight),
      SourceMesh(nullptr) {
  if (!mesh) return;
  // The base holds one reference on the given mesh: it moves to SourceMesh.
  SourceMesh = Mesh;
  // Cleared first, or makeWorkingCopy would drop the reference that has just moved to SourceMesh.
  Mesh = nullptr;
  makeWorkingCopy();
}

CWaterSurfaceSceneNode::~CWaterSurfaceSceneNode() {
  if (SourceMesh) SourceMesh->drop();
}

void CWaterSurfaceSceneNode::makeWorkingCopy() {
  if (Mesh) Mesh->drop();
  Mesh = nullptr;
  IMeshManipulator* manipulator = SceneManager ? SceneManager->getMeshManipulator() : nullptr;
  if (manipulator && SourceMesh) Mesh = manipulator->createMeshCopy(SourceMesh);
  if (!Mesh && SourceMesh) {
    // Without a manipulator the source itself is shown, unmoved.
    Mesh = SourceMesh;
    // Mesh and SourceMesh are dropped separately, so the shared mesh needs a second reference.
    Mesh->grab();
  }
}

void CWaterSurfaceSceneNode::OnAnimate(u32 timeMs) {
  // When the source itself is shown, writing heights would change it and the waves would pile up
  // frame by frame.
  if (Mesh && IsVisible && SourceMesh && Mesh != SourceMesh) {
    // A speed of 0 is a still surface: the waves stay where they are at time 0.
    const f32 phase = WaveSpeed != 0.f ? static_cast<f32>(timeMs) / WaveSpeed : 0.f;
    const u32 buffers = Mesh->getMeshBufferCount();
    for (u32 i = 0; i < buffers; ++i) {
      IMeshBuffer* dst = Mesh->getMeshBuffer(i);
      const IMeshBuffer* src = SourceMesh->getMeshBuffer(i);
      if (!dst || !src) continue;
      const u32 n = dst->getVertexCount() < src->getVertexCount() ? dst->getVertexCount() : src->getVertexCount();
      for (u32 j = 0; j < n; ++j) {
        const core::vector3df& p = src->getPosition(j);
        // WaveLength and WaveSpeed are divisors, so larger values give longer and slower waves: a
        // WaveLength of 10 repeats every 62.8 units. The sum of both waves stays within twice
        // WaveHeight of the source height.
        const f32 a = p.X / WaveLength + phase;
        const f32 b = p.Z / WaveLength + phase;
        dst->getPosition(j).Y = p.Y + std::sin(a) * WaveHeight + std::cos(b) * WaveHeight;
      }
    }
    if (SceneManager && SceneManager->getMeshManipulator())
      SceneManager->getMeshManipulator()->recalculateNormals(Mesh, false, false);
  }
  CMeshSceneNode::OnAnimate(timeMs);
}

void CWaterSurfaceSceneNode::setMesh(IMesh* mesh) {
  CMeshSceneNode::setMesh(mesh);
  if (!mesh) return;
  // Grabbed before the old source is dropped, in case both are the same mesh.
  mesh->grab();
  if (SourceMesh) SourceMesh->drop();
  SourceMesh = mesh;
  makeWorkingCopy();
}

void CWaterSurfaceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  out->addFloat("WaveLength", WaveLength);
  out->addFloat("WaveSpeed", WaveSpeed);
  out->addFloat("WaveHeight", WaveHeight);
  CMeshSceneNode::serializeAttributes(out, options);
  // Saved as the source mesh, so loading rebuilds the water from it.
  out->setAttribute("Mesh", meshName(SourceMesh).c_str());
}

void CWaterSurfaceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  WaveLength = in->getAttributeAsFloat("WaveLength");
  WaveSpeed = in->getAttributeAsFloat("WaveSpeed");
  WaveHeight = in->getAttributeAsFloat("WaveHeight");
  // Show the source while the mesh node reads its attributes, then copy it again.
  if (SourceMesh) {
    // Mesh takes a reference of its own, and takes it before the drop, as Mesh may already be the
    // source.
    SourceMesh->grab();
    if (Mesh) Mesh->drop();
    Mesh = SourceMesh;
  }
  CMeshSceneNode::deserializeAttributes(in, options);
  // Only a mesh still equal to the source needs a new copy; anything else the base class has put
  // in place is kept.
  if (Mesh == SourceMesh && SourceMesh) makeWorkingCopy();
}

}  // namespace scene
}  // namespace vela

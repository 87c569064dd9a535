#ifndef VELA_SCENE_C_WATER_SURFACE_SCENE_NODE_H
#define VELA_SCENE_C_WATER_SURFACE_SCENE_NODE_H

#include "engine/scene/nodes/CMeshSceneNode.h"

namespace vela {
namespace scene {

// Shows a copy of its source mesh whose heights move in two waves over time.
class CWaterSurfaceSceneNode : public CMeshSceneNode {
 public:
  CWaterSurfaceSceneNode(f32 waveHeight, f32 waveSpeed, f32 waveLength, IMesh* mesh, ISceneNode* parent,
                         ISceneManager* mgr, s32 id, const core::vector3df& position = core::vector3df(0, 0, 0),
                         const core::vector3df& rotation = core::vector3df(0, 0, 0),
                         const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~CWaterSurfaceSceneNode() override;

  void OnAnimate(u32 timeMs) override;
  ESCENE_NODE_TYPE getType() const override { return ESNT_WATER_SURFACE; }
  void setMesh(IMesh* mesh) override;

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  IMesh* getSourceMesh() const { return SourceMesh; }

 private:
  // Replaces the shown mesh by a fresh copy of the source mesh.
  void makeWorkingCopy();

  f32 WaveLength;
  f32 WaveSpeed;
  f32 WaveHeight;
  IMesh* SourceMesh;
};

}  // namespace scene
}  // namespace vela

#endif

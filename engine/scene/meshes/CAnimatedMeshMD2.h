/*
 * Declares an animated mesh that shows itself as an ordinary mesh with a single buffer. Material,
 * box, mapping hint and dirty calls all go to that buffer, while the compact key frames behind it
 * stay private. getMesh refills the buffer for a frame, so the box and vertices read here are
 * those of the last pose built.
 */
#ifndef VELA_SCENE_C_ANIMATED_MESH_MD2_H
#define VELA_SCENE_C_ANIMATED_MESH_MD2_H

#include "engine/core/velaString.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/meshes/IAnimatedMeshMD2.h"

namespace vela {
namespace io {
class IReadFile;
}
namespace scene {

class CAnimatedMeshMD2 : public IAnimatedMeshMD2 {
 public:
  CAnimatedMeshMD2();
  ~CAnimatedMeshMD2() override;

  // Reads a whole MD2 file; false for a file that is not a well-formed MD2.
  bool loadFile(io::IReadFile* file);

  u32 getMeshBufferCount() const override { return 1; }
  IMeshBuffer* getMeshBuffer(const video::SMaterial& material) const override;
  IMeshBuffer* getMeshBuffer(u32 nr) const override { return nr == 0 ? InterpolationBuffer : nullptr; }
  const core::aabbox3df& getBoundingBox() const override { return InterpolationBuffer->BoundingBox; }
  void setBoundingBox(const core::aabbox3df& box) override { InterpolationBuffer->BoundingBox = box; }
  void setMaterialFlag(video::E_MATERIAL_FLAG flag, bool newvalue) override {
    InterpolationBuffer->Material.setFlag(flag, newvalue);
  }
  void setHardwareMappingHint(E_HARDWARE_MAPPING hint, E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override {
    InterpolationBuffer->setHardwareMappingHint(hint, buffer);
  }
  void setDirty(E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override { InterpolationBuffer->setDirty(buffer); }
  // Counts quarter steps, not key frames: 10 key frames give 40.
  u32 getFrameCount() const override { return static_cast<u32>(FrameCount) * 4; }
  IMesh* getMesh(s32 frame, s32 detailLevel = 255, s32 startFrameLoop = -1, s32 endFrameLoop = -1) override;
  E_ANIMATED_MESH_TYPE getMeshType() const override { return EAMT_MD2; }

  bool getFrameLoop(const c8* name, s32& outBegin, s32& outEnd, s32& outFPS) const override;
  void getFrameLoop(EMD2_ANIMATION_TYPE type, s32& outBegin, s32& outEnd, s32& outFPS) const override;
  s32 getAnimationCount() const override { return static_cast<s32>(AnimationData.size()); }
  const c8* getAnimationName(s32 nr) const override;

  // Turns the vertex bytes of one key frame into model coordinates, with Y and Z already swapped.
  struct SKeyFrameTransform {
    core::vector3df scale;
    core::vector3df translate;
  };
  // Four bytes per vertex; the position has meaning only with the transform of its key frame.
  struct SMD2Vert {
    u8 Pos[3];
    u8 NormalIdx;
  };
  // The range is in key frames, both ends included.
  struct SAnimationData {
    core::stringc name;
    s32 begin;
    s32 end;
    s32 fps;
  };

 private:
  void updateInterpolationBuffer(s32 frame, s32 startFrame, s32 endFrame);
  core::vector3df decode(u32 keyFrame, u32 vertex) const;

  // Owned through the reference from the constructor and dropped in the destructor.
  SMeshBuffer* InterpolationBuffer;
  core::array<SKeyFrameTransform> FrameTransforms;
  core::array<core::array<SMD2Vert> > FrameList;
  core::array<core::aabbox3df> BoxList;
  core::array<SAnimationData> AnimationData;
  s32 FrameCount;
  // Frame that the buffer now shows, or -1 to force a rebuild.
  s32 LastFrame;
  // One entry per triangle corner, pointing into each key frame's vertices; the buffer has its own
  // indices.
  core::array<u16> Indices;
  s32 TriangleCount;
};

}  // namespace scene
}  // namespace vela

#endif

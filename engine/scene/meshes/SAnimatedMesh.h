/*
 * Stores an animation as a list of complete meshes, where the position in the list is the frame
 * number. Frames enter through addMesh(), which takes a reference that the destructor gives back.
 * Material flags, mapping hints and dirty marks are passed on to all frames, so the frames stay
 * alike in these settings. The box is not kept up to date by addMesh(): call
 * recalculateBoundingBox() after the last frame is in.
 */
#ifndef VELA_SCENE_S_ANIMATED_MESH_H
#define VELA_SCENE_S_ANIMATED_MESH_H

#include "engine/core/velaArray.h"
#include "engine/scene/meshes/IAnimatedMesh.h"

namespace vela {
namespace scene {

// Frames of static meshes; buffer queries go to the first frame.
class SAnimatedMesh : public IAnimatedMesh {
 public:
  // A null mesh is allowed: addMesh() ignores it and the box is reset to the origin.
  explicit SAnimatedMesh(IMesh* mesh = nullptr, E_ANIMATED_MESH_TYPE type = EAMT_UNKNOWN) : Type(type) {
    VELA_SET_DEBUG_NAME("SAnimatedMesh");
    addMesh(mesh);
    recalculateBoundingBox();
  }
  ~SAnimatedMesh() override {
    for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->drop();
  }

  u32 getFrameCount() const override { return Meshes.size(); }
  IMesh* getMesh(s32 frame, s32 detailLevel = 255, s32 startFrameLoop = -1, s32 endFrameLoop = -1) override {
    (void)detailLevel;
    (void)startFrameLoop;
    (void)endFrameLoop;
    // A frame out of range gives null and is not clamped; with 10 frames, 9 is the last valid
    // number.
    if (Meshes.empty() || frame < 0 || static_cast<u32>(frame) >= Meshes.size()) return nullptr;
    return Meshes[static_cast<u32>(frame)];
  }

  void addMesh(IMesh* mesh) {
    if (!mesh) return;
    mesh->grab();
    Meshes.push_back(mesh);
  }

  const core::aabbox3df& getBoundingBox() const override { return Box; }
  void setBoundingBox(const core::aabbox3df& box) override { Box = box; }

  void recalculateBoundingBox() {
    Box.reset(0, 0, 0);
    if (Meshes.empty()) return;
    // Starting from the first frame's box keeps the origin out of the result: frames spanning 2..3
    // and 5..6 give 2..6, not 0..6.
    Box = Meshes[0]->getBoundingBox();
    for (u32 i = 1; i < Meshes.size(); ++i) {
      Box.addInternalPoint(Meshes[i]->getBoundingBox().MaxEdge);
      Box.addInternalPoint(Meshes[i]->getBoundingBox().MinEdge);
    }
  }

  E_ANIMATED_MESH_TYPE getMeshType() const override { return Type; }

  u32 getMeshBufferCount() const override { return Meshes.empty() ? 0 : Meshes[0]->getMeshBufferCount(); }
  IMeshBuffer* getMeshBuffer(u32 nr) const override { return Meshes.empty() ? nullptr : Meshes[0]->getMeshBuffer(nr); }
  IMeshBuffer* getMeshBuffer(const video::SMaterial& material) const override {
    return Meshes.empty() ? nullptr : Meshes[0]->getMeshBuffer(material);
  }

  void setMaterialFlag(video::E_MATERIAL_FLAG flag, bool newvalue) override {
    for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->setMaterialFlag(flag, newvalue);
  }
  void setHardwareMappingHint(E_HARDWARE_MAPPING hint, E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override {
    for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->setHardwareMappingHint(hint, buffer);
  }
  void setDirty(E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override {
    for (u32 i = 0; i < Meshes.size(); ++i) Meshes[i]->setDirty(buffer);
  }

  core::aabbox3df Box;
  // Holds one reference per entry, so code that pushes here directly must grab the mesh first.
  core::array<IMesh*> Meshes;
  E_ANIMATED_MESH_TYPE Type;
};

}  // namespace scene
}  // namespace vela

#endif

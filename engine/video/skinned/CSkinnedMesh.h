#ifndef VELA_SCENE_C_SKINNED_MESH_H
#define VELA_SCENE_C_SKINNED_MESH_H

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/scene/nodes/IBoneSceneNode.h"
#include "engine/scene/meshes/ISkinnedMesh.h"

namespace vela {
namespace scene {

// The take name of a model without animation; the writer writes no animation
// loop for it.
static const core::stringc DUMMY_TAKE_FOR_STATIC_MESH("trelvoDummyTakeForStaticMesh");

// Loop names ordered by their characters read as signed bytes.
struct SAnimationLoopNameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      const signed char ca = static_cast<signed char>(a[i]);
      const signed char cb = static_cast<signed char>(b[i]);
      if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
  }
};

class CSkinnedMesh : public ISkinnedMesh {
 public:
  typedef std::map<std::string, std::pair<s32, s32>, SAnimationLoopNameLess> AnimationLoopMap;

  CSkinnedMesh();
  ~CSkinnedMesh() override;

  // IMesh / IAnimatedMesh
  u32 getMeshBufferCount() const override { return Buffers.size(); }
  IMeshBuffer* getMeshBuffer(const video::SMaterial& material) const override;
  IMeshBuffer* getMeshBuffer(u32 nr) const override { return nr < Buffers.size() ? Buffers[nr] : nullptr; }
  const core::aabbox3df& getBoundingBox() const override { return BoundingBox; }
  void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }
  void setMaterialFlag(video::E_MATERIAL_FLAG flag, bool newvalue) override;
  void setHardwareMappingHint(E_HARDWARE_MAPPING newMappingHint, E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override;
  void setDirty(E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override;
  u32 getFrameCount() const override;
  IMesh* getMesh(s32 frame, s32 detailLevel = 255, s32 startFrameLoop = -1, s32 endFrameLoop = -1) override;
  E_ANIMATED_MESH_TYPE getMeshType() const override { return EAMT_SKINNED; }

  // ISkinnedMesh
  bool writeSkinnedMeshMessage(io::IAttributes* attributes, io::SAttributeReadWriteOptions* options) override;
  bool readSkinnedMeshMessage(io::IAttributes* attributes, io::SAttributeReadWriteOptions* options,
                              io::IReadFile* file) override;
  void setSceneManager(ISceneManager* sceneManager) override { SceneManager = sceneManager; }
  u32 getAnimationLoopCount() const override { return static_cast<u32>(AnimationLoops.size()); }
  core::stringc getAnimationLoopName(s32 i) const override;
  u32 getJointCount() const override { return Joints.size(); }
  const c8* getJointName(u32 number) const override;
  s32 findJoint(const c8* name) const override;
  bool shareAnimationOf(ISkinnedMesh* mesh) override;
  void setSkinNormals(bool on) override { SkinNormals = on; }
  void setKeyInterpolation(s32 mode) override { KeyInterpolation = mode; }
  void animateToFrame(f32 frame, f32 blend) override;
  void skinVertices() override;
  void convertToTangentVertices() override;
  bool setHardwareSkinning(bool on) override;
  core::array<SSkinMeshBuffer*>& getSkinBuffers() override { return Buffers; }
  core::array<SJoint*>& getJoints() override { return Joints; }
  const core::array<SJoint*>& getJoints() const override { return Joints; }
  void finalize() override;
  SSkinMeshBuffer* addSkinBuffer() override;
  SJoint* addJoint(SJoint* parent = nullptr) override;
  SWeight* addWeight(SJoint* joint) override;
  SPositionKey* addPositionKey(SJoint* joint) override;
  SScaleKey* addScaleKey(SJoint* joint) override;
  SRotationKey* addRotationKey(SJoint* joint) override;
  bool isStatic() override { return !Animated; }

  // Joint nodes; the arrays are indexed like the joints.
  virtual void copyJointsToNodes(core::array<IBoneSceneNode*>& jointChildSceneNodes);
  virtual void copyNodesToJoints(core::array<IBoneSceneNode*>& jointChildSceneNodes);
  virtual void copyKeyHintsFromNodes(core::array<IBoneSceneNode*>& jointChildSceneNodes);
  virtual void createJointNodes(core::array<IBoneSceneNode*>& jointChildSceneNodes, ISceneNode* parent,
                                ISceneManager* sceneManager);
  virtual void updateBoundingBox();
  // Leaves begin and end alone when there is no loop of that name.
  virtual void getAnimationLoop(const c8* name, s32* begin, s32* end) const;

  bool isHardwareSkinning() const { return GpuSkinning; }
  // Matrices of buffer i's joints (16 floats each) into out; the count copied.
  s32 getJointMatricesForBuffer(u32 bufferIndex, s32 maxCount, f32* out) const;
  // Per buffer, the mesh joints its skinned vertices refer to.
  const core::array<core::array<s32> >& getBufferJointLists() const { return BufferJointLists; }

  AnimationLoopMap& getAnimationLoops() { return AnimationLoops; }
  const AnimationLoopMap& getAnimationLoops() const { return AnimationLoops; }

  // Largest joint count per buffer for GPU skinning.
  static const s32 MaxHardwareJoints = 48;

 private:
  void checkWeights();
  void normalizeWeights();
  void cleanKeys(SJoint* joint);
  void buildBindMatrices(SJoint* joint, SJoint* parent);
  void sampleKeys(SJoint* joint, f32 frame, core::vector3df& position, core::vector3df& scale,
                  core::quaternion& rotation);
  void buildLocalAnimatedMatrices();
  void buildGlobalAnimatedMatrices(SJoint* joint, SJoint* parent);
  void skinPlannedVertices();
  void restoreStaticPose();
  void computeTangentFrame(video::S3DVertexTangents* vertices, u32 a, u32 b, u32 c);
  void applyMappingHints();

  ISceneManager* SceneManager;
  AnimationLoopMap AnimationLoops;
  core::array<SSkinMeshBuffer*>* SkinTargets;
  core::array<SSkinMeshBuffer*> Buffers;
  core::array<SJoint*> Joints;
  core::array<SJoint*> Roots;
  core::aabbox3df BoundingBox;
  core::array<core::array<s32> > InfluenceCounters;
  core::array<core::array<s32> > BufferJointLists;
  bool GpuSkinningPrepared;
  f32 FrameEnd;
  f32 AnimatedFrame;
  f32 SkinnedFrame;
  s32 KeyInterpolation;
  bool Animated;
  bool WeightsBound;
  bool SkinNormals;
  bool GpuSkinning;

  // The bound weights regrouped per vertex, in the order the joint tree
  // reaches them, so that skinning walks the vertices once. Made whenever
  // weights are bound (finalize, shareAnimationOf, after writing).
  struct SSkinInfluence {
    u32 Joint;
    f32 Strength;
    core::vector3df StaticPos;
    core::vector3df StaticNormal;
    s32* InfluenceCount;
  };
  void buildSkinPlan();
  void collectInfluences(SJoint* joint, std::vector<std::vector<SSkinInfluence> >& perVertex,
                         const std::vector<u32>& firstVertex, const std::unordered_map<const SJoint*, u32>& indexOf);
  // Position in Joints of each joint's parent, -1 for roots (one pass over the children lists).
  std::vector<s32> parentIndices() const;
  std::vector<SSkinInfluence> SkinPlan;
  // Per buffer, per vertex: the first entry of SkinPlan (one extra at the end).
  std::vector<std::vector<u32> > SkinPlanStart;
  std::vector<core::CMatrix4> SkinPalette;
};

}  // namespace scene
}  // namespace vela

#endif

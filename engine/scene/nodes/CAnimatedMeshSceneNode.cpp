/*
 * Plays an animated mesh in the scene: OnAnimate() turns elapsed time into a frame number,
 * getMeshForCurrentFrame() turns that into a posed mesh, and render() draws it buffer by buffer in
 * the passes chosen at registration. For skinned meshes JointMode decides the direction of the
 * pose: 0 goes from key frames to the mesh, 1 also copies it out to the bone nodes, and 2 takes it
 * from the bone nodes. Blending between animations works on the bone nodes in animateJoints(), so
 * it needs mode 2. The mesh may be shared by several nodes, which is why the pose is rebuilt just
 * before drawing.
 */
#include "engine/scene/nodes/CAnimatedMeshSceneNode.h"

#include <cmath>
#include <vector>

#include "engine/DebugMaterialType.h"
#include "engine/io/IAttributes.h"
#include "engine/os.h"
#include "engine/scene/nodes/CShadowVolumeSceneNode.h"
#include "engine/scene/meshes/IAnimatedMeshMD2.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/skinned/CSkinnedMesh.h"
#include "engine/video/materials/IMaterialRenderer.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

// The cast is unchecked, so a mesh that reports EAMT_SKINNED must really be a CSkinnedMesh. Null
// passes through as null.
CSkinnedMesh* asSkinned(IAnimatedMesh* mesh) {
  return mesh && mesh->getMeshType() == EAMT_SKINNED ? static_cast<CSkinnedMesh*>(mesh) : nullptr;
}

// Without a driver, or without a renderer for the material type, the material counts as solid.
bool isTransparentType(video::IVideoDriver* driver, const video::SMaterial& m) {
  video::IMaterialRenderer* r = driver ? driver->getMaterialRenderer(m.MaterialType) : nullptr;
  return r && r->isTransparent();
}

// Debug line lists are drawn with 16-bit indices.
const u32 MaxDebugBatch = 32767;

}  // namespace

CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(IAnimatedMesh* mesh, ISceneNode* parent, ISceneManager* mgr, s32 id,
                                               const core::vector3df& position, const core::vector3df& rotation,
                                               const core::vector3df& scale)
    : IAnimatedMeshSceneNode(parent, mgr, id, position, rotation, scale),
      Box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f),
      Mesh(nullptr),
      StartFrame(0),
      EndFrame(0),
      FramesPerSecond(0.025f),
      CurrentFrameNr(0.f),
      AnimationStopped(true),
      FrameMesh(nullptr),
      LastTimeMs(0),
      TransitionTime(0),
      Transiting(0.f),
      TransitingBlend(0.f),
      JointMode(0),
      JointsUsed(false),
      JointMatrices(),
      Looping(true),
      ReadOnlyMaterials(false),
      RenderFromIdentity(false),
      LoopCallBack(nullptr),
      PassCount(0),
      Shadow(nullptr) {
  VELA_SET_DEBUG_NAME("CAnimatedMeshSceneNode");
  if (mesh) {
    CSkinnedMesh* skinned = asSkinned(mesh);
    // A single frame, or a mesh skinned in hardware, needs no new vertices from frame to frame and
    // can stay static. The hint is set on the mesh itself, so other nodes using that mesh get it
    // too.
    const bool isStatic = mesh->getFrameCount() == 1 || (skinned && skinned->isHardwareSkinning());
    mesh->setHardwareMappingHint(isStatic ? EHM_STATIC : EHM_DYNAMIC, EBT_VERTEX_AND_INDEX);
  }
  setMesh(mesh);
}

CAnimatedMeshSceneNode::~CAnimatedMeshSceneNode() {
  if (Mesh) Mesh->drop();
  if (Shadow) Shadow->drop();
  if (LoopCallBack) LoopCallBack->drop();
}

void CAnimatedMeshSceneNode::setCurrentFrame(f32 frame) {
  noteNodeChange();
  // The frame is limited to the current loop, so a new loop must be stored before this is called.
  CurrentFrameNr = core::clamp(frame, static_cast<f32>(StartFrame), static_cast<f32>(EndFrame));
  beginTransition();
}

// Takes the milliseconds since the last step, not an absolute time. The blend is advanced first
// because it must go on even when the loop is a single frame.
void CAnimatedMeshSceneNode::buildFrameNr(u32 timeMs) {
  if (Transiting != 0.f) {
    // Transiting is the share of the blend per millisecond: with 0.004, a step of 50 ms adds 0.2.
    // Past 1 both values return to 0, which ends the blend.
    TransitingBlend += static_cast<f32>(timeMs) * Transiting;
    if (TransitingBlend > 1.f) {
      Transiting = 0.f;
      TransitingBlend = 0.f;
    }
  }
  // This return also protects the fmod calls below from a divisor of zero.
  if (StartFrame == EndFrame) {
    CurrentFrameNr = static_cast<f32>(StartFrame);
    return;
  }
  CurrentFrameNr += static_cast<f32>(timeMs) * FramesPerSecond;
  const f32 start = static_cast<f32>(StartFrame);
  const f32 end = static_cast<f32>(EndFrame);
  if (Looping) {
    if (FramesPerSecond > 0.f) {
      // Keeps the overshoot so that the loop runs evenly: in a loop of 10..20, frame 22 becomes 10
      // + fmod(12, 10) = 12.
      if (CurrentFrameNr > end) CurrentFrameNr = start + std::fmod(CurrentFrameNr - start, end - start);
    } else {
      // Mirror case for backward play: in a loop of 10..20, frame 8 becomes 20 - fmod(12, 10) =
      // 18.
      if (CurrentFrameNr < start) CurrentFrameNr = end - std::fmod(end - CurrentFrameNr, end - start);
    }
  } else {
    if (FramesPerSecond > 0.f) {
      if (CurrentFrameNr > end) {
        CurrentFrameNr = end;
        // Set before the callback, so a callback that starts another animation is not stopped
        // again afterwards.
        AnimationStopped = true;
        if (LoopCallBack) LoopCallBack->OnAnimationEnd(this);
      }
    } else {
      if (CurrentFrameNr < start) {
        CurrentFrameNr = start;
        AnimationStopped = true;
        if (LoopCallBack) LoopCallBack->OnAnimationEnd(this);
      }
    }
  }
}

void CAnimatedMeshSceneNode::OnRegisterSceneNode() {
  if (!IsVisible) return;
  // render() counts up from here, so a count of 1 marks the first draw after registration even
  // when the node is in two passes.
  PassCount = 0;
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  bool solid = false;
  bool transparent = false;
  // One material of either kind is enough to enter that pass, and the search ends once both are
  // found. A node without materials enters neither pass but still registers its children.
  for (u32 i = 0; i < Materials.size() && !(solid && transparent); ++i) {
    if (isTransparentType(driver, Materials[i]))
      transparent = true;
    else
      solid = true;
  }
  if (SceneManager) {
    if (solid) SceneManager->registerNodeForRendering(this, ESNRP_SOLID);
    if (transparent) SceneManager->registerNodeForRendering(this, ESNRP_TRANSPARENT);
  }
  if (IsVisible) ISceneNode::OnRegisterSceneNode();
}

// Needs a mesh; both callers check that first. Other mesh types get the frame number with its
// fraction cut off, so 12.9 asks for frame 12.
IMesh* CAnimatedMeshSceneNode::getMeshForCurrentFrame() {
  CSkinnedMesh* skinned = asSkinned(Mesh);
  if (!skinned) return Mesh->getMesh(static_cast<s32>(CurrentFrameNr), 255, StartFrame, EndFrame);

  // In mode 2 the key frames are not read here: the mesh takes whatever pose the bone nodes hold,
  // be it from animateJoints() or from the user.
  if (JointMode == 2)
    skinned->copyNodesToJoints(JointChildSceneNodes);
  else
    skinned->animateToFrame(CurrentFrameNr, 1.0f);
  // Must come after the joints have their pose, since the vertices are moved by the joints.
  skinned->skinVertices();
  if (JointMode == 1) {
    skinned->copyJointsToNodes(JointChildSceneNodes);
    updateJointNodesOfThisNode();
  }
  // The pose came from outside the key frames, so the box is brought up to date after skinning.
  if (JointMode == 2) skinned->updateBoundingBox();
  return skinned;
}

void CAnimatedMeshSceneNode::updateJointNodesOfThisNode() {
  for (u32 i = 0; i < JointChildSceneNodes.size(); ++i) {
    IBoneSceneNode* node = JointChildSceneNodes[i];
    // Starts only at bones directly below this node, as the call already covers their descendants.
    // Entries may be null after removeChild().
    if (node && node->getParent() == this) node->updateAbsolutePositionOfAllChildren();
  }
}

void CAnimatedMeshSceneNode::OnAnimate(u32 timeMs) {
  if (!AnimationStopped) {
    // The unsigned difference stays right when the millisecond timer wraps around.
    buildFrameNr(timeMs - LastTimeMs);
    if (Mesh) {
      FrameMesh = getMeshForCurrentFrame();
      // An MD2 frame gets new contents at each step, so its buffers are marked as changed.
      if (FrameMesh && Mesh->getMeshType() == EAMT_MD2) FrameMesh->setDirty(EBT_VERTEX_AND_INDEX);
      if (FrameMesh) Box = FrameMesh->getBoundingBox();
    }
    // Moves only while the animation runs. setFrameLoop() sets it to the current time, so a pause
    // before a new loop is not played back as one large step.
    LastTimeMs = timeMs;
  }
  ISceneNode::OnAnimate(timeMs);
}

void CAnimatedMeshSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!Mesh || !driver) return;

  const E_SCENE_NODE_RENDER_PASS pass = SceneManager->getSceneNodeRenderPass();
  const bool isTransparentPass = pass == ESNRP_TRANSPARENT;
  const bool isSkyPass = pass == ESNRP_SKY_BOX;
  ++PassCount;

  // A skinned mesh returns itself, and another node sharing it may have posed it since
  // OnAnimate(). Rebuilding the pose here also serves a stopped animation.
  FrameMesh = getMeshForCurrentFrame();
  if (FrameMesh) Box = FrameMesh->getBoundingBox();
  if (!FrameMesh) return;

  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  // The shadow is updated once per registration, after the pose is ready and before the buffers
  // are drawn.
  if (Shadow && PassCount == 1) Shadow->updateShadowVolumes();
  CSkinnedMesh* skinned = asSkinned(Mesh);

  if ((DebugDataVisible & EDS_HALF_TRANSPARENCY) && PassCount == 1) {
    for (u32 i = 0; i < FrameMesh->getMeshBufferCount(); ++i) {
      IMeshBuffer* mb = FrameMesh->getMeshBuffer(i);
      // Works on a copy, so the additive look reaches neither the node's nor the buffer's
      // material. In this mode the first pass draws all buffers regardless of their own
      // transparency.
      video::SMaterial m = ReadOnlyMaterials ? mb->getMaterial() : getMaterial(i);
      m.MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
      if (skinned && !RenderFromIdentity)
        driver->setTransform(video::ETS_WORLD,
                             AbsoluteTransformation * static_cast<SSkinMeshBuffer*>(mb)->Transformation);
      driver->setMaterial(m);
      driver->drawMeshBuffer(mb);
    }
  } else {
    // Tells the driver which node the following draws belong to; it is cleared again after the
    // loop.
    driver->setCurrentRenderNode(this);
    for (u32 i = 0; i < FrameMesh->getMeshBufferCount(); ++i) {
      IMeshBuffer* mb = FrameMesh->getMeshBuffer(i);
      if (!mb) continue;
      const bool transparent = isTransparentType(driver, getMaterial(i));
      // Uses the same transparency test as the registration, so a buffer is drawn in the solid or
      // the transparent pass but not in both. The sky box pass takes every buffer.
      if (transparent != isTransparentPass && !isSkyPass) continue;
      const video::SMaterial& material = ReadOnlyMaterials ? mb->getMaterial() : getMaterial(i);
      // The vertices are then taken as world coordinates, and the node's own placement has no
      // effect.
      if (RenderFromIdentity) {
        driver->setTransform(video::ETS_WORLD, core::IdentityMatrix());
      } else if (skinned) {
        // The matrix array is reused from buffer to buffer, so the draw has to follow before the
        // next buffer fetches its joints.
        if (skinned->isHardwareSkinning())
          skinned->getJointMatricesForBuffer(i, getMaxHardwareSkinningJoints(), JointMatrices[0].pointer());
        driver->setTransform(video::ETS_WORLD,
                             AbsoluteTransformation * static_cast<SSkinMeshBuffer*>(mb)->Transformation);
      }
      driver->setMaterial(material);
      driver->drawMeshBuffer(mb);
    }
    driver->setCurrentRenderNode(nullptr);
  }

  // The loop may have left a buffer's matrix or the identity behind; the debug drawing below
  // expects the node's matrix.
  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);

  if (DebugDataVisible && PassCount == 1) {
    video::SMaterial debug;
    debug.Lighting = false;
    debug.AntiAliasing = 0;
    debug.setTexture(0, driver->findTexture("default_texture"));
    debug.Thickness = 1.f;
    debug.MaterialType = static_cast<video::E_MATERIAL_TYPE>(DebugMaterialType);
    driver->setMaterial(debug);

    if (DebugDataVisible & EDS_NORMALS) drawDebugNormals(driver);

    debug.Thickness = 2.f;
    // The material is handed over again because changing the local object does not reach the
    // driver by itself. Normals are drawn with a thickness of 1, the boxes with 2.
    driver->setMaterial(debug);

    if (DebugDataVisible & EDS_BBOX) driver->draw3DBox(Box, video::SColor(255, 255, 255, 255));

    if (DebugDataVisible & EDS_BBOX_BUFFERS) {
      for (u32 i = 0; i < FrameMesh->getMeshBufferCount(); ++i) {
        IMeshBuffer* mb = FrameMesh->getMeshBuffer(i);
        if (skinned)
          driver->setTransform(video::ETS_WORLD,
                               AbsoluteTransformation * static_cast<SSkinMeshBuffer*>(mb)->Transformation);
        driver->draw3DBox(mb->getBoundingBox(), video::SColor(255, 190, 128, 128));
      }
    }

    if ((DebugDataVisible & EDS_SKELETON) && skinned) {
      const core::array<ISkinnedMesh::SJoint*>& joints = skinned->getJoints();
      for (u32 g = 0; g < joints.size(); ++g) {
        const ISkinnedMesh::SJoint* joint = joints[g];
        // Joints without weights move no vertices, so their boxes are left out.
        if (joint->Weights.empty()) continue;
        driver->setTransform(video::ETS_WORLD, AbsoluteTransformation * joint->GlobalAnimatedMatrix);
        driver->draw3DBox(joint->SkinBox, video::SColor(255, 190, 128, 128));
      }
    }

    if (DebugDataVisible & EDS_MESH_WIRE_OVERLAY) {
      debug.Thickness = 1.f;
      debug.Lighting = false;
      debug.Wireframe = true;
      debug.ZBuffer = video::ECFN_NEVER;
      driver->setMaterial(debug);
      drawWireOverlay(driver, debug);
    }
  }
  // The pointer is valid for this draw; the next animation step or draw fetches it anew.
  FrameMesh = nullptr;
}

// Relies on FrameMesh and SceneManager being set, which render() has ensured before calling.
void CAnimatedMeshSceneNode::drawDebugNormals(video::IVideoDriver* driver) {
  io::IAttributes* params = SceneManager->getParameters();
  // The world matrix scales the lines as well, so the length is divided by the X scale: a length
  // of 1 at scale 2 becomes 0.5 here and 1 on screen. A zero scale counts as 1 to avoid the
  // division.
  const f32 scaleX = RelativeScale.X != 0.f ? RelativeScale.X : 1.f;
  const f32 length = params ? params->getAttributeAsFloat("DEBUG_Normal_Length") / scaleX : 1.f;
  const video::SColor color = params ? params->getAttributeAsColor("DEBUG_Normal_Color") : video::SColor(0xFFFFFFFF);
  std::vector<video::S3DVertex> lines;
  std::vector<u16> indices;
  for (u32 g = 0; g < FrameMesh->getMeshBufferCount(); ++g) {
    const IMeshBuffer* mb = FrameMesh->getMeshBuffer(g);
    const u32 stride = video::getVertexPitchFromType(mb->getVertexType());
    const u8* v = static_cast<const u8*>(mb->getVertices());
    const bool normalize = mb->getMaterial().NormalizeNormals;
    const u32 count = mb->getVertexCount();
    // Each vertex needs two line ends, so 32767 vertices use indices 0 to 65533 and still fit 16
    // bits. A buffer of 40000 vertices is drawn as 32767 and then 7233.
    for (u32 first = 0; first < count; first += MaxDebugBatch) {
      const u32 n = core::min_(MaxDebugBatch, count - first);
      lines.clear();
      indices.clear();
      for (u32 i = 0; i < n; ++i) {
        const video::S3DVertex* vertex = reinterpret_cast<const video::S3DVertex*>(v + (first + i) * stride);
        core::vector3df normal = vertex->Normal;
        // A normal close to zero has no direction to normalize and is used as it is.
        if (normalize && !core::iszero(normal.getLengthSQ(), 1e-8f)) normal.normalize();
        lines.push_back(video::S3DVertex(vertex->Pos, core::vector3df(), color, core::vector2df(0, 0)));
        lines.push_back(
            video::S3DVertex(vertex->Pos + normal * length, core::vector3df(), color, core::vector2df(0, 0)));
        indices.push_back(static_cast<u16>(2 * i));
        indices.push_back(static_cast<u16>(2 * i + 1));
      }
      // Indices restart at 0 in each batch, matching the cleared line array; n is the number of
      // lines, not of indices.
      driver->drawVertexPrimitiveList(lines.data(), static_cast<u32>(lines.size()), indices.data(), n,
                                      video::EVT_STANDARD, video::EPT_LINES, video::EIT_16BIT);
    }
  }
  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
}

void CAnimatedMeshSceneNode::drawWireOverlay(video::IVideoDriver* driver, const video::SMaterial&) {
  CSkinnedMesh* skinned = asSkinned(Mesh);
  std::vector<video::S3DVertex> vertices;
  std::vector<u16> lineIndices;
  for (u32 g = 0; g < FrameMesh->getMeshBufferCount(); ++g) {
    const IMeshBuffer* mb = FrameMesh->getMeshBuffer(g);
    if (RenderFromIdentity)
      driver->setTransform(video::ETS_WORLD, core::IdentityMatrix());
    else if (skinned)
      driver->setTransform(video::ETS_WORLD,
                           AbsoluteTransformation * static_cast<const SSkinMeshBuffer*>(mb)->Transformation);
    const u32 stride = video::getVertexPitchFromType(mb->getVertexType());
    const u8* v = static_cast<const u8*>(mb->getVertices());
    // The whole vertex array is copied in order, so the buffer's own indices stay valid for the
    // lines.
    vertices.clear();
    for (u32 i = 0; i < mb->getVertexCount(); ++i) {
      const video::S3DVertex* vertex = reinterpret_cast<const video::S3DVertex*>(v + i * stride);
      vertices.push_back(video::S3DVertex(vertex->Pos, vertex->Normal, video::SColor(255, 255, 255, 255),
                                          core::vector2df(0, 0)));
    }
    lineIndices.clear();
    const u16* idx = mb->getIndices();
    const u32 indexCount = mb->getIndexCount();
    // The bound ignores an incomplete last triangle: 7 indices give 2 triangles. Each triangle
    // yields its three edges, so these become 12 line indices and 6 lines.
    for (u32 i = 0; i + 2 < indexCount; i += 3) {
      const u16 a = idx[i], b = idx[i + 1], c = idx[i + 2];
      const u16 l[6] = {a, b, b, c, c, a};
      lineIndices.insert(lineIndices.end(), l, l + 6);
    }
    if (!lineIndices.empty())
      driver->drawVertexPrimitiveList(vertices.data(), static_cast<u32>(vertices.size()), lineIndices.data(),
                                      static_cast<u32>(lineIndices.size() / 2), video::EVT_STANDARD,
                                      video::EPT_LINES, video::EIT_16BIT);
  }
}

video::SMaterial& CAnimatedMeshSceneNode::getMaterial(u32 i) {
  // An index past the end is left to the base class, which supplies the material to return.
  if (i >= Materials.size()) return ISceneNode::getMaterial(i);
  return Materials[i];
}

bool CAnimatedMeshSceneNode::setFrameLoop(s32 begin, s32 end) {
  noteNodeChange();
  // Without a mesh the range is the single frame 0.
  const s32 maxFrame = static_cast<s32>(Mesh ? Mesh->getFrameCount() : 1) - 1;
  if (end < begin) {
    const s32 t = begin;
    begin = end;
    end = t;
  }
  // With 30 frames, a call with 50 and 10 is swapped to 10..50 and ends as 10..29. Clamping the
  // end against StartFrame keeps the range in order.
  StartFrame = core::s32_clamp(begin, 0, maxFrame);
  EndFrame = core::s32_clamp(end, StartFrame, maxFrame);
  // Backward play begins at the end of the loop, so the speed should be set before the loop. Both
  // limits are already stored here because setCurrentFrame() clamps to them.
  if (FramesPerSecond < 0.f)
    setCurrentFrame(static_cast<f32>(EndFrame));
  else
    setCurrentFrame(static_cast<f32>(StartFrame));
  LastTimeMs = os::Timer::getTime();
  return true;
}

// Stored per millisecond to match the time steps: 25 becomes 0.025. A negative speed plays
// backward.
void CAnimatedMeshSceneNode::setAnimationSpeed(f32 framesPerSecond) { FramesPerSecond = framesPerSecond * 0.001f; }

f32 CAnimatedMeshSceneNode::getAnimationSpeed() const { return FramesPerSecond * 1000.f; }

IShadowVolumeSceneNode* CAnimatedMeshSceneNode::addShadowVolumeSceneNode(const IMesh* shadowMesh, s32 id,
                                                                          bool zfailmethod, f32 infinity) {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver || !driver->queryFeature(video::EVDF_STENCIL_BUFFER)) return nullptr;
  // Created once: later calls return the existing shadow and ignore their arguments. The pointer
  // is borrowed, as this node keeps the reference from new.
  if (!Shadow)
    Shadow = new CShadowVolumeSceneNode(shadowMesh ? shadowMesh : Mesh, this, SceneManager, id, zfailmethod, infinity);
  return Shadow;
}

// Creates the bone nodes on first use, so nodes whose bones nobody asks for do without them. The
// bones take the joints' present pose, and the mode becomes 1.
void CAnimatedMeshSceneNode::checkJoints() {
  CSkinnedMesh* skinned = asSkinned(Mesh);
  if (!skinned || JointsUsed) return;
  skinned->createJointNodes(JointChildSceneNodes, this, SceneManager);
  skinned->copyJointsToNodes(JointChildSceneNodes);
  JointsUsed = true;
  JointMode = 1;
}

IBoneSceneNode* CAnimatedMeshSceneNode::getJointNode(u32 jointID) {
  if (!asSkinned(Mesh)) {
    os::Printer::log("No mesh, or mesh not of skinned mesh type", ELL_WARNING);
    return nullptr;
  }
  checkJoints();
  if (jointID >= JointChildSceneNodes.size()) {
    os::Printer::log("Joint not loaded into node", ELL_WARNING);
    return nullptr;
  }
  // The entry may be null if that bone was removed from the node.
  return JointChildSceneNodes[jointID];
}

IBoneSceneNode* CAnimatedMeshSceneNode::getJointNode(const c8* jointName) {
  CSkinnedMesh* skinned = asSkinned(Mesh);
  if (!skinned) {
    os::Printer::log("No mesh, or mesh not of skinned mesh type", ELL_WARNING);
    return nullptr;
  }
  checkJoints();
  const s32 number = skinned->findJoint(jointName);
  if (number == -1) {
    os::Printer::log("Joint with specified name not found in skinned mesh.", jointName ? jointName : "",
                     ELL_WARNING);
    return nullptr;
  }
  if (static_cast<u32>(number) >= JointChildSceneNodes.size()) {
    os::Printer::log("Joint was found in mesh, but is not loaded into node", jointName, ELL_WARNING);
    return nullptr;
  }
  return getJointNode(static_cast<u32>(number));
}

u32 CAnimatedMeshSceneNode::getJointCount() const {
  const CSkinnedMesh* skinned = asSkinned(Mesh);
  return skinned ? skinned->getJointCount() : 0;
}

// Finds the named loop and starts it; without a mesh, or for other mesh types, it does nothing and
// reports success.
bool CAnimatedMeshSceneNode::setAnimation(const c8* animationName) {
  if (!Mesh) return true;
  CSkinnedMesh* skinned = asSkinned(Mesh);
  if (skinned) {
    s32 begin = 0, end = 0;
    skinned->getAnimationLoop(animationName, &begin, &end);
    setFrameLoop(begin, end);
    // A loop of one frame has nothing to advance, so the running state is left as it was.
    if (StartFrame != EndFrame) AnimationStopped = false;
    return true;
  }
  if (Mesh->getMeshType() == EAMT_MD2) {
    AnimationStopped = false;
    s32 begin = 0, end = 0, fps = 0;
    if (!static_cast<IAnimatedMeshMD2*>(Mesh)->getFrameLoop(animationName, begin, end, fps)) {
      // An unknown name stops the animation and keeps the previous loop.
      AnimationStopped = true;
      return false;
    }
    setFrameLoop(begin, end);
    return true;
  }
  return true;
}

bool CAnimatedMeshSceneNode::setMD2Animation(s32 animationType) {
  if (!Mesh || Mesh->getMeshType() != EAMT_MD2) return false;
  s32 begin = 0, end = 0, fps = 0;
  static_cast<IAnimatedMeshMD2*>(Mesh)->getFrameLoop(static_cast<EMD2_ANIMATION_TYPE>(animationType), begin, end, fps);
  // The speed comes first because setFrameLoop() picks the starting frame by its sign.
  // AnimationStopped is not touched, so a stopped node shows the first frame of the new loop.
  setAnimationSpeed(static_cast<f32>(fps));
  setFrameLoop(begin, end);
  return true;
}

void CAnimatedMeshSceneNode::setAnimationEndCallback(IAnimationEndCallBack* callback) {
  // Needed for more than speed: dropping the same object before grabbing it could destroy it.
  if (callback == LoopCallBack) return;
  if (LoopCallBack) LoopCallBack->drop();
  LoopCallBack = callback;
  if (LoopCallBack) LoopCallBack->grab();
}

// Null is ignored and the current mesh stays.
void CAnimatedMeshSceneNode::setMesh(IAnimatedMesh* mesh) {
  noteNodeChange();
  if (!mesh) return;
  // Grabbing before the drop keeps the mesh alive when the same one is set again.
  mesh->grab();
  if (Mesh) Mesh->drop();
  Mesh = mesh;
  Box = Mesh->getBoundingBox();
  IMesh* m = Mesh->getMesh(0, 0);
  Materials.clear();
  if (m) {
    for (u32 i = 0; i < m->getMeshBufferCount(); ++i) {
      IMeshBuffer* mb = m->getMeshBuffer(i);
      // The node works on copies, so changing its materials does not touch the mesh. A null buffer
      // still gets an entry, which keeps material and buffer numbers equal.
      Materials.push_back(mb ? mb->getMaterial() : video::SMaterial());
    }
  }
  // The frame count is one past the last frame; setFrameLoop() clamps it, so 30 frames give the
  // loop 0..29.
  setFrameLoop(0, static_cast<s32>(Mesh->getFrameCount()));
}

const SMD3QuaternionTag* CAnimatedMeshSceneNode::getMD3TagTransformation(const core::stringc&) { return nullptr; }

void CAnimatedMeshSceneNode::updateAbsolutePosition() { ISceneNode::updateAbsolutePosition(); }

void CAnimatedMeshSceneNode::setJointMode(s32 mode) {
  // Runs first because creating the bones sets the mode to 1 and would overwrite the mode asked
  // for.
  checkJoints();
  JointMode = mode;
}

// Takes seconds and stores whole milliseconds: 0.25 becomes 250. Mode 2 is forced because the
// blended pose exists only in the bone nodes and has to be copied from there to the mesh.
void CAnimatedMeshSceneNode::setTransitionTime(f32 time) {
  if (time == 0.f) return;
  checkJoints();
  setJointMode(2);
  TransitionTime = static_cast<u32>(core::floor32(time * 1000.f));
}

// Called whenever the current frame is set, so a change of loop starts a blend as well. Without
// bone nodes there is no pose to blend from.
void CAnimatedMeshSceneNode::beginTransition() {
  if (!JointsUsed) return;
  if (TransitionTime != 0) {
    while (PretransitingSave.size() < JointChildSceneNodes.size()) PretransitingSave.push_back(core::CMatrix4());
    // Saves the pose the bones have now, which animateJoints() fades out. Entries of removed bones
    // keep their former matrix.
    for (u32 i = 0; i < JointChildSceneNodes.size(); ++i)
      if (JointChildSceneNodes[i]) PretransitingSave[i] = JointChildSceneNodes[i]->getRelativeTransformation();
    // 250 ms gives 0.004 per millisecond, so buildFrameNr() reaches 1 after that time.
    Transiting = core::reciprocal(static_cast<f32>(TransitionTime));
  }
  TransitingBlend = 0.f;
}

// Writes the pose of the current frame to the bone nodes, blended with the saved pose while a
// transition runs. In mode 2 this is how key frames reach the mesh, so it belongs after the frame
// has advanced and before the mesh is drawn.
void CAnimatedMeshSceneNode::animateJoints(bool calculateAbsolutePositions) {
  checkJoints();
  CSkinnedMesh* skinned = asSkinned(Mesh);
  if (!skinned || !JointsUsed) return;
  // The nodes keep their own key positions, which matter because another node may have moved the
  // shared mesh to a distant frame.
  skinned->copyKeyHintsFromNodes(JointChildSceneNodes);
  skinned->animateToFrame(CurrentFrameNr, 1.0f);
  skinned->copyJointsToNodes(JointChildSceneNodes);

  if (Transiting != 0.f) {
    while (PretransitingSave.size() < JointChildSceneNodes.size()) PretransitingSave.push_back(core::CMatrix4());
    for (u32 i = 0; i < JointChildSceneNodes.size(); ++i) {
      IBoneSceneNode* node = JointChildSceneNodes[i];
      if (!node) continue;
      const core::CMatrix4& saved = PretransitingSave[i];
      // At a blend of 0.25, a saved coordinate of 0 and a new one of 8 give 2. Scale is not
      // blended and comes from the new frame at once.
      node->setPosition(node->getPosition() * TransitingBlend + saved.getTranslation() * (1.f - TransitingBlend));
      const core::quaternion q1(saved.getRotationDegrees() * core::DEGTORAD);
      const core::quaternion q2(node->getRotation() * core::DEGTORAD);
      core::quaternion q;
      // Rotations are blended as quaternions because mixing Euler angles directly could turn the
      // long way round. The nodes store degrees and the quaternions take radians, hence the
      // conversions on both sides.
      q.slerp(q1, q2, TransitingBlend);
      core::vector3df euler;
      q.toEuler(euler);
      node->setRotation(euler * core::RADTODEG);
    }
  }
  if (calculateAbsolutePositions) updateJointNodesOfThisNode();
}

bool CAnimatedMeshSceneNode::removeChild(ISceneNode* child) {
  // Gives up this node's own reference to the shadow, so no pointer to the removed child stays
  // behind.
  if (child && child == Shadow) {
    Shadow->drop();
    Shadow = nullptr;
  }
  if (!ISceneNode::removeChild(child)) return false;
  // The entry is set to null and not erased, because the position in the list is the joint number.
  if (JointsUsed)
    for (u32 i = 0; i < JointChildSceneNodes.size(); ++i)
      if (JointChildSceneNodes[i] == child) JointChildSceneNodes[i] = nullptr;
  return true;
}

bool CAnimatedMeshSceneNode::isHardwareSkinningEnabled() {
  CSkinnedMesh* skinned = asSkinned(Mesh);
  return skinned && skinned->isHardwareSkinning();
}

bool CAnimatedMeshSceneNode::setHardwareSkinning(bool enable) {
  CSkinnedMesh* skinned = asSkinned(Mesh);
  // The switch belongs to the mesh, so it affects the other nodes that use the same mesh.
  return skinned ? skinned->setHardwareSkinning(enable) : false;
}

// A missing parent or manager is taken from this node. With a parent, the parent's reference keeps
// the clone and the returned pointer is borrowed; without one, the caller owns it.
ISceneNode* CAnimatedMeshSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CAnimatedMeshSceneNode* n = new CAnimatedMeshSceneNode(Mesh, nullptr, newManager, ID, RelativeTranslation,
                                                         RelativeRotation, RelativeScale);
  if (newParent) {
    n->setParent(newParent);
    n->drop();
  }
  n->cloneMembers(this, newManager);
  // These copies have to follow the constructor, whose setMesh() call filled in the mesh's own
  // materials, box and full frame range.
  n->Materials = Materials;
  n->Box = Box;
  n->StartFrame = StartFrame;
  n->EndFrame = EndFrame;
  n->FramesPerSecond = FramesPerSecond;
  n->CurrentFrameNr = CurrentFrameNr;
  n->JointMode = JointMode;
  n->TransitionTime = TransitionTime;
  n->Transiting = Transiting;
  n->TransitingBlend = TransitingBlend;
  n->Looping = Looping;
  n->ReadOnlyMaterials = ReadOnlyMaterials;
  n->PassCount = PassCount;
  n->PretransitingSave = PretransitingSave;
  n->RenderFromIdentity = RenderFromIdentity;
  // Bone nodes are not cloned with the children: the clone makes its own.
  n->JointsUsed = false;
  n->JointChildSceneNodes.clear();
  // checkJoints() resets the mode to 1, so the copied mode is set a second time afterwards.
  if (JointsUsed) {
    n->checkJoints();
    n->JointMode = JointMode;
  }
  // Goes through the setter so that the clone takes its own reference on the callback.
  n->setAnimationEndCallback(LoopCallBack);
  if (Shadow) {
    n->Shadow = Shadow;
    Shadow->grab();
  }
  return n;
}

void CAnimatedMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  IAnimatedMeshSceneNode::serializeAttributes(out, options);
  const io::path meshName =
      SceneManager && SceneManager->getMeshCache() ? SceneManager->getMeshCache()->getMeshName(Mesh).getPath() : io::path();
  // Without a mesh cache the name is empty, which deserializeAttributes() reads as keeping the
  // current mesh.
  out->addString("Mesh", meshName.c_str());
  out->addBool("Looping", Looping);
  out->addBool("ReadOnlyMaterials", ReadOnlyMaterials);
  // Written per millisecond, as stored: 25 frames per second appears as 0.025, and reading takes
  // it back unscaled.
  out->addFloat("FramesPerSecond", FramesPerSecond);
  out->addInt("StartFrame", StartFrame);
  out->addInt("EndFrame", EndFrame);
  // A skinned mesh goes to the tfbx file the options name.
  CSkinnedMesh* skinned = asSkinned(Mesh);
  if (skinned && options && options->Filename) {
    // The mesh gets the scene manager just for the duration of the write and does not keep it.
    skinned->setSceneManager(SceneManager);
    skinned->writeSkinnedMeshMessage(out, options);
    skinned->setSceneManager(nullptr);
  }
}

void CAnimatedMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  IAnimatedMeshSceneNode::deserializeAttributes(in, options);
  Looping = in->getAttributeAsBool("Looping");
  ReadOnlyMaterials = in->getAttributeAsBool("ReadOnlyMaterials");
  FramesPerSecond = in->getAttributeAsFloat("FramesPerSecond");
  // Clamped to the mesh's frames like setFrameLoop.
  const s32 maxFrame = static_cast<s32>(Mesh ? Mesh->getFrameCount() : 1) - 1;
  s32 begin = in->getAttributeAsInt("StartFrame");
  s32 end = in->getAttributeAsInt("EndFrame");
  if (end < begin) {
    const s32 t = begin;
    begin = end;
    end = t;
  }
  StartFrame = core::s32_clamp(begin, 0, maxFrame);
  EndFrame = core::s32_clamp(end, StartFrame, maxFrame);

  // A mesh named otherwise than the current one loads through the scene manager.
  const io::path meshName = in->getAttributeAsStringW("Mesh");
  if (!meshName.empty() && SceneManager && SceneManager->getMeshCache() &&
      meshName != SceneManager->getMeshCache()->getMeshName(Mesh).getPath()) {
    IAnimatedMesh* newMesh = SceneManager->getMesh(meshName);
    // If loading fails the node keeps its present mesh. setMesh() takes its own reference and
    // copies the new mesh's materials.
    if (newMesh) setMesh(newMesh);
  }
}

}  // namespace scene
}  // namespace vela

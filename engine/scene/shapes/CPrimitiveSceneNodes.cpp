// Cube, sphere and volume-light nodes: each owns one generated mesh.
#include "engine/io/IAttributes.h"
#include "engine/scene/shapes/CCubeSceneNode.h"
#include "engine/scene/nodes/CMeshSceneNode.h"
#include "engine/scene/shapes/CSphereSceneNode.h"
#include "engine/scene/shapes/CVolumeLightSceneNode.h"
#include "engine/scene/meshes/IGeometryCreator.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/manager/SceneGeometry.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

IMeshBuffer* firstBuffer(IMesh* mesh) {
  return mesh && mesh->getMeshBufferCount() ? mesh->getMeshBuffer(0) : nullptr;
}

void copyFirstMaterial(IMesh* from, IMesh* to) {
  IMeshBuffer* a = firstBuffer(from);
  IMeshBuffer* b = firstBuffer(to);
  if (a && b) b->getMaterial() = a->getMaterial();
}

video::SMaterial debugMaterial() {
  video::SMaterial m;
  m.Lighting = false;
  m.AntiAliasing = 0;
  return m;
}

}  // namespace

// ---- cube

CCubeSceneNode::CCubeSceneNode(f32 size, ISceneNode* parent, ISceneManager* mgr, s32 id,
                               const core::vector3df& position, const core::vector3df& rotation,
                               const core::vector3df& scale)
    : IMeshSceneNode(parent, mgr, id, position, rotation, scale), Mesh(nullptr), Size(size) {
  setSize();
}

CCubeSceneNode::~CCubeSceneNode() {
  if (Mesh) Mesh->drop();
}

void CCubeSceneNode::setSize() {
  noteNodeChange();
  if (Mesh) Mesh->drop();
  Mesh = sceneGeometryCreator(SceneManager)->createCubeMesh(core::vector3df(Size, Size, Size));
}

void CCubeSceneNode::OnRegisterSceneNode() {
  if (IsVisible && SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_AUTOMATIC);
  ISceneNode::OnRegisterSceneNode();
}

void CCubeSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  IMeshBuffer* mb = firstBuffer(Mesh);
  if (!driver || !mb) return;
  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  video::SMaterial mat = mb->getMaterial();
  if (DebugDataVisible & EDS_HALF_TRANSPARENCY) mat.MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
  driver->setMaterial(mat);
  driver->drawMeshBuffer(mb);

  if (!DebugDataVisible) return;
  video::SMaterial debug = debugMaterial();
  driver->setMaterial(debug);
  if (DebugDataVisible & EDS_BBOX) driver->draw3DBox(mb->getBoundingBox(), video::SColor(0xFFFFFFFF));
  if (DebugDataVisible & EDS_BBOX_BUFFERS) driver->draw3DBox(mb->getBoundingBox(), video::SColor(0xFFBE8080));
  if (DebugDataVisible & EDS_NORMALS) {
    CMeshSceneNode::drawNormals(SceneManager, mb);
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  }
  if (DebugDataVisible & EDS_MESH_WIRE_OVERLAY) {
    debug.Wireframe = true;
    driver->setMaterial(debug);
    driver->drawMeshBuffer(mb);
  }
}

const core::aabbox3df& CCubeSceneNode::getBoundingBox() const {
  static const core::aabbox3df empty(0, 0, 0, 0, 0, 0);
  IMeshBuffer* mb = firstBuffer(Mesh);
  return mb ? mb->getBoundingBox() : empty;
}

video::SMaterial& CCubeSceneNode::getMaterial(u32 i) {
  IMeshBuffer* mb = firstBuffer(Mesh);
  return mb ? mb->getMaterial() : ISceneNode::getMaterial(i);
}

ISceneNode* CCubeSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CCubeSceneNode* nb = new CCubeSceneNode(Size, newParent, newManager, ID, RelativeTranslation);
  nb->cloneMembers(this, newManager);
  copyFirstMaterial(Mesh, nb->Mesh);
  if (newParent) nb->drop();
  return nb;
}

void CCubeSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  IMeshSceneNode::serializeAttributes(out, options);
  out->addFloat("Size", Size);
}

void CCubeSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  f32 newSize = in->getAttributeAsFloat("Size");
  if (newSize < 0.0001f) newSize = 0.0001f;
  if (newSize != Size) {
    Size = newSize;
    setSize();
  }
  IMeshSceneNode::deserializeAttributes(in, options);
}

// ---- sphere

CSphereSceneNode::CSphereSceneNode(f32 radius, u32 polyCountX, u32 polyCountY, ISceneNode* parent,
                                   ISceneManager* mgr, s32 id, const core::vector3df& position,
                                   const core::vector3df& rotation, const core::vector3df& scale)
    : IMeshSceneNode(parent, mgr, id, position, rotation, scale),
      Mesh(nullptr),
      Box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)),
      Radius(radius),
      PolyCountX(polyCountX),
      PolyCountY(polyCountY) {
  Mesh = sceneGeometryCreator(SceneManager)->createSphereMesh(Radius, PolyCountX, PolyCountY);
}

CSphereSceneNode::~CSphereSceneNode() {
  if (Mesh) Mesh->drop();
}

void CSphereSceneNode::OnRegisterSceneNode() {
  if (IsVisible && SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_AUTOMATIC);
  ISceneNode::OnRegisterSceneNode();
}

void CSphereSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  IMeshBuffer* mb = firstBuffer(Mesh);
  if (!driver || !mb) return;
  driver->setMaterial(mb->getMaterial());
  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  driver->drawMeshBuffer(mb);
  if (DebugDataVisible & EDS_BBOX) {
    video::SMaterial m;
    m.Lighting = false;
    driver->setMaterial(m);
    driver->draw3DBox(mb->getBoundingBox(), video::SColor(0xFFFFFFFF));
  }
}

const core::aabbox3df& CSphereSceneNode::getBoundingBox() const { return Mesh ? Mesh->getBoundingBox() : Box; }

video::SMaterial& CSphereSceneNode::getMaterial(u32 i) {
  IMeshBuffer* mb = firstBuffer(Mesh);
  return i == 0 && mb ? mb->getMaterial() : ISceneNode::getMaterial(i);
}

ISceneNode* CSphereSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CSphereSceneNode* nb =
      new CSphereSceneNode(Radius, PolyCountX, PolyCountY, newParent, newManager, ID, RelativeTranslation);
  nb->cloneMembers(this, newManager);
  copyFirstMaterial(Mesh, nb->Mesh);
  if (newParent) nb->drop();
  return nb;
}

void CSphereSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  IMeshSceneNode::serializeAttributes(out, options);
  out->addFloat("Radius", Radius);
  out->addInt("PolyCountX", static_cast<s32>(PolyCountX));
  out->addInt("PolyCountY", static_cast<s32>(PolyCountY));
}

void CSphereSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  f32 oldRadius = Radius;
  const u32 oldX = PolyCountX;
  const u32 oldY = PolyCountY;
  Radius = in->getAttributeAsFloat("Radius");
  PolyCountX = static_cast<u32>(in->getAttributeAsInt("PolyCountX"));
  PolyCountY = static_cast<u32>(in->getAttributeAsInt("PolyCountY"));
  // Older files carry one count for both directions.
  const u32 polyCount = static_cast<u32>(in->getAttributeAsInt("PolyCount"));
  if (PolyCountX == 0 && PolyCountY == 0) PolyCountX = PolyCountY = polyCount;
  if (Radius < 0.0001f) Radius = 0.0001f;
  if (!core::equals(Radius, oldRadius, 0.000001f) || PolyCountX != oldX || PolyCountY != oldY) {
    if (Mesh) Mesh->drop();
    Mesh = sceneGeometryCreator(SceneManager)->createSphereMesh(Radius, PolyCountX, PolyCountY);
  }
  IMeshSceneNode::deserializeAttributes(in, options);
}

// ---- volume light

CVolumeLightSceneNode::CVolumeLightSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const u32 subdivU,
                                             const u32 subdivV, const video::SColor foot,
                                             const video::SColor tail, const core::vector3df& position,
                                             const core::vector3df& rotation, const core::vector3df& scale)
    : IVolumeLightSceneNode(parent, mgr, id, position, rotation, scale),
      Mesh(nullptr),
      LPDistance(8.0f),
      SubdivideU(subdivU),
      SubdivideV(subdivV),
      FootColor(foot),
      TailColor(tail),
      LightDimensions(core::vector3df(1.0f, 1.2f, 1.0f)),
      EmptyBox(0, 0, 0, 0, 0, 0) {
  constructLight();
}

CVolumeLightSceneNode::~CVolumeLightSceneNode() {
  if (Mesh) Mesh->drop();
}

void CVolumeLightSceneNode::constructLight() {
  if (Mesh) Mesh->drop();
  Mesh = sceneGeometryCreator(SceneManager)
             ->createVolumeLightMesh(SubdivideU, SubdivideV, FootColor, TailColor, LPDistance, LightDimensions);
}

void CVolumeLightSceneNode::OnRegisterSceneNode() {
  if (IsVisible && SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_TRANSPARENT);
  ISceneNode::OnRegisterSceneNode();
}

void CVolumeLightSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  IMeshBuffer* mb = firstBuffer(Mesh);
  if (!driver || !mb) return;
  driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  driver->setMaterial(mb->getMaterial());
  driver->drawMeshBuffer(mb);
}

const core::aabbox3df& CVolumeLightSceneNode::getBoundingBox() const {
  return Mesh ? Mesh->getBoundingBox() : EmptyBox;
}

video::SMaterial& CVolumeLightSceneNode::getMaterial(u32 i) {
  // Only buffer 0 exists; any other index answers the shared default material.
  IMeshBuffer* mb = i == 0 ? firstBuffer(Mesh) : nullptr;
  return mb ? mb->getMaterial() : ISceneNode::getMaterial(i);
}

void CVolumeLightSceneNode::setSubDivideU(const u32 inU) {
  if (inU == SubdivideU) return;
  SubdivideU = inU;
  constructLight();
}

void CVolumeLightSceneNode::setSubDivideV(const u32 inV) {
  if (inV == SubdivideV) return;
  SubdivideV = inV;
  constructLight();
}

void CVolumeLightSceneNode::setFootColor(const video::SColor inColor) {
  if (inColor == FootColor) return;
  FootColor = inColor;
  constructLight();
}

void CVolumeLightSceneNode::setTailColor(const video::SColor inColor) {
  if (inColor == TailColor) return;
  TailColor = inColor;
  constructLight();
}

ISceneNode* CVolumeLightSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CVolumeLightSceneNode* nb = new CVolumeLightSceneNode(newParent, newManager, ID, SubdivideU, SubdivideV,
                                                        FootColor, TailColor, RelativeTranslation);
  nb->cloneMembers(this, newManager);
  copyFirstMaterial(Mesh, nb->Mesh);
  if (newParent) nb->drop();
  return nb;
}

void CVolumeLightSceneNode::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  IVolumeLightSceneNode::serializeAttributes(out, options);
  out->addFloat("lpDistance", LPDistance);
  out->addInt("subDivideU", static_cast<s32>(SubdivideU));
  out->addInt("subDivideV", static_cast<s32>(SubdivideV));
  out->addColor("footColor", FootColor);
  out->addColor("tailColor", TailColor);
  out->addVector3d("lightDimension", LightDimensions);
}

void CVolumeLightSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  LPDistance = in->getAttributeAsFloat("lpDistance");
  if (LPDistance < 8.0f) LPDistance = 8.0f;
  SubdivideU = static_cast<u32>(in->getAttributeAsInt("subDivideU"));
  if (SubdivideU == 0) SubdivideU = 1;
  SubdivideV = static_cast<u32>(in->getAttributeAsInt("subDivideV"));
  if (SubdivideV == 0) SubdivideV = 1;
  FootColor = in->getAttributeAsColor("footColor");
  TailColor = in->getAttributeAsColor("tailColor");
  LightDimensions = in->getAttributeAsVector3d("lightDimension");
  constructLight();
  IVolumeLightSceneNode::deserializeAttributes(in, options);
}

}  // namespace scene
}  // namespace vela

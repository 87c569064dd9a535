// Sky box and sky dome: backgrounds drawn around the camera in the sky-box pass.
#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/core/quaternion.h"
#include "engine/scene/shapes/CSkyBoxSceneNode.h"
#include "engine/scene/shapes/CSkyDomeSceneNode.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

// ---- sky box

CSkyBoxSceneNode::CSkyBoxSceneNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                   video::ITexture* right, video::ITexture* front, video::ITexture* back,
                                   ISceneNode* parent, ISceneManager* mgr, s32 id)
    : ISceneNode(parent, mgr, id), Box(0, 0, 0, 0, 0, 0) {
  setAutomaticCulling(EAC_OFF);
  for (u16 i = 0; i < 4; ++i) Indices[i] = i;

  video::SMaterial face;
  face.Lighting = false;
  face.ZBuffer = video::ECFN_NEVER;
  face.ZWriteEnable = false;
  face.AntiAliasing = 0;
  face.TextureLayer[0].TextureWrapU = video::ETC_CLAMP_TO_EDGE;
  face.TextureLayer[0].TextureWrapV = video::ETC_CLAMP_TO_EDGE;

  // Half a texel in from the edges hides the seams between faces.
  video::ITexture* textures[6] = {front, left, back, right, top, bottom};
  f32 p = 0.0f;
  for (video::ITexture* t : textures)
    if (t) {
      p = 1.0f / (static_cast<f32>(t->getSize().Width) * 1.5f);
      break;
    }
  const f32 t = 1.0f - p;
  const f32 o = p;
  for (u32 i = 0; i < 6; ++i) {
    Materials[i] = face;
    Materials[i].setTexture(0, textures[i]);
  }

  struct Corner {
    f32 x, y, z, u, v;
  };
  const core::vector3df normals[6] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  const Corner corners[24] = {
      {-1, -1, -1, t, t}, {1, -1, -1, o, t}, {1, 1, -1, o, o}, {-1, 1, -1, t, o},   // front
      {1, -1, -1, t, t},  {1, -1, 1, o, t},  {1, 1, 1, o, o},  {1, 1, -1, t, o},    // left
      {1, -1, 1, t, t},   {-1, -1, 1, o, t}, {-1, 1, 1, o, o}, {1, 1, 1, t, o},     // back
      {-1, -1, 1, t, t},  {-1, -1, -1, o, t}, {-1, 1, -1, o, o}, {-1, 1, 1, t, o},  // right
      {1, 1, -1, t, t},   {1, 1, 1, o, t},   {-1, 1, 1, o, o}, {-1, 1, -1, t, o},   // top
      {1, -1, 1, o, o},   {1, -1, -1, t, o}, {-1, -1, -1, t, t}, {-1, -1, 1, o, t}  // bottom
  };
  for (u32 i = 0; i < 24; ++i) {
    const core::vector3df& n = normals[i / 4];
    Vertices[i] = video::S3DVertex(corners[i].x, corners[i].y, corners[i].z, n.X, n.Y, n.Z,
                                   video::SColor(0xFFFFFFFF), corners[i].u, corners[i].v);
  }
}

void CSkyBoxSceneNode::OnRegisterSceneNode() {
  if (IsVisible && SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_SKY_BOX);
  ISceneNode::OnRegisterSceneNode();
}

void CSkyBoxSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
  if (!driver || !camera) return;

  if (!camera->isOrthogonal()) {
    core::CMatrix4 translate(AbsoluteTransformation);
    translate.setTranslation(camera->getAbsolutePosition());
    const f32 d = (camera->getNearValue() + camera->getFarValue()) * 0.5f;
    core::CMatrix4 scale;
    scale.setScale(core::vector3df(d, d, d));
    driver->setTransform(video::ETS_WORLD, translate * scale);
    for (u32 i = 0; i < 6; ++i) {
      driver->setMaterial(Materials[i]);
      driver->drawVertexPrimitiveList(&Vertices[i * 4], 4, Indices, 2, video::EVT_STANDARD,
                                      video::EPT_TRIANGLE_FAN, video::EIT_16BIT);
    }
    return;
  }

  // An orthographic view shows the one face it looks at as a flat image.
  core::vector3df look = camera->getTarget() - camera->getAbsolutePosition();
  look.normalize();
  const core::vector3df a(std::fabs(look.X), std::fabs(look.Y), std::fabs(look.Z));
  u32 idx;
  if (a.X >= a.Y && a.X >= a.Z)
    idx = look.X > 0 ? 0 : 2;
  else if (a.Y >= a.Z)
    idx = look.Y > 0 ? 4 : 5;
  else
    idx = look.Z > 0 ? 1 : 3;
  video::ITexture* tex = Materials[idx].getTexture(0);
  if (!tex) return;
  const core::dimension2du& target = driver->getCurrentRenderTargetSize();
  const core::rect<s32> dest(-1, 0, static_cast<s32>(target.Width) - 1, static_cast<s32>(target.Height));
  const core::rect<s32> source(0, 0, static_cast<s32>(tex->getSize().Width), static_cast<s32>(tex->getSize().Height));
  driver->draw2DImage(tex, dest, source);
}

ISceneNode* CSkyBoxSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CSkyBoxSceneNode* nb =
      new CSkyBoxSceneNode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, newParent, newManager, ID);
  nb->cloneMembers(this, newManager);
  for (u32 i = 0; i < 6; ++i) nb->Materials[i] = Materials[i];
  if (newParent) nb->drop();
  return nb;
}

// ---- sky dome

CSkyDomeSceneNode::CSkyDomeSceneNode(video::ITexture* texture, u32 horiRes, u32 vertRes, f32 texturePercentage,
                                     f32 spherePercentage, f32 radius, ISceneNode* parent, ISceneManager* mgr,
                                     s32 id)
    : ISceneNode(parent, mgr, id),
      Buffer(new CDynamicMeshBuffer(video::EVT_STANDARD, video::EIT_16BIT)),
      HorizontalResolution(horiRes),
      VerticalResolution(vertRes),
      TexturePercentage(texturePercentage),
      SpherePercentage(spherePercentage),
      Radius(radius) {
  setAutomaticCulling(EAC_OFF);
  Buffer->Material.Lighting = false;
  Buffer->Material.ZBuffer = video::ECFN_NEVER;
  Buffer->Material.ZWriteEnable = false;
  Buffer->Material.AntiAliasing = 0;
  Buffer->Material.setTexture(0, texture);
  Buffer->setBoundingBox(core::aabbox3df(0, 0, 0, 0, 0, 0));
  generateMesh();
}

CSkyDomeSceneNode::~CSkyDomeSceneNode() { Buffer->drop(); }

void CSkyDomeSceneNode::generateMesh() {
  IVertexBuffer& vertices = Buffer->getVertexBuffer();
  IIndexBuffer& indices = Buffer->getIndexBuffer();
  vertices.set_used(0);
  indices.set_used(0);
  const u32 H = HorizontalResolution;
  const u32 V = VerticalResolution;
  if (SpherePercentage < 0.f) SpherePercentage = -SpherePercentage;
  if (SpherePercentage > 2.f) SpherePercentage = 2.f;
  // Without resolution there is no dome to make.
  if (H == 0 || V == 0) return;
  const f32 azimuthStep = (core::PI * 2.f) / static_cast<f32>(H);
  const f32 elevationStep = SpherePercentage * core::HALF_PI / static_cast<f32>(V);
  // 16-bit indices reach 65536 vertices; finer domes index with 32 bits.
  indices.setType((H + 1) * (V + 1) > 65536 ? video::EIT_32BIT : video::EIT_16BIT);
  vertices.reallocate((H + 1) * (V + 1));
  indices.reallocate(3 * (2 * V - 1) * H);

  video::S3DVertex vtx;
  vtx.Color = video::SColor(0xFFFFFFFF);
  f32 azimuth = 0.f;
  for (u32 k = 0; k <= H; ++k) {
    f32 elevation = core::HALF_PI;
    const f32 tcU = static_cast<f32>(k) / static_cast<f32>(H);
    const f32 sinA = std::sin(azimuth);
    const f32 cosA = std::cos(azimuth);
    for (u32 j = 0; j <= V; ++j) {
      const f32 cosE = Radius * std::cos(elevation);
      vtx.Pos.set(cosE * sinA, Radius * std::sin(elevation), cosE * cosA);
      vtx.Normal = -vtx.Pos;
      if (!core::equals(vtx.Normal.getLengthSQ(), 0.f, 1e-8f)) vtx.Normal.normalize();
      vtx.TCoords.set(tcU, static_cast<f32>(j) * TexturePercentage / static_cast<f32>(V));
      vertices.push_back(vtx);
      elevation -= elevationStep;
    }
    azimuth += azimuthStep;
  }

  const u32 n = V + 1;
  for (u32 k = 0; k < H; ++k) {
    const u32 b = k * n;
    indices.push_back(b + n + 1);
    indices.push_back(b + 1);
    indices.push_back(b);
    for (u32 j = 1; j < V; ++j) {
      indices.push_back(b + n + 1 + j);
      indices.push_back(b + 1 + j);
      indices.push_back(b + j);
      indices.push_back(b + n + j);
      indices.push_back(b + n + 1 + j);
      indices.push_back(b + j);
    }
  }
  Buffer->setHardwareMappingHint(EHM_STATIC, EBT_VERTEX_AND_INDEX);
}

void CSkyDomeSceneNode::OnRegisterSceneNode() {
  if (IsVisible && SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_SKY_BOX);
  ISceneNode::OnRegisterSceneNode();
}

void CSkyDomeSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
  if (!driver || !camera) return;
  if (!camera->isOrthogonal()) {
    core::CMatrix4 mat(AbsoluteTransformation);
    mat.setTranslation(camera->getAbsolutePosition());
    driver->setTransform(video::ETS_WORLD, mat);
    driver->setMaterial(Buffer->Material);
    driver->drawMeshBuffer(Buffer);
  }
  if (!DebugDataVisible) return;
  video::SMaterial debug;
  debug.Lighting = false;
  driver->setMaterial(debug);
  if (DebugDataVisible & EDS_NORMALS) {
    // One arrow mesh in the manager's cache, made on first use.
    IAnimatedMesh* arrows = SceneManager->addArrowMesh("__debugnormal2", video::SColor(0xFFECEC00),
                                                       video::SColor(0xFF999900), 4, 8, 40.f, 24.f, 2.f, 12.f);
    if (!arrows) arrows = SceneManager->getMesh("__debugnormal2");
    IMesh* arrow = arrows ? arrows->getMesh(0, 255, -1, -1) : nullptr;
    if (arrow) {
      const IVertexBuffer& vertices = Buffer->getVertexBuffer();
      for (u32 i = 0; i < vertices.size(); ++i) {
        const video::S3DVertex& v = vertices[i];
        core::quaternion q(v.Normal.X, 0.f, -v.Normal.X, 1.f + v.Normal.Y);
        q.normalize();
        core::CMatrix4 m = q.getMatrix();
        m.setTranslation(v.Pos);
        driver->setTransform(video::ETS_WORLD, AbsoluteTransformation * m);
        for (u32 b = 0; b < arrow->getMeshBufferCount(); ++b) driver->drawMeshBuffer(arrow->getMeshBuffer(b));
      }
    }
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  }
  if (DebugDataVisible & EDS_MESH_WIRE_OVERLAY) {
    debug.Wireframe = true;
    driver->setMaterial(debug);
    driver->drawMeshBuffer(Buffer);
  }
}

ISceneNode* CSkyDomeSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CSkyDomeSceneNode* nb =
      new CSkyDomeSceneNode(Buffer->Material.getTexture(0), HorizontalResolution, VerticalResolution,
                            TexturePercentage, SpherePercentage, Radius, newParent, newManager, ID);
  nb->cloneMembers(this, newManager);
  if (newParent) nb->drop();
  return nb;
}

void CSkyDomeSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  ISceneNode::serializeAttributes(out, options);
  out->addInt("HorizontalResolution", static_cast<s32>(HorizontalResolution));
  out->addInt("VerticalResolution", static_cast<s32>(VerticalResolution));
  out->addFloat("TexturePercentage", TexturePercentage);
  out->addFloat("SpherePercentage", SpherePercentage);
  out->addFloat("Radius", Radius);
}

void CSkyDomeSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  HorizontalResolution = static_cast<u32>(in->getAttributeAsInt("HorizontalResolution"));
  VerticalResolution = static_cast<u32>(in->getAttributeAsInt("VerticalResolution"));
  TexturePercentage = in->getAttributeAsFloat("TexturePercentage");
  SpherePercentage = in->getAttributeAsFloat("SpherePercentage");
  Radius = in->getAttributeAsFloat("Radius");
  ISceneNode::deserializeAttributes(in, options);
  generateMesh();
}

}  // namespace scene
}  // namespace vela

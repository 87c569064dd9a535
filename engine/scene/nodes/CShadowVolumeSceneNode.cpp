/*
 * Builds stencil shadow volumes on the CPU from a mesh and hands them to the video driver.
 * updateShadowVolumes merges the mesh buffers into one vertex and one index array, moves each
 * nearby shadow-casting light into the parent's local space and has createShadowVolume extrude the
 * mesh away from it. render then draws the stored volumes under the parent's transformation, so an
 * update has to come first and a moved light or changed mesh shows only after the next one. Arrays
 * and volumes are kept between updates for reuse; the counters, not the array sizes, tell how much
 * is valid.
 */
#include "engine/scene/nodes/CShadowVolumeSceneNode.h"

#include <new>

#include "engine/core/triangle3d.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/materials/SLight.h"

namespace vela {
namespace scene {

namespace {

// Grows an array to n entries; never shrinks it.
template <class T>
void growTo(core::array<T>& a, u32 n) {
  if (n > a.size()) a.set_used(n);
}

core::vector3df* allocatePoints(u32 n) {
  // Zero points need no memory; otherwise a failed allocation also gives null instead of throwing,
  // and createShadowVolume copes with null by storing nothing.
  if (n == 0) return nullptr;
  return new (std::nothrow) core::vector3df[n]();
}

}  // namespace

CShadowVolumeSceneNode::CShadowVolumeSceneNode(const IMesh* shadowMesh, ISceneNode* parent, ISceneManager* mgr,
                                               s32 id, bool zfailMethod, f32 infinity)
    : IShadowVolumeSceneNode(parent, mgr, id),
      Box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f),
      ShadowMesh(shadowMesh),
      IndexCount(0),
      VertexCount(0),
      ShadowVolumesUsed(0),
      Infinity(infinity),
      UseZFailMethod(zfailMethod) {
  if (ShadowMesh) ShadowMesh->grab();
  // Zero is EAC_OFF. Box is a fixed cube from -1 to 1 that never follows the volumes, so culling
  // by it would drop shadows that are still in view.
  setAutomaticCulling(0);
}

CShadowVolumeSceneNode::~CShadowVolumeSceneNode() {
  if (ShadowMesh) ShadowMesh->drop();
  // SShadowVolume has no destructor, so the point arrays are freed here, over the whole array and
  // not just the volumes used last.
  for (u32 i = 0; i < ShadowVolumes.size(); ++i) delete[] ShadowVolumes[i].Points;
}

void CShadowVolumeSceneNode::setShadowMesh(const IMesh* mesh) {
  // Without this test, setting the current mesh again could drop its last reference just before
  // grabbing it. Existing volumes stay as they are until updateShadowVolumes runs.
  if (mesh == ShadowMesh) return;
  if (ShadowMesh) ShadowMesh->drop();
  ShadowMesh = mesh;
  if (ShadowMesh) ShadowMesh->grab();
}

void CShadowVolumeSceneNode::updateShadowVolumes() {
  // The counters are cleared before the early returns, so a missing mesh or driver leaves no
  // volumes and render draws nothing.
  IndexCount = 0;
  VertexCount = 0;
  ShadowVolumesUsed = 0;
  if (!ShadowMesh) return;

  const u32 bufferCount = ShadowMesh->getMeshBufferCount();
  u32 totalIndices = 0;
  u32 totalVertices = 0;
  for (u32 i = 0; i < bufferCount; ++i) {
    const IMeshBuffer* mb = ShadowMesh->getMeshBuffer(i);
    if (!mb) continue;
    totalIndices += mb->getIndexCount();
    totalVertices += mb->getVertexCount();
  }
  // The copy loop below writes by index, so both arrays must already have their full length.
  growTo(Vertices, totalVertices);
  growTo(Indices, totalIndices);

  for (u32 i = 0; i < bufferCount; ++i) {
    const IMeshBuffer* mb = ShadowMesh->getMeshBuffer(i);
    if (!mb) continue;
    const u32 n = mb->getIndexCount();
    const u16* idx16 = mb->getIndices();
    if (idx16) {
      // getIndices returns a 16-bit pointer for either index type; for 32-bit buffers it has to be
      // read as u32.
      if (mb->getIndexType() == video::EIT_32BIT) {
        const u32* idx32 = reinterpret_cast<const u32*>(idx16);
        // Indices are shifted by the vertices copied so far: after a first buffer of 100 vertices,
        // index 3 of the second becomes 103. VertexCount must therefore grow only after the
        // buffer's indices are done.
        for (u32 k = 0; k < n; ++k) Indices[IndexCount++] = idx32[k] + VertexCount;
      } else {
        for (u32 k = 0; k < n; ++k) Indices[IndexCount++] = static_cast<u32>(idx16[k]) + VertexCount;
      }
    }
    const u32 vc = mb->getVertexCount();
    for (u32 k = 0; k < vc; ++k) Vertices[VertexCount++] = mb->getPosition(k);
  }

  ISceneNode* parent = getParent();
  core::CMatrix4 mat = parent ? parent->getAbsoluteTransformation() : AbsoluteTransformation;
  const core::vector3df parentPos = parent ? parent->getAbsolutePosition() : getAbsolutePosition();
  core::CMatrix4 inverse;
  // Light positions are in world space but the copied vertices are local, so the inverse brings
  // the lights to the vertices.
  if (mat.getInverse(inverse)) mat = inverse;

  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver) return;
  const u32 lights = driver->getDynamicLightCount();
  for (u32 i = 0; i < lights; ++i) {
    const video::SLight& light = driver->getDynamicLight(i);
    if (!light.CastShadows) continue;
    const f32 distSQ = light.Position.getDistanceFromSQ(parentPos);
    // Compares squares to avoid a root: with a radius of 10 the limit is 400, so lights more than
    // 20 units from the parent are skipped.
    if (core::abs_(distSQ) > light.Radius * light.Radius * 4.0f) continue;
    core::vector3df lpos = light.Position;
    mat.transformVect(lpos);
    createShadowVolume(lpos);
  }
}

void CShadowVolumeSceneNode::createShadowVolume(const core::vector3df& light) {
  // Five points per index: a cube of 12 triangles has 36 indices and gets room for 180 points.
  const u32 capacity = IndexCount * 5;
  SShadowVolume* svp;
  if (ShadowVolumes.size() > ShadowVolumesUsed) {
    // An earlier volume is reused, and its points are reallocated only when the mesh now needs
    // more room than it has.
    svp = &ShadowVolumes[ShadowVolumesUsed];
    svp->Count = 0;
    if (svp->Size < capacity) {
      delete[] svp->Points;
      svp->Size = capacity;
      svp->Points = allocatePoints(capacity);
    }
  } else {
    SShadowVolume sv;
    sv.Size = capacity;
    sv.Points = allocatePoints(capacity);
    // The array receives a copy of the struct with the same pointer, and the node's destructor
    // frees it. The address is taken after the push because growing may move the elements.
    ShadowVolumes.push_back(sv);
    svp = &ShadowVolumes.getLast();
  }
  ++ShadowVolumesUsed;

  SShadowVolume& sv = *svp;
  const u32 faces = IndexCount / 3;
  growTo(Edges, faces * 6);
  u32 edgeCount = 0;

  core::vector3df ls = light * Infinity;
  // A light at the local origin would give a zero vector, against which no face could be told from
  // another; a tiny diagonal stands in for the face test.
  if (ls.equals(core::vector3df(0, 0, 0), 1e-6f)) ls = core::vector3df(0.0001f, 0.0001f, 0.0001f);

  // Groups of six points are stored only while they fit.
  auto room = [&sv]() { return sv.Points && sv.Count + 5 < sv.Size; };

  for (u32 t = 0; t < faces; ++t) {
    const u32 i0 = Indices[3 * t];
    const u32 i1 = Indices[3 * t + 1];
    const u32 i2 = Indices[3 * t + 2];
    // A buffer index past the vertices would read outside the copied mesh.
    if (i0 >= VertexCount || i1 >= VertexCount || i2 >= VertexCount) continue;
    const core::vector3df& a = Vertices[i0];
    const core::vector3df& b = Vertices[i1];
    const core::vector3df& c = Vertices[i2];
    core::vector3df normal = (b - a).crossProduct(c - a);
    if (!core::iszero(normal.getLengthSQ(), 1e-8f)) normal.normalize();
    // Faces turned towards the light are skipped; those facing away or edge-on go on. The light's
    // direction is taken from the local origin, the same for the whole mesh.
    if (normal.dotProduct(ls) > 0.f) continue;

    // Edges are entered per face without merging, so an edge shared by two kept faces appears
    // twice.
    Edges[2 * edgeCount] = i0;
    Edges[2 * edgeCount + 1] = i1;
    ++edgeCount;
    Edges[2 * edgeCount] = i1;
    Edges[2 * edgeCount + 1] = i2;
    ++edgeCount;
    Edges[2 * edgeCount] = i2;
    Edges[2 * edgeCount + 1] = i0;
    ++edgeCount;

    // Z-fail needs closed volumes: the face itself is added with reversed winding (a, c, b) as one
    // cap and its extruded copy as the other.
    if (UseZFailMethod && room()) {
      sv.Points[sv.Count++] = a;
      sv.Points[sv.Count++] = c;
      sv.Points[sv.Count++] = b;
      sv.Points[sv.Count++] = a - ls;
      sv.Points[sv.Count++] = b - ls;
      sv.Points[sv.Count++] = c - ls;
    }
  }

  const core::vector3df extrude = light * Infinity;
  for (u32 e = 0; e < edgeCount; ++e) {
    if (!room()) break;
    const core::vector3df& p1 = Vertices[Edges[2 * e]];
    const core::vector3df& p2 = Vertices[Edges[2 * e + 1]];
    const core::vector3df p3 = p1 - extrude;
    const core::vector3df p4 = p2 - extrude;
    // Two triangles, p1 p2 p3 and p2 p4 p3, form the wall between the edge and its extruded copy.
    sv.Points[sv.Count++] = p1;
    sv.Points[sv.Count++] = p2;
    sv.Points[sv.Count++] = p3;
    sv.Points[sv.Count++] = p2;
    sv.Points[sv.Count++] = p4;
    sv.Points[sv.Count++] = p3;
  }
}

void CShadowVolumeSceneNode::OnRegisterSceneNode() {
  if (IsVisible) {
    if (SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_SHADOW);
    ISceneNode::OnRegisterSceneNode();
  }
}

void CShadowVolumeSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!ShadowVolumesUsed || !driver) return;
  ISceneNode* parent = getParent();
  // The points are in the parent's local space, so they need the same matrix whose inverse moved
  // the lights.
  const core::CMatrix4& world = parent ? parent->getAbsoluteTransformation() : AbsoluteTransformation;
  driver->setTransform(video::ETS_WORLD, world);
  for (u32 i = 0; i < ShadowVolumesUsed; ++i)
    driver->drawStencilShadowVolume(ShadowVolumes[i].Points, ShadowVolumes[i].Count, UseZFailMethod);

  if (DebugDataVisible & EDS_MESH_WIRE_OVERLAY) {
    // The volumes as white wire triangles over the scene.
    video::SMaterial m;
    m.Lighting = false;
    m.Wireframe = true;
    m.ZBuffer = video::ECFN_LESSEQUAL;
    driver->setMaterial(m);
    for (u32 i = 0; i < ShadowVolumesUsed; ++i) {
      const SShadowVolume& sv = ShadowVolumes[i];
      if (!sv.Points) continue;
      // Testing p + 2 ends the loop before an incomplete triangle, and with a count of 0 it does
      // not underflow as Count - 2 would.
      for (u32 p = 0; p + 2 < sv.Count; p += 3)
        driver->draw3DTriangle(core::triangle3df(sv.Points[p], sv.Points[p + 1], sv.Points[p + 2]),
                               video::SColor(255, 255, 255, 255));
    }
  }
}

}  // namespace scene
}  // namespace vela

// The terrain node: transformation of the grid, patch LODs from the camera,
// index lists, height queries, attributes, drawing. Loading lives in
// CTerrainSceneNodeLoad.cpp.
#include "engine/scene/terrain/CTerrainSceneNode.h"

#include <cmath>
#include <cstdio>

#include "engine/core/quaternion.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/os.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/terrain/CTerrainTriangleSelector.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/scene/nodes/SViewFrustum.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

// 2^lod vertices; huge LODs (setPatchLOD takes any value) stay a valid step
// that covers the whole patch.
u32 lodStep(s32 lod) {
  // LOD 3 steps by 8 vertices. Shifting a 32-bit value by 32 or more is undefined, hence the cap
  // at 2^30, which also leaves room to add a step to a vertex index without wrapping.
  if (lod <= 0) return 1u;
  return lod >= 30 ? (1u << 30) : (1u << lod);
}

// An inverted box: the first point added becomes both its smallest and its largest corner, so (3,
// 4, 5) gives a box of that single point.
const core::aabbox3df kResetBox(999999.9f, 999999.9f, 999999.9f, -999999.9f, -999999.9f, -999999.9f);

}  // namespace

// Mesh starts as an empty mesh, not as null, which is why the methods below test its buffer count
// and not the pointer. The old camera values lie far outside usual ones, so the first comparison
// in updatePatchLODs counts as a change.
CTerrainSceneNode::CTerrainSceneNode(ISceneNode* parent, ISceneManager* mgr, io::IFileSystem* fs, s32 id, s32 maxLOD,
                                     s32 patchSize, const core::vector3df& position, const core::vector3df& rotation,
                                     const core::vector3df& scale)
    // The vertices carry position, rotation and scale themselves: the node's own
    // relative transform stays identity so boxes and picking apply it once.
    : ITerrainSceneNode(parent, mgr, id),
      TerrainData(patchSize, maxLOD, position, rotation, scale),
      Mesh(new SMesh()),
      RenderBuffer(new CDynamicMeshBuffer(video::EVT_2TCOORDS, video::EIT_16BIT)),
      IndicesToRender(0),
      DynamicSelectorUpdate(false),
      LODDistancesOverridden(false),
      UseDefaultRotationPivot(true),
      ForceRecalculation(false),
      OldCameraPosition(-99999.9f, -99999.9f, -99999.9f),
      OldCameraRotation(-99999.9f, -99999.9f, -99999.9f),
      OldCameraUp(-99999.9f, -99999.9f, -99999.9f),
      OldCameraFOV(-99999.9f),
      CameraMovementDelta(10.0f),
      CameraRotationDelta(1.0f),
      CameraFOVDelta(0.1f),
      TextureScale1(1.0f),
      TextureScale2(1.0f),
      FileSystem(fs) {
  VELA_SET_DEBUG_NAME("CTerrainSceneNode");
  // Culled per patch.
  setAutomaticCulling(0);
  // Vertices change on a transform or a texture rescale, but indices are rewritten whenever patch
  // LODs change.
  RenderBuffer->setHardwareMappingHint(EHM_STATIC, EBT_VERTEX);
  RenderBuffer->setHardwareMappingHint(EHM_DYNAMIC, EBT_INDEX);
  if (FileSystem) FileSystem->grab();
}

CTerrainSceneNode::~CTerrainSceneNode() {
  delete[] TerrainData.Patches;
  if (FileSystem) FileSystem->drop();
  if (Mesh) Mesh->drop();
  if (RenderBuffer) RenderBuffer->drop();
}

// Materials.

video::SMaterial& CTerrainSceneNode::getMaterial(u32 i) {
  // Without a height map there is no buffer: the shared default stands in.
  if (i >= Mesh->getMeshBufferCount()) return ISceneNode::getMaterial(i);
  // render hands this same material to the driver, so a change made through the reference shows at
  // the next draw.
  return Mesh->getMeshBuffer(i)->getMaterial();
}

u32 CTerrainSceneNode::getMaterialCount() const { return Mesh->getMeshBufferCount(); }

IMesh* CTerrainSceneNode::getMesh() { return Mesh; }

IMeshBuffer* CTerrainSceneNode::getRenderBuffer() { return RenderBuffer; }

// Transformation.

void CTerrainSceneNode::setScale(const core::vector3df& scale) {
  // Scaling changes the slopes, so the normals are computed anew once the positions are in place.
  // ForceRecalculation makes the next updatePatchLODs run even if the camera has not moved, since
  // the patch boxes have changed.
  TerrainData.Scale = scale;
  applyTransformation();
  computeNormals(RenderBuffer);
  ForceRecalculation = true;
}

void CTerrainSceneNode::setRotation(const core::vector3df& rotation) {
  TerrainData.Rotation = rotation;
  applyTransformation();
  ForceRecalculation = true;
}

void CTerrainSceneNode::setPosition(const core::vector3df& newpos) {
  TerrainData.Position = newpos;
  applyTransformation();
  ForceRecalculation = true;
}

// Turns off the automatic pivot, so computePatchBounds leaves this one alone. No vertex moves
// here; the next applyTransformation uses the new pivot.
void CTerrainSceneNode::setRotationPivot(const core::vector3df& pivot) {
  UseDefaultRotationPivot = false;
  TerrainData.RotationPivot = pivot;
}

// Computes each render vertex from the untransformed source, so repeated calls do not add up. A
// point is scaled, moved, taken relative to the pivot, rotated and put back: source X 2 with scale
// 10, position 5 and pivot 15 becomes 2 * 10 + 5 - 15 = 10, and without rotation ends at 25.
void CTerrainSceneNode::applyTransformation() {
  if (!Mesh->getMeshBufferCount()) return;
  core::CMatrix4 m;
  m.setRotationDegrees(TerrainData.Rotation);
  const IMeshBuffer* source = Mesh->getMeshBuffer(0);
  IVertexBuffer& out = RenderBuffer->getVertexBuffer();
  const u32 n = core::min_(source->getVertexCount(), out.size());
  const core::vector3df& pivot = TerrainData.RotationPivot;
  for (u32 i = 0; i < n; ++i) {
    const core::vector3df p = source->getPosition(i) * TerrainData.Scale + TerrainData.Position - pivot;
    out[i].Pos.set(m[0] * p.X + m[1] * p.Y + m[2] * p.Z, m[4] * p.X + m[5] * p.Y + m[6] * p.Z,
                   m[8] * p.X + m[9] * p.Y + m[10] * p.Z);
    out[i].Pos += pivot;
  }
  // The default distances depend on the scale, and the bounds are read from the positions just
  // written. computePatchBounds may also change the pivot that the loop reads, so it has to come
  // after it.
  computeLODDistances();
  computePatchBounds();
  RenderBuffer->setDirty(EBT_VERTEX);
}

// LOD distances: one entry per LOD, always. Overridden entries are kept;
// levels that were never set get the default distance.

f64 CTerrainSceneNode::defaultLODDistance(s32 lod) const {
  // Returns a squared distance. The factor k runs 1, 2, 4, 5, 7 for LODs 0 to 4; with PatchSize 17
  // and scale 1, LOD 2 gives 289 * 16 = 4624, so it starts 68 units away.
  const f64 k = static_cast<f64>(lod + lod / 2 + 1);
  const f64 size = static_cast<f64>(TerrainData.PatchSize);
  return size * size * static_cast<f64>(TerrainData.Scale.X) * static_cast<f64>(TerrainData.Scale.Z) * k * k;
}

// Without overrides the table is refilled and so follows a changed scale. With overrides, entries
// already there keep their value even when the scale changes.
void CTerrainSceneNode::computeLODDistances() {
  core::array<f64>& table = TerrainData.LODDistances;
  const u32 levels = TerrainData.MaxLOD > 0 ? static_cast<u32>(TerrainData.MaxLOD) : 0u;
  if (!LODDistancesOverridden) table.set_used(0);
  if (table.size() > levels) table.set_used(levels);
  for (u32 i = table.size(); i < levels; ++i) table.push_back(defaultLODDistance(static_cast<s32>(i)));
}

// Takes a plain distance and stores its square: 100 is kept as 10000. The table is completed
// first, so that the entry exists when it is written.
bool CTerrainSceneNode::setLODDistance(s32 LOD, f64 newDistance) {
  LODDistancesOverridden = true;
  if (LOD < 0 || LOD > TerrainData.MaxLOD - 1) return false;
  computeLODDistances();
  TerrainData.LODDistances[static_cast<u32>(LOD)] = newDistance * newDistance;
  return true;
}

// Patches.

void CTerrainSceneNode::createPatches() {
  // Neighbouring patches share a line of vertices, so Size - 1 intervals are divided: 257 vertices
  // with a PatchEdge of 16 give 16 patches a side. Leftover intervals belong to no patch. Links
  // into the old array die here, and computePatchBounds has to fill the new patches.
  const s32 edge = TerrainData.PatchEdge;
  TerrainData.PatchCount = edge > 0 && TerrainData.Size > 1 ? (TerrainData.Size - 1) / edge : 0;
  delete[] TerrainData.Patches;
  TerrainData.Patches = nullptr;
  if (TerrainData.PatchCount > 0) TerrainData.Patches = new STerrainPatch[TerrainData.PatchCount * TerrainData.PatchCount];
}

// Rebuilds boxes, centres and neighbour links from RenderBuffer, whose vertices must already be
// transformed. Patches go back to LOD 0, so levels set by hand or by the camera are lost until the
// next update.
void CTerrainSceneNode::computePatchBounds() {
  TerrainData.BoundingBox = kResetBox;
  IndicesOutdated = true;
  const s32 count = TerrainData.PatchCount;
  const s32 edge = TerrainData.PatchEdge;
  const s32 size = TerrainData.Size;
  const IVertexBuffer& vertices = RenderBuffer->getVertexBuffer();
  for (s32 pr = 0; pr < count; ++pr) {
    for (s32 pc = 0; pc < count; ++pc) {
      STerrainPatch& patch = TerrainData.Patches[pr * count + pc];
      patch.CurrentLOD = 0;
      patch.BoundingBox = kResetBox;
      for (s32 r = pr * edge; r <= (pr + 1) * edge; ++r)
        for (s32 c = pc * edge; c <= (pc + 1) * edge; ++c)
          patch.BoundingBox.addInternalPoint(vertices[static_cast<u32>(r * size + c)].Pos);
      TerrainData.BoundingBox.addInternalPoint(patch.BoundingBox.MaxEdge);
      TerrainData.BoundingBox.addInternalPoint(patch.BoundingBox.MinEdge);
      patch.Center = (patch.BoundingBox.MinEdge + patch.BoundingBox.MaxEdge) * 0.5f;
      // Patches at the rim get null links, which the stitching reads as having no coarser
      // neighbour.
      patch.Top = pr > 0 ? &TerrainData.Patches[(pr - 1) * count + pc] : nullptr;
      patch.Bottom = pr < count - 1 ? &TerrainData.Patches[(pr + 1) * count + pc] : nullptr;
      patch.Left = pc > 0 ? &TerrainData.Patches[pr * count + pc - 1] : nullptr;
      patch.Right = pc < count - 1 ? &TerrainData.Patches[pr * count + pc + 1] : nullptr;
    }
  }
  TerrainData.Center = (TerrainData.BoundingBox.MinEdge + TerrainData.BoundingBox.MaxEdge) * 0.5f;
  if (UseDefaultRotationPivot) TerrainData.RotationPivot = TerrainData.Center;
}

const core::aabbox3df& CTerrainSceneNode::getPatchBoundingBox(s32 patchX, s32 patchZ) const {
  const s32 count = TerrainData.PatchCount;
  // Outside the grid: the whole terrain's box rather than memory past the patches.
  if (patchX < 0 || patchZ < 0 || patchX >= count || patchZ >= count) return TerrainData.BoundingBox;
  return TerrainData.Patches[patchX * count + patchZ].BoundingBox;
}

// Listed row by row: the patch at (patchX, patchZ) stands at patchX * PatchCount + patchZ, and -1
// marks one out of view.
s32 CTerrainSceneNode::getPatchLODs(core::array<s32>& LODs) const {
  LODs.set_used(0);
  const s32 n = TerrainData.PatchCount * TerrainData.PatchCount;
  for (s32 i = 0; i < n; ++i) LODs.push_back(TerrainData.Patches[i].CurrentLOD);
  return static_cast<s32>(LODs.size());
}

// The level is stored unchecked; a negative one keeps the patch out of the index list. It lasts
// until updatePatchLODs or computePatchBounds assigns levels again.
void CTerrainSceneNode::setPatchLOD(s32 patchX, s32 patchZ, s32 LOD) {
  const s32 count = TerrainData.PatchCount;
  if (patchX < 0 || patchZ < 0 || patchX >= count || patchZ >= count) return;
  TerrainData.Patches[patchX * count + patchZ].CurrentLOD = LOD;
  IndicesOutdated = true;
}

// Camera-driven LODs.

void CTerrainSceneNode::OnRegisterSceneNode() {
  // Returning here leaves ForceRecalculation set, so a change made while the node is hidden is
  // still picked up when it is shown.
  if (!IsVisible || !SceneManager || !SceneManager->getActiveCamera()) return;
  updatePatchLODs();
  // The same LODs give the same indices.
  if (IndicesOutdated) buildRenderIndices();
  ISceneNode::OnRegisterSceneNode();
  ForceRecalculation = false;
}

// Gives each patch a level by its distance, or -1 if its box misses the view, and marks the
// indices outdated only when some level differs. The rebuild itself is left to buildRenderIndices.
void CTerrainSceneNode::updatePatchLODs() {
  ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
  if (!camera) return;
  // Must come before the early return below: the node has to be queued even when the camera stands
  // still and the old indices are reused.
  SceneManager->registerNodeForRendering(this, ESNRP_AUTOMATIC);

  const core::vector3df position = camera->getAbsolutePosition();
  const core::vector3df rotation = (camera->getTarget() - position).getHorizontalAngle();
  core::vector3df up = camera->getUpVector();
  up.normalize();
  const f32 fov = camera->getFOV();

  if (!ForceRecalculation) {
    const bool turned = std::fabs(rotation.X - OldCameraRotation.X) >= CameraRotationDelta ||
                        std::fabs(rotation.Y - OldCameraRotation.Y) >= CameraRotationDelta;
    const bool moved = std::fabs(position.X - OldCameraPosition.X) >= CameraMovementDelta ||
                       std::fabs(position.Y - OldCameraPosition.Y) >= CameraMovementDelta ||
                       std::fabs(position.Z - OldCameraPosition.Z) >= CameraMovementDelta;
    const bool zoomed = std::fabs(fov - OldCameraFOV) >= CameraFOVDelta;
    const bool tilted = !(up.dotProduct(OldCameraUp) > 1.0 - std::cos(CameraRotationDelta * core::DEGTORAD64));
    if (!turned && !moved && !zoomed && !tilted) return;
  }
  // Stored only when levels are worked out, so small steps add up: with a movement delta of 10, a
  // camera moving 3 units a frame along one axis triggers at the fourth frame, 12 units on.
  OldCameraPosition = position;
  OldCameraRotation = rotation;
  OldCameraUp = up;
  OldCameraFOV = fov;

  const core::aabbox3df& view = camera->getViewFrustum()->getBoundingBox();
  const s32 levels = core::min_(TerrainData.MaxLOD, static_cast<s32>(TerrainData.LODDistances.size()));
  const s32 n = TerrainData.PatchCount * TerrainData.PatchCount;
  for (s32 j = 0; j < n; ++j) {
    STerrainPatch& patch = TerrainData.Patches[j];
    // The test uses the box around the frustum, so a patch slightly outside the view can still be
    // drawn.
    if (!patch.BoundingBox.intersectsWithBox(view)) {
      if (patch.CurrentLOD != -1) IndicesOutdated = true;
      patch.CurrentLOD = -1;
      continue;
    }
    const f32 distance = position.getDistanceFromSQ(patch.Center);
    // A patch back in view always gets a level, also when there are no levels.
    s32 lod = 0;
    // Searches from the coarsest level down and takes the first whose squared distance is reached.
    // With thresholds 289, 1156, 4624 and 7225, a squared distance of 5000 gives LOD 2.
    for (s32 i = levels - 1; i >= 0; --i) {
      if (distance >= TerrainData.LODDistances[static_cast<u32>(i)]) {
        lod = i;
        break;
      }
    }
    if (lod != patch.CurrentLOD) IndicesOutdated = true;
    patch.CurrentLOD = lod;
  }
}

// Index lists.

u32 CTerrainSceneNode::patchVertexIndex(const STerrainPatch& patch, s32 pr, s32 pc, u32 vr, u32 vc) const {
  // Maps a row and column within a patch to an index into the whole grid. With PatchEdge 16 and
  // Size 257, row 3 and column 5 of patch (1, 2) is (16 + 3) * 257 + 32 + 5 = 4920, if nothing
  // snaps.
  const u32 edge = static_cast<u32>(TerrainData.PatchEdge);
  // Border vertices snap to the grid of a coarser neighbour, so no crack opens.
  const STerrainPatch* rowNeighbour = vr == 0 ? patch.Top : (vr == edge ? patch.Bottom : nullptr);
  // The column is rounded down to the neighbour's step: beside a patch at LOD 2, column 5 becomes
  // 4, a vertex the neighbour also uses. Two corners of a quad can fall together this way, which
  // leaves a triangle of no area.
  if (rowNeighbour && rowNeighbour->CurrentLOD > patch.CurrentLOD) vc -= vc % lodStep(rowNeighbour->CurrentLOD);
  const STerrainPatch* columnNeighbour = vc == 0 ? patch.Left : (vc == edge ? patch.Right : nullptr);
  if (columnNeighbour && columnNeighbour->CurrentLOD > patch.CurrentLOD)
    vr -= vr % lodStep(columnNeighbour->CurrentLOD);
  if (vr >= static_cast<u32>(TerrainData.PatchSize)) vr = edge;
  if (vc >= static_cast<u32>(TerrainData.PatchSize)) vc = edge;
  return (static_cast<u32>(pr) * edge + vr) * static_cast<u32>(TerrainData.Size) + static_cast<u32>(pc) * edge + vc;
}

// Rounds up, because tessellatePatch also emits a quad for a last, partial step. PatchEdge 16
// gives 16 quads at LOD 2, and 1 at LOD 5, where the step is 32. buildRenderIndices sizes its list
// from this, so it must match the loops there.
u32 CTerrainSceneNode::patchQuadCount(s32 lod) const {
  const u64 step = lodStep(lod);
  const u64 perSide = (static_cast<u64>(TerrainData.PatchEdge) + step - 1) / step;
  return static_cast<u32>(perSide * perSide);
}

// Walks the patch in squares of the LOD's step and calls emit with six vertex indices, two
// triangles, for each. The caller decides where they go, so drawing, patch queries and mesh copies
// share one walk. With stitch set, border quads go through patchVertexIndex to meet coarser
// neighbours; without it neighbours are ignored.
template <class Emit>
void CTerrainSceneNode::tessellatePatch(s32 patchIndex, s32 lod, bool stitch, Emit&& emit) const {
  const STerrainPatch& patch = TerrainData.Patches[patchIndex];
  const s32 pr = patchIndex / TerrainData.PatchCount;
  const s32 pc = patchIndex % TerrainData.PatchCount;
  const u32 step = lodStep(lod);
  const u32 edge = static_cast<u32>(TerrainData.PatchEdge);
  const u32 size = static_cast<u32>(TerrainData.Size);
  const u32 last = static_cast<u32>(TerrainData.PatchSize);
  const u32 base = static_cast<u32>(pr) * edge * size + static_cast<u32>(pc) * edge;
  const s32 own = patch.CurrentLOD;
  // A neighbour out of view has LOD -1 and so does not count as coarser.
  auto coarser = [own](const STerrainPatch* n) { return n && n->CurrentLOD > own; };
  // Only quads on the border of a patch with a coarser neighbour can snap.
  const bool snaps =
      stitch && (coarser(patch.Top) || coarser(patch.Bottom) || coarser(patch.Left) || coarser(patch.Right));
  for (u32 vr = 0; vr < edge; vr += step) {
    // The last quad may overshoot and is cut at the patch edge: with PatchSize 17 and PatchEdge
    // 16, the only quad at LOD 5 spans rows 0 to 16.
    const u32 r1 = vr + step >= last ? edge : vr + step;
    const bool borderRow = vr == 0 || vr + step >= edge;
    for (u32 vc = 0; vc < edge; vc += step) {
      if (snaps && (borderRow || vc == 0 || vc + step >= edge)) {
        const u32 i11 = patchVertexIndex(patch, pr, pc, vr, vc);
        const u32 i21 = patchVertexIndex(patch, pr, pc, vr, vc + step);
        const u32 i22 = patchVertexIndex(patch, pr, pc, vr + step, vc + step);
        const u32 i12 = patchVertexIndex(patch, pr, pc, vr + step, vc);
        emit(i12, i11, i22, i22, i11, i21);
      } else {
        const u32 c1 = vc + step >= last ? edge : vc + step;
        const u32 i11 = base + vr * size + vc;
        const u32 i21 = base + vr * size + c1;
        const u32 i12 = base + r1 * size + vc;
        const u32 i22 = base + r1 * size + c1;
        // Both triangles share the diagonal from i11 to i22. getHeight splits a cell along the
        // same line, so the two must change together.
        emit(i12, i11, i22, i22, i11, i21);
      }
    }
  }
}

namespace {

// Writes each quad as six consecutive entries, without a bounds check, so the caller provides the
// room beforehand. tessellatePatch takes the writer by reference, so afterwards out stands past
// the last entry and tells how many were written.
template <class T>
struct IndexWriter {
  T* out;
  void operator()(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) {
    out[0] = static_cast<T>(a);
    out[1] = static_cast<T>(b);
    out[2] = static_cast<T>(c);
    out[3] = static_cast<T>(d);
    out[4] = static_cast<T>(e);
    out[5] = static_cast<T>(f);
    out += 6;
  }
};

}  // namespace

// Counts first and writes second, since the writer needs the full length in place. The passes must
// skip the same patches, those with a negative LOD.
void CTerrainSceneNode::buildRenderIndices() {
  IndicesOutdated = false;
  IndicesToRender = 0;
  const s32 n = TerrainData.PatchCount * TerrainData.PatchCount;
  u32 total = 0;
  for (s32 j = 0; j < n; ++j)
    if (TerrainData.Patches[j].CurrentLOD >= 0) total += patchQuadCount(TerrainData.Patches[j].CurrentLOD) * 6;
  // Sized at load for every patch at LOD 0, so this does not reallocate.
  IIndexBuffer& indices = RenderBuffer->getIndexBuffer();
  indices.set_used(total);
  if (indices.getType() == video::EIT_32BIT) {
    IndexWriter<u32> w{static_cast<u32*>(indices.pointer())};
    for (s32 j = 0; j < n; ++j)
      if (TerrainData.Patches[j].CurrentLOD >= 0) tessellatePatch(j, TerrainData.Patches[j].CurrentLOD, true, w);
  } else {
    IndexWriter<u16> w{static_cast<u16*>(indices.pointer())};
    for (s32 j = 0; j < n; ++j)
      if (TerrainData.Patches[j].CurrentLOD >= 0) tessellatePatch(j, TerrainData.Patches[j].CurrentLOD, true, w);
  }
  // Kept apart from the buffer's own size, which render raises to full capacity after drawing.
  IndicesToRender = total;
  RenderBuffer->setDirty(EBT_INDEX);
  if (DynamicSelectorUpdate && TriangleSelector) {
    // Only a terrain selector can follow the node's patches.
    CTerrainTriangleSelector* selector = dynamic_cast<CTerrainTriangleSelector*>(TriangleSelector);
    if (selector) selector->setTriangleData(this, -1);
  }
}

// Fills indices for one patch and returns how many entries are valid, or -1 for a patch or LOD out
// of range and -2 for a patch out of view. LOD -1 asks for the level in use now, stitched as it is
// drawn.
s32 CTerrainSceneNode::getIndicesForPatch(core::array<u32>& indices, s32 patchX, s32 patchZ, s32 LOD) {
  const s32 count = TerrainData.PatchCount;
  if (patchX < 0 || patchZ < 0 || patchX >= count || patchZ >= count) return -1;
  if (LOD < -1 || LOD > TerrainData.MaxLOD - 1) return -1;
  const s32 index = patchX * count + patchZ;
  // At a given LOD every patch counts as being at that LOD: nothing to stitch,
  // and no patch's own LOD changes.
  const bool current = LOD == -1;
  const s32 lod = current ? TerrainData.Patches[index].CurrentLOD : LOD;
  if (lod < 0) return -2;
  // Has room to spare: PatchSize 17 gives 1734 entries, of which LOD 0 fills 16 * 16 * 6 = 1536.
  // The array is not shortened afterwards, so only the returned count may be read.
  indices.set_used(static_cast<u32>(TerrainData.PatchSize) * static_cast<u32>(TerrainData.PatchSize) * 6u);
  IndexWriter<u32> w{indices.pointer()};
  tessellatePatch(index, lod, current, w);
  return static_cast<s32>(w.out - indices.pointer());
}

void CTerrainSceneNode::getMeshBufferForLOD(IDynamicMeshBuffer& mb, s32 LOD) const {
  if (!Mesh->getMeshBufferCount()) return;
  LOD = core::clamp(LOD, 0, core::max_(TerrainData.MaxLOD - 1, 0));
  const IDynamicMeshBuffer* source = static_cast<const IDynamicMeshBuffer*>(Mesh->getMeshBuffer(0));
  const IVertexBuffer& from = source->getVertexBuffer();
  IVertexBuffer& to = mb.getVertexBuffer();
  // Appended after what the buffer already holds; the indices follow.
  const u32 base = to.size();
  to.reallocate(base + from.size());
  const video::E_VERTEX_TYPE kind = to.getType();
  for (u32 i = 0; i < from.size(); ++i) {
    const video::S3DVertex2TCoords& v = static_cast<const video::S3DVertex2TCoords&>(from[i]);
    if (kind == video::EVT_2TCOORDS || kind == video::EVT_STANDARD) {
      to.push_back(v);
    } else if (kind == video::EVT_TANGENTS) {
      video::S3DVertexTangents t;
      static_cast<video::S3DVertex&>(t) = v;
      to.push_back(t);
    } else {
      video::S3DVertexSkinned s;
      static_cast<video::S3DVertex&>(s) = v;
      to.push_back(s);
    }
  }
  IIndexBuffer& indices = mb.getIndexBuffer();
  // 65536 vertices still fit 16-bit indices, as the highest index is then 65535. The size includes
  // vertices the buffer held before.
  const bool wide = RenderBuffer->getIndexBuffer().getType() == video::EIT_32BIT || to.size() > 65536;
  indices.setType(wide ? video::EIT_32BIT : video::EIT_16BIT);
  const s32 n = TerrainData.PatchCount * TerrainData.PatchCount;
  auto append = [&indices, base](u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) {
    for (u32 i : {a, b, c, d, e, f}) indices.push_back(base + i);
  };
  indices.reallocate(indices.size() + static_cast<u32>(n) * patchQuadCount(LOD) * 6u);
  for (s32 j = 0; j < n; ++j) tessellatePatch(j, LOD, true, append);
  mb.setDirty();
}

// Height queries.

f32 CTerrainSceneNode::getHeight(f32 x, f32 z) const {
  // Without a height map the answer is 0, but a point off the grid gives -999999.9, which callers
  // have to check for.
  if (!Mesh->getMeshBufferCount()) return 0.0f;
  core::CMatrix4 m;
  m.setRotationDegrees(TerrainData.Rotation);
  // Turns the point into grid units: without rotation, x 150 with position 100 and scale 20 gives
  // 2.5, which is cell 2 and half way across it.
  const f32 gx = (m[0] * x + m[8] * z - TerrainData.Position.X) / TerrainData.Scale.X;
  const f32 gz = (m[2] * x + m[10] * z - TerrainData.Position.Z) / TerrainData.Scale.Z;
  const f32 fx0 = std::floor(gx);
  const f32 fz0 = std::floor(gz);
  // The last line of vertices starts no cell, so the reads at X + 1 and Z + 1 below stay inside
  // the grid.
  const f32 last = static_cast<f32>(TerrainData.Size - 1);
  // Also false for NaN (a zero scale).
  if (!(fx0 >= 0.0f && fx0 < last && fz0 >= 0.0f && fz0 < last)) return -999999.9f;
  const s32 X = static_cast<s32>(fx0);
  const s32 Z = static_cast<s32>(fz0);
  const IMeshBuffer* source = Mesh->getMeshBuffer(0);
  const s32 size = TerrainData.Size;
  const f32 a = source->getPosition(static_cast<u32>(X * size + Z)).Y;
  const f32 b = source->getPosition(static_cast<u32>((X + 1) * size + Z)).Y;
  const f32 c = source->getPosition(static_cast<u32>(X * size + Z + 1)).Y;
  const f32 d = source->getPosition(static_cast<u32>((X + 1) * size + Z + 1)).Y;
  const f32 fx = gx - fx0;
  const f32 fz = gz - fz0;
  // Comparing fz with fx picks the triangle that holds the point. With a 10, b 20, c 30, d 40, fx
  // 0.5 and fz 0.25 the height is 10 + 5 + 5 = 20, before scale and position.
  const f32 height = fz < fx ? a + (b - a) * fx + (d - b) * fz : a + (d - c) * fx + (c - a) * fz;
  return height * TerrainData.Scale.Y + TerrainData.Position.Y;
}

// Texture coordinates.

void CTerrainSceneNode::scaleTexture(f32 scale, f32 scale2) {
  // Stored even when there are no vertices to write yet, so that saving and cloning see the
  // factors.
  TextureScale1 = scale;
  TextureScale2 = scale2;
  const s32 size = TerrainData.Size;
  IVertexBuffer& vertices = RenderBuffer->getVertexBuffer();
  if (size <= 0 || vertices.size() < static_cast<u32>(size) * static_cast<u32>(size)) return;
  // Spreads the scale over Size - 1 steps: with 257 vertices a side, a scale of 2 adds 2 / 256 per
  // vertex and covers two texture widths.
  const f32 t1 = scale / static_cast<f32>(size - 1);
  const f32 t2 = scale2 / static_cast<f32>(size - 1);
  const bool twoCoords = vertices.getType() == video::EVT_2TCOORDS;
  u32 index = 0;
  f32 r1 = 0.0f, r2 = 0.0f;
  for (s32 r = 0; r < size; ++r) {
    f32 c1 = 0.0f, c2 = 0.0f;
    for (s32 c = 0; c < size; ++c, ++index) {
      video::S3DVertex& v = vertices[index];
      // The first coordinate runs backwards over the rows, from 1 down to 1 - scale, and the
      // second forwards over the columns.
      v.TCoords.set(1.0f - r1, c1);
      if (twoCoords) {
        video::S3DVertex2TCoords& v2 = static_cast<video::S3DVertex2TCoords&>(v);
        if (scale2 == 0.0f)
          v2.TCoords2 = v.TCoords;
        else
          v2.TCoords2.set(1.0f - r2, c2);
      }
      c1 += t1;
      c2 += t2;
    }
    r1 += t1;
    r2 += t2;
  }
  RenderBuffer->setDirty(EBT_VERTEX);
}

// Drawing.

void CTerrainSceneNode::render() {
  if (!IsVisible || !SceneManager || !SceneManager->getActiveCamera() || !Mesh->getMeshBufferCount()) return;
  video::IVideoDriver* driver = SceneManager->getVideoDriver();
  if (!driver) return;
  // The vertices are in world space already.
  driver->setTransform(video::ETS_WORLD, core::CMatrix4());
  driver->setMaterial(Mesh->getMeshBuffer(0)->getMaterial());
  IIndexBuffer& indices = RenderBuffer->getIndexBuffer();
  // The buffer can be longer than the valid list, so it is cut to that length for the draw call
  // and put back to capacity after it.
  indices.set_used(IndicesToRender);
  driver->drawMeshBuffer(RenderBuffer);
  indices.set_used(indices.allocated_size());
  if (DebugDataVisible) drawDebugData(driver);
}

void CTerrainSceneNode::drawDebugData(video::IVideoDriver* driver) {
  video::SMaterial debug;
  debug.Lighting = false;
  driver->setMaterial(debug);
  if (DebugDataVisible & EDS_BBOX) driver->draw3DBox(TerrainData.BoundingBox, video::SColor(0xFFFFFFFF));
  const s32 count = TerrainData.PatchCount * TerrainData.PatchCount;
  s32 visible = 0;
  if (DebugDataVisible & EDS_BBOX_BUFFERS) {
    for (s32 j = 0; j < count; ++j) {
      driver->draw3DBox(TerrainData.Patches[j].BoundingBox, video::SColor(0xFFFF0000));
      if (TerrainData.Patches[j].CurrentLOD >= 0) ++visible;
    }
  }
  if (DebugDataVisible & EDS_NORMALS) {
    // If no arrow comes back, the cache is asked for one by the same name; without either the loop
    // below does not run.
    IAnimatedMesh* arrow = SceneManager->addArrowMesh(L"__debugnormal", video::SColor(0xFFECEC00),
                                                      video::SColor(0xFF999900), 4, 8, 1.0f, 0.6f, 0.05f, 0.3f);
    if (!arrow && SceneManager->getMeshCache()) arrow = SceneManager->getMeshCache()->getMeshByName(L"__debugnormal");
    IMesh* mesh = arrow ? arrow->getMesh(0) : nullptr;
    driver->setTransform(video::ETS_WORLD, core::CMatrix4());
    const IVertexBuffer& vertices = RenderBuffer->getVertexBuffer();
    for (u32 i = 0; mesh && i < vertices.size(); ++i) {
      const video::S3DVertex& v = vertices[i];
      core::CMatrix4 m;
      // A normal pointing straight down is opposite to the up vector, which leaves no single
      // rotation axis, so Y is mirrored instead.
      if (v.Normal.equals(core::vector3df(0.0f, -1.0f, 0.0f), 0.000001f)) {
        m[5] = -1.0f;
      } else {
        core::quaternion q;
        q.rotationFromTo(v.Normal, core::vector3df(0.0f, 1.0f, 0.0f));
        q.getMatrix(m);
      }
      m.setTranslation(v.Pos);
      m = AbsoluteTransformation * m;
      driver->setTransform(video::ETS_WORLD, m);
      for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) driver->drawMeshBuffer(mesh->getMeshBuffer(b));
    }
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
  }
  // One line a second at most, shared by every terrain.
  static u32 lastMessage = 0;
  const u32 now = os::Timer::getRealTime();
  // The unsigned difference stays right when the timer wraps: from 4294967000 to 1000 it gives
  // 1296.
  if (now - lastMessage > 1000) {
    char text[64];
    std::snprintf(text, sizeof(text), "Count: %d, Visible: %d", count, visible);
    os::Printer::log(text, ELL_INFORMATION);
    lastMessage = now;
  }
}

// Copies and attributes.

ISceneNode* CTerrainSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  // The copy reads its heights again from the height map file instead of copying vertices, so it
  // gets none if that file cannot be opened.
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CTerrainSceneNode* nb = new CTerrainSceneNode(newParent, newManager, FileSystem, ID, 4, 17, getPosition(),
                                                getRotation(), getScale());
  nb->cloneMembers(this, newManager);
  io::IReadFile* file = FileSystem && !HeightmapFile.empty() ? FileSystem->createAndOpenFile(HeightmapFile) : nullptr;
  if (file) {
    nb->loadHeightMap(file, video::SColor(0xFFFFFFFF), 0);
    file->drop();
  }
  // Follows the load, because scaleTexture writes coordinates only where vertices exist.
  nb->scaleTexture(TextureScale1, TextureScale2);
  for (u32 i = 0; i < Mesh->getMeshBufferCount() && i < nb->Mesh->getMeshBufferCount(); ++i)
    nb->Mesh->getMeshBuffer(i)->getMaterial() = Mesh->getMeshBuffer(i)->getMaterial();
  nb->RenderBuffer->Material = RenderBuffer->Material;
  // With a parent the creating reference is given up here, so the caller must not drop the result;
  // without one the caller holds it.
  if (newParent) nb->drop();
  return nb;
}

// Saves the height map's name and not the heights, so loading needs that file within reach.
void CTerrainSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  ISceneNode::serializeAttributes(out, options);
  out->addString("Heightmap", HeightmapFile.c_str());
  out->addFloat("TextureScale1", TextureScale1);
  out->addFloat("TextureScale2", TextureScale2);
}

// Loads a height map only for a non-empty name that differs from the present one. If the file
// cannot be opened, the present terrain stays and a message is logged.
void CTerrainSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  const io::path name = in->getAttributeAsStringW("Heightmap");
  f32 scale1 = in->getAttributeAsFloat("TextureScale1");
  f32 scale2 = in->getAttributeAsFloat("TextureScale2");
  // The loaded file's name is absolute when it came through the file system.
  const bool same = name == HeightmapFile || (FileSystem && FileSystem->getAbsolutePath(name) == HeightmapFile);
  if (!name.empty() && !same) {
    io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(name) : nullptr;
    if (file) {
      loadHeightMap(file, video::SColor(0xFFFFFFFF), 0);
      file->drop();
    } else {
      os::Printer::log("could not open heightmap", name, ELL_INFORMATION);
    }
  }
  // A texture scale of 0 is taken as 1, as it would give all vertices the same coordinates.
  if (core::equals(scale1, 0.0f, 0.000001f)) scale1 = 1.0f;
  if (core::equals(scale2, 0.0f, 0.000001f)) scale2 = 1.0f;
  if (!core::equals(scale1, TextureScale1, 0.000001f) || !core::equals(scale2, TextureScale2, 0.000001f))
    scaleTexture(scale1, scale2);
  ISceneNode::deserializeAttributes(in, options);
}

}  // namespace scene
}  // namespace vela

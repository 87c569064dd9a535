/*
 * Keeps a flat list of triangles in the node's own space, copied from a mesh, and hands out
 * transformed copies of them. The list gets its length when it is created from the mesh; for an
 * animated node, a query first overwrites the positions in place if the node has reached another
 * whole frame. Box and line queries return the full list, so callers still have to test each
 * triangle.
 */
#include "engine/scene/collision/CTriangleSelector.h"

#include <string.h>

#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/S3DVertex.h"

namespace vela {
namespace scene {

// Leaves the list empty for a derived class to fill, as CTriangleBBSelector does.
CTriangleSelector::CTriangleSelector(ISceneNode* node) : SceneNode(node), AnimatedNode(nullptr), LastMeshFrame(-1) {
  VELA_SET_DEBUG_NAME("CTriangleSelector");
}

// With no AnimatedNode, update() returns at once, so the triangles stay as the mesh was at this
// moment.
CTriangleSelector::CTriangleSelector(const IMesh* mesh, ISceneNode* node)
    : SceneNode(node), AnimatedNode(nullptr), LastMeshFrame(-1) {
  VELA_SET_DEBUG_NAME("CTriangleSelector");
  createFromMesh(mesh);
}

CTriangleSelector::CTriangleSelector(IAnimatedMeshSceneNode* node)
    : SceneNode(node), AnimatedNode(node), LastMeshFrame(-1) {
  VELA_SET_DEBUG_NAME("CTriangleSelector");
  if (!AnimatedNode) return;
  IAnimatedMesh* animatedMesh = AnimatedNode->getMesh();
  if (!animatedMesh) return;
  // Recorded so that a first query within the same whole frame does not read the mesh again.
  LastMeshFrame = static_cast<s32>(AnimatedNode->getFrameNr());
  IMesh* mesh = animatedMesh->getMesh(LastMeshFrame, 255, -1, -1);
  if (mesh) createFromMesh(mesh);
}

void CTriangleSelector::createFromMesh(const IMesh* mesh) {
  Triangles.clear();
  if (!mesh) return;
  u32 total = 0;
  for (u32 j = 0; j < mesh->getMeshBufferCount(); ++j) total += mesh->getMeshBuffer(j)->getIndexCount();
  // Enough for every buffer, as leftover indices only lower the number: buffers of 4 and 5 indices
  // reserve 9 / 3 = 3 places and fill 2.
  Triangles.reallocate(total / 3);
  for (u32 j = 0; j < mesh->getMeshBufferCount(); ++j) {
    IMeshBuffer* buf = mesh->getMeshBuffer(j);
    const u32 count = buf->getIndexCount();
    const u16* idx = buf->getIndices();
    const bool wide = buf->getIndexType() == video::EIT_32BIT;
    // Both pointers view the same index data; the buffer's index type decides which one may be
    // read.
    const u32* idx32 = reinterpret_cast<const u32*>(idx);
    // A trailing incomplete triple is dropped: 7 indices give 2 triangles. Adding to i, not
    // subtracting from the unsigned count, keeps an empty buffer from wrapping around.
    for (u32 i = 0; i + 2 < count; i += 3) {
      const u32 a = wide ? idx32[i] : idx[i], b = wide ? idx32[i + 1] : idx[i + 1], c = wide ? idx32[i + 2] : idx[i + 2];
      Triangles.push_back(core::triangle3df(buf->getPosition(a), buf->getPosition(b), buf->getPosition(c)));
    }
  }
}

// Relies on the mesh having its buffers and indices in the order createFromMesh saw, since
// triangles are matched by position in the list alone. A null mesh leaves the last positions
// standing.
void CTriangleSelector::updateFromMesh(const IMesh* mesh) const {
  if (!mesh) return;
  u32 triangleCount = 0;
  for (u32 j = 0; j < mesh->getMeshBufferCount(); ++j) {
    IMeshBuffer* buf = mesh->getMeshBuffer(j);
    // The byte step between vertices depends on their type; a type with a larger vertex needs its
    // own case, or positions would be read from the wrong places.
    u32 stride = sizeof(video::S3DVertex);
    switch (buf->getVertexType()) {
      case video::EVT_2TCOORDS: stride = sizeof(video::S3DVertex2TCoords); break;
      case video::EVT_TANGENTS: stride = sizeof(video::S3DVertexTangents); break;
      case video::EVT_SKINNED: stride = sizeof(video::S3DVertexSkinned); break;
      default: break;
    }
    const u8* vertices = static_cast<const u8*>(buf->getVertices());
    const u32 vertexCount = buf->getVertexCount();
    const u16* idx = buf->getIndices();
    const bool wide = buf->getIndexType() == video::EIT_32BIT;
    const u32* idx32 = reinterpret_cast<const u32*>(idx);
    const u32 count = buf->getIndexCount();
    // triangleCount runs on across buffers: after one of 10 indices (3 triangles) the next starts
    // at place 3. The size check stops a mesh that has grown from writing past the list.
    for (u32 i = 0; i + 2 < count && triangleCount < Triangles.size(); i += 3, ++triangleCount) {
      core::vector3df* points[3] = {&Triangles[triangleCount].pointA, &Triangles[triangleCount].pointB,
                                    &Triangles[triangleCount].pointC};
      for (u32 k = 0; k < 3; ++k) {
        const u32 v = wide ? idx32[i + k] : idx[i + k];
        // Copies from the start of the vertex, so the position must be its first member. A corner
        // whose index is out of range keeps its former position.
        if (v < vertexCount) memcpy(points[k], vertices + static_cast<size_t>(v) * stride, sizeof(core::vector3df));
      }
    }
  }
}

void CTriangleSelector::update() const {
  if (!AnimatedNode) return;
  const s32 frame = static_cast<s32>(AnimatedNode->getFrameNr());
  // Whole frames are compared: going from 12.2 to 12.9 costs nothing, reaching 13.0 reads the mesh
  // again.
  if (frame == LastMeshFrame) return;
  LastMeshFrame = frame;
  IAnimatedMesh* animatedMesh = AnimatedNode->getMesh();
  if (!animatedMesh) return;
  const bool hardware = AnimatedNode->isHardwareSkinningEnabled();
  // Hardware skinning poses vertices on the GPU, so those in memory need not show the pose. It is
  // off just while the mesh is read, and turned on again only if it was on.
  if (hardware) AnimatedNode->setHardwareSkinning(false);
  updateFromMesh(animatedMesh->getMesh(frame, 255, -1, -1));
  if (hardware) AnimatedNode->setHardwareSkinning(true);
}

void CTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                     const core::CMatrix4* transform) const {
  update();
  u32 cnt = Triangles.size();
  // Must come before the cast below, where -1 would turn into a huge unsigned size and lift the
  // limit.
  if (arraySize < 0) arraySize = 0;
  if (cnt > static_cast<u32>(arraySize)) cnt = static_cast<u32>(arraySize);
  core::CMatrix4 mat;
  if (transform) mat = *transform;
  // Points go through the node's absolute transformation first, then through the caller's
  // transform. The stored list stays untransformed, so a node that only moves needs no update.
  if (SceneNode) mat *= SceneNode->getAbsoluteTransformation();
  for (u32 i = 0; i < cnt; ++i) {
    mat.transformVect(triangles[i].pointA, Triangles[i].pointA);
    mat.transformVect(triangles[i].pointB, Triangles[i].pointB);
    mat.transformVect(triangles[i].pointC, Triangles[i].pointC);
  }
  outTriangleCount = static_cast<s32>(cnt);
}

void CTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                     const core::aabbox3df&, const core::CMatrix4* transform) const {
  // A virtual call, so a derived class that overrides just the plain version is served by it here
  // too.
  getTriangles(triangles, arraySize, outTriangleCount, transform);
}

void CTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                     const core::line3d<f32>&, const core::CMatrix4* transform) const {
  getTriangles(triangles, arraySize, outTriangleCount, transform);
}

}  // namespace scene
}  // namespace vela

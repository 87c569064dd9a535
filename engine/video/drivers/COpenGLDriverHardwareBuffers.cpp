// Hardware buffers of the OpenGL driver: mesh buffers drawn from GL buffer objects.
#include <cstring>
#include <vector>

#include "engine/video/drivers/COpenGLDriver.h"

namespace vela {
namespace video {

// Uploads the mesh's vertices to the link's vertex buffer object, creating it on first use. It
// works on a copy because the mesh's own vertices must keep their packed ARGB colours. Returns
// false without the buffer entry points, when no buffer name is generated, or when GL reports an
// error at the end.
bool COpenGLDriver::updateVertexHardwareBuffer(SHWBufferLink_opengl* hwBuffer) {
  if (!hwBuffer || !pGlGenBuffersARB || !pGlBindBufferARB || !pGlBufferDataARB || !pGlBufferSubDataARB) return false;
  const scene::IMeshBuffer* mb = hwBuffer->MeshBuffer;
  const E_VERTEX_TYPE type = mb->getVertexType();
  // Bytes per vertex for each layout. It must match the real vertex structs, since both the copy
  // and the colour loop step by it.
  const u32 size = (type == EVT_2TCOORDS || type == EVT_SKINNED) ? 44 : (type == EVT_TANGENTS ? 60 : 36);
  const u32 count = mb->getVertexCount();
  const u32 bytes = count * size;
  std::vector<u8> copy(bytes);
  if (bytes) std::memcpy(copy.data(), mb->getVertices(), bytes);
  // The colour attribute reads bytes red, green, blue, alpha.
  for (u32 i = 0; i < count; ++i) {
    // The colour sits at byte 24 in every layout handled here. An ARGB value of 0x80FF4020 is
    // stored as the bytes FF, 40, 20, 80.
    u8* c = copy.data() + static_cast<size_t>(i) * size + 24;
    u32 argb = 0;
    std::memcpy(&argb, c, 4);
    c[0] = static_cast<u8>(argb >> 16);
    c[1] = static_cast<u8>(argb >> 8);
    c[2] = static_cast<u8>(argb);
    c[3] = static_cast<u8>(argb >> 24);
  }
  bool newBuffer = false;
  if (!hwBuffer->vbo_verticesID) {
    pGlGenBuffersARB(1, &hwBuffer->vbo_verticesID);
    if (!hwBuffer->vbo_verticesID) return false;
    newBuffer = true;
  } else if (hwBuffer->vbo_verticesSize < bytes) {
    newBuffer = true;
  }
  pGlBindBufferARB(GL_ARRAY_BUFFER, hwBuffer->vbo_verticesID);
  if (newBuffer) {
    hwBuffer->vbo_verticesSize = bytes;
    pGlBufferDataARB(GL_ARRAY_BUFFER, bytes, copy.data(),
                     hwBuffer->Mapped_Vertex == scene::EHM_STATIC ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
  } else {
    pGlBufferSubDataARB(GL_ARRAY_BUFFER, 0, bytes, copy.data());
  }
  pGlBindBufferARB(GL_ARRAY_BUFFER, 0);
  return glGetError() == GL_NO_ERROR;
}

// The index counterpart of updateVertexHardwareBuffer, with the same capacity rule. Indices need
// no conversion, so they are uploaded straight from the mesh.
bool COpenGLDriver::updateIndexHardwareBuffer(SHWBufferLink_opengl* hwBuffer) {
  if (!hwBuffer || !pGlGenBuffersARB || !pGlBindBufferARB || !pGlBufferDataARB || !pGlBufferSubDataARB) return false;
  const scene::IMeshBuffer* mb = hwBuffer->MeshBuffer;
  u32 indexSize = 0;
  switch (mb->getIndexType()) {
    case EIT_16BIT:
      indexSize = 2;
      break;
    case EIT_32BIT:
      indexSize = 4;
      break;
    default:
      return false;
  }
  const u32 bytes = mb->getIndexCount() * indexSize;
  bool newBuffer = false;
  if (!hwBuffer->vbo_indicesID) {
    pGlGenBuffersARB(1, &hwBuffer->vbo_indicesID);
    if (!hwBuffer->vbo_indicesID) return false;
    newBuffer = true;
  } else if (hwBuffer->vbo_indicesSize < bytes) {
    newBuffer = true;
  }
  pGlBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, hwBuffer->vbo_indicesID);
  // Takes one pending error off GL, so that an older one is less likely to be blamed on this
  // upload.
  glGetError();
  if (newBuffer) {
    hwBuffer->vbo_indicesSize = bytes;
    pGlBufferDataARB(GL_ELEMENT_ARRAY_BUFFER, bytes, mb->getIndices(),
                     hwBuffer->Mapped_Index == scene::EHM_STATIC ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
  } else {
    pGlBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER, 0, bytes, mb->getIndices());
  }
  pGlBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
  return glGetError() == GL_NO_ERROR;
}

// Uploads only what is stale: a half is sent again when the mesh's change ID differs from the
// recorded one or no buffer object exists yet. A half mapped EHM_NEVER is skipped and stays in
// client memory.
bool COpenGLDriver::updateHardwareBuffer(SHWBufferLink* hwBuffer) {
  if (!hwBuffer) return false;
  SHWBufferLink_opengl* link = static_cast<SHWBufferLink_opengl*>(hwBuffer);
  const scene::IMeshBuffer* mb = hwBuffer->MeshBuffer;
  if (hwBuffer->Mapped_Vertex != scene::EHM_NEVER) {
    if (hwBuffer->ChangedID_Vertex != mb->getChangedID_Vertex() || !link->vbo_verticesID) {
      hwBuffer->ChangedID_Vertex = mb->getChangedID_Vertex();
      if (!updateVertexHardwareBuffer(link)) return false;
    }
  }
  if (hwBuffer->Mapped_Index != scene::EHM_NEVER) {
    if (!(hwBuffer->ChangedID_Index == mb->getChangedID_Index() && link->vbo_indicesID)) {
      hwBuffer->ChangedID_Index = mb->getChangedID_Index();
      if (!updateIndexHardwareBuffer(link)) return false;
    }
  }
  return true;
}

// Returns null when neither half of the mesh wants a hardware buffer, or when the first upload
// fails.
CNullDriver::SHWBufferLink* COpenGLDriver::createHardwareBuffer(const scene::IMeshBuffer* mb) {
  if (!mb || (mb->getHardwareMappingHint_Index() == scene::EHM_NEVER &&
              mb->getHardwareMappingHint_Vertex() == scene::EHM_NEVER))
    return nullptr;
  SHWBufferLink_opengl* link = new SHWBufferLink_opengl(mb);
  HWBufferMap.insert(mb, link);
  link->ChangedID_Vertex = mb->getChangedID_Vertex();
  link->ChangedID_Index = mb->getChangedID_Index();
  link->Mapped_Vertex = mb->getHardwareMappingHint_Vertex();
  link->Mapped_Index = mb->getHardwareMappingHint_Index();
  link->LastUsed = 0;
  // The change IDs already match here, so it is the zero buffer names that trigger the first
  // upload.
  if (!updateHardwareBuffer(link)) {
    deleteHardwareBuffer(link);
    return nullptr;
  }
  return link;
}

void COpenGLDriver::deleteHardwareBuffer(SHWBufferLink* hwBuffer) {
  if (!hwBuffer) return;
  SHWBufferLink_opengl* link = static_cast<SHWBufferLink_opengl*>(hwBuffer);
  if (link->vbo_verticesID && pGlDeleteBuffersARB) pGlDeleteBuffersARB(1, &link->vbo_verticesID);
  link->vbo_verticesID = 0;
  if (link->vbo_indicesID && pGlDeleteBuffersARB) pGlDeleteBuffersARB(1, &link->vbo_indicesID);
  link->vbo_indicesID = 0;
  // Comes last because the link's buffer names are still needed above.
  CNullDriver::deleteHardwareBuffer(hwBuffer);
}

void COpenGLDriver::drawHardwareBuffer(SHWBufferLink* hwBuffer) {
  if (!hwBuffer || !pGlBindBufferARB) return;
  // Must run before the binds below, since the update methods leave buffer 0 bound.
  updateHardwareBuffer(hwBuffer);
  hwBuffer->LastUsed = 0;
  SHWBufferLink_opengl* link = static_cast<SHWBufferLink_opengl*>(hwBuffer);
  const scene::IMeshBuffer* mb = hwBuffer->MeshBuffer;
  const void* vertices = mb->getVertices();
  const void* indices = mb->getIndices();
  if (hwBuffer->Mapped_Vertex != scene::EHM_NEVER) {
    pGlBindBufferARB(GL_ARRAY_BUFFER, link->vbo_verticesID);
    // With a buffer object bound, GL reads the pointer as a byte offset, so null means its start.
    vertices = nullptr;
  }
  if (hwBuffer->Mapped_Index != scene::EHM_NEVER) {
    pGlBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, link->vbo_indicesID);
    indices = nullptr;
  }
  // Indices are taken as a triangle list: 36 of them give 12 primitives.
  drawVertexPrimitiveList(vertices, mb->getVertexCount(), indices, mb->getIndexCount() / 3, mb->getVertexType(),
                          EPT_TRIANGLES, mb->getIndexType());
  // Otherwise later draws from client memory would have their pointers read as offsets.
  if (hwBuffer->Mapped_Vertex != scene::EHM_NEVER) pGlBindBufferARB(GL_ARRAY_BUFFER, 0);
  if (hwBuffer->Mapped_Index != scene::EHM_NEVER) pGlBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void COpenGLDriver::releaseAllHardwareBuffers() {
  // Always the link of the smallest key.
  while (HWBufferMap.getRoot()) {
    // The iterator is fetched anew each pass because the deletion changes the map. The loop relies
    // on deleteHardwareBuffer removing the entry.
    core::map<const scene::IMeshBuffer*, SHWBufferLink*>::Iterator it = HWBufferMap.getIterator();
    deleteHardwareBuffer(it->getValue());
  }
}

}  // namespace video
}  // namespace vela

// Loading the terrain's height map from a picture or from raw samples, and
// the smoothing and normals of the grid.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/io/IReadFile.h"
#include "engine/os.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/terrain/CTerrainSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/images/CImageFileHelpers.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

// As many vertices as the largest picture the image decoders accept.
const u32 CTerrainSceneNode::MaxGridVertices = static_cast<u32>(video::MAX_DECODED_IMAGE_PIXELS);

namespace {

// Largest s with s * s <= x. For x = 24 the root 4.89 is cut to 4 and both loops leave it. The
// loops matter once x exceeds what a double holds exactly: 2^54 - 1 converts to 2^54, the root
// becomes 2^27, and the first loop steps back to 2^27 - 1.
u64 floorSqrt(u64 x) {
  u64 s = static_cast<u64>(std::sqrt(static_cast<double>(x)));
  while (s > 0 && s * s > x) --s;
  while ((s + 1) * (s + 1) <= x) ++s;
  return s;
}

// One little-endian sample of 1, 2 or 4 bytes as a height.
f32 decodeSample(const u8* p, u32 bytes, bool signedData, bool floatValues) {
  // Assembling the value by shifts gives the same result on hosts of either byte order: bytes 0x00
  // 0x80 become 0x8000.
  u32 raw = 0;
  for (u32 i = 0; i < bytes; ++i) raw |= static_cast<u32>(p[i]) << (8 * i);
  if (floatValues) {
    f32 f;
    // Copies the bit pattern instead of converting the number. The loader admits floats only at 32
    // bits, so all four bytes are filled, and the height is used unscaled.
    std::memcpy(&f, &raw, sizeof(f));
    return f;
  }
  switch (bytes) {
    case 1:
      return signedData ? static_cast<f32>(static_cast<s8>(raw)) : static_cast<f32>(raw);
    // Dividing by 256 puts 16-bit samples on the scale of 8-bit ones: 0x8000 is 128.0 unsigned and
    // -128.0 signed. The 32-bit case divides by 2^24 for the same reason.
    case 2:
      return (signedData ? static_cast<f32>(static_cast<s16>(raw)) : static_cast<f32>(raw)) / 256.0f;
    default:
      return (signedData ? static_cast<f32>(static_cast<s32>(raw)) : static_cast<f32>(raw)) / 16777216.0f;
  }
}

}  // namespace

// Each cap is the base-2 logarithm of the patch's quads per side: 17 vertices make 16 quads, hence
// 4. A smaller MaxLOD is kept, and patch sizes outside the list are not capped.
void CTerrainSceneNode::capMaxLOD() {
  s32 cap = -1;
  switch (TerrainData.PatchSize) {
    case 9:
      cap = 3;
      break;
    case 17:
      cap = 4;
      break;
    case 33:
      cap = 5;
      break;
    case 65:
      cap = 6;
      break;
    case 129:
      cap = 7;
      break;
    default:
      break;
  }
  if (cap >= 0 && TerrainData.MaxLOD > cap) TerrainData.MaxLOD = cap;
}

// 16-bit indices reach vertices 0 to 65535, so a 256x256 grid (65536 vertices) still fits and
// 257x257 (66049) needs 32 bits. The caller holds the reference to the returned buffer and must
// drop it or pass it to finishLoad.
CDynamicMeshBuffer* CTerrainSceneNode::newSourceBuffer(u32 vertexCount) {
  const video::E_INDEX_TYPE kind = vertexCount > 65536 ? video::EIT_32BIT : video::EIT_16BIT;
  // The old indices refer to the previous grid, so they are discarded before the type changes.
  RenderBuffer->getIndexBuffer().set_used(0);
  RenderBuffer->getIndexBuffer().setType(kind);
  return new CDynamicMeshBuffer(video::EVT_2TCOORDS, kind);
}

// A failed load leaves no grid behind: nothing to draw, pick or query.
void CTerrainSceneNode::clearGrid() {
  TerrainData.Size = 0;
  delete[] TerrainData.Patches;
  // Nulling the pointer keeps a second failed load from deleting the same array again.
  TerrainData.Patches = nullptr;
  TerrainData.PatchCount = 0;
  TerrainData.BoundingBox.reset(0.0f, 0.0f, 0.0f);
  RenderBuffer->getVertexBuffer().set_used(0);
  RenderBuffer->getIndexBuffer().set_used(0);
  RenderBuffer->setDirty(EBT_VERTEX_AND_INDEX);
  IndicesToRender = 0;
  IndicesOutdated = true;
}

bool CTerrainSceneNode::finishLoad(CDynamicMeshBuffer* source, s32 smoothFactor, u32 startTime, bool realTime) {
  // Smoothing has to come first, since the normals are derived from the final heights.
  smoothHeights(source, smoothFactor);
  computeNormals(source);
  Mesh->addMeshBuffer(source);
  // Gives up the creator's reference. The reads of source below rely on the one the mesh keeps.
  source->drop();

  const IVertexBuffer& from = source->getVertexBuffer();
  IVertexBuffer& to = RenderBuffer->getVertexBuffer();
  to.set_used(from.size());
  for (u32 i = 0; i < from.size(); ++i) {
    const video::S3DVertex2TCoords& s = static_cast<const video::S3DVertex2TCoords&>(from[i]);
    video::S3DVertex2TCoords& d = static_cast<video::S3DVertex2TCoords&>(to[i]);
    // Only scale and position are applied here; the current rotation is passed to setRotation
    // further down, once the pivot is known.
    d.Pos = s.Pos * TerrainData.Scale + TerrainData.Position;
    d.Normal = s.Normal;
    d.Color = s.Color;
    d.TCoords = s.TCoords;
    // Until scaleTexture the second pair equals the first, as in the source.
    d.TCoords2 = s.TCoords2;
  }

  computeLODDistances();
  createPatches();
  computePatchBounds();
  // Replaces any earlier pivot, and must precede setRotation so that the rotation does not use the
  // pivot of the previous grid.
  TerrainData.RotationPivot = TerrainData.Center;
  setRotation(TerrainData.Rotation);

  const u32 edge = TerrainData.PatchEdge > 0 ? static_cast<u32>(TerrainData.PatchEdge) : 0u;
  const u32 patches = static_cast<u32>(TerrainData.PatchCount);
  IndicesToRender = 0;
  // Room for every patch at full detail, six indices per quad: 16 quads a side and 2x2 patches
  // give 16 * 16 * 4 * 6 = 6144.
  RenderBuffer->getIndexBuffer().set_used(edge * edge * patches * patches * 6u);
  RenderBuffer->setDirty(EBT_VERTEX_AND_INDEX);

  // The two loaders start on different clocks, so the end time must come from the matching one for
  // the difference to mean anything.
  const u32 now = realTime ? os::Timer::getRealTime() : os::Timer::getTime();
  char text[255];
  std::snprintf(text, sizeof(text), "Generated terrain data (%dx%d) in %.4f seconds", TerrainData.Size,
                TerrainData.Size, static_cast<f64>(now - startTime) / 1000.0);
  os::Printer::log(text, ELL_INFORMATION);
  return true;
}

bool CTerrainSceneNode::loadHeightMap(io::IReadFile* file, video::SColor vertexColor, s32 smoothFactor) {
  if (!file) return false;
  // From here on the old source grid is gone, so each failure below also calls clearGrid to keep
  // the render side in step.
  Mesh->clear();
  const u32 start = os::Timer::getRealTime();
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  video::IImage* image = driver ? driver->createImageFromFile(file) : nullptr;
  if (!image) {
    os::Printer::log("Unable to load heightmap.", ELL_INFORMATION);
    clearGrid();
    return false;
  }
  // Only the width sets the grid size; rows of a taller picture beyond that are not read.
  const u32 size = image->getDimension().Width;
  // Widened to 64 bits because a width of 65536 squared would wrap to 0 in 32 bits and pass the
  // check.
  if (static_cast<u64>(size) * size > MaxGridVertices) {
    os::Printer::log("Unable to load heightmap.", "Too many vertices.", ELL_INFORMATION);
    image->drop();
    clearGrid();
    return false;
  }
  HeightmapFile = file->getFileName();
  TerrainData.Size = static_cast<s32>(size);
  capMaxLOD();

  const u32 n = size * size;
  CDynamicMeshBuffer* source = newSourceBuffer(n);
  IVertexBuffer& vertices = source->getVertexBuffer();
  vertices.set_used(n);
  // Texture step per vertex: 257 vertices a side give 1/256, so the last vertex of a row lands on
  // 1.
  const f32 t = 1.0f / static_cast<f32>(TerrainData.Size - 1);
  u32 index = 0;
  f32 x = 0.0f, u = 0.0f;
  for (u32 r = 0; r < size; ++r) {
    f32 z = 0.0f, v = 0.0f;
    for (u32 c = 0; c < size; ++c, ++index) {
      video::S3DVertex2TCoords& vertex = static_cast<video::S3DVertex2TCoords&>(vertices[index]);
      // Pixels below a picture shorter than it is wide read as black.
      const video::SColor pixel = image->getPixel(size - 1 - r, c);
      // The weights add up to 1, so heights run from 0 for black to 255 for white; pure green
      // gives 150.45.
      const f64 grey = 0.3 * pixel.getRed() + 0.59 * pixel.getGreen() + 0.11 * pixel.getBlue();
      vertex.Pos.set(x, static_cast<f32>(grey), z);
      vertex.Normal.set(0.0f, 1.0f, 0.0f);
      vertex.Color = vertexColor;
      // X runs against the picture's columns, since row 0 reads the rightmost one. Using 1 - u
      // mirrors the texture the same way, so an image laid out like the height map lines up with
      // it.
      vertex.TCoords.set(1.0f - u, v);
      vertex.TCoords2 = vertex.TCoords;
      z += 1.0f;
      v += t;
    }
    x += 1.0f;
    u += t;
  }
  image->drop();
  return finishLoad(source, smoothFactor, start, true);
}

bool CTerrainSceneNode::loadHeightMapRaw(io::IReadFile* file, s32 bitsPerPixel, bool signedData, bool floatValues,
                                         s32 width, video::SColor vertexColor, s32 smoothFactor) {
  if (!file) return false;
  if (floatValues && bitsPerPixel != 32) return false;
  // Fewer than 8 bits make no whole byte per sample.
  if (bitsPerPixel < 8) {
    os::Printer::log("Error reading heightmap RAW file", "Samples need at least 8 bits.", ELL_INFORMATION);
    return false;
  }
  const u32 start = os::Timer::getTime();
  Mesh->clear();
  // Rounds down, so 12 bits are read as one byte per sample.
  const u32 bytesPerSample = static_cast<u32>(bitsPerPixel) / 8u;

  u64 size = 0;
  if (width != 0) {
    // With an explicit width, counting starts at the current file position, so a caller can skip a
    // header first. Samples beyond width * width are ignored.
    const s64 remaining = file->getSize() - file->getPos();
    const u64 samples = remaining > 0 ? static_cast<u64>(remaining) / bytesPerSample : 0u;
    if (width < 0 || samples < static_cast<u64>(width) * static_cast<u64>(width)) {
      os::Printer::log("Error reading heightmap RAW file", "File is too small.", ELL_INFORMATION);
      clearGrid();
      return false;
    }
    size = static_cast<u64>(width);
  } else {
    const s64 fileSize = file->getSize();
    // A 16-bit file of 131072 bytes holds 65536 samples, giving a side of 256. Leftover samples
    // that do not complete a square are not read.
    size = floorSqrt(fileSize > 0 ? static_cast<u64>(fileSize) / bytesPerSample : 0u);
  }
  if (size * size > MaxGridVertices) {
    os::Printer::log("Error reading heightmap RAW file", "Too many vertices.", ELL_INFORMATION);
    clearGrid();
    return false;
  }
  TerrainData.Size = static_cast<s32>(size);
  capMaxLOD();

  const u32 n = static_cast<u32>(size * size);
  CDynamicMeshBuffer* source = newSourceBuffer(n);
  IVertexBuffer& vertices = source->getVertexBuffer();
  vertices.reallocate(n);
  // Other sample sizes read nothing: every height is 0.
  const bool readable = bytesPerSample == 1 || bytesPerSample == 2 || bytesPerSample == 4;
  // Holds one grid row, so the file is read row by row without loading it whole.
  std::vector<u8> row(readable ? static_cast<size_t>(size) * bytesPerSample : 0u);
  const f32 t = 1.0f / static_cast<f32>(TerrainData.Size - 1);
  f32 x = 0.0f, u = 0.0f;
  video::S3DVertex2TCoords vertex;
  vertex.Normal.set(0.0f, 1.0f, 0.0f);
  vertex.Color = vertexColor;
  for (u64 r = 0; r < size; ++r) {
    if (readable) {
      const s32 want = static_cast<s32>(row.size());
      if (file->read(row.data(), want) != want) {
        os::Printer::log("Error reading heightmap RAW file.", ELL_INFORMATION);
        // The buffer has not been handed to Mesh yet, so this releases the reference obtained from
        // newSourceBuffer.
        source->drop();
        clearGrid();
        return false;
      }
    }
    f32 z = 0.0f, v = 0.0f;
    for (u64 c = 0; c < size; ++c) {
      const f32 height = readable ? decodeSample(&row[c * bytesPerSample], bytesPerSample, signedData, floatValues)
                                  : 0.0f;
      vertex.Pos.set(x, height, z);
      vertex.TCoords.set(1.0f - u, v);
      vertex.TCoords2 = vertex.TCoords;
      vertices.push_back(vertex);
      z += 1.0f;
      v += t;
    }
    x += 1.0f;
    u += t;
  }
  return finishLoad(source, smoothFactor, start, false);
}

void CTerrainSceneNode::smoothHeights(CDynamicMeshBuffer* buffer, s32 passes) const {
  const s32 size = TerrainData.Size;
  IVertexBuffer& v = buffer->getVertexBuffer();
  // Grids under 3x3 have no interior vertex to smooth. The size check keeps the neighbour accesses
  // within the buffer.
  if (size < 3 || v.size() < static_cast<u32>(size) * static_cast<u32>(size)) return;
  for (s32 pass = 0; pass < passes; ++pass) {
    for (s32 r = 1; r < size - 1; ++r) {
      for (s32 c = 1; c < size - 1; ++c) {
        const u32 i = static_cast<u32>(r * size + c);
        const f64 sum = static_cast<f64>(v[i - 1].Pos.Y) + v[i + 1].Pos.Y + v[i - size].Pos.Y + v[i + size].Pos.Y;
        // The vertex's own height does not count: neighbours 4, 8, 6 and 2 give 5 whatever stood
        // here. Writing in place means the neighbours at i - 1 and i - size already carry this
        // pass's values, so the visiting order affects the result. Border heights are never
        // changed.
        v[i].Pos.Y = static_cast<f32>(sum * 0.25);
      }
    }
  }
}

// Each vertex gets the mean direction of the up to eight triangles around it,
// every triangle's normal taken on the upper side of the grid.
void CTerrainSceneNode::computeNormals(CDynamicMeshBuffer* buffer) const {
  const s32 size = TerrainData.Size;
  IVertexBuffer& v = buffer->getVertexBuffer();
  if (size <= 0 || v.size() < static_cast<u32>(size) * static_cast<u32>(size)) return;
  auto at = [&v, size](s32 r, s32 c) -> const core::vector3df& { return v[static_cast<u32>(r * size + c)].Pos; };
  auto normal = [](const core::vector3df& p1, const core::vector3df& p2, const core::vector3df& p3) {
    // Normalizing each triangle's normal gives it equal weight in the sum, whatever its area.
    core::vector3df n = (p2 - p1).crossProduct(p3 - p1);
    return n.normalize();
  };
  for (s32 r = 0; r < size; ++r) {
    for (s32 c = 0; c < size; ++c) {
      core::vector3df sum(0.0f, 0.0f, 0.0f);
      bool any = false;
      if (r >= 1 && c >= 1) {
        // Corner order decides the sign. On flat ground the first edge points along +Z and the
        // second along +X+Z, and their cross product is +Y; swapping two corners would point it
        // down and cancel other terms.
        sum += normal(at(r - 1, c - 1), at(r - 1, c), at(r, c));
        sum += normal(at(r - 1, c - 1), at(r, c), at(r, c - 1));
        any = true;
      }
      if (r >= 1 && c < size - 1) {
        sum += normal(at(r - 1, c), at(r - 1, c + 1), at(r, c + 1));
        sum += normal(at(r - 1, c), at(r, c + 1), at(r, c));
        any = true;
      }
      if (r < size - 1 && c < size - 1) {
        sum += normal(at(r, c + 1), at(r + 1, c + 1), at(r, c));
        sum += normal(at(r, c + 1), at(r + 1, c + 1), at(r + 1, c));
        any = true;
      }
      if (r < size - 1 && c >= 1) {
        sum += normal(at(r, c - 1), at(r, c), at(r + 1, c));
        sum += normal(at(r, c - 1), at(r + 1, c), at(r + 1, c - 1));
        any = true;
      }
      // The sum's length does not matter, as normalizing leaves only the mean direction. A 1x1
      // grid has no triangles, so its vertex gets a straight up normal.
      v[static_cast<u32>(r * size + c)].Normal = any ? sum.normalize() : core::vector3df(0.0f, 1.0f, 0.0f);
    }
  }
}

}  // namespace scene
}  // namespace vela

/*
 * Generates the meshes of simple shapes: cube, hill plane, terrain, arrow, sphere, cylinder, cone
 * and light volume. Each shape is written as vertices and 16-bit triangle indices into mesh
 * buffers, which are then handed to a new SMesh; the creator drops its own reference once the mesh
 * has the buffer. The arrow is put together from the cylinder and the cone, and the light volume
 * merges equal corners through addToBuffer. The methods share no state, and the caller receives
 * the reference to the finished mesh.
 */
#include "engine/scene/meshes/CGeometryCreator.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/plane3d.h"
#include "engine/os.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

const f64 kPi = 3.14159265358979323846;

// Every vertex of a triangle takes the normal of its plane; the last
// triangle using a vertex wins.
void setFaceNormals(SMeshBuffer* buffer) {
  // Adding 2 on the left, rather than subtracting from the unsigned size, keeps the test right for
  // an empty index list.
  for (u32 i = 0; i + 2 < buffer->Indices.size(); i += 3) {
    const core::plane3df p(buffer->Vertices[buffer->Indices[i]].Pos, buffer->Vertices[buffer->Indices[i + 1]].Pos,
                           buffer->Vertices[buffer->Indices[i + 2]].Pos);
    buffer->Vertices[buffer->Indices[i]].Normal = p.Normal;
    buffer->Vertices[buffer->Indices[i + 1]].Normal = p.Normal;
    buffer->Vertices[buffer->Indices[i + 2]].Normal = p.Normal;
  }
}

// The indices are cut to 16 bits, so only vertex numbers up to 65535 arrive unchanged. The order
// of the three corners decides which way the triangle faces.
void pushTriangle(SMeshBuffer* b, u32 a, u32 c, u32 d) {
  b->Indices.push_back(static_cast<u16>(a));
  b->Indices.push_back(static_cast<u16>(c));
  b->Indices.push_back(static_cast<u16>(d));
}

core::vector3df normalised(core::vector3df v) { return v.normalize(); }

}  // namespace

// Adds one triangle corner. A vertex equal in position, normal, texture coordinates and colour is
// reused through its index; otherwise a new one is appended. Each call scans the existing
// vertices, so the cost grows with the buffer.
void CGeometryCreator::addToBuffer(const video::S3DVertex& v, SMeshBuffer* buffer) {
  const f32 tol = 1e-6f;
  // The counter is signed so that the loop can end below zero and does not run at all for an empty
  // buffer.
  for (s32 i = static_cast<s32>(buffer->Vertices.size()) - 1; i >= 0; --i) {
    const video::S3DVertex& o = buffer->Vertices[static_cast<u32>(i)];
    if (o.Pos.equals(v.Pos, tol) && o.Normal.equals(v.Normal, tol) && core::equals(o.TCoords.X, v.TCoords.X, tol) &&
        core::equals(o.TCoords.Y, v.TCoords.Y, tol) && o.Color == v.Color) {
      buffer->Indices.push_back(static_cast<u16>(i));
      return;
    }
  }
  // The size before the push is the index the new vertex will get, so the index has to be stored
  // first.
  buffer->Indices.push_back(static_cast<u16>(buffer->Vertices.size()));
  buffer->Vertices.push_back(v);
}

// Eight corners would be enough for the shape, but four of them appear twice with other texture
// coordinates, so that the top and bottom sides can be textured as well.
IMesh* CGeometryCreator::createCubeMesh(const core::vector3df& size) const {
  SMeshBuffer* buffer = new SMeshBuffer();
  // Six indices for each of the six sides. Vertices 8 to 11 are used by the top and bottom sides
  // only.
  static const u16 u[36] = {0, 2, 1, 0, 3, 2, 1, 5, 4, 1, 2, 5, 4, 6, 7, 4, 5, 6,
                            7, 3, 0, 7, 6, 3, 9, 5, 2, 9, 8, 5, 0, 11, 10, 0, 10, 7};
  buffer->Indices.set_used(36);
  for (u32 i = 0; i < 36; ++i) buffer->Indices[i] = u[i];

  const video::SColor c(0xffffffff);
  // Each row holds position, normal and texture coordinates. The normals point diagonally out of
  // the corner and are not of unit length.
  static const f32 v[12][8] = {
      {0, 0, 0, -1, -1, -1, 0, 1}, {1, 0, 0, 1, -1, -1, 1, 1}, {1, 1, 0, 1, 1, -1, 1, 0}, {0, 1, 0, -1, 1, -1, 0, 0},
      {1, 0, 1, 1, -1, 1, 0, 1},   {1, 1, 1, 1, 1, 1, 0, 0},   {0, 1, 1, -1, 1, 1, 1, 0}, {0, 0, 1, -1, -1, 1, 1, 1},
      {0, 1, 1, -1, 1, 1, 0, 1},   {0, 1, 0, -1, 1, -1, 1, 1}, {1, 0, 1, 1, -1, 1, 1, 0}, {1, 0, 0, 1, -1, -1, 0, 0}};
  buffer->Vertices.reallocate(12);
  for (u32 i = 0; i < 12; ++i)
    buffer->Vertices.push_back(video::S3DVertex(v[i][0], v[i][1], v[i][2], v[i][3], v[i][4], v[i][5], c, v[i][6], v[i][7]));

  // Starting at the origin does not enlarge the box, because the centred cube contains that point.
  buffer->BoundingBox.reset(0, 0, 0);
  for (u32 i = 0; i < 12; ++i) {
    // Moving comes before scaling, so the cube is centred for every size: with a width of 10, x =
    // 1 becomes 0.5 and then 5.
    buffer->Vertices[i].Pos -= core::vector3df(0.5f, 0.5f, 0.5f);
    buffer->Vertices[i].Pos *= size;
    buffer->BoundingBox.addInternalPoint(buffer->Vertices[i].Pos);
  }

  SMesh* mesh = new SMesh;
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->recalculateBoundingBox();
  return mesh;
}

// Lays out a grid of tiles centred on the origin in the XZ plane and raises it with sine and
// cosine waves. A count of zero tiles in either direction yields a mesh without buffers.
IMesh* CGeometryCreator::createHillPlaneMesh(const core::dimension2d<f32>& tileSize,
                                             const core::dimension2d<u32>& tileCountIn, video::SMaterial* material,
                                             f32 hillHeight, const core::dimension2d<f32>& countHillsIn,
                                             const core::dimension2d<f32>& textureRepeatCount) const {
  SMesh* mesh = new SMesh;
  const core::dimension2d<u32> tileCount = tileCountIn;
  // Without tiles nothing can be laid out (the texture step divides by the count).
  if (!tileCount.Width || !tileCount.Height) return mesh;

  core::dimension2d<f32> countHills = countHillsIn;
  // Hill counts below 0.01, negative ones included, are replaced by 1.
  if (countHills.Width < 0.01f) countHills.Width = 1.f;
  if (countHills.Height < 0.01f) countHills.Height = 1.f;

  // Half the extent of the plane; it centres the grid and also scales the wave below.
  const core::dimension2d<f32> center(tileSize.Width * tileCount.Width * 0.5f,
                                      tileSize.Height * tileCount.Height * 0.5f);
  const core::dimension2d<f32> tx(textureRepeatCount.Width / tileCount.Width,
                                  textureRepeatCount.Height / tileCount.Height);

  SMeshBuffer* buffer = new SMeshBuffer();
  buffer->Vertices.reallocate((tileCount.Width + 1) * (tileCount.Height + 1));
  video::S3DVertex vtx;
  vtx.Color.set(255, 255, 255, 255);
  vtx.Normal.set(0, 0, 0);

  f32 sx = 0.f;
  // Both loops include the last line, since n tiles need n + 1 vertices: 2 by 3 tiles give 3 * 4 =
  // 12. Vertices with the same x lie next to each other, which the index step below relies on.
  for (u32 x = 0; x <= tileCount.Width; ++x) {
    f32 sy = 0.f;
    for (u32 y = 0; y <= tileCount.Height; ++y) {
      vtx.Pos.set(sx - center.Width, 0, sy - center.Height);
      vtx.TCoords.set(tx.Width * x, 1.f - tx.Height * y);
      // For a height near zero the plane stays flat and the wave is not computed. Otherwise X
      // divided by the half extent runs from -1 to 1, so a hill count of 1 gives one full sine
      // period across the width.
      if (core::abs_(hillHeight) > 1e-6f) {
        vtx.Pos.Y = static_cast<f32>(std::sin(countHills.Width * vtx.Pos.X * kPi / center.Width) *
                                     std::cos(countHills.Height * vtx.Pos.Z * kPi / center.Height) * hillHeight);
      }
      buffer->Vertices.push_back(vtx);
      sy += tileSize.Height;
    }
    sx += tileSize.Width;
  }

  // Distance in the vertex list between neighbours in x. With a tile height count of 3 it is 4, so
  // tile (1, 2) starts at vertex 6 and gives the triangles 6, 7, 10 and 7, 11, 10.
  const u32 rowLength = tileCount.Height + 1;
  buffer->Indices.reallocate(tileCount.Width * tileCount.Height * 6);
  for (u32 x = 0; x < tileCount.Width; ++x) {
    for (u32 y = 0; y < tileCount.Height; ++y) {
      const u32 c = x * rowLength + y;
      pushTriangle(buffer, c, c + 1, c + rowLength);
      pushTriangle(buffer, c + 1, c + rowLength + 1, c + rowLength);
    }
  }
  // Normals are taken from the triangles, so the indices must be complete by now.
  setFaceNormals(buffer);

  // A null material leaves the buffer with its default one.
  if (material) buffer->Material = *material;
  buffer->recalculateBoundingBox();
  buffer->setHardwareMappingHint(EHM_STATIC);
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->recalculateBoundingBox();
  return mesh;
}

// Cuts the height map into blocks, each with its own buffer and texture, so that each block can
// keep its indices small. Missing images return null, while unusable block or map sizes return an
// empty mesh.
IMesh* CGeometryCreator::createTerrainMesh(video::IImage* texture, video::IImage* heightmap,
                                           const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                                           video::IVideoDriver* driver,
                                           const core::dimension2d<u32>& maxVtxBlockSize, bool debugBorders) const {
  if (!texture || !heightmap) return nullptr;

  // Neighbouring blocks normally share one line of height map pixels, which closes the seam
  // between them. With debugBorders they share none, and the gaps show the block borders.
  const u32 borderSkip = debugBorders ? 0 : 1;
  SMesh* mesh = new SMesh();
  // Blocks that cannot advance would repeat forever.
  if (maxVtxBlockSize.Width <= borderSkip || maxVtxBlockSize.Height <= borderSkip) return mesh;

  // Seconds of running time go into the texture names, to tell apart terrains built at different
  // times.
  const u32 tm = os::Timer::getRealTime() / 1000;
  const core::dimension2d<u32> hMapSize = heightmap->getDimension();
  const core::dimension2d<u32> tMapSize = texture->getDimension();
  if (!hMapSize.Width || !hMapSize.Height) return mesh;
  // Texture pixels per height map pixel, used to find the part of the texture that belongs to a
  // block.
  const core::vector2df thRel(static_cast<f32>(tMapSize.Width) / hMapSize.Width,
                              static_cast<f32>(tMapSize.Height) / hMapSize.Height);

  core::vector2d<u32> processed(0, 0);
  while (processed.Y < hMapSize.Height) {
    while (processed.X < hMapSize.Width) {
      // Blocks at the far edges are cut to what is left. A map 100 wide with blocks of 64 gives
      // one block from 0 to 63 and one of width 37 starting at 63.
      core::dimension2d<u32> blockSize = maxVtxBlockSize;
      if (processed.X + blockSize.Width > hMapSize.Width) blockSize.Width = hMapSize.Width - processed.X;
      if (processed.Y + blockSize.Height > hMapSize.Height) blockSize.Height = hMapSize.Height - processed.Y;

      SMeshBuffer* buffer = new SMeshBuffer();
      buffer->setHardwareMappingHint(EHM_STATIC);
      buffer->Vertices.reallocate(blockSize.getArea());

      // Brightness is the mean of red, green and blue, so white reaches maxHeight and a mean of 51
      // a fifth of it.
      const f32 resBySize = maxHeight / 255.f;
      video::S3DVertex vtx;
      vtx.Color.set(255, 255, 255, 255);
      vtx.Normal.set(0, 0, 0);
      f32 pz = stretchSize.Height * processed.Y;
      for (u32 y = 0; y < blockSize.Height; ++y) {
        f32 px = stretchSize.Width * processed.X;
        for (u32 x = 0; x < blockSize.Width; ++x) {
          const video::SColor p = heightmap->getPixel(x + processed.X, y + processed.Y);
          const u32 mean = (p.getRed() + p.getGreen() + p.getBlue()) / 3;
          vtx.Pos.set(px, resBySize * static_cast<f32>(mean), pz);
          // Coordinates run over the block, not the whole map, and hit the middle of each step: a
          // width of 4 gives 0.125, 0.375, 0.625 and 0.875.
          vtx.TCoords.set(0.5f / blockSize.Width + static_cast<f32>(x) / blockSize.Width,
                          0.5f / blockSize.Height + static_cast<f32>(y) / blockSize.Height);
          buffer->Vertices.push_back(vtx);
          px += stretchSize.Width;
        }
        pz += stretchSize.Height;
      }

      const u32 w = blockSize.Width;
      // A block one pixel wide or high has vertices but no triangles. This happens for a map 64
      // wide with shared borders and blocks of 64, where the second block starts at 63.
      for (u32 y = 0; y + 1 < blockSize.Height; ++y) {
        for (u32 x = 0; x + 1 < blockSize.Width; ++x) {
          // In a block 4 wide, the cell at x = 1, y = 2 starts at vertex 9 and gives the triangles
          // 9, 13, 10 and 10, 13, 14.
          const u32 c = y * w + x;
          pushTriangle(buffer, c, c + w, c + 1);
          pushTriangle(buffer, c + 1, c + w, c + w + 1);
        }
      }
      setFaceNormals(buffer);

      if (buffer->Vertices.size()) {
        c8 textureName[64];
        // The buffer count serves as the block number. It differs for each block because the
        // buffer is added to the mesh only further down.
        std::snprintf(textureName, sizeof(textureName), "terrain%u_%u", tm, mesh->getMeshBufferCount());
        // Without a driver or an image the block still gets its geometry; only the texture is left
        // out, with an error in the log.
        video::IImage* img = driver ? driver->createImage(texture->getColorFormat(), texture->getDimension()) : nullptr;
        if (img) {
          const core::vector2d<s32> from(static_cast<s32>(std::floor(thRel.X * processed.X)),
                                         static_cast<s32>(std::floor(thRel.Y * processed.Y)));
          const core::dimension2d<s32> extent(static_cast<s32>(std::floor(thRel.X * blockSize.Width)),
                                              static_cast<s32>(std::floor(thRel.Y * blockSize.Height)));
          // Clipped copy: the region always lies inside both images.
          texture->copyTo(img, core::vector2d<s32>(0, 0),
                          core::rect<s32>(from, core::position2di(from.X + extent.Width, from.Y + extent.Height)));
          video::ITexture* t = driver->addTexture(textureName, img);
          if (t) {
            buffer->Material.setTexture(0, t);
            c8 msg[128];
            std::snprintf(msg, sizeof(msg), "Generated terrain texture (%dx%d): %s", t->getSize().Width,
                          t->getSize().Height, textureName);
            os::Printer::log(msg);
          } else {
            os::Printer::log("Could not create terrain texture.", textureName, ELL_ERROR);
          }
          // The reference from createImage is given up whether or not a texture came of it.
          img->drop();
        } else {
          os::Printer::log("Could not create terrain texture.", textureName, ELL_ERROR);
        }
      }

      buffer->recalculateBoundingBox();
      mesh->addMeshBuffer(buffer);
      buffer->drop();

      // The step is smaller than the block by the shared line; the check at the top ensures that
      // it is above zero.
      processed.X += maxVtxBlockSize.Width - borderSkip;
    }
    // Each row of blocks starts again at the left edge.
    processed.X = 0;
    processed.Y += maxVtxBlockSize.Height - borderSkip;
  }

  mesh->recalculateBoundingBox();
  return mesh;
}

// Stands a cone on an open cylinder. With a height of 10 and a cylinder height of 6, the cone is 4
// high and is raised by 6, so its tip ends at 10.
IMesh* CGeometryCreator::createArrowMesh(u32 tesselationCylinder, u32 tesselationCone, f32 height,
                                         f32 cylinderHeight, f32 widthCylinder, f32 widthCone,
                                         video::SColor colorCylinder, video::SColor colorCone) const {
  // The cast depends on createCylinderMesh building an SMesh; it is needed because the cone's
  // buffers are added to the result. The top stays open, as the base of the cone sits there.
  SMesh* mesh = static_cast<SMesh*>(
      createCylinderMesh(widthCylinder, cylinderHeight, tesselationCylinder, colorCylinder, false, 0.f));
  IMesh* cone = createConeMesh(widthCone, height - cylinderHeight, tesselationCone, colorCone, colorCylinder, 0.f);
  for (u32 i = 0; i < cone->getMeshBufferCount(); ++i) {
    IMeshBuffer* buffer = cone->getMeshBuffer(i);
    // The cone is built with its base at Y = 0, so its vertices are moved up in place, and its box
    // has to be computed again.
    for (u32 j = 0; j < buffer->getVertexCount(); ++j) buffer->getPosition(j).Y += cylinderHeight;
    buffer->setDirty(EBT_VERTEX);
    buffer->recalculateBoundingBox();
    mesh->addMeshBuffer(buffer);
  }
  // Releases only the cone's mesh object; its buffers live on through the arrow mesh.
  cone->drop();
  mesh->setHardwareMappingHint(EHM_STATIC);
  mesh->recalculateBoundingBox();
  return mesh;
}

// Builds rings of vertices from top to bottom plus one vertex for each pole. The indices are
// written first, from the known layout, and the vertices follow in that same order.
IMesh* CGeometryCreator::createSphereMesh(f32 radius, u32 polyCountX, u32 polyCountY) const {
  if (polyCountX < 2) polyCountX = 2;
  if (polyCountY < 2) polyCountY = 2;
  // Halving both counts keeps the vertex numbers within 16 bits: 256 by 256 gives 65536, so 128 by
  // 128 is used.
  while (polyCountX * polyCountY > 32767) {
    polyCountX >>= 1;
    polyCountY >>= 1;
  }

  SMeshBuffer* buffer = new SMeshBuffer();
  // Each ring has one vertex more than segments: the last repeats the first in place but has its
  // own texture coordinate.
  const u32 pitch = polyCountX + 1;
  buffer->Indices.reallocate(polyCountX * polyCountY * 6);

  const video::SColor clr(100, 255, 255, 255);
  u32 level = 0;
  for (u32 p1 = 0; p1 + 1 < polyCountY; ++p1) {
    for (u32 p2 = 0; p2 + 1 < polyCountX; ++p2) {
      const u32 c = level + p2;
      pushTriangle(buffer, c + pitch, c, c + 1);
      pushTriangle(buffer, c + pitch, c + 1, c + 1 + pitch);
    }
    // The last strip of the ring ends at that extra vertex rather than at the first one.
    pushTriangle(buffer, level + polyCountX - 1 + pitch, level + polyCountX - 1, level + polyCountX);
    pushTriangle(buffer, level + polyCountX - 1 + pitch, level + polyCountX, level + polyCountX + pitch);
    level += pitch;
  }

  // The poles come after all rings. For 4 by 3 segments the pitch is 5, the top pole is vertex 15,
  // the bottom pole 16, and the last ring starts at 10.
  const u32 sq = pitch * polyCountY;
  const u32 sq1 = sq + 1;
  const u32 sqM1 = (polyCountY - 1) * pitch;
  for (u32 p2 = 0; p2 + 1 < polyCountX; ++p2) {
    pushTriangle(buffer, sq, p2 + 1, p2);
    pushTriangle(buffer, sqM1 + p2, sqM1 + p2 + 1, sq1);
  }
  pushTriangle(buffer, sq, polyCountX, polyCountX - 1);
  pushTriangle(buffer, sqM1 + polyCountX - 1, sqM1, sq1);

  const f64 angleX = 2 * kPi / polyCountX;
  const f64 angleY = kPi / polyCountY;
  // Sets the final size at once, because the loop writes by index and reads back vertices it has
  // written before.
  buffer->Vertices.set_used(pitch * polyCountY + 2);
  u32 i = 0;
  for (u32 y = 0; y < polyCountY; ++y) {
    // Counting from y + 1 keeps the first ring off the top pole, which has its own vertex.
    const f64 ay = (y + 1) * angleY;
    const f64 sinay = std::sin(ay);
    for (u32 x = 0; x < polyCountX; ++x) {
      const f64 axz = x * angleX;
      const core::vector3df pos(static_cast<f32>(radius * std::cos(axz) * sinay),
                                static_cast<f32>(radius * std::cos(ay)),
                                static_cast<f32>(radius * std::sin(axz) * sinay));
      const core::vector3df normal = normalised(pos);
      f32 tu = 0.5f;
      if (y == 0) {
        if (normal.Y != -1.0f && normal.Y != 1.0f) {
          // Recovers the angle round the axis from the normal. The clamp catches rounding just
          // beyond 1 or -1, where acos has no result.
          tu = static_cast<f32>(std::acos(core::clamp(normal.X / sinay, -1.0, 1.0)) * 0.5 / kPi);
        }
        // acos covers only half the circle, so the half with negative Z is mirrored: a quarter
        // turn gives 0.25, three quarters give 1 - 0.25 = 0.75.
        if (normal.Z < 0.0f) tu = 1 - tu;
      } else {
        // Lower rings take the horizontal coordinate from the vertex one ring above, so a column
        // keeps the same value all the way down.
        tu = buffer->Vertices[i - pitch].TCoords.X;
      }
      buffer->Vertices[i] = video::S3DVertex(pos.X, pos.Y, pos.Z, normal.X, normal.Y, normal.Z, clr, tu,
                                             static_cast<f32>(ay / kPi));
      ++i;
    }
    // Closes the ring with a copy of its first vertex at coordinate 1. With four segments the last
    // strip then runs from 0.75 to 1 instead of back to 0.
    buffer->Vertices[i] = buffer->Vertices[i - polyCountX];
    buffer->Vertices[i].TCoords.X = 1.0f;
    ++i;
  }
  buffer->Vertices[i] = video::S3DVertex(0.0f, radius, 0.0f, 0.0f, 1.0f, 0.0f, clr, 0.5f, 0.0f);
  ++i;
  buffer->Vertices[i] = video::S3DVertex(0.0f, -radius, 0.0f, 0.0f, -1.0f, 0.0f, clr, 0.5f, 1.0f);

  // Here i is the bottom pole and i - 1 the top one. Together with the four side points they give
  // the box of the full sphere, even if no ring vertex lies exactly on an axis.
  buffer->BoundingBox.reset(buffer->Vertices[i].Pos);
  buffer->BoundingBox.addInternalPoint(buffer->Vertices[i - 1].Pos);
  buffer->BoundingBox.addInternalPoint(radius, 0.0f, 0.0f);
  buffer->BoundingBox.addInternalPoint(-radius, 0.0f, 0.0f);
  buffer->BoundingBox.addInternalPoint(0.0f, 0.0f, radius);
  buffer->BoundingBox.addInternalPoint(0.0f, 0.0f, -radius);

  SMesh* mesh = new SMesh();
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->setHardwareMappingHint(EHM_STATIC);
  mesh->recalculateBoundingBox();
  return mesh;
}

// Each step round the circle adds four vertices: bottom and top at the angle, then bottom and top
// half a step further. Even indices are therefore at the bottom and odd ones at the top, which all
// the index loops below depend on. The value of oblique shifts the upper end along X.
IMesh* CGeometryCreator::createCylinderMesh(f32 radius, f32 length, u32 tesselation, const video::SColor& color,
                                            bool closeTop, f32 oblique) const {
  SMesh* mesh = new SMesh();
  // Zero segments give no angle step.
  if (!tesselation) return mesh;
  SMeshBuffer* buffer = new SMeshBuffer();

  const f32 recTesselation = 1.f / static_cast<f32>(tesselation);
  const f32 recTesselationHalf = recTesselation * 0.5f;
  const f32 angleStep = static_cast<f32>(kPi * 2.0) * recTesselation;
  const f32 angleStepHalf = angleStep * 0.5f;

  buffer->Vertices.reallocate(tesselation * 4 + 4 + (closeTop ? 2 : 1));
  // There are two half steps per segment and one closing step; each takes 6 indices for the side,
  // 3 for the bottom and 3 more for a closed top.
  buffer->Indices.reallocate((tesselation * 2 + 1) * (closeTop ? 12 : 9));

  video::S3DVertex v;
  v.Color = color;
  // The extra pass at i == tesselation returns to the starting angle with a texture coordinate of
  // 1.
  for (u32 i = 0; i <= tesselation; ++i) {
    const f32 angle = angleStep * static_cast<f32>(i);
    const f32 tu = static_cast<f32>(i) * recTesselation;
    v.Pos.set(radius * std::cos(angle), 0.f, radius * std::sin(angle));
    v.Normal = normalised(v.Pos);
    v.TCoords.set(tu, 0.f);
    buffer->Vertices.push_back(v);

    // Changes the bottom vertex in place to get the top one, so the position must be set anew
    // before the next bottom vertex.
    v.Pos.X += oblique;
    v.Pos.Y = length;
    v.Normal = normalised(v.Pos);
    v.TCoords.set(tu, 1.f);
    buffer->Vertices.push_back(v);

    v.Pos.set(radius * std::cos(angle + angleStepHalf), 0.f, radius * std::sin(angle + angleStepHalf));
    v.Normal = normalised(v.Pos);
    v.TCoords.set(tu + recTesselationHalf, 0.f);
    buffer->Vertices.push_back(v);

    v.Pos.X += oblique;
    v.Pos.Y = length;
    v.Normal = normalised(v.Pos);
    v.TCoords.set(tu + recTesselationHalf, 1.f);
    buffer->Vertices.push_back(v);
  }

  // First vertex of that extra pass. With 8 segments it is 32, and the loop below joins vertices 0
  // to 32 in 16 half steps.
  const u32 nonWrapped = 4 * tesselation;
  for (u32 j = 0; j < nonWrapped; j += 2) {
    pushTriangle(buffer, j + 2, j, j + 1);
    pushTriangle(buffer, j + 2, j + 1, j + 3);
  }
  pushTriangle(buffer, 0, nonWrapped, nonWrapped + 1);
  pushTriangle(buffer, 0, nonWrapped + 1, 1);

  v.Pos.set(0.f, 0.f, 0.f);
  v.Normal.set(0.f, -1.f, 0.f);
  v.TCoords.set(1.f, 1.f);
  // Read before the push, so it is the index of the centre vertex.
  const u32 bottom = buffer->Vertices.size();
  buffer->Vertices.push_back(v);
  // The bottom fan uses the even vertices only.
  for (u32 j = 0; j < nonWrapped; j += 2) pushTriangle(buffer, bottom, j, j + 2);
  pushTriangle(buffer, bottom, nonWrapped, 0);

  if (closeTop) {
    v.Pos.set(oblique, length, 0.f);
    v.Normal.set(0.f, 1.f, 0.f);
    v.TCoords.set(0.f, 0.f);
    const u32 top = buffer->Vertices.size();
    buffer->Vertices.push_back(v);
    // The top fan uses the odd vertices, and the order of its corners makes it face the other way
    // from the bottom.
    for (u32 j = 0; j < nonWrapped; j += 2) pushTriangle(buffer, j + 1, top, j + 3);
    pushTriangle(buffer, nonWrapped + 1, top, 1);
  }

  buffer->recalculateBoundingBox();
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->setHardwareMappingHint(EHM_STATIC);
  mesh->recalculateBoundingBox();
  return mesh;
}

// Puts a ring of vertices at Y = 0, a tip above it and a centre vertex for the base. A count of
// zero is raised to 1, which still gives two ring vertices because of the half steps.
IMesh* CGeometryCreator::createConeMesh(f32 radius, f32 length, u32 tesselation, const video::SColor& colorTop,
                                        const video::SColor& colorBottom, f32 oblique) const {
  if (!tesselation) tesselation = 1;
  SMeshBuffer* buffer = new SMeshBuffer();

  const f32 angleStep = static_cast<f32>(kPi * 2.0) / tesselation;
  const f32 angleStepHalf = angleStep * 0.5f;

  video::S3DVertex v;
  v.Color = colorTop;
  v.TCoords.set(0.f, 0.f);
  // Unlike the cylinder, the ring stops before the full circle; the last triangle of each fan goes
  // back to vertex 0.
  for (u32 i = 0; i != tesselation; ++i) {
    const f32 angle = angleStep * static_cast<f32>(i);
    v.Pos.set(radius * std::cos(angle), 0.f, radius * std::sin(angle));
    v.Normal = normalised(v.Pos);
    buffer->Vertices.push_back(v);

    v.Pos.set(radius * std::cos(angle + angleStepHalf), 0.f, radius * std::sin(angle + angleStepHalf));
    v.Normal = normalised(v.Pos);
    buffer->Vertices.push_back(v);
  }
  const u32 ring = buffer->Vertices.size();

  v.Pos.set(oblique, length, 0.f);
  v.Normal.set(0.f, 1.f, 0.f);
  const u32 tip = buffer->Vertices.size();
  buffer->Vertices.push_back(v);
  for (u32 i = 0; i + 1 < ring; ++i) pushTriangle(buffer, i, tip, i + 1);
  pushTriangle(buffer, ring - 1, tip, 0);

  // Only the centre vertex takes colorBottom. The base shares the ring with the sides, so its
  // colour blends into colorTop towards the rim.
  v.Color = colorBottom;
  v.Pos.set(0.f, 0.f, 0.f);
  v.Normal.set(0.f, -1.f, 0.f);
  const u32 centre = buffer->Vertices.size();
  buffer->Vertices.push_back(v);
  for (u32 i = 0; i + 1 < ring; ++i) pushTriangle(buffer, centre, i, i + 1);
  pushTriangle(buffer, centre, ring - 1, 0);

  buffer->recalculateBoundingBox();
  SMesh* mesh = new SMesh();
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->setHardwareMappingHint(EHM_STATIC);
  mesh->recalculateBoundingBox();
  return mesh;
}

// Builds a rectangular foot at Y = 0 and upright slices that spread from it, for a light beam with
// footColor at the base and tailColor at the far end.
IMesh* CGeometryCreator::createVolumeLightMesh(u32 subdivideU, u32 subdivideV, video::SColor footColor,
                                               video::SColor tailColor, f32 lpDistance,
                                               const core::vector3df& lightDim) const {
  SMesh* mesh = new SMesh();
  // The slices divide the foot by the subdivision counts.
  if (!subdivideU || !subdivideV) return mesh;

  SMeshBuffer* buffer = new SMeshBuffer();
  buffer->setHardwareMappingHint(EHM_STATIC);
  buffer->Vertices.clear();
  buffer->Vertices.reallocate((subdivideU + subdivideV) * 12 + 6);
  buffer->Indices.clear();
  buffer->Indices.reallocate((subdivideU + subdivideV) * 12 + 6);

  // The slices fan out from this point below the foot: the larger lpDistance is, the more nearly
  // parallel they run.
  const core::vector3df lightPoint(0, -(lpDistance * lightDim.Y), 0);
  const f32 ax = lightDim.X * 0.5f;
  const f32 az = lightDim.Z * 0.5f;

  // Each call to foot or tail adds one triangle corner, so the calls have to come in groups of
  // three.
  auto foot = [&](const core::vector3df& p, f32 tu, f32 tv) {
    addToBuffer(video::S3DVertex(p, core::vector3df(0, 0, 0), footColor, core::vector2df(tu, tv)), buffer);
  };
  auto tail = [&](const core::vector3df& p, f32 tu, f32 tv) {
    // Moves a foot point away from lightPoint by lightDim.Y. With a lightDim.Y of 10 and an
    // lpDistance of 0.3 the light point is (0, -3, 0), and the foot point (4, 0, 0) gets its tail
    // at (12, 6, 0).
    const core::vector3df t = p + normalised(p - lightPoint) * lightDim.Y;
    addToBuffer(video::S3DVertex(t, core::vector3df(0, 0, 0), tailColor, core::vector2df(tu, tv)), buffer);
  };

  foot(core::vector3df(-ax, 0, az), 0, 1);
  foot(core::vector3df(ax, 0, az), 1, 1);
  foot(core::vector3df(ax, 0, -az), 1, 0);
  foot(core::vector3df(ax, 0, -az), 1, 0);
  foot(core::vector3df(-ax, 0, -az), 0, 0);
  foot(core::vector3df(-ax, 0, az), 0, 1);

  // Slices across X, both edges included. Each pass draws one at bx and one at -bx with the
  // opposite corner order, so over the whole loop every position gets a slice facing each way.
  for (u32 k = 0; k <= subdivideU; ++k) {
    const f32 bx = -ax + k * lightDim.X / subdivideU;
    const f32 tu = static_cast<f32>(k) / subdivideU;
    const core::vector3df fp(bx, 0, az), fm(bx, 0, -az), gp(-bx, 0, az), gm(-bx, 0, -az);
    foot(fp, tu, 1);
    foot(fm, tu, 0);
    tail(fp, tu, 1);
    foot(fm, tu, 0);
    tail(fm, tu, 0);
    tail(fp, tu, 1);

    tail(gm, tu, 1);
    foot(gm, tu, 1);
    foot(gp, tu, 0);
    foot(gp, tu, 0);
    tail(gp, tu, 0);
    tail(gm, tu, 1);
  }

  // The same for slices across Z, again with a mirrored partner of opposite corner order.
  for (u32 k = 0; k <= subdivideV; ++k) {
    const f32 bz = -az + k * lightDim.Z / subdivideV;
    const f32 tv = static_cast<f32>(k) / subdivideV;
    const core::vector3df hm(-ax, 0, bz), hp(ax, 0, bz), kp(ax, 0, -bz), km(-ax, 0, -bz);
    foot(hm, 0, tv);
    foot(hp, 1, tv);
    tail(hp, 1, tv);
    tail(hp, 1, tv);
    tail(hm, 0, tv);
    foot(hm, 0, tv);

    foot(kp, 0, tv);
    foot(km, 1, tv);
    tail(km, 1, tv);
    tail(km, 1, tv);
    tail(kp, 0, tv);
    foot(kp, 0, tv);
  }

  buffer->recalculateBoundingBox();
  buffer->Material.MaterialType = video::EMT_ONETEXTURE_BLEND;
  const u32 blend = 0x2146;
  // Copies the bits as they stand into the material parameter; an assignment could convert the
  // number and change them.
  std::memcpy(&buffer->Material.MaterialTypeParam, &blend, sizeof(blend));
  // The vertices have zero normals, so lighting could not shade them and their own colours are
  // used.
  buffer->Material.Lighting = false;
  // Blended slices must not write depth, or the nearer ones drawn first would hide those behind
  // them.
  buffer->Material.ZWriteEnable = false;
  buffer->setDirty(EBT_VERTEX_AND_INDEX);
  buffer->recalculateBoundingBox();
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->recalculateBoundingBox();
  return mesh;
}

}  // namespace scene
}  // namespace vela

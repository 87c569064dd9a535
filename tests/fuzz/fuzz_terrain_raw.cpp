// libFuzzer target: the terrain's raw height-map reader. The first three
// bytes pick the sample format, the width, the patch size and the smoothing;
// the rest is the file. The loaded grid is then queried, indexed at every
// LOD, drawn once from a camera and turned into a terrain triangle selector.
#include <cstddef>
#include <cstdint>

#include "engine/io/IReadFile.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/terrain/CTerrainSceneNode.h"
#include "engine/scene/terrain/CTerrainTriangleSelector.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/video/drivers/CNullDriver.h"
#include "tests/fuzz/FuzzLogReceiver.h"

using namespace vela;
using namespace vela::scene;

// Loads a raw height map with fuzzed parameters and checks the indices the terrain makes from it.
// Three header bytes are split into bit fields, and the rest is the sample data. Only a grid that
// loads goes on to the height queries, patch indices, drawing and triangle selector. An index
// beyond the render buffer's vertex count traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 16)) return 0;
  FuzzLogReceiver::install();
  // Both tables have eight entries, so a 3-bit index always fits. They mix usual values with ones
  // a loader has to refuse or cope with, such as 0 bits or a patch size of -4.
  static const s32 bits[] = {8, 16, 32, 24, 0, 7, 12, 64};
  static const s32 patchSizes[] = {9, 17, 33, 5, 2, 1, 0, -4};
  // Byte 0 holds the format in bits 0-2, signed in bit 3, float in bit 4 and smoothing in bits
  // 5-6. 0x2A gives 32 bits, signed, not float, smoothing 1.
  const s32 bitsPerPixel = bits[data[0] & 7];
  const bool signedData = (data[0] >> 3) & 1;
  const bool floatValues = (data[0] >> 4) & 1;
  const s32 smooth = (data[0] >> 5) & 3;
  const s32 width = data[1] & 0x7F;  // 0: the square that fits
  // Byte 2 holds the patch size in bits 0-2 and the LOD limit in bits 3-5: 0x1A gives patch size
  // 33 and maxLOD 3.
  const s32 patchSize = patchSizes[data[2] & 7];
  const s32 maxLOD = (data[2] >> 3) & 7;

  static video::CNullDriver* driver = new video::CNullDriver(nullptr, core::dimension2du(64, 64));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  CTerrainSceneNode* t = new CTerrainSceneNode(smgr->getRootSceneNode(), smgr, nullptr, -1, maxLOD, patchSize);
  io::IReadFile* file = io::createMemoryReadFile(data + 3, static_cast<s32>(size - 3), L"fuzz.raw", false);
  const bool loaded = t->loadHeightMapRaw(file, bitsPerPixel, signedData, floatValues, width,
                                          video::SColor(0xFFFFFFFF), smooth);
  file->drop();
  if (loaded) {
    volatile f32 sum = 0;
    const f32 n = static_cast<f32>(t->getSize());
    // Points before the grid, on its first edge, between samples, on its last sample and past its
    // end.
    for (f32 p : {-1.0f, 0.0f, 0.5f, n * 0.5f, n - 1.0f, n})
      sum = sum + t->getHeight(p, p) + t->getHeight(p, n - p);
    core::array<u32> indices;
    const u32 vertices = t->getRenderBuffer()->getVertexCount();
    const s32 pc = t->getPatchCount();
    // LODs start below zero, and patch numbers reach one past either end. A count of zero or less
    // skips the check.
    for (s32 lod = -2; lod <= t->getMaxLOD(); ++lod)
      for (s32 x : {-1, 0, pc / 2, pc - 1, pc})
        for (s32 z : {0, pc - 1}) {
          const s32 count = t->getIndicesForPatch(indices, x, z, lod);
          for (s32 i = 0; i < count; ++i)
            if (indices[static_cast<u32>(i)] >= vertices) __builtin_trap();
        }
    CDynamicMeshBuffer mb(video::EVT_STANDARD, video::EIT_16BIT);
    t->getMeshBufferForLOD(mb, 1);
    ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(n * 0.5f, n, -n),
                                                     core::vector3df(n * 0.5f, 0, n * 0.5f));
    cam->setFarValue(10000.0f);
    smgr->drawAll();
    const IMeshBuffer* rb = t->getRenderBuffer();
    // Checks the indices drawAll() left in the render buffer.
    for (u32 i = 0; i < t->getIndexCount(); ++i) {
      // getIndices() is typed for 16-bit indices, so a 32-bit buffer must be read through a cast
      // to u32.
      const u32 index = rb->getIndexType() == video::EIT_16BIT ? rb->getIndices()[i]
                                                                : reinterpret_cast<const u32*>(rb->getIndices())[i];
      if (index >= vertices) __builtin_trap();
    }
    CTerrainTriangleSelector* selector = new CTerrainTriangleSelector(t, -1);
    sum = sum + static_cast<f32>(selector->getTriangleCount());
    selector->drop();
  }
  t->drop();
  smgr->drop();
  return 0;
}

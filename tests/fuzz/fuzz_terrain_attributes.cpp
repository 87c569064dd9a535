// libFuzzer target: fuzzed attribute XML read into a terrain node that holds
// a small grid, which then saves itself, is cloned and draws one frame.
#include <cstddef>
#include <cstdint>

#include "engine/io/CAttributes.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IXMLReader.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/terrain/CTerrainSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/video/drivers/CNullDriver.h"
#include "tests/fuzz/FuzzAttributes.h"
#include "tests/fuzz/FuzzLogReceiver.h"

using namespace vela;
using namespace vela::scene;

// Runs a terrain node through load, attribute read, save, height query, clone and draw. A valid
// grid is loaded first, so the fuzzed attributes act on a terrain with real vertices. The driver
// is kept for all runs, while scene manager and node are new for each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  FuzzLogReceiver::install();
  io::CAttributes* in = new io::CAttributes();
  readFuzzAttributes(in, data, size);

  static video::CNullDriver* driver = new video::CNullDriver(nullptr, core::dimension2du(64, 64));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  smgr->addCameraSceneNode(nullptr, core::vector3df(8, 20, -8), core::vector3df(8, 0, 8));
  CTerrainSceneNode* t = new CTerrainSceneNode(smgr->getRootSceneNode(), smgr, nullptr, -1, 4, 9);
  // 17 by 17 samples of one byte, 289 in all. The cast wraps the ramp: sample 36 is 252 and sample
  // 37 is 3, which gives the grid steep steps.
  u8 heights[17 * 17];
  for (u32 i = 0; i < sizeof(heights); ++i) heights[i] = static_cast<u8>(i * 7);
  io::IReadFile* raw = io::createMemoryReadFile(heights, sizeof(heights), L"grid.raw", false);
  t->loadHeightMapRaw(raw, 8);
  raw->drop();
  t->deserializeAttributes(in);
  io::CAttributes out;
  t->serializeAttributes(&out);
  // The volatile result keeps the call from being optimized away.
  volatile f32 h = t->getHeight(4.5f, 3.25f);
  (void)h;
  ISceneNode* copy = t->clone();
  // Takes the copy out of the scene again before the frame is drawn; clone() may return null.
  if (copy) copy->remove();
  smgr->drawAll();
  t->drop();
  smgr->drop();
  in->drop();
  return 0;
}

// Fuzzed attribute XML read into every periphery scene node class, which
// then saves itself and animates and draws one frame on the null driver.
#include <cstddef>
#include <cstdint>

#include "engine/io/CAttributes.h"
#include "engine/scene/shapes/CCubeSceneNode.h"
#include "engine/scene/nodes/CMeshSceneNode.h"
#include "engine/scene/nodes/COctreeSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/shapes/CSkyBoxSceneNode.h"
#include "engine/scene/shapes/CSkyDomeSceneNode.h"
#include "engine/scene/shapes/CSphereSceneNode.h"
#include "engine/scene/shapes/CVolumeLightSceneNode.h"
#include "engine/scene/shapes/CWaterSurfaceSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/video/drivers/CNullDriver.h"
#include "tests/fuzz/FuzzAttributes.h"

using namespace vela;
using namespace vela::scene;

// Reads one set of fuzzed attributes into eight kinds of scene node under a common root and then
// draws them together. The attribute set is parsed once and shared, so each node also meets values
// meant for the others. Driver and scene manager are built anew for each input, and no state is
// kept between runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  io::CAttributes* in = new io::CAttributes();
  // The tessellation counts are limited right after parsing, before a node can read them. Values
  // above 64 and negative ones both become 64: 5000 and -3 end up as 64, while 12 stays.
  readFuzzAttributes(in, data, size);
  // Huge tessellations are the caller's to avoid; the fuzzer looks for crashes, not slowness.
  for (const char* name : {"PolyCountX", "PolyCountY", "PolyCount", "subDivideU", "subDivideV",
                           "HorizontalResolution", "VerticalResolution"})
    if (in->existsAttribute(name) && (in->getAttributeAsInt(name) > 64 || in->getAttributeAsInt(name) < 0))
      in->setAttribute(name, 64);

  video::CNullDriver* driver = new video::CNullDriver(nullptr, core::dimension2du(64, 64));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  // Gives drawAll() a camera to draw from.
  smgr->addCameraSceneNode();
  ISceneNode* root = smgr->getRootSceneNode();
  ISceneNode* nodes[] = {
      new CMeshSceneNode(nullptr, root, smgr, -1),
      new CCubeSceneNode(1.0f, root, smgr, -1),
      new CSphereSceneNode(1.0f, 8, 8, root, smgr, -1),
      new CVolumeLightSceneNode(root, smgr, -1, 4, 4),
      new CWaterSurfaceSceneNode(1.0f, 300.0f, 10.0f, nullptr, root, smgr, -1),
      new COctreeSceneNode(root, smgr, -1, 64),
      new CSkyBoxSceneNode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, root, smgr, -1),
      new CSkyDomeSceneNode(nullptr, 8, 4, 1.0f, 1.0f, 10.0f, root, smgr, -1),
  };
  // Saving follows loading, so serializeAttributes() works on the fuzzed values. OnAnimate() then
  // runs on the same state.
  for (ISceneNode* n : nodes) {
    n->deserializeAttributes(in);
    io::CAttributes out;
    n->serializeAttributes(&out);
    n->OnAnimate(1000);
    // Gives up only the reference from new. The nodes were created with root as their parent, and
    // the frame is drawn after this loop.
    n->drop();
  }
  smgr->drawAll();
  smgr->drop();
  driver->drop();
  in->drop();
  return 0;
}

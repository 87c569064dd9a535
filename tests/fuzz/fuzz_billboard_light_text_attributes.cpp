// Fuzzed attribute XML read into the billboard, light, text and billboard-text
// nodes (the text nodes in the built-in font, also showing the fuzzed "Text"),
// which then save themselves and animate and draw one frame on the null driver.
#include <cstddef>
#include <cstdint>

#include "engine/gui/CGUIBuiltInFont.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/shapes/CBillboardSceneNode.h"
#include "engine/scene/shapes/CBillboardTextSceneNode.h"
#include "engine/scene/nodes/CLightSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/shapes/CTextSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/video/drivers/CNullDriver.h"
#include "tests/fuzz/FuzzAttributes.h"

using namespace vela;
using namespace vela::scene;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  io::CAttributes* in = new io::CAttributes();
  readFuzzAttributes(in, data, size);

  video::CNullDriver* driver = new video::CNullDriver(nullptr, core::dimension2du(64, 64));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  // The scene gets a camera before anything is drawn, so that drawAll has a view to draw from.
  smgr->addCameraSceneNode();
  gui::CGUIBuiltInFont* font = new gui::CGUIBuiltInFont(driver);
  ISceneNode* root = smgr->getRootSceneNode();
  // The two text nodes keep their own typed pointers because setText is called on them below,
  // before they are handled as plain ISceneNode pointers in the array.
  CTextSceneNode* text = new CTextSceneNode(root, smgr, -1, font, smgr->getSceneCollisionManager());
  CBillboardTextSceneNode* label = new CBillboardTextSceneNode(root, smgr, -1, font, L"x", core::vector3df(0, 0, 5),
                                                               core::dimension2df(4, 1), 0xFFFFFFFF, 0xFFFFFFFF);
  ISceneNode* nodes[] = {
      new CBillboardSceneNode(root, smgr, -1, core::vector3df(0, 0, 5), core::dimension2df(1, 1)),
      new CLightSceneNode(root, smgr, -1, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1), 10.0f),
      text,
      label,
  };
  // The string is held in a local so that the pointer from c_str() stays valid for both setText
  // calls.
  const core::stringw shown = in->getAttributeAsStringW("Text");
  text->setText(shown.c_str());
  label->setText(shown.c_str());
  // Each node first takes in the fuzzed values, then saves and animates with them. The output
  // attributes are new for each node, so one node's values can't mix with those of the next.
  for (ISceneNode* n : nodes) {
    n->deserializeAttributes(in);
    io::CAttributes out;
    n->serializeAttributes(&out);
    n->OnAnimate(1000);
  }
  // Drawing waits until all four nodes have read their attributes, so one frame covers them
  // together.
  smgr->drawAll();
  // Each object made with new above gets one drop. The nodes go first, then the font, the scene
  // manager and the driver, so users are let go before what they were built on.
  for (ISceneNode* n : nodes) n->drop();
  font->drop();
  smgr->drop();
  driver->drop();
  in->drop();
  return 0;
}

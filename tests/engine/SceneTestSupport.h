/*
 * Records what the scene manager does while drawing, as lines of text in one shared log. The
 * driver, the nodes and the light manager all append to the same Log, so its order shows how their
 * calls interleave. A test builds the scene from TestNode objects, calls drawAll, then compares
 * the log or the part that only() picks out. The Log belongs to the test and must outlive
 * everything that writes to it.
 */
#ifndef TESTS_ENGINE_SCENE_TEST_SUPPORT_H
#define TESTS_ENGINE_SCENE_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "engine/scene/nodes/ILightManager.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/CNullDriver.h"

namespace vela_scene_test {

using namespace vela;
using Log = std::vector<std::string>;

class TransparentRenderer : public video::IMaterialRenderer {
 public:
  bool isTransparent() const override { return true; }
};

// Null driver that writes the calls drawAll makes into a log.
class RecordingDriver : public video::CNullDriver {
 public:
  explicit RecordingDriver(Log* log) : CNullDriver(nullptr, core::dimension2du(640, 480)), L(log) {
    // The name list ends with a null pointer. One renderer is added per name, in order, so a
    // renderer's index equals its material type. Only EMT_TRANSPARENT_ADD_COLOR reports itself as
    // transparent.
    for (u32 i = 0; video::sBuiltInMaterialTypeNames[i]; ++i) {
      video::IMaterialRenderer* r =
          i == video::EMT_TRANSPARENT_ADD_COLOR ? new TransparentRenderer() : new video::IMaterialRenderer();
      addMaterialRenderer(r);
      // Gives up the constructor's own reference once the renderer has been added.
      r->drop();
    }
  }
  void setMaterial(const video::SMaterial&) override { L->push_back("setMaterial"); }
  void setTransform(video::E_TRANSFORMATION_STATE state, const core::CMatrix4& m) override {
    L->push_back("setTransform " + std::to_string(state));
    // The call is logged for any state, but the matrix is kept only for states that fit the array.
    // Matrices holds the last one set for each.
    if (state < video::ETS_COUNT) Matrices[state] = m;
  }
  void clearZBuffer() override { L->push_back("clearZBuffer"); }
  void deleteAllDynamicLights() override {
    L->push_back("deleteAllDynamicLights");
    // The base call really empties the light list; with logging alone, lights added by TestNode
    // would pile up from frame to frame.
    CNullDriver::deleteAllDynamicLights();
  }
  void setAmbientLight(const video::SColorf&) override { L->push_back("setAmbientLight"); }
  void drawStencilShadow(bool, video::SColor, video::SColor, video::SColor, video::SColor) override {
    L->push_back("drawStencilShadow");
  }
  void setAllowZWriteOnTransparent(bool flag) override {
    L->push_back(std::string("allowZWrite ") + (flag ? "1" : "0"));
  }
  u32 getMaximalDynamicLightAmount() const override { return MaxLights; }

  Log* L;
  // A test can change this before drawing to see how the manager copes with fewer or more lights.
  u32 MaxLights = 4;
  core::CMatrix4 Matrices[video::ETS_COUNT];
};

// A node that registers for one pass and logs its drawing.
class TestNode : public scene::ISceneNode {
 public:
  TestNode(scene::ISceneNode* parent, scene::ISceneManager* mgr, const char* name, scene::E_SCENE_NODE_RENDER_PASS pass,
           Log* log, const core::vector3df& pos = core::vector3df(0, 0, 0))
      : ISceneNode(parent, mgr, -1, pos), Pass(pass), L(log), Box(-1, -1, -1, 1, 1, 1) {
    setName(name);
  }
  void OnRegisterSceneNode() override {
    // A hidden node or one with ESNRP_NONE does not register itself, yet the base call below still
    // runs for it.
    if (IsVisible && Pass != scene::ESNRP_NONE) SceneManager->registerNodeForRendering(this, Pass);
    ISceneNode::OnRegisterSceneNode();
  }
  void render() override {
    if (L) L->push_back(std::string("render ") + getName());
    // A light node adds its light only when it is rendered in the light pass, at its absolute
    // position.
    if (Pass == scene::ESNRP_LIGHT && SceneManager->getVideoDriver()) {
      video::SLight light;
      light.Position = getAbsolutePosition();
      SceneManager->getVideoDriver()->addDynamicLight(light);
    }
  }
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  u32 getMaterialCount() const override { return HasMaterial ? 1 : 0; }
  // Without HasMaterial the count is 0 and the request goes to the base class.
  video::SMaterial& getMaterial(u32 i) override { return HasMaterial ? Material : ISceneNode::getMaterial(i); }
  scene::ISceneNode* clone(scene::ISceneNode* newParent, scene::ISceneManager* newManager) override {
    if (!newParent) newParent = Parent;
    if (!newManager) newManager = SceneManager;
    // The clone gets the name, pass and log here; the position is left at its default for
    // cloneMembers to fill in.
    TestNode* n = new TestNode(newParent, newManager, getName(), Pass, L);
    n->cloneMembers(this, newManager);
    // With a parent, the parent keeps the node alive and the caller must not drop it. Without one,
    // the caller owns the clone.
    if (newParent) n->drop();
    return n;
  }

  scene::E_SCENE_NODE_RENDER_PASS Pass;
  Log* L;
  core::aabbox3df Box;
  bool HasMaterial = false;
  video::SMaterial Material;
};

class RecordingLightManager : public scene::ILightManager {
 public:
  explicit RecordingLightManager(Log* log) : L(log) {}
  // Only the number of lights is logged, as in "lm pre 2"; the list is left unchanged.
  void OnPreRender(core::array<scene::ISceneNode*>& lights) override {
    L->push_back("lm pre " + std::to_string(lights.size()));
  }
  void OnPostRender() override { L->push_back("lm post"); }
  void OnRenderPassPreRender(scene::E_SCENE_NODE_RENDER_PASS p) override { L->push_back("lm pass+ " + std::to_string(p)); }
  void OnRenderPassPostRender(scene::E_SCENE_NODE_RENDER_PASS p) override {
    L->push_back("lm pass- " + std::to_string(p));
  }
  void OnNodePreRender(scene::ISceneNode* n) override { L->push_back(std::string("lm node+ ") + n->getName()); }
  void OnNodePostRender(scene::ISceneNode* n) override { L->push_back(std::string("lm node- ") + n->getName()); }
  Log* L;
};

// Lines of the log that start with the prefix, in order.
inline Log only(const Log& log, const std::string& prefix) {
  Log out;
  for (const std::string& l : log)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

}  // namespace vela_scene_test

#endif

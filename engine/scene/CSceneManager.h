/*
 * Declares a manager that is both the interface to a scene graph and the graph's root node, and
 * that sorts nodes into separate lists for drawing. Cameras, lights, shadows and sky boxes are
 * listed as bare node pointers, while solid and transparent nodes are wrapped in entries that
 * carry a sort key. A key is worked out when its entry is constructed, so a node that moves or
 * changes its texture afterwards keeps the place it had. The entries hold plain pointers, so a
 * listed node has to stay alive until its list has been drawn or emptied.
 */
#ifndef VELA_SCENE_C_SCENE_MANAGER_H
#define VELA_SCENE_C_SCENE_MANAGER_H

#include "engine/io/CAttributes.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ILightManager.h"
#include "engine/scene/ISceneManager.h"
#include "engine/scene/ISceneNode.h"

namespace vela {
namespace scene {

// The scene manager is itself the root node of its graph.
class CSceneManager : public ISceneManager, public ISceneNode {
 public:
  CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fs, gui::ICursorControl* cursorControl,
                gui::IGUIEnvironment* guiEnvironment = nullptr);
  ~CSceneManager() override;

  video::IVideoDriver* getVideoDriver() override { return Driver; }
  // The constructor lets the GUI environment be left out, so callers have to allow for null here.
  gui::IGUIEnvironment* getGUIEnvironment() override { return GUIEnvironment; }
  io::IFileSystem* getFileSystem() override { return FileSystem; }
  ICameraSceneNode* addCameraSceneNode(ISceneNode* parent = nullptr,
                                       const core::vector3df& position = core::vector3df(0, 0, 0),
                                       const core::vector3df& lookat = core::vector3df(0, 0, 100), s32 id = -1,
                                       bool makeActive = true) override;
  // Converts to the node base, whose address may differ from that of the ISceneManager base;
  // compare nodes with this result and not with a cast manager pointer.
  ISceneNode* getRootSceneNode() override { return this; }
  ISceneNode* getSceneNodeFromId(s32 id, ISceneNode* start = nullptr) override;
  ISceneNode* getSceneNodeFromName(const c8* name, ISceneNode* start = nullptr) override;
  ISceneNode* getSceneNodeFromType(ESCENE_NODE_TYPE type, ISceneNode* start = nullptr) override;
  void getSceneNodesFromType(ESCENE_NODE_TYPE type, core::array<ISceneNode*>& outNodes,
                             ISceneNode* start = nullptr) override;
  // Null once removeAll() has cleared the camera, so test it before use.
  ICameraSceneNode* getActiveCamera() const override { return ActiveCamera; }
  void setActiveCamera(ICameraSceneNode* camera) override;
  void setShadowColor(video::SColor color = video::SColor(150, 0, 0, 0)) override { ShadowColor = color; }
  video::SColor getShadowColor() const override { return ShadowColor; }
  u32 registerNodeForRendering(ISceneNode* node, E_SCENE_NODE_RENDER_PASS pass = ESNRP_AUTOMATIC) override;
  void drawAll() override;
  IMeshManipulator* getMeshManipulator() override;
  void addToDeletionQueue(ISceneNode* node) override;
  bool postEventFromUser(const SEvent& event) override;
  // Goes through removeAll() so that the camera and driver material are reset along with the
  // nodes.
  void clear() override { removeAll(); }
  // Points at a member, so the attributes last exactly as long as the manager.
  io::IAttributes* getParameters() override { return &Parameters; }
  E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const override { return CurrentRendertime; }
  ISceneManager* createNewSceneManager(bool cloneContent = false) override;
  void setAmbientLight(const video::SColorf& ambientColor) override { AmbientLight = ambientColor; }
  // Refers to the member itself: a later setAmbientLight() shows through a reference already held.
  // Copy the colour to keep the old one.
  const video::SColorf& getAmbientLight() const override { return AmbientLight; }
  void setLightManager(ILightManager* lightManager) override;
  bool isCulled(const ISceneNode* node) const override;

  // Root node part.
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override;
  ESCENE_NODE_TYPE getType() const override { return ESNT_SCENE_MANAGER; }
  // Also clears the active camera and hands the driver a default material.
  void removeAll() override;

 private:
  // Ordering by texture puts nodes that share one next to each other, which saves texture changes
  // when they are drawn in turn. Nodes with the same texture compare equal, so their order among
  // themselves is left to the sort.
  struct DefaultNodeEntry {
    DefaultNodeEntry() : Node(nullptr), TextureValue(0) {}
    explicit DefaultNodeEntry(ISceneNode* n);
    bool operator<(const DefaultNodeEntry& other) const { return TextureValue < other.TextureValue; }
    ISceneNode* Node;
    // The texture of layer 0 of material 0 as a number (0 without material).
    uintptr_t TextureValue;
  };

  // Blending needs what lies behind to be drawn first. Squared distances order the same way as
  // true ones and spare a square root. The absolute transformation must be up to date when the
  // entry is made, as Distance is not worked out again.
  struct TransparentNodeEntry {
    TransparentNodeEntry() : Node(nullptr), Distance(0) {}
    TransparentNodeEntry(ISceneNode* n, const core::vector3df& camera)
        : Node(n), Distance(n->getAbsoluteTransformation().getTranslation().getDistanceFromSQ(camera)) {}
    // Render order ascending, then far to near.
    bool operator<(const TransparentNodeEntry& other) const {
      // Read from the nodes during the sort, so neither entry may be a default one with a null
      // Node, and RenderOrder must not change until the sort ends.
      if (Node->RenderOrder != other.Node->RenderOrder) return Node->RenderOrder < other.Node->RenderOrder;
      // Turned round so that an ascending sort starts with the farthest: of squared distances 100
      // and 25 the 100 comes first.
      return Distance > other.Distance;
    }
    ISceneNode* Node;
    f64 Distance;
  };

  struct DistanceNodeEntry {
    DistanceNodeEntry() : Node(nullptr), Distance(0) {}
    DistanceNodeEntry(ISceneNode* n, const core::vector3df& camera) : Node(n) {
      Distance = n->getAbsoluteTransformation().getTranslation().getDistanceFromSQ(camera);
      // Brings large nodes forward, as their surface reaches nearer than their origin. A node at
      // squared distance 100 with a box extent of (6, 8, 0) gets 100 - 50 = 50 and comes before a
      // tiny node at 60. The key can be negative close to the camera, which the comparison allows.
      Distance -= n->getBoundingBox().getExtent().getLengthSQ() * 0.5;
    }
    bool operator<(const DistanceNodeEntry& other) const { return Distance < other.Distance; }
    ISceneNode* Node;
    f64 Distance;
  };

  void clearDeletionList();
  void countParameter(const c8* name);
  void beginPass(E_SCENE_NODE_RENDER_PASS pass);
  void endPass(E_SCENE_NODE_RENDER_PASS pass);
  void renderNode(ISceneNode* node);

  video::IVideoDriver* Driver;
  io::IFileSystem* FileSystem;
  gui::IGUIEnvironment* GUIEnvironment;
  gui::ICursorControl* CursorControl;

  core::array<ISceneNode*> CameraList;
  core::array<ISceneNode*> LightList;
  core::array<ISceneNode*> ShadowNodeList;
  core::array<ISceneNode*> SkyBoxList;
  core::array<DefaultNodeEntry> SolidNodeList;
  core::array<TransparentNodeEntry> TransparentNodeList;
  // Uses the same entry type as the list above, so both follow one ordering rule while staying
  // separate lists.
  core::array<TransparentNodeEntry> TransparentEffectNodeList;
  core::array<ISceneNode*> DeletionList;

  ICameraSceneNode* ActiveCamera;
  core::vector3df CamWorldPos;
  video::SColor ShadowColor;
  video::SColorf AmbientLight;
  io::CAttributes Parameters;
  E_SCENE_NODE_RENDER_PASS CurrentRendertime;
  ILightManager* LightManager;
};

// A new manager holding one reference for the caller.
ISceneManager* createSceneManager(video::IVideoDriver* driver, io::IFileSystem* fs,
                                  gui::ICursorControl* cursorControl, gui::IGUIEnvironment* guiEnvironment);

}  // namespace scene
}  // namespace vela

#endif

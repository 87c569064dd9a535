#ifndef VELA_SCENE_I_SCENE_MANAGER_H
#define VELA_SCENE_I_SCENE_MANAGER_H

#include "engine/ICursorControl.h"
#include "engine/IEventReceiver.h"
#include "engine/core/vector3d.h"
#include "engine/core/velaArray.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/ESceneNodeTypes.h"
#include "engine/video/SColor.h"

namespace vela {
namespace video {
class IVideoDriver;
}  // namespace video

namespace scene {

class ICameraSceneNode;
class ILightManager;
class IMeshManipulator;
class ISceneNode;

// Keeps the scene graph and draws it pass by pass. Mesh, node, animator and
// selector creation, scene files and the mesh cache join this interface with
// the parts that provide them.
class ISceneManager : public virtual IReferenceCounted {
 public:
  virtual video::IVideoDriver* getVideoDriver() = 0;
  virtual gui::IGUIEnvironment* getGUIEnvironment() = 0;
  virtual io::IFileSystem* getFileSystem() = 0;

  // A camera held by its parent (the root when none is given); answered without a reference.
  virtual ICameraSceneNode* addCameraSceneNode(ISceneNode* parent = nullptr,
                                               const core::vector3df& position = core::vector3df(0, 0, 0),
                                               const core::vector3df& lookat = core::vector3df(0, 0, 100),
                                               s32 id = -1, bool makeActive = true) = 0;

  virtual ISceneNode* getRootSceneNode() = 0;
  virtual ISceneNode* getSceneNodeFromId(s32 id, ISceneNode* start = nullptr) = 0;
  virtual ISceneNode* getSceneNodeFromName(const c8* name, ISceneNode* start = nullptr) = 0;
  virtual ISceneNode* getSceneNodeFromType(ESCENE_NODE_TYPE type, ISceneNode* start = nullptr) = 0;
  virtual void getSceneNodesFromType(ESCENE_NODE_TYPE type, core::array<ISceneNode*>& outNodes,
                                     ISceneNode* start = nullptr) = 0;
  virtual ICameraSceneNode* getActiveCamera() const = 0;
  virtual void setActiveCamera(ICameraSceneNode* camera) = 0;
  virtual void setShadowColor(video::SColor color = video::SColor(150, 0, 0, 0)) = 0;
  virtual video::SColor getShadowColor() const = 0;
  // 1 when the node went into a list of the pass.
  virtual u32 registerNodeForRendering(ISceneNode* node, E_SCENE_NODE_RENDER_PASS pass = ESNRP_AUTOMATIC) = 0;
  virtual void drawAll() = 0;

  virtual IMeshManipulator* getMeshManipulator() = 0;
  // The node is removed from its parent at the end of the next drawAll.
  virtual void addToDeletionQueue(ISceneNode* node) = 0;
  virtual bool postEventFromUser(const SEvent& event) = 0;
  virtual void clear() = 0;
  virtual io::IAttributes* getParameters() = 0;
  virtual E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const = 0;
  virtual ISceneManager* createNewSceneManager(bool cloneContent = false) = 0;
  virtual void setAmbientLight(const video::SColorf& ambientColor) = 0;
  virtual const video::SColorf& getAmbientLight() const = 0;
  virtual void setLightManager(ILightManager* lightManager) = 0;
  virtual bool isCulled(const ISceneNode* node) const = 0;
};

}  // namespace scene
}  // namespace vela

#endif

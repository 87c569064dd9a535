#ifndef VELA_SCENE_I_SCENE_USER_DATA_HANDLER_H
#define VELA_SCENE_I_SCENE_USER_DATA_HANDLER_H

namespace vela {
namespace io {
class IAttributes;
}  // namespace io

namespace scene {

class ISceneNode;

// Application data stored with each node of a scene file.
class ISceneUserDataHandler {
 public:
  virtual ~ISceneUserDataHandler() {}
  // After a node element was read completely.
  virtual void OnCreateNode(ISceneNode* node) = 0;
  // For each attribute set stored as the node's user data.
  virtual void OnReadUserData(ISceneNode* forSceneNode, io::IAttributes* userData) = 0;
  // One reference for the caller, or null for no user data.
  virtual io::IAttributes* createUserData(ISceneNode* forSceneNode) = 0;
};

}  // namespace scene
}  // namespace vela

#endif

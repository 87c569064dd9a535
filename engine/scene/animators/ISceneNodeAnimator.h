#ifndef VELA_SCENE_I_SCENE_NODE_ANIMATOR_H
#define VELA_SCENE_I_SCENE_NODE_ANIMATOR_H

#include "engine/IEventReceiver.h"
#include "engine/io/IAttributeExchangingObject.h"

namespace vela {
namespace scene {

class ISceneNode;
class ISceneManager;

enum ESCENE_NODE_ANIMATOR_TYPE {
  ESNAT_FLY_CIRCLE = 0,
  ESNAT_FLY_STRAIGHT,
  ESNAT_FOLLOW_SPLINE,
  ESNAT_ROTATION,
  ESNAT_TEXTURE,
  ESNAT_DELETION,
  ESNAT_COLLISION_RESPONSE,
  ESNAT_CAMERA_FPS,
  ESNAT_CAMERA_MAYA,
  ESNAT_COUNT,
  ESNAT_UNKNOWN
};

// Changes a node over time; may also take input events.
class ISceneNodeAnimator : public io::IAttributeExchangingObject, public IEventReceiver {
 public:
  virtual void animateNode(ISceneNode* node, u32 timeMs) = 0;
  // A copy for another node, or null.
  virtual ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) = 0;
  virtual bool isEventReceiverEnabled() const { return false; }
  bool OnEvent(const SEvent& event) override {
    (void)event;
    return false;
  }
  virtual ESCENE_NODE_ANIMATOR_TYPE getType() const { return ESNAT_UNKNOWN; }
  // True once the animator has done its work (it may still be called).
  virtual bool hasFinished() const { return false; }
};

}  // namespace scene
}  // namespace vela

#endif

#include "engine/scene/animators/CSceneNodeAnimatorCameraFPS.h"

#include "engine/Keycodes.h"
#include "engine/core/CMatrix4.h"
#include "engine/core/rect.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/animators/ISceneNodeAnimatorCollisionResponse.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

CSceneNodeAnimatorCameraFPS::CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed,
                                                         f32 moveSpeed, f32 jumpSpeed, SKeyMap* keyMapArray,
                                                         u32 keyMapSize, bool noVerticalMovement, bool invertY)
    : CursorControl(cursorControl), MaxVerticalAngle(88.0f), MoveSpeed(moveSpeed), RotateSpeed(rotateSpeed),
      JumpSpeed(jumpSpeed), MouseYDirection(invertY ? -1.0f : 1.0f), LastAnimationTime(0), FirstUpdate(true),
      NoVerticalMovement(noVerticalMovement) {
  if (CursorControl) CursorControl->grab();
  for (bool& k : CursorKeys) k = false;
  if (!keyMapArray || !keyMapSize) {
    KeyMap.push_back(SCamKeyMap(EKA_MOVE_FORWARD, KEY_UP));
    KeyMap.push_back(SCamKeyMap(EKA_MOVE_BACKWARD, KEY_DOWN));
    KeyMap.push_back(SCamKeyMap(EKA_STRAFE_LEFT, KEY_LEFT));
    KeyMap.push_back(SCamKeyMap(EKA_STRAFE_RIGHT, KEY_RIGHT));
    KeyMap.push_back(SCamKeyMap(EKA_JUMP_UP, KEY_KEY_J));
  } else {
    setKeyMap(keyMapArray, keyMapSize);
  }
}

CSceneNodeAnimatorCameraFPS::~CSceneNodeAnimatorCameraFPS() {
  if (CursorControl) CursorControl->drop();
}

void CSceneNodeAnimatorCameraFPS::setKeyMap(const SKeyMap* map, u32 count) {
  KeyMap.clear();
  if (!map) return;
  for (u32 i = 0; i < count; ++i)
    if (map[i].Action >= EKA_MOVE_FORWARD && map[i].Action <= EKA_JUMP_UP)
      KeyMap.push_back(SCamKeyMap(map[i].Action, map[i].KeyCode));
}

bool CSceneNodeAnimatorCameraFPS::OnEvent(const SEvent& evt) {
  switch (evt.EventType) {
    case EET_KEY_INPUT_EVENT:
      for (u32 i = 0; i < KeyMap.size(); ++i) {
        if (static_cast<u32>(KeyMap[i].KeyCode) == evt.KeyInput.Key) {
          CursorKeys[KeyMap[i].Action] = evt.KeyInput.PressedDown;
          return true;
        }
      }
      break;
    case EET_MOUSE_INPUT_EVENT:
      if (evt.MouseInput.Event == EMIE_MOUSE_MOVED) {
        if (CursorControl) CursorPos = CursorControl->getRelativePosition();
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

void CSceneNodeAnimatorCameraFPS::centerCursor() {
  CursorControl->setPosition(0.5f, 0.5f);
  CenterCursor = CursorControl->getRelativePosition();
  CursorPos = CenterCursor;
}

void CSceneNodeAnimatorCameraFPS::animateNode(ISceneNode* node, u32 timeMs) {
  if (!node || node->getType() != ESNT_CAMERA) return;
  ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(node);

  if (FirstUpdate) {
    camera->updateAbsolutePosition();
    if (CursorControl) centerCursor();
    LastAnimationTime = timeMs;
    FirstUpdate = false;
  }

  if (!camera->isInputReceiverEnabled()) return;
  ISceneManager* smgr = camera->getSceneManager();
  if (smgr && smgr->getActiveCamera() && smgr->getActiveCamera() != camera) return;

  const f32 timeDiff = static_cast<f32>(timeMs - LastAnimationTime);
  LastAnimationTime = timeMs;

  core::vector3df pos = camera->getPosition();
  core::vector3df target = camera->getTarget() - camera->getAbsolutePosition();
  core::vector3df relativeRotation = target.getHorizontalAngle();

  if (CursorControl) {
    if (!CursorPos.equals(CenterCursor, 0.000001f)) {
      relativeRotation.Y -= (0.5f - CursorPos.X) * RotateSpeed;
      relativeRotation.X -= (0.5f - CursorPos.Y) * RotateSpeed * MouseYDirection;
      // Pitch stays within MaxVerticalAngle of level, up or down.
      if (relativeRotation.X > MaxVerticalAngle * 2 && relativeRotation.X < 360.0f - MaxVerticalAngle)
        relativeRotation.X = 360.0f - MaxVerticalAngle;
      else if (relativeRotation.X > MaxVerticalAngle && relativeRotation.X < 360.0f - MaxVerticalAngle)
        relativeRotation.X = MaxVerticalAngle;
      centerCursor();
    }
    // A cursor that left the window comes back to its centre.
    const core::position2di abs = CursorControl->getPosition();
    if (smgr && smgr->getVideoDriver()) {
      const core::dimension2du& screen = smgr->getVideoDriver()->getScreenSize();
      const u32 x = static_cast<u32>(abs.X), y = static_cast<u32>(abs.Y);
      if (x > screen.Width || y > screen.Height) centerCursor();
    }
  }

  core::CMatrix4 mat;
  mat.setRotationDegrees(core::vector3df(relativeRotation.X, relativeRotation.Y, 0));
  target.set(0, 0, core::max_(1.f, pos.getLength()));
  mat.transformVect(target);

  core::vector3df movedir;
  if (NoVerticalMovement) {
    mat.setRotationDegrees(core::vector3df(0, relativeRotation.Y, 0));
    movedir.set(0, 0, core::max_(1.f, pos.getLength()));
    mat.transformVect(movedir);
  } else {
    movedir = target;
  }
  movedir.normalize();

  if (CursorKeys[EKA_MOVE_FORWARD]) pos += movedir * timeDiff * MoveSpeed;
  if (CursorKeys[EKA_MOVE_BACKWARD]) pos -= movedir * timeDiff * MoveSpeed;

  core::vector3df strafevect = target;
  strafevect = strafevect.crossProduct(camera->getUpVector());
  if (NoVerticalMovement) strafevect.Y = 0.0f;
  strafevect.normalize();
  if (CursorKeys[EKA_STRAFE_LEFT]) pos += strafevect * timeDiff * MoveSpeed;
  if (CursorKeys[EKA_STRAFE_RIGHT]) pos -= strafevect * timeDiff * MoveSpeed;

  if (CursorKeys[EKA_JUMP_UP]) {
    const core::list<ISceneNodeAnimator*>& animators = camera->getAnimators();
    for (core::list<ISceneNodeAnimator*>::ConstIterator it = animators.begin(); it != animators.end(); ++it) {
      if ((*it)->getType() == ESNAT_COLLISION_RESPONSE) {
        ISceneNodeAnimatorCollisionResponse* collision = static_cast<ISceneNodeAnimatorCollisionResponse*>(*it);
        if (!collision->isFalling()) collision->jump(JumpSpeed);
      }
    }
  }

  camera->setPosition(pos);
  camera->setTarget(target + pos);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraFPS::createClone(ISceneNode*, ISceneManager*) {
  CSceneNodeAnimatorCameraFPS* anim =
      new CSceneNodeAnimatorCameraFPS(CursorControl, RotateSpeed, MoveSpeed, JumpSpeed, nullptr, 0, NoVerticalMovement);
  anim->KeyMap = KeyMap;
  return anim;
}

}  // namespace scene
}  // namespace vela

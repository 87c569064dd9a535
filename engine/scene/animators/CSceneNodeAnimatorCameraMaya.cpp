#include "engine/scene/animators/CSceneNodeAnimatorCameraMaya.h"

#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/SViewFrustum.h"

namespace vela {
namespace scene {

CSceneNodeAnimatorCameraMaya::CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursor, f32 rotateSpeed,
                                                           f32 zoomSpeed, f32 translationSpeed)
    : CursorControl(cursor), Zooming(false), Rotating(false), Translating(false), ZoomSpeed(zoomSpeed),
      RotateSpeed(rotateSpeed), TranslateSpeed(translationSpeed), CurrentZoom(70.0f), RotX(0.0f), RotY(0.0f),
      OldCamera(nullptr), MousePos(0.5f, 0.5f) {
  for (bool& k : MouseKeys) k = false;
  if (CursorControl) {
    CursorControl->grab();
    MousePos = CursorControl->getRelativePosition();
  }
}

CSceneNodeAnimatorCameraMaya::~CSceneNodeAnimatorCameraMaya() {
  if (CursorControl) CursorControl->drop();
}

bool CSceneNodeAnimatorCameraMaya::OnEvent(const SEvent& event) {
  if (event.EventType != EET_MOUSE_INPUT_EVENT) return false;
  switch (event.MouseInput.Event) {
    case EMIE_LMOUSE_PRESSED_DOWN: MouseKeys[0] = true; break;
    case EMIE_RMOUSE_PRESSED_DOWN: MouseKeys[2] = true; break;
    case EMIE_MMOUSE_PRESSED_DOWN: MouseKeys[1] = true; break;
    case EMIE_LMOUSE_LEFT_UP: MouseKeys[0] = false; break;
    case EMIE_RMOUSE_LEFT_UP: MouseKeys[2] = false; break;
    case EMIE_MMOUSE_LEFT_UP: MouseKeys[1] = false; break;
    case EMIE_MOUSE_MOVED:
      if (CursorControl) MousePos = CursorControl->getRelativePosition();
      break;
    case EMIE_MOUSE_WHEEL:
    case EMIE_LMOUSE_DOUBLE_CLICK:
    case EMIE_RMOUSE_DOUBLE_CLICK:
    case EMIE_MMOUSE_DOUBLE_CLICK:
    case EMIE_LMOUSE_TRIPLE_CLICK:
    case EMIE_RMOUSE_TRIPLE_CLICK:
    case EMIE_MMOUSE_TRIPLE_CLICK:
    case EMIE_COUNT:
      return false;
  }
  return true;
}

void CSceneNodeAnimatorCameraMaya::animateNode(ISceneNode* node, u32) {
  if (!node || node->getType() != ESNT_CAMERA) return;
  ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(node);
  if (!camera->isInputReceiverEnabled()) return;
  ISceneManager* smgr = camera->getSceneManager();
  if (smgr && smgr->getActiveCamera() && smgr->getActiveCamera() != camera) return;

  if (OldCamera != camera) {
    OldTarget = camera->getTarget();
    OldCamera = camera;
    LastCameraTarget = OldTarget;
  } else {
    OldTarget += camera->getTarget() - LastCameraTarget;
  }

  core::vector3df target = camera->getTarget();
  f32 nRotX = RotX;
  f32 nRotY = RotY;
  f32 nZoom = CurrentZoom;

  if ((isMouseKeyDown(0) && isMouseKeyDown(2)) || isMouseKeyDown(1)) {
    if (!Zooming) {
      ZoomStart = MousePos;
      Zooming = true;
    } else {
      const f32 targetMinDistance = 0.1f;
      nZoom += (ZoomStart.X - MousePos.X) * ZoomSpeed;
      if (nZoom < targetMinDistance) nZoom = targetMinDistance;
    }
  } else if (Zooming) {
    const f32 old = CurrentZoom;
    CurrentZoom = CurrentZoom + (ZoomStart.X - MousePos.X) * ZoomSpeed;
    nZoom = CurrentZoom;
    if (nZoom < 0) nZoom = CurrentZoom = old;
    Zooming = false;
  }

  core::vector3df translate(OldTarget);
  const core::vector3df upVector(camera->getUpVector());
  core::vector3df tvectX = Pos - target;
  tvectX = tvectX.crossProduct(upVector);
  tvectX.normalize();
  const SViewFrustum* const va = camera->getViewFrustum();
  core::vector3df tvectY = (va->getFarLeftDown() - va->getFarRightDown());
  tvectY = tvectY.crossProduct(upVector.Y > 0 ? Pos - target : target - Pos);
  tvectY.normalize();

  if (isMouseKeyDown(2) && !Zooming) {
    if (!Translating) {
      TranslateStart = MousePos;
      Translating = true;
    } else {
      translate += tvectX * (TranslateStart.X - MousePos.X) * TranslateSpeed +
                   tvectY * (TranslateStart.Y - MousePos.Y) * TranslateSpeed;
    }
  } else if (Translating) {
    translate += tvectX * (TranslateStart.X - MousePos.X) * TranslateSpeed +
                 tvectY * (TranslateStart.Y - MousePos.Y) * TranslateSpeed;
    OldTarget = translate;
    Translating = false;
  }

  if (isMouseKeyDown(0) && !Zooming) {
    if (!Rotating) {
      RotateStart = MousePos;
      Rotating = true;
      nRotX = RotX;
      nRotY = RotY;
    } else {
      nRotX += (RotateStart.X - MousePos.X) * RotateSpeed;
      nRotY += (RotateStart.Y - MousePos.Y) * RotateSpeed;
    }
  } else if (Rotating) {
    RotX += (RotateStart.X - MousePos.X) * RotateSpeed;
    RotY += (RotateStart.Y - MousePos.Y) * RotateSpeed;
    nRotX = RotX;
    nRotY = RotY;
    Rotating = false;
  }

  target = translate;
  Pos.X = nZoom + target.X;
  Pos.Y = target.Y;
  Pos.Z = target.Z;
  Pos.rotateXYBy(nRotY, target);
  Pos.rotateXZBy(-nRotX, target);

  core::vector3df up(0, 1, 0);
  up.rotateXYBy(-nRotY);
  up.rotateXZBy(-nRotX + 180.f);

  camera->setPosition(Pos);
  camera->setTarget(target);
  camera->setUpVector(up);
  LastCameraTarget = camera->getTarget();
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraMaya::createClone(ISceneNode*, ISceneManager*) {
  return new CSceneNodeAnimatorCameraMaya(CursorControl, RotateSpeed, ZoomSpeed, TranslateSpeed);
}

}  // namespace scene
}  // namespace vela

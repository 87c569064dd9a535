/*
 * Builds scene node animators from a type or a type name, each with fixed starting values, and
 * attaches the result to the target when there is one. A name is looked up in one table whose
 * index is the type's number, and the name overload then passes that type to the other overload.
 * The scene manager makes the general animators; the two camera animators are constructed here
 * because they take the cursor control. The queries at the end read the same table, so what they
 * list is what can be created by name.
 */
#include "engine/scene/animators/CDefaultSceneNodeAnimatorFactory.h"

#include <cstring>

#include "engine/scene/animators/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/animators/CSceneNodeAnimatorCameraMaya.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/animators/ISceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

namespace {
// The order must follow ESCENE_NODE_ANIMATOR_TYPE, as indexes are cast to types and back:
// "rotation" at index 3 has to be enum value 3. A new type without a name here would leave a null
// entry, which strcmp must not be given.
const c8* const AnimatorTypeNames[ESNAT_COUNT] = {"flyCircle", "flyStraight",       "followSpline",
                                                  "rotation",  "texture",           "deletion",
                                                  "collisionResponse", "cameraFPS", "cameraMaya"};
}  // namespace

CDefaultSceneNodeAnimatorFactory::CDefaultSceneNodeAnimatorFactory(ISceneManager* mgr, gui::ICursorControl* crs)
    : Manager(mgr), CursorControl(crs) {
  VELA_SET_DEBUG_NAME("CDefaultSceneNodeAnimatorFactory");
  // Manager is stored without a grab, so it has to outlive the factory; the cursor control is held
  // until the destructor and may be null.
  if (CursorControl) CursorControl->grab();
}

CDefaultSceneNodeAnimatorFactory::~CDefaultSceneNodeAnimatorFactory() {
  if (CursorControl) CursorControl->drop();
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(const c8* typeName,
                                                                              ISceneNode* target) {
  // Stays in force for a null or unmatched name, and the call below then returns null without
  // touching the target. The match is exact, including case: "flycircle" finds nothing.
  ESCENE_NODE_ANIMATOR_TYPE type = ESNAT_UNKNOWN;
  if (typeName) {
    for (u32 i = 0; i < ESNAT_COUNT; ++i) {
      if (!std::strcmp(typeName, AnimatorTypeNames[i])) {
        type = static_cast<ESCENE_NODE_ANIMATOR_TYPE>(i);
        break;
      }
    }
  }
  return createSceneNodeAnimator(type, target);
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createSceneNodeAnimator(ESCENE_NODE_ANIMATOR_TYPE type,
                                                                              ISceneNode* target) {
  ISceneNodeAnimator* anim = nullptr;
  switch (type) {
    case ESNAT_FLY_CIRCLE:
      anim = Manager->createFlyCircleAnimator(core::vector3df(0, 0, 0), 10, 0.001f, core::vector3df(0, 1, 0), 0, 0);
      break;
    case ESNAT_FLY_STRAIGHT:
      anim = Manager->createFlyStraightAnimator(core::vector3df(0, 0, 0), core::vector3df(100, 100, 100), 10000,
                                                true, false);
      break;
    // The braces end the life of points here; without them the later case labels would jump past
    // its construction, which does not compile.
    case ESNAT_FOLLOW_SPLINE: {
      core::array<core::vector3df> points;
      points.push_back(core::vector3df(0, 0, 0));
      points.push_back(core::vector3df(10, 5, 10));
      anim = Manager->createFollowSplineAnimator(0, points, 1.f, 0.5f, true, false);
      break;
    }
    case ESNAT_ROTATION:
      anim = Manager->createRotationAnimator(core::vector3df(0.3f, 0, 0));
      break;
    case ESNAT_TEXTURE: {
      core::array<video::ITexture*> textures;
      anim = Manager->createTextureAnimator(textures, 250, true);
      break;
    }
    case ESNAT_DELETION:
      anim = Manager->createDeleteAnimator(5000);
      break;
    case ESNAT_COLLISION_RESPONSE:
      // Takes the target at creation as well as being attached to it below; the other cases do not
      // look at it.
      anim = Manager->createCollisionResponseAnimator(nullptr, target, core::vector3df(30, 60, 30),
                                                      core::vector3df(0, -10, 0), core::vector3df(0, 0, 0), 0.0005f);
      break;
    case ESNAT_CAMERA_FPS:
      anim = new CSceneNodeAnimatorCameraFPS(CursorControl, 100.f, 0.5f, 0.f, nullptr, 0, false, false);
      break;
    case ESNAT_CAMERA_MAYA:
      anim = new CSceneNodeAnimatorCameraMaya(CursorControl, -1500.f, 200.f, 1500.f);
      break;
    default:
      break;
  }
  // No drop() follows, so the reference from creation goes to the caller, who releases it even
  // when the target has taken the animator.
  if (anim && target) target->addAnimator(anim);
  return anim;
}

// Indexes from 0 up to ESNAT_COUNT - 1 give the creatable types, and anything past them gives
// ESNAT_UNKNOWN.
ESCENE_NODE_ANIMATOR_TYPE CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorType(u32 idx) const {
  return idx < ESNAT_COUNT ? static_cast<ESCENE_NODE_ANIMATOR_TYPE>(idx) : ESNAT_UNKNOWN;
}

const c8* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(
    ESCENE_NODE_ANIMATOR_TYPE type) const {
  // Compared as a signed number so that a negative type is turned away instead of indexing before
  // the table.
  const s32 t = static_cast<s32>(type);
  return t >= 0 && t < ESNAT_COUNT ? AnimatorTypeNames[t] : nullptr;
}

// The names are string literals: they last for the whole run and are not the caller's to free.
const c8* CDefaultSceneNodeAnimatorFactory::getCreateableSceneNodeAnimatorTypeName(u32 idx) const {
  return idx < ESNAT_COUNT ? AnimatorTypeNames[idx] : nullptr;
}

}  // namespace scene
}  // namespace vela

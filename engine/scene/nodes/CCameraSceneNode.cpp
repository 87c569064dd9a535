/*
 * Implements a camera that keeps its projection, view matrix and culling volume together in
 * ViewArea. The lens setters rebuild the projection at once, while the view matrix is built from
 * position, target and up vector in render, which then refreshes the frustum and passes both
 * matrices to the driver. Until that happens, the frustum planes can lag behind a changed lens or
 * position. With TargetAndRotationBinding on, target and rotation each update the other; with it
 * off, rotation has no influence on where the camera looks.
 */
#include "engine/scene/nodes/CCameraSceneNode.h"

#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

// The default opening angle is PI / 2.5, or 72 degrees. The 4:3 aspect ratio remains when there is
// no manager, no driver or a target of zero height.
CCameraSceneNode::CCameraSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const core::vector3df& position,
                                   const core::vector3df& lookat)
    : ICameraSceneNode(parent, mgr, id, position), IsOrthogonal(false), Target(lookat), UpVector(0.0f, 1.0f, 0.0f),
      Fovy(core::PI / 2.5f), Aspect(4.0f / 3.0f), ZNear(1.0f), ZFar(3000.0f), InputReceiverEnabled(true),
      TargetAndRotationBinding(false) {
  VELA_SET_DEBUG_NAME("CCameraSceneNode");
  video::IVideoDriver* d = mgr ? mgr->getVideoDriver() : nullptr;
  if (d) {
    const core::dimension2du& size = d->getCurrentRenderTargetSize();
    // Both sides are cast before dividing: 1920 by 1080 gives about 1.78, where integer division
    // would give 1.
    if (size.Height) Aspect = static_cast<f32>(size.Width) / static_cast<f32>(size.Height);
  }
  // The projection has to come first, since recalculateViewArea multiplies it into the frustum.
  recalculateProjectionMatrix();
  recalculateViewArea();
}

// The matrix lasts until something calls recalculateProjectionMatrix: a later setNearValue,
// setFarValue, setAspectRatio, setFOV or deserializeAttributes replaces it with a perspective one
// built from the stored fields. Those fields are not updated from the matrix given here.
void CCameraSceneNode::setProjectionMatrix(const core::CMatrix4& projection, bool isOrthogonal) {
  IsOrthogonal = isOrthogonal;
  ViewArea.getTransform(SViewFrustum::ETS_PROJECTION) = projection;
}

const core::CMatrix4& CCameraSceneNode::getProjectionMatrix() const {
  return ViewArea.getTransform(SViewFrustum::ETS_PROJECTION);
}

const core::CMatrix4& CCameraSceneNode::getViewMatrix() const { return ViewArea.getTransform(SViewFrustum::ETS_VIEW); }

bool CCameraSceneNode::OnEvent(const SEvent& event) {
  if (!InputReceiverEnabled) return false;
  // Animators are asked in list order, and the first enabled one that handles the event keeps it
  // from the rest.
  for (core::list<ISceneNodeAnimator*>::Iterator it = Animators.begin(); it != Animators.end(); ++it) {
    if ((*it)->isEventReceiverEnabled() && (*it)->OnEvent(event)) return true;
  }
  return false;
}

void CCameraSceneNode::setTarget(const core::vector3df& pos) {
  Target = pos;
  if (TargetAndRotationBinding) {
    const core::vector3df toTarget = Target - getAbsolutePosition();
    // Calls the base version on purpose. This class's own setRotation would recompute Target from
    // the angles and lose its distance: a target 10 units ahead would end up 1 unit ahead.
    ISceneNode::setRotation(toTarget.getHorizontalAngle());
  }
}

void CCameraSceneNode::setRotation(const core::vector3df& rotation) {
  // Target moves to the end of the direction vector from the last computed absolute position, so
  // the earlier distance to the target is not kept.
  if (TargetAndRotationBinding) Target = getAbsolutePosition() + rotation.rotationToDirection();
  ISceneNode::setRotation(rotation);
}

void CCameraSceneNode::setNearValue(f32 f) {
  ZNear = f;
  recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarValue(f32 f) {
  ZFar = f;
  recalculateProjectionMatrix();
}

void CCameraSceneNode::setAspectRatio(f32 f) {
  Aspect = f;
  recalculateProjectionMatrix();
}

void CCameraSceneNode::setFOV(f32 f) {
  Fovy = f;
  recalculateProjectionMatrix();
}

void CCameraSceneNode::recalculateProjectionMatrix() {
  ViewArea.getTransform(SViewFrustum::ETS_PROJECTION).buildProjectionMatrixPerspectiveFovLH(Fovy, Aspect, ZNear, ZFar);
}

void CCameraSceneNode::OnRegisterSceneNode() {
  // An inactive camera is not queued, so its view matrix and frustum stay as they were last
  // computed. The base call below runs in either case.
  if (SceneManager && SceneManager->getActiveCamera() == this) SceneManager->registerNodeForRendering(this, ESNRP_CAMERA);
  ISceneNode::OnRegisterSceneNode();
}

// Draws nothing; it sets up the matrices for what is rendered afterwards. The order matters: view
// matrix, then Affector, then frustum, then driver.
void CCameraSceneNode::render() {
  core::vector3df pos = getAbsolutePosition();
  core::vector3df tgtv = Target - pos;
  tgtv.normalize();
  core::vector3df up = UpVector;
  up.normalize();
  // Looking along the up vector: tilt up so the view stays finite.
  const f32 dp = tgtv.dotProduct(up);
  // For unit vectors the dot product is 1 or -1 when they are parallel. With up at (0, 1, 0) and
  // the camera looking straight down it is -1, and up becomes (0.5, 1, 0), which again gives the
  // look-at matrix a sideways axis.
  if (core::equals(std::fabs(dp), 1.f)) up.X += 0.5f;

  core::CMatrix4& view = ViewArea.getTransform(SViewFrustum::ETS_VIEW);
  view.buildCameraLookAtMatrixLH(pos, Target, up);
  // Applied before the frustum is derived, so culling and the driver see the same altered view.
  view *= Affector;
  recalculateViewArea();

  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (driver) {
    driver->setTransform(video::ETS_PROJECTION, ViewArea.getTransform(SViewFrustum::ETS_PROJECTION));
    driver->setTransform(video::ETS_VIEW, ViewArea.getTransform(SViewFrustum::ETS_VIEW));
  }
}

// This is the box of the frustum, not of a visible object, and it dates from the last
// recalculateViewArea.
const core::aabbox3df& CCameraSceneNode::getBoundingBox() const { return ViewArea.getBoundingBox(); }

void CCameraSceneNode::recalculateViewArea() {
  ViewArea.cameraPosition = getAbsolutePosition();
  // The near plane where the driver clips: OpenGL keeps depth -w..w.
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  // Without a driver, depth is taken to start at zero.
  const bool zClipFromZero = !driver || driver->getDriverType() != video::EDT_OPENGL;
  ViewArea.setFrom(ViewArea.getTransform(SViewFrustum::ETS_PROJECTION) * ViewArea.getTransform(SViewFrustum::ETS_VIEW),
                   zClipFromZero);
}

void CCameraSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  ISceneNode::serializeAttributes(out, options);
  if (!out) return;
  out->addVector3d("Target", Target);
  out->addVector3d("UpVector", UpVector);
  out->addFloat("Fovy", Fovy);
  out->addFloat("Aspect", Aspect);
  out->addFloat("ZNear", ZNear);
  out->addFloat("ZFar", ZFar);
  out->addBool("Binding", TargetAndRotationBinding);
}

void CCameraSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  ISceneNode::deserializeAttributes(in, options);
  if (!in) return;
  // The fields are assigned directly instead of through the setters, so the projection is rebuilt
  // once, after the last value is in, and a restored Target does not turn the node even when
  // binding is on.
  Target = in->getAttributeAsVector3d("Target");
  UpVector = in->getAttributeAsVector3d("UpVector");
  Fovy = in->getAttributeAsFloat("Fovy");
  Aspect = in->getAttributeAsFloat("Aspect");
  ZNear = in->getAttributeAsFloat("ZNear");
  ZFar = in->getAttributeAsFloat("ZFar");
  TargetAndRotationBinding = in->getAttributeAsBool("Binding");
  recalculateProjectionMatrix();
  recalculateViewArea();
}

// Null arguments fall back to this camera's own parent and manager.
ISceneNode* CCameraSceneNode::clone(ISceneNode* newParent, ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  CCameraSceneNode* nb = new CCameraSceneNode(newParent, newManager, ID, RelativeTranslation, Target);
  nb->cloneMembers(this, newManager);
  // A parent keeps its own reference, so the one from new is released here. With no parent at all,
  // that reference passes to the caller, who has to drop it.
  if (newParent) nb->drop();
  return nb;
}

}  // namespace scene
}  // namespace vela

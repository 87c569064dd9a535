// Screen-space text at a 3D position.
#include "engine/scene/shapes/CTextSceneNode.h"

#include "engine/gui/IGUIFont.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/manager/ISceneManager.h"

namespace vela {
namespace scene {

CTextSceneNode::CTextSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, gui::IGUIFont* font,
                               ISceneCollisionManager* coll, const core::vector3df& position, const wchar_t* text,
                               video::SColor color)
    : ITextSceneNode(parent, mgr, id, position),
      Text(text),
      Color(color),
      Font(font),
      Coll(coll),
      Box(-1, -1, -1, 1, 1, 1) {
  VELA_SET_DEBUG_NAME("CTextSceneNode");
  // Balanced by the drop in the destructor. Coll is stored without a grab, so it has to outlive
  // this node.
  if (Font) Font->grab();
  // Box is a fixed cube around the position and says nothing of the text's width, so culling by it
  // could hide text that is partly on screen.
  setAutomaticCulling(EAC_OFF);
}

CTextSceneNode::~CTextSceneNode() {
  if (Font) Font->drop();
}

void CTextSceneNode::OnRegisterSceneNode() {
  if (IsVisible && SceneManager) SceneManager->registerNodeForRendering(this, ESNRP_TRANSPARENT);
  ISceneNode::OnRegisterSceneNode();
}

void CTextSceneNode::render() {
  if (!Font || !Coll || !SceneManager) return;
  const core::position2di pos = Coll->getScreenPositionOfPoint(getAbsolutePosition(), SceneManager->getActiveCamera());
  // The one-pixel rectangle only marks a point; the two true flags centre the text on it.
  const core::rect<s32> r(pos, core::dimension2d<s32>(1, 1));
  Font->draw(Text, r, Color, true, true, nullptr);
}

}  // namespace scene
}  // namespace vela

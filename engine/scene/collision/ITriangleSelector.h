#ifndef VELA_SCENE_I_TRIANGLE_SELECTOR_H
#define VELA_SCENE_I_TRIANGLE_SELECTOR_H

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"

namespace vela {
namespace scene {

class ISceneNode;

// Triangles of a node for picking and collision, in world space; a node holds one reference.
// Every query writes at most arraySize triangles and stores how many it wrote in outTriangleCount.
class ITriangleSelector : public virtual IReferenceCounted {
 public:
  virtual s32 getTriangleCount() const = 0;
  virtual void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                            const core::line3d<f32>& line, const core::CMatrix4* transform = nullptr) const = 0;
  virtual void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                            const core::aabbox3df& box, const core::CMatrix4* transform = nullptr) const = 0;
  virtual void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                            const core::CMatrix4* transform = nullptr) const = 0;
  virtual ISceneNode* getSceneNodeForTriangle(u32 triangleIndex) const = 0;
};

}  // namespace scene
}  // namespace vela

#endif

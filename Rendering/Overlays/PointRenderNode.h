/*
 * Declares the per-name point batch and the node that draws it, using the lists, lock and matrices
 * of RenderListNode.
 */
#ifndef TRELVO_RENDERING_POINTRENDERNODE_H
#define TRELVO_RENDERING_POINTRENDERNODE_H

// Named lists of coloured point sprites.

#include "Rendering/Overlays/RenderListNode.h"

#include "Common/Types/VisualizationLines.h"

#include <vector>

namespace trelvo {

struct PointList {
    // Marked as untracked until setCOSMatrix() delivers a matrix; render() skips tracked lists in
    // that state.
    vela::core::CMatrix4 matrix = untrackedMatrix();
    vela::s32 cosId = -1;
    std::vector<vela::video::S3DVertex> vertices;
    bool depthTest = true;
    bool depthWrite = true;

    // Keeps matrix, cosId and depth flags, so the list can be refilled at once.
    void clear() { vertices.clear(); }
};

class PointRenderNode : public RenderListNode<PointList> {
public:
    PointRenderNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id);

    void render() override;

    void createList(const char* name, vela::s32 cosId, bool depthTest, bool depthWrite);
    void addPoints(const char* name, const std::vector<VisualizationLines::Point>& points);
    void addPoints(const char* name, const VisualizationLines& points) { addPoints(name, points.points); }
};

}  // namespace trelvo

#endif

/*
 * Declares the per-name line batch and the scene node that fills and draws such batches, on top of
 * the locking, lookup and matrix handling inherited from RenderListNode.
 */
#ifndef TRELVO_RENDERING_LINERENDERNODE_H
#define TRELVO_RENDERING_LINERENDERNODE_H

// Named lists of coloured, optionally stippled line segments.

#include "Rendering/Overlays/RenderListNode.h"

#include "Common/Types/VisualizationLines.h"

#include <vector>

namespace trelvo {

struct LineList {
    // Starts with infinity in element 0, the mark for "no matrix yet", until setCOSMatrix()
    // supplies one for this cosId.
    vela::core::CMatrix4 matrix = untrackedMatrix();
    std::vector<vela::u16> indices;
    vela::s32 cosId = -1;
    float width = 2.0f;
    std::vector<vela::video::S3DVertex> vertices;
    bool depthTest = true;
    bool depthWrite = true;

    // Drops the geometry only; matrix, cosId, width and depth flags survive, so a list can be
    // refilled without createList().
    void clear()
    {
        indices.clear();
        vertices.clear();
    }
};

class LineRenderNode : public RenderListNode<LineList> {
public:
    // Lines drawn with one call: 16-bit indices address 65536 vertices.
    static constexpr size_t MAX_LINES_PER_DRAW = 32768;

    LineRenderNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id);

    void render() override;

    void createList(const char* name, vela::s32 cosId, float width, bool depthTest, bool depthWrite);
    void addLines(const char* name, const std::vector<VisualizationLines::Line>& lines);
    void addLines(const char* name, const VisualizationLines& lines) { addLines(name, lines.lines); }
};

}  // namespace trelvo

#endif

/*
 * Collects coloured lines in named lists and draws them with as few material changes as it can.
 * createList sets how a list is drawn, addLines turns lines into vertices and indices, and render
 * walks the lists under the mutex and sends them to the driver in chunks. Lines stay in their list
 * after drawing, so they appear again in the next frame.
 */
#include "Rendering/Overlays/LineRenderNode.h"

#include "engine/video/drivers/IVideoDriver.h"

#include <algorithm>
#include <cmath>

namespace trelvo {

namespace {

// Truncated toward zero; only the low 8 bits count.
vela::u32 channel(float value)
{
    // The detour over a signed integer gives negative values a defined result. Values outside 0 to
    // 255 wrap instead of being clamped: 256 becomes 0 and -1 becomes 255.
    return static_cast<vela::u32>(static_cast<vela::s32>(value)) & 0xFFu;
}

}  // namespace

LineRenderNode::LineRenderNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id)
    : RenderListNode<LineList>(parent, manager, id)
{
    material.Wireframe = false;
    material.Lighting = false;
    material.AntiAliasing = 0;
    material.Thickness = 2.0f;
    for (vela::u32 i = 0; i < vela::video::MATERIAL_MAX_TEXTURES; ++i)
        material.TextureLayer[i].BilinearFilter = false;
    vela::video::SMaterialLayer& layer = material.TextureLayer[0];
    layer.TextureWrapU = vela::video::ETC_REPEAT;
    layer.TextureWrapV = vela::video::ETC_REPEAT;
    layer.TrilinearFilter = false;
    layer.AnisotropicFilter = 0;
    if (manager && manager->getVideoDriver())
        layer.Texture = manager->getVideoDriver()->getTexture("textureStipples.asset.png");
}

// For a name already in use this changes the settings and keeps the lines.
void LineRenderNode::createList(const char* name, vela::s32 cosId, float width, bool depthTest, bool depthWrite)
{
    LineList& list = lists[name];
    list.cosId = cosId;
    list.width = width;
    list.depthTest = depthTest;
    list.depthWrite = depthWrite;
}

// Appends to what the list holds and creates the list if the name is new. Each line adds two
// vertices and two indices, so both arrays keep the same length.
void LineRenderNode::addLines(const char* name, const std::vector<VisualizationLines::Line>& lines)
{
    LineList& list = lists[name];
    const size_t first = list.vertices.size();
    list.vertices.resize(first + 2 * lines.size(), vela::video::S3DVertex(0, 0, 0, 0, 0, 0, 0, 0, 0));
    list.indices.resize(first + 2 * lines.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        const VisualizationLines::Line& line = lines[i];
        const vela::video::SColor color((channel(line.alpha) << 24) | (channel(line.red) << 16) |
                                        (channel(line.green) << 8) | channel(line.blue));
        float s = 0.0f;
        // Style 1 stretches the stipple texture along the line by its length in x and y, z left
        // out: a length of 256 gives 0.25, and from 1024 on it stays at 1. Other styles keep 0 at
        // both ends.
        if (line.style == 1) {
            const double dx = line.end.x - line.start.x;
            const double dy = line.end.y - line.start.y;
            s = std::min(1.0f, static_cast<float>(std::sqrt(dx * dx + dy * dy)) * (1.0f / 1024.0f));
        }
        const size_t p = first + 2 * i;
        list.vertices[p] = vela::video::S3DVertex(static_cast<float>(line.start.x), static_cast<float>(line.start.y),
                                                  static_cast<float>(line.start.z), 0, 0, 0, color, 0, 0);
        list.vertices[p + 1] = vela::video::S3DVertex(static_cast<float>(line.end.x), static_cast<float>(line.end.y),
                                                      static_cast<float>(line.end.z), 0, 0, 0, color, s, 0);
        // The index of vertex k is k within its draw chunk.
        list.indices[p] = static_cast<vela::u16>(p % (2 * MAX_LINES_PER_DRAW));
        list.indices[p + 1] = static_cast<vela::u16>((p + 1) % (2 * MAX_LINES_PER_DRAW));
    }
}

void LineRenderNode::render()
{
    vela::video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !IsVisible)
        return;
    listMutex.lock();
    bool first = true;
    vela::s32 lastCos = std::numeric_limits<vela::s32>::min();
    for (auto& entry : lists) {
        LineList& list = entry.second;
        const size_t lines = list.indices.size() / 2;
        // A list tied to a coordinate system is skipped while that system is not tracked. A
        // negative id needs no tracking.
        if (lines == 0 || (list.cosId >= 0 && isUntrackedMatrix(list.matrix)))
            continue;
        const bool materialTest = material.ZBuffer == vela::video::ECFN_LESSEQUAL;
        // The one material is shared by all lists and sent again only when a setting differs. The
        // first list drawn sends it regardless, as the driver may still hold another node's
        // material.
        if (first || list.depthTest != materialTest || list.depthWrite != material.ZWriteEnable ||
            std::fabs(list.width - material.Thickness) > 0.001f) {
            material.Thickness = list.width;
            material.ZBuffer = list.depthTest ? vela::video::ECFN_LESSEQUAL : vela::video::ECFN_ALWAYS;
            material.ZWriteEnable = list.depthWrite;
            driver->setMaterial(material);
            first = false;
        }
        vela::core::CMatrix4 world;
        if (listTransform(list, lastCos, world))
            driver->setTransform(vela::video::ETS_WORLD, world);
        // Chunks of at most 32768 lines keep the 16-bit indices inside their vertices.
        for (size_t done = 0; done < lines; done += MAX_LINES_PER_DRAW) {
            // For 40000 lines this draws 32768 and then 7232. Vertex and index pointers advance
            // together, which fits indices that start again at 0 in each chunk.
            const size_t count = std::min(MAX_LINES_PER_DRAW, lines - done);
            driver->drawVertexPrimitiveList(&list.vertices[2 * done], static_cast<vela::u32>(2 * count),
                                            &list.indices[2 * done], static_cast<vela::u32>(count),
                                            vela::video::EVT_STANDARD, vela::video::EPT_LINES,
                                            vela::video::EIT_16BIT);
        }
    }
    // The early return above comes before the lock; any exit added between lock and unlock would
    // leave the mutex held.
    listMutex.unlock();
}

}  // namespace trelvo

/*
 * Collects coloured points into named vertex lists and draws each list as textured point sprites
 * in the transparent pass. createList() sets a list's coordinate system and depth behaviour,
 * addPoints() appends converted vertices, and render() walks the lists in name order under the
 * list lock. The one shared material is rewritten between lists whenever their depth settings
 * differ.
 */
#include "Rendering/Overlays/PointRenderNode.h"

#include "Common/Math/ValueRange.h"

#include "engine/video/drivers/IVideoDriver.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace trelvo {

namespace {

// Clamped to 0..255 (NaN stays NaN and ends as 0), then truncated.
vela::u32 channel(float value)
{
    static const math::ValueRange<float> range(0.0f, 255.0f);
    range.apply(value);
    return static_cast<vela::u32>(static_cast<vela::s32>(value)) & 0xFFu;
}

}  // namespace

PointRenderNode::PointRenderNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id)
    : RenderListNode<PointList>(parent, manager, id)
{
    material.Wireframe = false;
    material.Lighting = false;
    // The depth settings here are just starting values; render() replaces them with those of the
    // first list it draws.
    material.ZWriteEnable = false;
    material.ZBuffer = 0;
    material.AntiAliasing = 0;
    for (vela::u32 i = 0; i < vela::video::MATERIAL_MAX_TEXTURES; ++i) {
        material.TextureLayer[i].TextureWrapU = vela::video::ETC_CLAMP_TO_EDGE;
        material.TextureLayer[i].TextureWrapV = vela::video::ETC_CLAMP_TO_EDGE;
        material.TextureLayer[i].BilinearFilter = true;
    }
    if (manager && manager->getVideoDriver())
        material.TextureLayer[0].Texture = manager->getVideoDriver()->getTexture("texturePoints.asset.png");
}

void PointRenderNode::createList(const char* name, vela::s32 cosId, bool depthTest, bool depthWrite)
{
    // Creates the list on first use; on an existing one the points and matrix stay and only the
    // settings change.
    PointList& list = lists[name];
    list.cosId = cosId;
    list.depthTest = depthTest;
    list.depthWrite = depthWrite;
}

// Appends to what the list already holds; an unknown name gets a new list with the PointList
// defaults, cosId -1. No lock is taken here, so callers sharing the node with a rendering thread
// bracket the call with lockLists() and unlockLists().
void PointRenderNode::addPoints(const char* name, const std::vector<VisualizationLines::Point>& points)
{
    PointList& list = lists[name];
    const size_t first = list.vertices.size();
    list.vertices.resize(first + points.size(), vela::video::S3DVertex(0, 0, 0, 0, 0, 0, 0, 0, 0));
    for (size_t i = 0; i < points.size(); ++i) {
        const VisualizationLines::Point& p = points[i];
        // Packed as ARGB, one byte each: alpha 255, red 255, green 0, blue 128 gives 0xFFFF0080.
        const vela::video::SColor color((channel(p.alpha) << 24) | (channel(p.red) << 16) |
                                        (channel(p.green) << 8) | channel(p.blue));
        list.vertices[first + i] =
            vela::video::S3DVertex(static_cast<float>(p.position.x), static_cast<float>(p.position.y),
                                   static_cast<float>(p.position.z), 0, 0, 0, color, 0, 0);
    }
}

void PointRenderNode::render()
{
    vela::video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !IsVisible)
        return;
    // Held until the last draw, since the driver reads straight from the vertex vectors. Skip
    // lists with continue, not return, or the lock stays taken.
    listMutex.lock();
    // Desktop GL sizes points from the program and sets gl_PointCoord only when asked.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    bool first = true;
    // A value no list uses as cosId, so the first pixel-space list still gets its transform set.
    vela::s32 lastCos = std::numeric_limits<vela::s32>::min();
    for (auto& entry : lists) {
        PointList& list = entry.second;
        // A tracked list without a matrix is skipped; pixel-space lists (negative cosId) never
        // need one of their own.
        if (list.vertices.empty() || (list.cosId >= 0 && isUntrackedMatrix(list.matrix)))
            continue;
        const bool materialTest = material.ZBuffer == vela::video::ECFN_LESSEQUAL;
        // The first drawn list sets the material regardless, because the driver may still hold
        // another node's.
        if (first || list.depthTest != materialTest || list.depthWrite != material.ZWriteEnable) {
            material.ZBuffer = list.depthTest ? vela::video::ECFN_LESSEQUAL : vela::video::ECFN_ALWAYS;
            material.ZWriteEnable = list.depthWrite;
            driver->setMaterial(material);
            first = false;
        }
        vela::core::CMatrix4 world;
        // On false the world transform set for the previous list still applies.
        if (listTransform(list, lastCos, world))
            driver->setTransform(vela::video::ETS_WORLD, world);
        const vela::u32 count = static_cast<vela::u32>(list.vertices.size());
        driver->drawVertexPrimitiveList(list.vertices.data(), count, nullptr, count, vela::video::EVT_STANDARD,
                                        vela::video::EPT_POINTS, vela::video::EIT_16BIT);
    }
    listMutex.unlock();
}

}  // namespace trelvo

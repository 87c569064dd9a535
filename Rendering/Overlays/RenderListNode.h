#ifndef TRELVO_RENDERING_RENDERLISTNODE_H
#define TRELVO_RENDERING_RENDERLISTNODE_H

// What the line and point render nodes share: named lists, each tied to a
// coordinate system (-2 camera-image pixels, -1 screen pixels, 0 and above a
// tracked system), the two pixel-space matrices, the list lock and the
// transparent-pass registration.

#include "Common/System/Mutex.h"

#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/S3DVertex.h"
#include "engine/video/materials/SMaterial.h"

#include <limits>
#include <map>
#include <string>

namespace trelvo {

// Element 0 of a list matrix while its coordinate system has no matrix.
inline bool isUntrackedMatrix(const vela::core::CMatrix4& m)
{
    return m.pointer()[0] == std::numeric_limits<float>::infinity();
}

inline vela::core::CMatrix4 untrackedMatrix()
{
    vela::core::CMatrix4 m;
    m.pointer()[0] = std::numeric_limits<float>::infinity();
    return m;
}

template <class List>
class RenderListNode : public vela::scene::ISceneNode {
public:
    RenderListNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id)
        : vela::scene::ISceneNode(parent, manager, id),
          box(vela::core::vector3df(-1, -1, -1), vela::core::vector3df(1, 1, 1)),
          listMutex(false)
    {
    }

    void OnRegisterSceneNode() override
    {
        if (IsVisible && SceneManager)
            SceneManager->registerNodeForRendering(this, vela::scene::ESNRP_TRANSPARENT);
    }
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }
    vela::video::SMaterial& getMaterial(vela::u32) final { return material; }
    vela::u32 getMaterialCount() const final { return 1; }
    bool hasFixedMaterials() const final { return true; }

    void clearList(const char* name)
    {
        const auto it = lists.find(name);
        if (it != lists.end())
            it->second.clear();
    }
    void setCOSMatrix(vela::s32 cosId, const vela::core::CMatrix4* matrix)
    {
        for (auto& entry : lists) {
            if (entry.second.cosId != cosId)
                continue;
            if (matrix)
                entry.second.matrix = *matrix;
            else
                entry.second.matrix.pointer()[0] = std::numeric_limits<float>::infinity();
        }
    }
    void setImageSpaceMatrix(const vela::core::CMatrix4& m) { imageSpaceMatrix = m; }
    void setScreenSpaceMatrix(const vela::core::CMatrix4& m) { screenSpaceMatrix = m; }
    void lockLists() { listMutex.lock(); }
    void unlockLists() { listMutex.unlock(); }

    // Null when there is no list of that name.
    const List* findList(const char* name) const
    {
        const auto it = lists.find(name);
        return it == lists.end() ? nullptr : &it->second;
    }
    size_t getListCount() const { return lists.size(); }

protected:
    // The world transformation of a list about to be drawn; false when the
    // current one stays (a pixel-space list after one of the same id).
    bool listTransform(const List& list, vela::s32& lastCos, vela::core::CMatrix4& out) const
    {
        if (list.cosId >= 0) {
            out = list.matrix * AbsoluteTransformation;
            vela::f32* m = out.pointer();
            for (int i = 0; i < 4; ++i)
                m[i] = -m[i];
            lastCos = list.cosId;
            return true;
        }
        if (list.cosId == lastCos)
            return false;
        out = (list.cosId == -2 ? imageSpaceMatrix : screenSpaceMatrix) * AbsoluteTransformation;
        lastCos = list.cosId;
        return true;
    }

    vela::core::aabbox3df box;
    vela::video::SMaterial material;
    vela::core::CMatrix4 imageSpaceMatrix;
    vela::core::CMatrix4 screenSpaceMatrix;
    // Ordered by byte-wise name comparison.
    std::map<std::string, List> lists;
    common::Mutex listMutex;
};

}  // namespace trelvo

#endif

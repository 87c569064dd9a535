#ifndef TRELVO_TRACKING_EDGEBASED_OBJMODELLOADER_H
#define TRELVO_TRACKING_EDGEBASED_OBJMODELLOADER_H

#include "Tracking/EdgeBased/Model/SceneModel.h"

#include <string>

namespace trelvo {
namespace tracking {
namespace scene {

class IModelLoader {
public:
    virtual ~IModelLoader() = default;
    virtual bool supportsExtension(const std::string& extension) const = 0;
    // Null when the model could not be loaded.
    virtual IntrusivePointer<IModel> load(const RefCountedPtr<IFileReader>& reader) = 0;
};

// Reads triangle surface models from OBJ text ("v" and "f" lines). Strict
// reading refuses anything but 3D vertices and triangles; automatic
// conversion cuts polygons into fans and gives 2D vertices z = 0.
class ObjModelLoader : public IModelLoader {
public:
    explicit ObjModelLoader(bool loadAsOctree) : loadAsOctree(loadAsOctree) {}
    ~ObjModelLoader() override = default;

    // "obj" in any case.
    bool supportsExtension(const std::string& extension) const override;
    // Strict reading with the warning summary.
    IntrusivePointer<IModel> load(const RefCountedPtr<IFileReader>& reader) override;

    IntrusivePointer<IModel> createMesh(RefCountedPtr<IFileReader> reader, bool printWarnings, bool autoConvert);

private:
    bool loadAsOctree;
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif

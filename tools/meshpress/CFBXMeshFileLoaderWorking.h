#ifndef MESHPRESS_CFBXMESHFILELOADERWORKING_H
#define MESHPRESS_CFBXMESHFILELOADERWORKING_H

// The converter's mesh loader: imports FBX, DAE, OBJ and DXF files into one
// skinned mesh of the engine (buffers, root joints with keys per animation
// take, weights), with the buffers' materials and textures.
//
// The skinned mesh mirrors positions, normals and joint keys on the X axis
// and flips texture V relative to the imported scene.

#include "tools/meshpress/FbxLayer.h"

#include "engine/io/path.h"
#include "engine/scene/loaders/IMeshLoader.h"
#include "engine/video/drivers/S3DVertex.h"

#include <map>
#include <string>
#include <vector>

namespace vela {
namespace scene {
class CSkinnedMesh;
class SMesh;
}  // namespace scene
namespace video {
class IVideoDriver;
}  // namespace video
}  // namespace vela

namespace meshpress {

class CFBXMeshFileLoaderWorking : public vela::scene::IMeshLoader {
public:
    explicit CFBXMeshFileLoaderWorking(vela::video::IVideoDriver* driver);
    ~CFBXMeshFileLoaderWorking() override;

    // fbx, dae, obj or dxf after the last '.', any case.
    bool isALoadableFileExtension(const vela::io::path& filename) const override;
    // The skinned mesh of the file (one reference for the caller), or null.
    // Only the file's size and name are used: the importer opens the file
    // by its name.
    vela::scene::IAnimatedMesh* createMesh(vela::io::IReadFile* file) override;

    // Steps of the import, public for the tests.
    bool importScene(vela::io::IReadFile* file);
    static bool reportImportProgress(void* args, float percentage, const char* status);
    void collectAnimationTakes(FbxScene* scene, std::vector<std::vector<FbxTime>>& keyTimes,
                               bool restrictToReferenceRange);
    void convertNodeTree(FbxNode* node);
    void convertMaterialTextures(FbxNode* node, std::vector<int>& materialsUsed, int materialIndex);
    bool isAnimated() const { return clusterCount > 0 || !takeKeyTimes.empty(); }

    // Starts a conversion of a scene made elsewhere (tests): the scene's
    // takes are collected as an import collects them.
    void useScene(FbxManager* manager, FbxScene* scene, const vela::io::path& folder);
    // Appends the static buffers to the skinned mesh and hands it over (one
    // reference for the caller); the FBX manager is destroyed.
    vela::scene::CSkinnedMesh* finishMesh();

    vela::scene::CSkinnedMesh* getSkinnedMesh() const { return skinnedMesh; }
    vela::scene::SMesh* getStaticMesh() const { return staticMesh; }
    const std::vector<std::string>& getTakeNames() const { return takeNames; }
    const std::vector<std::vector<FbxTime>>& getTakeKeyTimes() const { return takeKeyTimes; }
    bool getStaticTakeFlag() const { return staticTakeFlag; }
    int getBufferCount() const { return bufferCount; }
    const vela::io::path& getModelFolder() const { return modelFolder; }

private:
    void flushMeshBuffer(std::vector<vela::video::S3DVertex>& vertices, std::vector<vela::u16>& indices);
    FbxAMatrix computeClusterMatrices(FbxCluster* cluster, FbxMesh* mesh, FbxTime time, FbxAnimStack* stack);
    FbxAMatrix computeGeometricTransform(FbxNode* node);
    void convertJoints(FbxNode* node, FbxMesh* mesh, const std::vector<std::vector<int>>& cpLists);
    void ensureSkinnedMesh();
    void releaseUnclaimedMeshes();
    void registerLoop(const std::string& name, int begin, int end);
    int loopEnd(const std::string& name) const;

    vela::video::IVideoDriver* videoDriver;
    FbxManager* fbxManager;
    FbxScene* fbxScene;
    vela::scene::SMesh* staticMesh;
    vela::scene::CSkinnedMesh* skinnedMesh;
    std::vector<std::string> takeNames;
    std::vector<std::vector<FbxTime>> takeKeyTimes;
    int clusterCount;
    int bufferCount;
    bool staticTakeFlag;
    std::map<FbxNode*, std::vector<int>> nodeBuffers;
    vela::io::path modelFolder;
};

}  // namespace meshpress

#endif

/*
 * Gives a test a scene it can build in memory, the loader that converts it, and a temporary folder
 * for the log, all created anew for each test. A test adds nodes and stacks, then calls convert(),
 * which hands the scene to the loader, triangulates it, walks the node tree and keeps the finished
 * mesh. The flag set on handing over tells TearDown() whether the manager is still the fixture's
 * to destroy.
 */
#ifndef TRELVO_TESTS_MESHPRESS_SCENESUPPORT_H
#define TRELVO_TESTS_MESHPRESS_SCENESUPPORT_H

// Scenes built directly for the loader, a null driver for its textures, and
// the log file the loader writes to.

#include "MeshpressTestSupport.h"

#include "tools/meshpress/CFBXMeshFileLoaderWorking.h"
#include "tools/meshpress/ConverterLog.h"

#include "engine/io/CFileSystem.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/skinned/CSkinnedMesh.h"

#include <gtest/gtest.h>

namespace meshpresstest {

using namespace meshpress;

// Ticks of frame f at 30 frames per second.
inline FbxTime frameTime(int64_t f)
{
    // The division comes first, so frame f lies at exactly f times the ticks of frame 1.
    return FbxTime(f * (FbxTime::kTicksPerSecond / 30));
}

class ConverterScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = new vela::io::CFileSystem();
        driver = new vela::video::CNullDriver(fs, vela::core::dimension2du(64, 64));
        loader = new CFBXMeshFileLoaderWorking(driver);
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "");
        // log() reads this same file name, so the two must stay equal.
        logFilePath = trelvo::Path::fromUTF8(dir.file("test.log").c_str());
        pauseMilliseconds = 0;
    }
    void TearDown() override
    {
        // Null when a test never called convert().
        if (mesh)
            mesh->drop();
        if (!handed)
            manager->Destroy();
        // The reverse of the order in SetUp(): the loader was built on the driver and the driver
        // on the file system.
        loader->drop();
        driver->drop();
        fs->drop();
    }

    std::string log() const { return readText(dir.file("test.log")); }

    FbxNode* addMeshNode(const char* name, FbxNode* parent = nullptr)
    {
        FbxNode* node = scene->createNode(name);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        node->SetMesh(FbxMesh::Create(manager, name));
        return node;
    }

    // A stack with one layer whose one curve has keys at the frames.
    FbxAnimStack* addStack(const char* name, const std::vector<int64_t>& frames, FbxNode* target = nullptr,
                           int64_t stopFrame = -1)
    {
        FbxAnimStack* stack = FbxAnimStack::Create(manager, name);
        FbxAnimLayer* layer = FbxAnimLayer::Create(manager, "");
        stack->AddMember(layer);
        FbxAnimCurve* curve = FbxAnimCurve::Create(manager, "");
        int64_t last = 0;
        for (int64_t f : frames) {
            // A key's value is its frame number, so a sampled value tells its frame.
            curve->KeyAdd(frameTime(f), static_cast<double>(f));
            last = std::max(last, f);
        }
        FbxAnimCurveNode* node = FbxAnimCurveNode::Create(manager, "T");
        node->setup(target, FbxAnimCurveNode::eTranslation, {curve});
        layer->AddMember(node);
        stack->ReferenceStart = FbxTime(0);
        // Frames {0, 10} stop at 10, and with stopFrame 20 at 20. An explicit 0 counts as given;
        // no frames at all stop at 0.
        stack->ReferenceStop = frameTime(stopFrame >= 0 ? stopFrame : last);
        scene->AddAnimStack(stack);
        return stack;
    }

    // Converts the built scene; the result stays in 'mesh'.
    void use(const vela::io::path& folder = vela::io::path())
    {
        loader->useScene(manager, scene, folder);
        handed = true;
    }

    vela::scene::CSkinnedMesh* convert(const vela::io::path& folder = vela::io::path())
    {
        use(folder);
        // Runs before the node tree is walked, so that the loader meets only triangles.
        FbxGeometryConverter(manager).Triangulate(scene, true, true);
        loader->convertNodeTree(scene->GetRootNode());
        mesh = loader->finishMesh();
        // The caller must not drop the result, because TearDown() does. Call this once per test,
        // since 'mesh' holds a single result.
        return mesh;
    }

    TempFolder dir;
    vela::io::CFileSystem* fs = nullptr;
    vela::video::CNullDriver* driver = nullptr;
    CFBXMeshFileLoaderWorking* loader = nullptr;
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    vela::scene::CSkinnedMesh* mesh = nullptr;
    bool handed = false;
};

}  // namespace meshpresstest

#endif

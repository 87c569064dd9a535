// Import of a model and collection of its animation takes.
#include "tools/meshpress/CFBXMeshFileLoaderWorking.h"

#include "tools/meshpress/ConverterLog.h"

#include "engine/io/IReadFile.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/skinned/CSkinnedMesh.h"

#include <trelvo/Path.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace meshpress {

namespace {

// One frame at 24 frames per second: a reference start some exporters write
// for a take that starts at 0.
const int64_t kOneFrameAt24 = 1924423250LL;

// A null asUTF8() becomes an empty name, because std::string must not be built from a null
// pointer.
std::string utf8Of(const vela::io::path& p)
{
    const trelvo::Path path = trelvo::Path::fromFSEncoding(p.c_str());
    return path.asUTF8() ? path.asUTF8() : "";
}

}  // namespace

CFBXMeshFileLoaderWorking::CFBXMeshFileLoaderWorking(vela::video::IVideoDriver* driver)
    : videoDriver(driver),
      fbxManager(nullptr),
      fbxScene(nullptr),
      staticMesh(nullptr),
      skinnedMesh(nullptr),
      clusterCount(0),
      bufferCount(0),
      staticTakeFlag(false)
{
}

CFBXMeshFileLoaderWorking::~CFBXMeshFileLoaderWorking()
{
    // The scene gets no Destroy of its own: in the FBX SDK, destroying the manager also frees the
    // objects created with it.
    if (fbxManager)
        fbxManager->Destroy();
    releaseUnclaimedMeshes();
    modelFolder = vela::io::path();
    nodeBuffers.clear();
    takeKeyTimes.clear();
    takeNames.clear();
}

// Only the text after the last dot counts, so "Model.v2.FBX" gives "fbx" and passes, while a name
// without a dot fails. Lowering touches A to Z alone and so does not depend on the locale.
bool CFBXMeshFileLoaderWorking::isALoadableFileExtension(const vela::io::path& filename) const
{
    const wchar_t* text = filename.c_str();
    const wchar_t* dot = nullptr;
    for (const wchar_t* p = text; *p; ++p)
        if (*p == L'.')
            dot = p;
    if (!dot)
        return false;
    std::wstring ext(dot + 1);
    for (wchar_t& c : ext)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return ext == L"fbx" || ext == L"dae" || ext == L"obj" || ext == L"dxf";
}

// Runs the whole conversion in a fixed order: folder, fresh meshes, import, triangulation, node
// tree, hand-over. importScene collects the takes, and they must be known before convertNodeTree
// runs, since isAnimated() decides from them which mesh receives the buffers.
vela::scene::IAnimatedMesh* CFBXMeshFileLoaderWorking::createMesh(vela::io::IReadFile* file)
{
    if (!file || file->getSize() < 1)
        return nullptr;
    // The model's folder: up to the last '\', else the last '/'.
    const vela::io::path& name = file->getFileName();
    const std::wstring wide(name.c_str());
    std::size_t cut = wide.rfind(L'\\');
    if (cut == std::wstring::npos)
        cut = wide.rfind(L'/');
    // The separator stays in the folder ("models/a.fbx" gives "models/"), so
    // convertMaterialTextures can append a bare file name to it directly.
    modelFolder = cut == std::wstring::npos ? vela::io::path() : vela::io::path(wide.substr(0, cut + 1).c_str());

    releaseUnclaimedMeshes();
    if (!fbxManager)
        fbxManager = FbxManager::Create();
    if (!fbxManager)
        return nullptr;
    if (!importScene(file))
        return nullptr;
    FbxGeometryConverter converter(fbxManager);
    // convertNodeTree writes one index per polygon corner and never splits polygons itself, so
    // they have to be triangles before it starts.
    converter.Triangulate(fbxScene, true, true);
    convertNodeTree(fbxScene->GetRootNode());
    return finishMesh();
}

// Takes over the manager, which finishMesh or the destructor later destroys. The scene must not be
// null. A manager from an earlier conversion is destroyed first unless it is the same one.
void CFBXMeshFileLoaderWorking::useScene(FbxManager* manager, FbxScene* scene, const vela::io::path& folder)
{
    if (fbxManager && fbxManager != manager)
        fbxManager->Destroy();
    fbxManager = manager;
    fbxScene = scene;
    modelFolder = folder;
    releaseUnclaimedMeshes();
    scene->FillAnimStackNameArray(takeNames);
    takeKeyTimes.clear();
    collectAnimationTakes(scene, takeKeyTimes, true);
    // The restricted pass can stop early or leave takes without a list. The second pass ignores
    // the reference range and adds to the same lists, where times already present are not
    // repeated.
    if (takeKeyTimes.size() != takeNames.size())
        collectAnimationTakes(scene, takeKeyTimes, false);
}

// The result is never null: a conversion that produced no buffers still returns an empty skinned
// mesh. Static buffers are copied with their indices unchanged, because indices count from the
// start of their own buffer.
vela::scene::CSkinnedMesh* CFBXMeshFileLoaderWorking::finishMesh()
{
    ensureSkinnedMesh();
    // The static buffers follow the skinned ones.
    if (staticMesh) {
        for (vela::u32 i = 0; i < staticMesh->getMeshBufferCount(); ++i) {
            vela::scene::IMeshBuffer* from = staticMesh->getMeshBuffer(i);
            vela::scene::SSkinMeshBuffer* to = skinnedMesh->addSkinBuffer();
            const vela::video::S3DVertex* v = static_cast<const vela::video::S3DVertex*>(from->getVertices());
            for (vela::u32 k = 0; k < from->getVertexCount(); ++k)
                to->StandardVertices.push_back(v[k]);
            const vela::u16* idx = from->getIndices();
            for (vela::u32 k = 0; k < from->getIndexCount(); ++k)
                to->Indices.push_back(idx[k]);
            to->Material = from->getMaterial();
        }
        // Copied: the static mesh has no other owner.
        staticMesh->drop();
        staticMesh = nullptr;
    }
    if (fbxManager)
        fbxManager->Destroy();
    fbxManager = nullptr;
    fbxScene = nullptr;
    vela::scene::CSkinnedMesh* result = skinnedMesh;
    // Forgetting the pointer passes the reference to the caller. Otherwise releaseUnclaimedMeshes
    // would drop a mesh that has been handed out.
    skinnedMesh = nullptr;
    return result;
}

bool CFBXMeshFileLoaderWorking::importScene(vela::io::IReadFile* file)
{
    if (!fbxManager || !file)
        return false;
    FbxImporter* importer = FbxImporter::Create(fbxManager, "");
    const std::string modelName = utf8Of(file->getFileName());
    if (!importer->Initialize(modelName.c_str(), -1, nullptr)) {
        writeLog(std::string("FBX error: ") + importer->GetStatus().GetErrorString());
        importer->Destroy();
        // After a failed start the manager goes too and both pointers are cleared, so the next
        // createMesh begins with a new manager and the destructor has nothing left to destroy.
        fbxManager->Destroy();
        fbxManager = nullptr;
        fbxScene = nullptr;
        return false;
    }
    fbxScene = FbxScene::Create(fbxManager, "");
    importer->SetProgressCallback(&CFBXMeshFileLoaderWorking::reportImportProgress, nullptr);
    importer->SetEmbeddingExtractionFolder(modelName.c_str());
    importer->Import(fbxScene, false);
    // Progress lines end in a carriage return, so this moves the console on to a fresh line.
    std::printf("\n");

    // Units, then axes, are converted before node transforms are evaluated, so that vertices and
    // joint keys come from the same converted scene. A scale factor of 1.0 already means
    // centimetres.
    if (fbxScene->GetGlobalSettings().GetSystemUnit().GetScaleFactor() != 1.0)
        FbxSystemUnit::cm.ConvertScene(fbxScene);
    const FbxAxisSystem target = FbxAxisSystem::target();
    const FbxAxisSystem current = fbxScene->GetGlobalSettings().GetAxisSystem();
    if (current != target)
        target.ConvertScene(fbxScene, current);
    importer->Destroy();

    takeNames.clear();
    fbxScene->FillAnimStackNameArray(takeNames);
    takeKeyTimes.clear();
    collectAnimationTakes(fbxScene, takeKeyTimes, true);
    if (takeKeyTimes.size() != takeNames.size())
        collectAnimationTakes(fbxScene, takeKeyTimes, false);
    return true;
}

// The fraction is cut off, so 42.9 shows as 42%. Without a newline the text could stay in the
// output buffer, hence the flush. Returning true lets the import go on.
bool CFBXMeshFileLoaderWorking::reportImportProgress(void*, float percentage, const char*)
{
    std::printf("importing... (%i%%)\r", static_cast<int>(percentage));
    std::fflush(stdout);
    return true;
}

void CFBXMeshFileLoaderWorking::releaseUnclaimedMeshes()
{
    // Meshes handed out belong to their receivers (finishMesh forgets them);
    // these never were.
    if (skinnedMesh)
        skinnedMesh->drop();
    if (staticMesh)
        staticMesh->drop();
    // Cleared so that a second call, such as the one from the destructor, does not drop the same
    // mesh twice.
    skinnedMesh = nullptr;
    staticMesh = nullptr;
}

void CFBXMeshFileLoaderWorking::ensureSkinnedMesh()
{
    if (!skinnedMesh)
        skinnedMesh = new vela::scene::CSkinnedMesh();
}

// Needs an existing skinned mesh, which collectAnimationTakes ensures first. A name used again
// replaces the earlier range.
void CFBXMeshFileLoaderWorking::registerLoop(const std::string& name, int begin, int end)
{
    skinnedMesh->getAnimationLoops()[name] = std::make_pair(begin, end);
}

// Gives 0 while there is no skinned mesh. Both collectAnimationTakes and convertJoints place a
// take by this value, which keeps loops and key frames aligned.
int CFBXMeshFileLoaderWorking::loopEnd(const std::string& name) const
{
    vela::s32 begin = 0, end = 0;
    if (skinnedMesh)
        skinnedMesh->getAnimationLoop(name.c_str(), &begin, &end);
    return end;
}

// Gathers the distinct key times of each take's first layer, sorted, and lays the takes one after
// another on a single frame line. keyTimes[i] belongs to takeNames[i], and keyTimes may already
// hold times from an earlier pass.
void CFBXMeshFileLoaderWorking::collectAnimationTakes(FbxScene* scene, std::vector<std::vector<FbxTime>>& keyTimes,
                                                      bool restrictToReferenceRange)
{
    ensureSkinnedMesh();
    // A scene without takes gets one dummy take with a single key at time 0. The key list is then
    // not empty, so isAnimated() holds and the model goes through the joint path. Names and lists
    // both have one entry, so callers skip the second pass.
    if (takeNames.empty()) {
        takeNames.push_back(vela::scene::DUMMY_TAKE_FOR_STATIC_MESH.c_str());
        keyTimes.push_back(std::vector<FbxTime>{FbxTime(0)});
        registerLoop(vela::scene::DUMMY_TAKE_FOR_STATIC_MESH.c_str(), 0, 1);
        staticTakeFlag = true;
        return;
    }
    for (std::size_t i = 0; i < takeNames.size(); ++i) {
        FbxAnimStack* stack = scene ? scene->GetAnimStack(static_cast<int>(i)) : nullptr;
        FbxAnimLayer* layer = stack ? stack->GetMember(0) : nullptr;
        if (!layer)
            continue;
        FbxTime start = stack->ReferenceStart;
        const FbxTime end = stack->ReferenceStop;
        // With the start moved back to 0, the range test below keeps keys that lie before that
        // first frame.
        if (start.Get() == kOneFrameAt24)
            start = FbxTime(0);
        for (int n = 0; n < layer->GetMemberCount(); ++n) {
            FbxAnimCurveNode* curveNode = layer->GetMember(n);
            for (unsigned ch = 0; ch < curveNode->GetChannelsCount(); ++ch) {
                for (int c = 0; c < curveNode->GetCurveCount(ch); ++c) {
                    FbxAnimCurve* curve = curveNode->GetCurve(ch, static_cast<unsigned>(c));
                    if (!curve)
                        continue;
                    // Lists are addressed by take number. If take 0 has no layer and take 1 has
                    // keys, an empty list fills slot 0, and convertJoints skips it.
                    while (keyTimes.size() <= i)
                        keyTimes.emplace_back();
                    std::vector<FbxTime>& list = keyTimes[i];
                    for (int k = 0; k < curve->KeyGetCount(); ++k) {
                        const FbxTime t = curve->KeyGet(k).GetTime();
                        if (restrictToReferenceRange && (t < start || t > end))
                            continue;
                        // Curves of different channels often share key times, and each time must
                        // yield only one set of joint keys.
                        if (std::find(list.begin(), list.end(), t) == list.end())
                            list.push_back(t);
                    }
                }
            }
        }
        if (keyTimes.empty())
            keyTimes.emplace_back();
        // Sorting makes front() and back() the first and last key for the loop length, and lets
        // convertJoints measure from times[0].
        if (keyTimes.size() > i)
            std::sort(keyTimes[i].begin(), keyTimes[i].end());
        if (keyTimes.size() <= i || keyTimes[i].empty()) {
            while (keyTimes.size() <= i)
                keyTimes.emplace_back();
            // A take without usable keys gets time 0 and the dummy loop, and the pass ends here.
            // If this is the second of three takes, there are 2 lists for 3 names, which makes the
            // callers run the unrestricted pass.
            keyTimes[i].push_back(FbxTime(0));
            registerLoop(vela::scene::DUMMY_TAKE_FOR_STATIC_MESH.c_str(), 0, 1);
            staticTakeFlag = true;
            return;
        }
        // Takes are separated by one frame: if the first covers frames 0 to 30, a second one 20
        // frames long gets 31 to 51. A take with a single key starts and ends on the same frame.
        const int begin = i == 0 ? 0 : loopEnd(takeNames[i - 1]) + 1;
        const int frames = static_cast<int>(keyTimes[i].back().GetFrameCount()) -
                           static_cast<int>(keyTimes[i].front().GetFrameCount());
        registerLoop(takeNames[i], begin, begin + frames);
    }
}

}  // namespace meshpress

// Animation takes: key times per take and the loops on one frame line.
#include "ConverterSceneSupport.h"

#include "engine/io/IReadFile.h"

namespace {

using namespace meshpresstest;

// Builds small FBX scenes in memory and checks how the loader turns animation stacks into key
// times and frame loops. Each scene test adds its nodes or stacks first, then calls use(), and
// only then reads the results from the loader, so anything added after use() would miss the
// checks. Loops are compared as a map from take name to first and last frame. The last test needs
// no scene and feeds file names and memory files to the loader directly.
typedef std::map<std::string, std::pair<int, int>> Loops;

Loops loopsOf(vela::scene::CSkinnedMesh* mesh)
{
    // The map sorts by name, so the comparison does not depend on the order of the loops in the
    // mesh.
    Loops out;
    for (const auto& l : mesh->getAnimationLoops())
        out[l.first] = l.second;
    return out;
}

class AnimationTakes : public ConverterScene {};

TEST_F(AnimationTakes, AModelWithoutStacksGetsTheDummyTakeAlone)
{
    addMeshNode("box")->GetMesh();
    use();
    EXPECT_TRUE(loader->getStaticTakeFlag());
    ASSERT_EQ(loader->getTakeNames(), std::vector<std::string>{"trelvoDummyTakeForStaticMesh"});
    ASSERT_EQ(loader->getTakeKeyTimes().size(), 1u);
    // One key at time 0 is all the dummy take has, yet its loop spans frames 0 to 1.
    EXPECT_EQ(loader->getTakeKeyTimes()[0], std::vector<FbxTime>{FbxTime(0)});
    EXPECT_EQ(loopsOf(loader->getSkinnedMesh()), (Loops{{"trelvoDummyTakeForStaticMesh", {0, 1}}}));
}

TEST_F(AnimationTakes, TakesLieEndToEndAndSharedKeysCountOnce)
{
    // Frame 15 is listed twice here and added once more by the extra curve below, but is expected
    // once in the key times.
    FbxAnimStack* run = addStack("run", {0, 15, 30, 15});
    addStack("idle", {10, 20});
    // A second curve of the first take with a time the first one has.
    FbxAnimCurve* extra = FbxAnimCurve::Create(manager, "");
    extra->KeyAdd(frameTime(15), 1.0);
    FbxAnimCurveNode* node = FbxAnimCurveNode::Create(manager, "S");
    node->setup(nullptr, FbxAnimCurveNode::eScaling, {extra});
    run->GetMember(0)->AddMember(node);
    run->ReferenceStop = frameTime(30);
    use();
    EXPECT_FALSE(loader->getStaticTakeFlag());
    EXPECT_EQ(loader->getTakeKeyTimes()[0], (std::vector<FbxTime>{frameTime(0), frameTime(15), frameTime(30)}));
    // The second take starts one frame after the first ends and keeps its length: 30 + 1 = 31, and
    // 31 + (20 - 10) = 41.
    EXPECT_EQ(loopsOf(loader->getSkinnedMesh()), (Loops{{"run", {0, 30}}, {"idle", {31, 41}}}));
}

TEST_F(AnimationTakes, TheReferenceRangeLimitsTheFirstPass)
{
    const int64_t oneFrameAt24 = 1924423250LL;
    // One frame at 24 fps counts as a start at 0.
    FbxAnimStack* a = addStack("a", {0, 10});
    a->ReferenceStart = FbxTime(oneFrameAt24);
    // Two frames keep keys from there on; both ends stay in.
    FbxAnimStack* b = addStack("b", {}, nullptr, 10);
    b->ReferenceStart = FbxTime(2 * oneFrameAt24);
    // Goes from the stack through its layer and curve node to the curve, because the keys below
    // need single time units, finer than the frame numbers addStack takes.
    FbxAnimCurve* curve = b->GetMember(0)->GetMember(0)->GetCurve(0);
    for (int64_t t : {int64_t(0), oneFrameAt24, 2 * oneFrameAt24, frameTime(10).Get(), frameTime(10).Get() + 1})
        curve->KeyAdd(FbxTime(t), 0);
    use();
    EXPECT_FALSE(loader->getStaticTakeFlag());
    EXPECT_EQ(loader->getTakeKeyTimes()[0], (std::vector<FbxTime>{FbxTime(0), frameTime(10)}));
    // The keys at 0 and at one frame lie before the start, and the last one lies a single unit
    // past frame 10, so two of five remain.
    EXPECT_EQ(loader->getTakeKeyTimes()[1], (std::vector<FbxTime>{FbxTime(2 * oneFrameAt24), frameTime(10)}));
}

TEST_F(AnimationTakes, ALastTakeWithoutKeysInRangeGetsNoLoopOfItsOwn)
{
    addStack("a", {0, 10});
    addStack("b", {50, 60}, nullptr, 20);
    use();
    EXPECT_TRUE(loader->getStaticTakeFlag());
    EXPECT_EQ(loopsOf(loader->getSkinnedMesh()),
              (Loops{{"a", {0, 10}}, {"trelvoDummyTakeForStaticMesh", {0, 1}}}));
    // The take without keys still has its entry in the key times, so their count is that of the
    // stacks.
    EXPECT_EQ(loader->getTakeKeyTimes().size(), 2u);
}

TEST_F(AnimationTakes, AnEmptyMiddleTakeStartsTheSecondPassOverAllKeys)
{
    addStack("a", {0, 10});
    addStack("b", {50, 60}, nullptr, 20);
    addStack("c", {0, 5});
    use();
    EXPECT_TRUE(loader->getStaticTakeFlag());
    ASSERT_EQ(loader->getTakeKeyTimes().size(), 3u);
    // The second take keeps its time 0 from the first pass.
    EXPECT_EQ(loader->getTakeKeyTimes()[1], (std::vector<FbxTime>{FbxTime(0), frameTime(50), frameTime(60)}));
    // The time 0 kept by "b" makes it 60 frames long instead of 10: 11 to 71. Then "c" follows
    // with 72 to 77.
    EXPECT_EQ(loopsOf(loader->getSkinnedMesh()),
              (Loops{{"a", {0, 10}}, {"b", {11, 71}}, {"c", {72, 77}}, {"trelvoDummyTakeForStaticMesh", {0, 1}}}));
}

TEST_F(AnimationTakes, ExtensionsAndTheModelFolder)
{
    for (const wchar_t* name : {L"a.FBX", L"b.Dae", L"c.OBJ", L"d.dxf", L"dir.x/e.fbx"})
        EXPECT_TRUE(loader->isALoadableFileExtension(name)) << name;
    // A bare "fbx" without a dot is no extension, and only the last extension of a name counts.
    for (const wchar_t* name : {L"fbx", L"a.3ds", L"a.fbx.txt", L""})
        EXPECT_FALSE(loader->isALoadableFileExtension(name)) << name;

    // The last backslash wins over later slashes; the import then fails.
    const char bytes[] = "x";
    vela::io::IReadFile* file = vela::io::createMemoryReadFile(bytes, 1, L"D:\\models/cars/car.fbx", false);
    ASSERT_TRUE(file);
    EXPECT_EQ(loader->createMesh(file), nullptr);
    // The folder is set even though createMesh returned null.
    EXPECT_EQ(std::wstring(loader->getModelFolder().c_str()), L"D:\\");
    file->drop();
    const vela::io::IReadFile* empty = vela::io::createMemoryReadFile(bytes, 0, L"/m/empty.fbx", false);
    EXPECT_EQ(loader->createMesh(const_cast<vela::io::IReadFile*>(empty)), nullptr);
    const_cast<vela::io::IReadFile*>(empty)->drop();
    EXPECT_NE(log().find("FBX error: "), std::string::npos);
}

}  // namespace

/*
 * Plays model animations through an engine renderer whose clock the fixture sets by hand. Each
 * test writes a small model file, loads it as a Geometry3D and compares what the geometry reports
 * with the speed and frame of its mesh node. Time moves where framesFor advances the stopped timer
 * and draws, so frame numbers can be worked out exactly. The MD2 bytes come from md2Frames, the
 * skinned mesh from a protobuf message, and EndRecorder catches the end of a playback that does
 * not loop.
 */
#include "EngineRendererTestSupport.h"
#include "GeometryFixtures.h"

#include "Rendering/Geometry3D.h"

#include "engine/ITimer.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// An MD2 square with one key frame per name ("run01", "run02", ...).
std::string md2Frames(const std::vector<std::string>& frameNames)
{
    // The helpers append little-endian values byte by byte. f32 copies the float's bits, because a
    // cast to unsigned would convert the number instead.
    std::string out;
    auto u8 = [&](unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); };
    auto u16 = [&](unsigned v) { u8(v), u8(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto f32 = [&](float f) {
        unsigned b;
        std::memcpy(&b, &f, 4);
        u32(b);
    };
    const unsigned nv = 4, nt = 4, ntri = 2, nf = static_cast<unsigned>(frameNames.size()), frameSize = 40 + 4 * nv;
    // The blocks follow the 68 byte header without gaps: texture coordinates at 68, triangles at
    // 84, frames at 108. A frame takes 40 + 4 x 4 = 56 bytes, so five frames end at 388. A block
    // that changes size must change here too, or later offsets point into the wrong data.
    const unsigned offSt = 68, offTri = offSt + 4 * nt, offFrames = offTri + 12 * ntri,
                   offEnd = offFrames + frameSize * nf;
    out += "IDP2";
    for (unsigned v : {8u, 16u, 16u, frameSize, 0u, nv, nt, ntri, 0u, nf, 68u, offSt, offTri, offFrames, offEnd, offEnd})
        u32(v);
    for (unsigned st : {0u, 16u, 16u, 16u, 16u, 0u, 0u, 0u})
        u16(st);
    for (unsigned i : {0u, 1u, 2u, 0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 3u})
        u16(i);
    for (size_t f = 0; f < frameNames.size(); ++f) {
        // Vertices are bytes that scale and translation unpack: 255 x 2/255 - 1 = 1 and 0 - 1 =
        // -1, a square two units wide. Frame f lies f units further along x, so the key frames
        // differ.
        f32(2.0f / 255), f32(1), f32(2.0f / 255);
        f32(-1.0f + static_cast<float>(f)), f32(0), f32(-1);
        std::string name = frameNames[f];
        name.resize(16, '\0');
        out += name;
        const unsigned corners[4][2] = {{255, 0}, {0, 0}, {0, 255}, {255, 255}};
        for (const auto& c : corners)
            u8(c[0]), u8(0), u8(c[1]), u8(0);
    }
    return out;
}

// Counts the ends the mesh node reports (reference counted, held by the node).
class EndRecorder : public vela::scene::IAnimationEndCallBack {
public:
    void OnAnimationEnd(vela::scene::IAnimatedMeshSceneNode* node) override
    {
        ++ends;
        lastFrame = node->getFrameNr();
    }
    int ends = 0;
    float lastFrame = -1;
};

class ModelAnimationTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        timer = engine->getEngineTimer();
        ASSERT_NE(timer, nullptr);
        // With the timer stopped, animation time moves in framesFor alone and not with the speed
        // of the machine.
        timer->stop();
        timer->setTime(50000);
        const std::string any = tempPath("x");
        // Cuts the trailing separator and the x off the path to get the directory; load puts a
        // separator and its file name back.
        dir = any.substr(0, any.size() - 2);
        track(true);
    }
    void TearDown() override
    {
        // The timer may still be null here, because TearDown also runs after a failed assertion in
        // SetUp.
        if (timer)
            timer->start();
        EngineRendererTest::TearDown();
    }
    void track(bool tracked)
    {
        std::map<int32_t, TrackingValues> values;
        TrackingValues v;
        v.state = tracked ? ETS_TRACKING : ETS_NOT_TRACKING;
        v.translation = Vector3d(0, 0, -1000);
        if (tracked)
            values[1] = v;
        renderer->setTrackingValues(values, true);
    }
    Geometry3D* load(const std::string& file, const std::string& bytes)
    {
        writeText(dir + "/" + file, bytes);
        return dynamic_cast<Geometry3D*>(renderer->createGeometry(Path::fromUTF8((dir + "/" + file).c_str()), Path()));
    }
    void framesFor(unsigned int ms, unsigned int step = 40)
    {
        // Advances the clock before each frame. A duration that is no multiple of the step is
        // rounded up: 100 ms in steps of 40 draws three frames and moves the time by 120 ms. The
        // step must not be 0.
        for (unsigned int t = 0; t < ms; t += step) {
            timer->setTime(timer->getTime() + step);
            frame();
        }
    }

    vela::ITimer* timer = nullptr;
    std::string dir;
};

TEST_F(ModelAnimationTest, MD2AnimationsPlayAndReportTheirEnd)
{
    // The digits at the end are dropped and equal names become one animation, so five key frames
    // give the two names run and jump.
    Geometry3D* g = load("walker.md2", md2Frames({"run01", "run02", "run03", "jump01", "jump02"}));
    ASSERT_NE(g, nullptr);
    CustomAnimation custom;
    custom.keyframes.push_back(AnimationKeyFrame());
    ASSERT_TRUE(g->setCustomAnimation("wave", custom));

    const stlcompat::Vector<stlcompat::String> model = g->getAnimationNames(EAT_MODEL_ONLY);
    ASSERT_EQ(model.size(), 2u);
    EXPECT_STREQ(model[0].c_str(), "run");
    EXPECT_STREQ(model[1].c_str(), "jump");
    const stlcompat::Vector<stlcompat::String> all = g->getAnimationNames(EAT_ALL);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_STREQ(all[0].c_str(), "wave");
    EXPECT_STREQ(all[2].c_str(), "jump");
    EXPECT_EQ(g->getAnimationNames(EAT_CUSTOM_ONLY).size(), 1u);

    EndRecorder* recorder = new EndRecorder();
    g->setAnimationEndCallback(recorder);
    g->startAnimation("run", false);
    EXPECT_STREQ(g->getCurrentAnimationName(1).c_str(), "run");
    vela::scene::IAnimatedMeshSceneNode* node = g->getMeshNode();
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 25.0f);
    const int start = g->getAnimationStartFrame();
    const int end = g->getAnimationEndFrame();
    EXPECT_LT(start, end);
    EXPECT_EQ(recorder->ends, 0);
    // Long enough for every frame of the range at 25 frames per second.
    framesFor(static_cast<unsigned int>((end - start) * 40 + 200));
    // The 200 ms on top are five more steps; the count staying at 1 shows that the end is reported
    // once and nothing loops.
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_FLOAT_EQ(recorder->lastFrame, static_cast<float>(end));
    EXPECT_FLOAT_EQ(g->getCurrentFrame(EAT_MODEL_ONLY), static_cast<float>(end));

    // A single value only.
    setGlobalLogLevel(0);
    EXPECT_FLOAT_EQ(g->getCurrentFrame(EAT_ALL), -1.0f);

    // Frame ranges get a name of their own.
    g->startAnimationRange(1, 6, true);
    EXPECT_STREQ(g->getCurrentAnimationName(1).c_str(), "frame1-6");
    EXPECT_EQ(g->getAnimationStartFrame(), 1);
    EXPECT_EQ(g->getAnimationEndFrame(), 6);
    g->clearCurrentAnimationName();
    EXPECT_STREQ(g->getCurrentAnimationName(1).c_str(), "");
    g->setAnimationEndCallback(nullptr);
    recorder->drop();
    renderer->unloadGeometry(g);
}

TEST_F(ModelAnimationTest, SpeedPauseResumeAndTracking)
{
    Geometry3D* g = load("walker.md2", md2Frames({"run01", "run02", "run03", "run04", "run05"}));
    ASSERT_NE(g, nullptr);
    vela::scene::IAnimatedMeshSceneNode* node = g->getMeshNode();
    g->setAnimationSpeed(10);
    g->startAnimation("run", true);
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 10.0f);
    g->pauseAnimation();
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 0.0f);
    g->setCurrentFrame(6, EAT_MODEL_ONLY);
    EXPECT_FLOAT_EQ(g->getCurrentFrame(EAT_MODEL_ONLY), 6.0f);
    // The same name resumes.
    g->startAnimation("run", true);
    // A fresh start would begin the range again; resuming keeps frame 6 and brings back the speed
    // from before the pause.
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 10.0f);
    EXPECT_FLOAT_EQ(g->getCurrentFrame(EAT_MODEL_ONLY), 6.0f);

    // Lost tracking holds the model; found tracking plays it on.
    track(false);
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 0.0f);
    track(true);
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 10.0f);

    g->stopAnimation();
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(g->getAnimationSpeedAtStart(), 0.0f);
    // After a stop there is no speed to return to: losing and finding the target must not set the
    // model going again, as it did above.
    track(false);
    track(true);
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 0.0f);
    renderer->unloadGeometry(g);
}

// A custom animation named like the model animation follows the model's
// start, stop and speed.
TEST_F(ModelAnimationTest, CustomAnimationSharesTheModelName)
{
    Geometry3D* g = load("walker.md2", md2Frames({"run01", "run02"}));
    ASSERT_NE(g, nullptr);
    CustomAnimation custom;
    // Key a keeps its defaults and b lies at index 10 with x 10, so x equals the frame number
    // between them.
    AnimationKeyFrame a, b;
    b.index = 10;
    b.translation = Vector3d(10, 0, 0);
    custom.keyframes.push_back(a);
    custom.keyframes.push_back(b);
    ASSERT_TRUE(g->setCustomAnimation("run", custom));
    g->setAnimationSpeed(50);
    g->startAnimation("run", false);
    EXPECT_STREQ(g->getCurrentAnimationName(2).c_str(), "run");
    // Three steps of 40 ms at 50 frames per second are 6 frames, short of the 10 that would end
    // the animation. The default of 25 would give 3, so this also shows that the speed reaches the
    // custom animation.
    framesFor(120);
    EXPECT_NEAR(g->getCurrentFrame(EAT_CUSTOM_ONLY), 6.0f, 1e-3);
    EXPECT_NEAR(g->getTranslation().x, 6.0f, 1e-3);
    g->stopAnimation();
    // Back at frame 0, still named.
    EXPECT_STREQ(g->getCurrentAnimationName(2).c_str(), "run");
    EXPECT_NEAR(g->getCurrentFrame(EAT_CUSTOM_ONLY), 0.0f, 1e-3);
    EXPECT_NEAR(g->getTranslation().x, 0.0f, 1e-3);
    renderer->unloadGeometry(g);
}

TEST_F(ModelAnimationTest, SkinnedMeshNamesItsLoops)
{
    pb::SkinnedMesh m;
    m.set_version(3);
    addQuadBuffer(m, 1.0f, 0);
    const char* loops[][1] = {{"idle"}, {"wave"}};
    int begin = 0;
    for (const auto& l : loops) {
        pb::AnimationLoop* loop = m.mutable_loops()->add_loops();
        loop->set_name(l[0]);
        loop->set_begin(begin);
        loop->set_end(begin + 5);
        // Both bounds belong to a loop, so idle takes frames 0 to 5 and wave starts at 6.
        begin += 6;
    }
    // One joint moving the square over frames 0 to 11.
    pb::Joint* joint = m.mutable_skeleton()->add_joints();
    joint->set_name("root");
    // Indices 0, 5, 10 and 15 are the diagonal, which makes all five matrices the identity: the
    // joint rests at the origin and its keys alone move the vertices.
    for (pb::Matrix4* matrix : {joint->mutable_localmatrix(), joint->mutable_localanimatedmatrix(),
                                joint->mutable_globalmatrix(), joint->mutable_globalanimatedmatrix(),
                                joint->mutable_globalinversedmatrix()})
        for (int i = 0; i < 16; ++i)
            matrix->add_m(i % 5 == 0 ? 1.0f : 0.0f);
    for (int f : {0, 11}) {
        pb::PositionKey* key = joint->add_positionkeys();
        key->set_frame(static_cast<float>(f));
        key->mutable_position()->set_x(static_cast<float>(f));
        key->mutable_position()->set_y(0);
        key->mutable_position()->set_z(0);
    }
    for (unsigned v = 0; v < 4; ++v) {
        pb::Weight* w = joint->add_weights();
        w->set_bufferid(0);
        w->set_vertexid(v);
        w->set_strength(1.0f);
    }
    std::string bytes;
    m.SerializeToString(&bytes);
    Geometry3D* g = load("skinned.tfbx", bytes);
    ASSERT_NE(g, nullptr);
    const stlcompat::Vector<stlcompat::String> names = g->getAnimationNames(EAT_MODEL_ONLY);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0].c_str(), "idle");
    EXPECT_STREQ(names[1].c_str(), "wave");
    EndRecorder* recorder = new EndRecorder();
    g->setAnimationEndCallback(recorder);
    g->startAnimation("wave", false);
    EXPECT_STREQ(g->getCurrentAnimationName(1).c_str(), "wave");
    EXPECT_FLOAT_EQ(g->getMeshNode()->getAnimationSpeed(), 25.0f);
    EXPECT_EQ(g->getAnimationStartFrame(), 6);
    EXPECT_EQ(g->getAnimationEndFrame(), 11);
    // wave covers 5 frames, 200 ms at the default speed, so 400 ms run past the end and must still
    // report it once, on frame 11.
    framesFor(400);
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_FLOAT_EQ(recorder->lastFrame, 11.0f);
    g->setAnimationEndCallback(nullptr);
    recorder->drop();
    renderer->unloadGeometry(g);
}

}  // namespace
}  // namespace trelvo

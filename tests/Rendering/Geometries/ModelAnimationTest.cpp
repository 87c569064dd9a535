/*
 * Builds small MD2 models in memory, loads them through the renderer, and checks how playback of a
 * model animation reacts to speed, pause, stop, lost tracking and a custom animation of the same
 * name. The fixture halts the engine's timer and moves it by hand, so the frame numbers reached
 * depend on the steps a test asks for and not on real time. Tracking is switched through the
 * renderer, since it also decides whether a started animation runs.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry3D.h"

#include "engine/IEngineDevice.h"
#include "engine/ITimer.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"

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
    std::string out;
    auto u8 = [&](unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); };
    // Low byte first, as MD2 stores its numbers; u32 and f32 build on this order.
    auto u16 = [&](unsigned v) { u8(v), u8(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto f32 = [&](float f) {
        unsigned b;
        std::memcpy(&b, &f, 4);
        u32(b);
    };
    const unsigned nv = 4, nt = 4, ntri = 2, nf = static_cast<unsigned>(frameNames.size()), frameSize = 40 + 4 * nv;
    // The blocks follow one another without gaps, so each offset is the previous one plus that
    // block's size. Triangles start at 84 and frames at 108; with five names of 56 bytes a frame,
    // the file ends at 388.
    const unsigned offSt = 68, offTri = offSt + 4 * nt, offFrames = offTri + 12 * ntri,
                   offEnd = offFrames + frameSize * nf;
    out += "IDP2";
    // The four magic bytes and these sixteen 32-bit values make up the 68 bytes at which the skin
    // coordinates start.
    for (unsigned v : {8u, 16u, 16u, frameSize, 0u, nv, nt, ntri, 0u, nf, 68u, offSt, offTri, offFrames, offEnd, offEnd})
        u32(v);
    for (unsigned st : {0u, 16u, 16u, 16u, 16u, 0u, 0u, 0u})
        u16(st);
    // Three vertex indices, then three skin coordinate indices, for one triangle after the other.
    for (unsigned i : {0u, 1u, 2u, 0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 3u})
        u16(i);
    for (size_t f = 0; f < frameNames.size(); ++f) {
        // Scale, then offset: a corner byte of 255 becomes 2 before the offset is added. The x
        // offset grows with f, so x spans -1 to 1 in the first frame and 0 to 2 in the second.
        f32(2.0f / 255), f32(1), f32(2.0f / 255);
        f32(-1.0f + static_cast<float>(f)), f32(0), f32(-1);
        std::string name = frameNames[f];
        // The name field is exactly 16 bytes: shorter names are padded with zeros, longer ones
        // cut.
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
        timer = engine->getDevice()->getTimer();
        ASSERT_NE(timer, nullptr);
        timer->stop();
        timer->setTime(50000);
        const std::string any = tempPath("x");
        // Drops the trailing "/x" to leave the directory.
        dir = any.substr(0, any.size() - 2);
        track(true);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp failed, so the timer may be null here.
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
        // Lost tracking is sent as an empty map, not as an entry with the not-tracking state.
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
        // Time moves in whole steps, rounding up: 100 ms at step 40 advances 120. A step of 0
        // would never end.
        for (unsigned int t = 0; t < ms; t += step) {
            timer->setTime(timer->getTime() + step);
            frame();
        }
    }

    vela::ITimer* timer = nullptr;
    std::string dir;
};

// No frame is drawn here and the clock stands still, so the current frame changes only through the
// calls made on the geometry.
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
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 10.0f);
    EXPECT_FLOAT_EQ(g->getCurrentFrame(EAT_MODEL_ONLY), 6.0f);

    // Lost tracking holds the model; found tracking plays it on.
    track(false);
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 0.0f);
    track(true);
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 10.0f);

    g->stopAnimation();
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(g->getSpeedAtStart(), 0.0f);
    // After a stop, finding the target again must not restart playback, unlike the loss during a
    // running animation above.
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
    AnimationKeyFrame a, b;
    b.index = 10;
    b.translation = Vector3d(10, 0, 0);
    custom.keyframes.push_back(a);
    custom.keyframes.push_back(b);
    ASSERT_TRUE(g->setCustomAnimation("run", custom));
    g->setAnimationSpeed(50);
    g->startAnimation("run", false);
    EXPECT_STREQ(g->getCurrentAnimationName(2).c_str(), "run");
    // Three steps of 40 ms at 50 frames a second give 0.12 * 50 = frame 6, which lies 6/10 of the
    // way between the keys at 0 and 10, hence x = 6.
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

}  // namespace
}  // namespace trelvo

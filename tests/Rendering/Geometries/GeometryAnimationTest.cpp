/*
 * Tests both kinds of animation a geometry can run: custom key frames, which move the whole
 * geometry, and animations stored in the model file. Custom runs are stepped by advance(), which
 * moves the stopped engine clock and calls update(); model animations are stepped by moving the
 * same clock and drawing frames. The current names are read separately, with 1 for the model's and
 * 2 for the custom one. Saving and loading are covered through single files, whole folders and a
 * mounted archive, including names and contents that must be refused.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"
#include "tests/support/HostileModels.h"

#include "Rendering/Geometries/Geometry3D.h"
#include "Rendering/Geometries/GeometryPlane.h"

#include <trelvo/ICustomAnimationCallback.h>

#include "Common/Files/FileReader.h"

#include "engine/IEngineDevice.h"
#include "engine/ITimer.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"

#include <cmath>
#include <map>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// An MD2 square with one frame per name (e.g. "run01", "run02": one animation "run").
std::string md2Frames(const std::vector<std::string>& names)
{
    return md2Bytes(1.0f, names);
}

AnimationKeyFrame key(int index, float x, float scale = 1.0f, const Rotation& rotation = Rotation())
{
    AnimationKeyFrame k;
    k.index = index;
    k.translation = Vector3d(x, 0, 0);
    k.scale = Vector3d(scale, scale, scale);
    k.rotation = rotation;
    return k;
}

CustomAnimation animation(std::initializer_list<AnimationKeyFrame> frames)
{
    CustomAnimation a;
    std::vector<AnimationKeyFrame> v(frames);
    a.keyframes = stlcompat::Vector<AnimationKeyFrame>(v);
    return a;
}

// Keeps the count and the last geometry reported, so that a test can check both how often the end
// came and for whom.
struct EndCounter : ICustomAnimationCallback {
    void onCustomAnimationEnd(IGeometry* g) override
    {
        ++ends;
        last = g;
    }
    int ends = 0;
    IGeometry* last = nullptr;
};

// The same for animations inside the model file, whose end is reported by the scene node and not
// by the geometry.
struct ModelEnds : vela::scene::IAnimationEndCallBack {
    void OnAnimationEnd(vela::scene::IAnimatedMeshSceneNode*) override { ++ends; }
    int ends = 0;
};

// SetUp writes one small textured square, and each call of model() loads a new geometry from it,
// so geometries within one test share no animations.
class GeometryAnimationTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        // Removes the "/x" that tempPath appended, which leaves the folder.
        dir = any.substr(0, any.size() - 2);
        writeText(dir + "/quad.obj", objText("quad.mtl", 1.0f));
        writeText(dir + "/quad.mtl", mtlText(""));
        timer = engine->getDevice()->getTimer();
        // From here on time passes only when a test sets it, so 200 ms always means the same
        // number of frames.
        timer->stop();
        timer->setTime(10000);
    }
    Geometry3D* model()
    {
        // Null if loading fails or gives another type. The renderer keeps the geometry, so tests
        // unload it or leave it to TearDown and never delete it.
        return dynamic_cast<Geometry3D*>(renderer->createGeometry(Path::fromUTF8((dir + "/quad.obj").c_str()), Path()));
    }
    // Advances the engine clock and runs the geometry's frame work.
    void advance(Geometry* g, unsigned ms)
    {
        timer->setTime(timer->getTime() + ms);
        g->update();
    }
    std::string dir;
    vela::ITimer* timer = nullptr;
};

TEST_F(GeometryAnimationTest, KeyFramesAreSortedAndNamesKeptOnce)
{
    Geometry3D* g = model();
    ASSERT_TRUE(g);
    // The keys are passed in as 20, 0, 10, each with an x of a tenth of its index. The x of 2
    // found at the last position below shows that whole key frames were sorted, not just their
    // indices.
    EXPECT_TRUE(g->setCustomAnimation("walk", animation({key(20, 2), key(0, 0), key(10, 1)})));
    const CustomAnimation stored = g->getCustomAnimation("walk");
    ASSERT_EQ(stored.keyframes.size(), 3u);
    EXPECT_EQ(stored.keyframes[0].index, 0);
    EXPECT_EQ(stored.keyframes[1].index, 10);
    EXPECT_EQ(stored.keyframes[2].index, 20);
    EXPECT_FLOAT_EQ(stored.keyframes[2].translation.x, 2.0f);

    // Existing and empty names are refused; the old key frames stay.
    EXPECT_FALSE(g->setCustomAnimation("walk", animation({key(0, 9)})));
    EXPECT_EQ(g->getCustomAnimation("walk").keyframes.size(), 3u);
    EXPECT_FALSE(g->setCustomAnimation("", animation({key(0, 9)})));
    EXPECT_TRUE(g->getCustomAnimation("none").keyframes.empty());
    // An unknown name yields a default animation without key frames, not an error.
    EXPECT_EQ(g->getCustomAnimation("none").type, 0);

    EXPECT_TRUE(g->setCustomAnimation("jump", animation({key(0, 0)})));
    const stlcompat::Vector<stlcompat::String> custom = g->getAnimationNames(EAT_CUSTOM_ONLY);
    ASSERT_EQ(custom.size(), 2u);
    // The names come back in alphabetical order, although "walk" was added first.
    EXPECT_STREQ(custom[0].c_str(), "jump");
    EXPECT_STREQ(custom[1].c_str(), "walk");
    EXPECT_TRUE(g->getAnimationNames(EAT_MODEL_ONLY).empty());

    g->startAnimation("walk");
    // The end frame is the highest key index.
    EXPECT_EQ(g->getCustomAnimationEndFrame(), 20);
    EXPECT_TRUE(g->removeCustomAnimation("walk"));
    EXPECT_FALSE(g->removeCustomAnimation("walk"));
    // A removed running animation is no longer applied.
    g->setTranslation(Vector3d(7, 0, 0));
    advance(g, 200);
    // Had "walk" still been running, frame 5 would have put x at 0.5, halfway between the keys at
    // 0 and 10.
    EXPECT_FLOAT_EQ(g->getTranslation().x, 7.0f);
    // A name that is not present clears the run.
    g->startAnimation("none");
    EXPECT_STREQ(g->getCurrentAnimationName(2).c_str(), "");
}

// The expected frame is ms * speed / 1000: 920 ms at 25 is frame 23. A looping run wraps by the
// length of 20, giving 3, and backwards -5 becomes 15. Without looping the frame is held at the
// end it has passed, 20 or 0. The keys put x at ten times the frame.
TEST_F(GeometryAnimationTest, InterpolationLoopingAndDirectionAt25FramesPerSecond)
{
    const struct {
        const char* what;
        float speed;
        bool loop;
        unsigned ms;  // after the start
        float frame, x;
    } rows[] = {
        {"200 ms: frame 5, halfway", 25, false, 200, 5, 50},
        {"600 ms: frame 15", 25, false, 600, 15, 150},
        {"920 ms looping: 23 wraps to 3", 25, true, 920, 3, 30},
        {"920 ms not looping: stays at the end", 25, false, 920, 20, 200},
        {"backwards looping: -5 wraps to 15", -25, true, 200, 15, 150},
        {"backwards: 0 is the start, the end", -25, false, 200, 0, 0},
        {"double speed", 50, false, 200, 10, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Geometry3D* g = model();
        ASSERT_TRUE(g);
        EndCounter ends;
        g->setCustomAnimationCallback(&ends);
        ASSERT_TRUE(g->setCustomAnimation("a", animation({key(0, 0, 1), key(10, 100, 3), key(20, 200, 5)})));
        g->setAnimationSpeed(row.speed);
        g->startAnimation("a", row.loop);
        advance(g, row.ms);
        EXPECT_NEAR(g->getCustomAnimationFrame(), row.frame, 1e-3);
        EXPECT_NEAR(g->getCurrentFrame(EAT_CUSTOM_ONLY), row.frame, 1e-3);
        EXPECT_NEAR(g->getTranslation().x, row.x, 1e-2);
        // The scales 1, 3 and 5 belong to x = 0, 100 and 200, so the scale is 1 + x / 50: at x =
        // 150 it is 4.
        EXPECT_NEAR(g->getScale().x, 1 + row.x / 50, 1e-3);
        // A run without looping reports its end once, at frame 20 forwards or at frame 0
        // backwards. The looping rows report none, even though they wrap.
        const bool ended = !row.loop && (row.frame == 20 || row.frame == 0);
        EXPECT_EQ(ends.ends, ended ? 1 : 0);
        if (ended) {
            EXPECT_EQ(ends.last, g);
        }
        // Unloaded within the round, because the geometry was given the address of ends, which
        // goes out of scope here.
        EXPECT_TRUE(renderer->unloadGeometry(g));
    }
}

TEST_F(GeometryAnimationTest, RestartPauseResumeSetFrameAndStop)
{
    Geometry3D* g = model();
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->setCustomAnimation("a", animation({key(0, 0), key(20, 200)})));
    g->startAnimation("a");
    advance(g, 200);
    EXPECT_NEAR(g->getCustomAnimationFrame(), 5, 1e-3);
    // Starting the running animation again restarts it.
    g->startAnimation("a");
    // The restart shows at once, before the next update.
    EXPECT_EQ(g->getCustomAnimationFrame(), 0.0f);
    advance(g, 200);
    EXPECT_NEAR(g->getCustomAnimationFrame(), 5, 1e-3);
    // Paused it keeps its frame; started again it resumes there.
    g->pauseAnimation();
    advance(g, 400);
    // 400 ms would have been ten more frames.
    EXPECT_NEAR(g->getCustomAnimationFrame(), 5, 1e-3);
    g->startAnimation("a");
    advance(g, 200);
    // The paused time is not made up: 5 frames from before plus 200 ms * 25 / 1000 = 5 more give
    // frame 10.
    EXPECT_NEAR(g->getCustomAnimationFrame(), 10, 1e-3);
    EXPECT_NEAR(g->getTranslation().x, 100, 1e-2);

    // Frames outside the animation are moved to its nearest end: 50 becomes 20, and -3 becomes 0.
    g->setCurrentFrame(50, EAT_CUSTOM_ONLY);
    EXPECT_EQ(g->getCustomAnimationFrame(), 20.0f);
    g->setCurrentFrame(-3, EAT_CUSTOM_ONLY);
    EXPECT_EQ(g->getCustomAnimationFrame(), 0.0f);

    // A single value only for a model.
    testing::internal::CaptureStderr();
    // EAT_ALL covers a model run and a custom run, which may stand at different frames, so the
    // answer is -1 and an error.
    EXPECT_EQ(g->getCurrentFrame(EAT_ALL), -1.0f);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "ERROR: getCurrentFrame can only return a single value, please don't use it with animType=EAT_ALL"),
              std::string::npos);

    // Stopping a model's custom animation of the model animation's name (a
    // start names both) leaves it at frame 0; it no longer runs.
    g->stopAnimation();
    EXPECT_EQ(g->getCustomAnimationFrame(), 0.0f);
    EXPECT_NEAR(g->getTranslation().x, 0, 1e-3);
    advance(g, 400);
    EXPECT_NEAR(g->getTranslation().x, 0, 1e-3);
    // The stop also halts the model's own animation, which shows as speed 0 on the mesh node.
    EXPECT_EQ(g->getMeshNode()->getAnimationSpeed(), 0.0f);
    // Any other custom animation is cleared.
    ASSERT_TRUE(g->setCustomAnimation("b", animation({key(0, 0), key(20, 200)})));
    // The qualified call goes past the Geometry3D version, so just the custom run becomes "b" and
    // the model animation keeps the name "a".
    g->Geometry::startAnimation("b");
    advance(g, 200);
    g->stopAnimation();
    // After the stop the custom name is the model animation's "a" again, not "b", and the 400 ms
    // that follow move nothing.
    EXPECT_STREQ(g->getCurrentAnimationName(2).c_str(), "a");
    advance(g, 400);
    EXPECT_NEAR(g->getTranslation().x, 0, 1e-3);
}

TEST_F(GeometryAnimationTest, PlainGeometriesIgnoreTheSpeedAndDuplicateIndicesGiveNoNaN)
{
    IGeometry* plane = renderer->createPlaneGeometry(10, 10, false);
    ASSERT_TRUE(plane);
    Geometry* g = dynamic_cast<Geometry*>(plane);
    // Two key frames share index 10: the frame on them applies one unchanged.
    ASSERT_TRUE(g->setCustomAnimation("a", animation({key(0, 0), key(10, 100, 2), key(10, 140, 4), key(20, 200)})));
    // A plane has no model animation to speed up, and its custom runs keep their own rate. At 100
    // frames per second, 400 ms would have reached frame 40 and so the end of the animation.
    g->setAnimationSpeed(100);
    g->startAnimation("a");
    advance(g, 400);
    EXPECT_NEAR(g->getCustomAnimationFrame(), 10, 1e-3);  // 25 frames per second
    const Vector3d t = g->getTranslation();
    // The two keys at index 10 are 10 - 10 = 0 frames apart; interpolating between them by
    // dividing by that distance would put NaN into translation, scale and rotation.
    EXPECT_FALSE(std::isnan(t.x));
    EXPECT_FALSE(std::isnan(g->getScale().x));
    // Either of the two keys is accepted, but nothing mixed from both.
    EXPECT_TRUE(t.x == 100.0f || t.x == 140.0f) << t.x;
    EXPECT_FALSE(std::isnan(g->getRotation().getQuaternion().w));
    // Between the second of them and the next key frame it interpolates again.
    advance(g, 200);
    // Frame 15 is halfway from index 10 to 20. Starting from the second duplicate gives (140 +
    // 200) / 2 = 170, whereas the first one would give 150.
    EXPECT_NEAR(g->getTranslation().x, 170, 1e-2);
}

// The frames of a long animation are read in one pass.
TEST_F(GeometryAnimationTest, CustomAnimationOfManyFramesLoadsInLinearTime)
{
    Geometry3D* g = model();
    ASSERT_TRUE(g);
    writeText(dir + "/long", hostile::customAnimationXml("long", 100000));
    // Measures this thread's CPU time, not the wall clock, so time spent waiting for other
    // processes does not count against the limit.
    const double cpuBefore = hostile::threadCpuSeconds();
    ASSERT_TRUE(g->loadCustomAnimations(Path::fromUTF8((dir + "/long").c_str())));
    EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(5.0));
    const CustomAnimation back = g->getCustomAnimation("long");
    ASSERT_EQ(back.keyframes.size(), 100000u);
    // The last frame's index and x both equal its position, so a dropped or shifted frame would
    // show here.
    EXPECT_EQ(back.keyframes[99999].index, 99999);
    EXPECT_FLOAT_EQ(back.keyframes[99999].translation.x, 99999.0f);
    EXPECT_FLOAT_EQ(back.keyframes[5].scale.y, 2.0f);
    EXPECT_NEAR(back.keyframes[5].rotation.getQuaternion().w, 1.0f, 1e-6);
}

// Saves an animation, checks the text, reads it back into a second geometry, and loads a renamed
// copy from an archive.
TEST_F(GeometryAnimationTest, CustomAnimationsAreSavedAndLoadedAsXML)
{
    Geometry3D* g = model();
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->setCustomAnimation(
        "wave", animation({key(0, 0.5f, 1), key(12, 0.1f, 2, Rotation(0, 0, static_cast<float>(M_PI / 2)))})));
    ASSERT_TRUE(g->saveCustomAnimations("wave", Path::fromUTF8(dir.c_str())));
    const std::string text = readFile(dir + "/wave");
    // 0.5 is exact in binary and stays short. 0.1f is not, so 20 digits show the float really
    // stored, and reading them gives the same float back.
    const struct {
        const char* what;
        const char* fragment;
    } expected[] = {
        {"root", "<CustomAnimation>"},
        {"comment", "<Comment>\nThis is a generated file to store custom animations which have been set up in "
                    "trelvo Lumora or trelvoSDK.\nIdeally it should NOT be altered manually.\n</Comment>"},
        {"name", "<Name>wave</Name>"},
        {"interpolation", "<InterpolationType>EIT_LINEAR</InterpolationType>"},
        {"index", "<Index>12</Index>"},
        {"0.5 as it stands", "<x>0.5</x>"},
        {"0.1f at precision 20", "<x>0.10000000149011611938</x>"},
        {"scale", "<Scale>"},
    };
    for (const auto& e : expected)
        EXPECT_NE(text.find(e.fragment), std::string::npos) << e.what << "\n" << text;
    // Element order within the document and a frame.
    EXPECT_LT(text.find("<Comment>"), text.find("<Name>"));
    EXPECT_LT(text.find("<Name>"), text.find("<InterpolationType>"));
    EXPECT_LT(text.find("<InterpolationType>"), text.find("<KeyFrames>"));
    // find() returns the first match, so these lines compare positions in the first key frame.
    EXPECT_LT(text.find("<Index>"), text.find("<Translation>"));
    EXPECT_LT(text.find("<Translation>"), text.find("<Rotation>"));
    EXPECT_LT(text.find("<Rotation>"), text.find("<Scale>"));

    // Read back into another geometry; not again into one that has it.
    Geometry3D* other = model();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->loadCustomAnimations(Path::fromUTF8((dir + "/wave").c_str())));
    // A name that is present is not overwritten by loading either. That refuses the second load
    // here, and the one into g below, which has had "wave" from the start.
    EXPECT_FALSE(other->loadCustomAnimations(Path::fromUTF8((dir + "/wave").c_str())));
    EXPECT_FALSE(g->loadCustomAnimations(Path::fromUTF8((dir + "/wave").c_str())));
    const CustomAnimation back = other->getCustomAnimation("wave");
    ASSERT_EQ(back.keyframes.size(), 2u);
    EXPECT_EQ(back.keyframes[1].index, 12);
    EXPECT_FLOAT_EQ(back.keyframes[0].translation.x, 0.5f);
    EXPECT_FLOAT_EQ(back.keyframes[1].translation.x, 0.1f);
    EXPECT_FLOAT_EQ(back.keyframes[1].scale.y, 2.0f);
    const Vector4d q = back.keyframes[1].rotation.getQuaternion();
    // A quaternion and its negative describe the same rotation, so the signs are ignored. A
    // quarter turn about z has z and w of sin(45 degrees) = cos(45 degrees), about 0.7071.
    EXPECT_NEAR(std::fabs(q.z), std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(std::fabs(q.w), std::sqrt(0.5f), 1e-5);

    // From a ZIP archive.
    writeText(dir + "/Hop", std::string(text).replace(text.find("<Name>wave"), 10, "<Name>hop"));
    ASSERT_TRUE(writeZip(dir + "/anims.zip", dir, {"Hop"}));
    // With the loose file deleted, "Hop" can come from nowhere but the mounted archive.
    std::remove((dir + "/Hop").c_str());
    ASSERT_TRUE(trelvo::mountArchive(Path::fromUTF8((dir + "/anims.zip").c_str())));
    EXPECT_TRUE(other->loadCustomAnimations(Path::fromUTF8("Hop")));
    // The animation is called "hop", after the name element in the file; the file name "Hop" plays
    // no part.
    EXPECT_EQ(other->getCustomAnimation("hop").keyframes.size(), 2u);
    // The archive was mounted through a free function, not the fixture, so the test has to undo it
    // itself.
    trelvo::unmountArchive(Path::fromUTF8((dir + "/anims.zip").c_str()));

    // Unreadable files.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(other->loadCustomAnimations(Path::fromUTF8((dir + "/missing").c_str())));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "ERROR: Failed deserializing custom animations for this IGeometry."),
              std::string::npos);
}

TEST_F(GeometryAnimationTest, SavingRefusesNamesThatLeaveTheFolder)
{
    Geometry3D* g = model();
    ASSERT_TRUE(g);
    const std::string sub = dir + "/sub";
    ASSERT_TRUE(common::createDirectories(Path::fromUTF8(sub.c_str())));
    // The names cover the empty one, separators of both kinds, and two dots alone as well as
    // inside a name.
    for (const char* name : {"", "../escape", "a/b", "a\\b", "..", "x..y"}) {
        SCOPED_TRACE(name);
        CustomAnimation a = animation({key(0, 0)});
        // Stored under a safe name, saved under the bad one.
        g->removeCustomAnimation(name);
        // The result is not checked, because an empty name is already refused at this point.
        // Saving must then fail for it as well.
        g->setCustomAnimation(name, a);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(g->saveCustomAnimations(name, Path::fromUTF8(sub.c_str())));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: "), std::string::npos);
    }
    EXPECT_TRUE(common::listDirectory(Path::fromUTF8(sub.c_str()), true, true).empty());
    // SetUp wrote two files into dir, quad.obj and quad.mtl; a third would be one written past
    // sub.
    EXPECT_TRUE(common::listDirectory(Path::fromUTF8(dir.c_str()), true, false).size() <= 2u);
    // "../escape" seen from sub is this path.
    std::ifstream escaped(dir + "/escape");
    EXPECT_FALSE(escaped.good());

    // Whole folders: every animation out, every file in.
    Geometry3D* clean = model();
    // With no custom animation stored, there is nothing to save, and that counts as failure.
    EXPECT_FALSE(clean->saveAllCustomAnimations(Path::fromUTF8(sub.c_str())));
    ASSERT_TRUE(clean->setCustomAnimation("one", animation({key(0, 1)})));
    ASSERT_TRUE(clean->setCustomAnimation("two", animation({key(0, 2), key(5, 3)})));
    ASSERT_TRUE(clean->saveAllCustomAnimations(Path::fromUTF8(sub.c_str())));
    Geometry3D* fresh = model();
    // Every file in the folder is read, and sub was shown to be empty before, so it holds just
    // "one" and "two".
    EXPECT_TRUE(fresh->loadAllCustomAnimations(Path::fromUTF8(sub.c_str())));
    EXPECT_EQ(fresh->getAnimationNames(EAT_CUSTOM_ONLY).size(), 2u);
    EXPECT_EQ(fresh->getCustomAnimation("two").keyframes.size(), 2u);
    const std::string empty = dir + "/empty";
    ASSERT_TRUE(common::createDirectories(Path::fromUTF8(empty.c_str())));
    // A folder without files is a failure too, in line with saving nothing.
    EXPECT_FALSE(fresh->loadAllCustomAnimations(Path::fromUTF8(empty.c_str())));
}

TEST_F(GeometryAnimationTest, ModelAnimationsPlayAndReportTheirEnd)
{
    writeText(dir + "/walker.md2", md2Frames({"stand01", "stand02", "run01", "run02", "run03", "run04"}));
    writeSolidImage(dir + "/walker.png", RGBA{255, 255, 255, 255});
    Geometry3D* g = dynamic_cast<Geometry3D*>(
        renderer->createGeometry(Path::fromUTF8((dir + "/walker.md2").c_str()), Path()));
    ASSERT_TRUE(g);
    const stlcompat::Vector<stlcompat::String> names = g->getAnimationNames(EAT_MODEL_ONLY);
    ASSERT_EQ(names.size(), 2u);
    // Model animations keep the order of the file, "stand" before "run", unlike the alphabetical
    // custom names.
    EXPECT_STREQ(names[0].c_str(), "stand");
    EXPECT_STREQ(names[1].c_str(), "run");
    ASSERT_TRUE(g->setCustomAnimation("zz", animation({key(0, 0)})));
    EXPECT_EQ(g->getAnimationNames(EAT_ALL).size(), 3u);

    std::map<int32_t, TrackingValues> values;
    // Coordinate system 1 is put in front of the camera, because from here on the animation is
    // stepped by drawing frames.
    values[1].state = ETS_TRACKING;
    values[1].translation = Vector3d(0, 0, -1000);
    renderer->setTrackingValues(values, true);
    ModelEnds ends;
    g->setAnimationEndCallback(&ends);
    g->startAnimation("run", false);
    EXPECT_STREQ(g->getCurrentAnimationName(1).c_str(), "run");
    const int start = g->getAnimationStartFrame(), end = g->getAnimationEndFrame();
    EXPECT_LT(start, end);
    frame();
    // At most 40 steps of 100 ms, which is four seconds of engine time. If the end is never
    // reported, the loop still finishes and the count below fails, so the test cannot hang.
    for (int i = 0; i < 40 && ends.ends == 0; ++i) {
        timer->setTime(timer->getTime() + 100);
        frame();
    }
    EXPECT_EQ(ends.ends, 1);
    // A finished run rests exactly on its last frame, so the floats can be compared directly.
    EXPECT_EQ(g->getCurrentFrame(EAT_MODEL_ONLY), static_cast<float>(end));

    // Paused, a model stands still; a range start plays within the range.
    g->startAnimationRange(static_cast<unsigned>(start), static_cast<unsigned>(start + 1), true);
    // A range has no name in the model, so one is made from its bounds: frames 2 to 3 read
    // "frame2-3".
    EXPECT_STREQ(g->getCurrentAnimationName(1).c_str(),
                 ("frame" + std::to_string(start) + "-" + std::to_string(start + 1)).c_str());
    EXPECT_EQ(g->getAnimationStartFrame(), start);
    EXPECT_EQ(g->getAnimationEndFrame(), start + 1);
    g->pauseAnimation();
    EXPECT_EQ(g->getMeshNode()->getAnimationSpeed(), 0.0f);
    g->setCurrentFrame(static_cast<float>(start), EAT_MODEL_ONLY);
    frame();
    timer->setTime(timer->getTime() + 500);
    frame();
    // 500 ms have passed and two frames were drawn, yet the frame set by hand is unchanged.
    EXPECT_EQ(g->getCurrentFrame(EAT_MODEL_ONLY), static_cast<float>(start));
    g->clearCurrentAnimationName();
    EXPECT_STREQ(g->getCurrentAnimationName(1).c_str(), "");
    // ends is a local of this test, while the geometry lives on until TearDown, so the callback
    // must be taken off first.
    g->setAnimationEndCallback(nullptr);
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// Feeds the loader malformed or unusual files one after another into the same geometry, then saves
// and plays whatever was accepted.
TEST_F(GeometryAnimationTest, OddFilesLoadSafely)
{
    // Has an upper case X beside a lower case w, and leaves out y, z and the whole scale.
    const std::string frame =
        "<Frame><Index>3</Index><Translation><X>1</X></Translation><Rotation><w>1</w></Rotation></Frame>";
    // A file is refused if it is no XML, lacks a name or has another root element. Letter case
    // does not matter, and an empty frame element still counts as a key frame, which gives "lc"
    // two of them.
    const struct {
        const char* what;
        std::string text;
        bool loads;
        size_t frames;
    } rows[] = {
        {"not XML", "\x01\x02garbage", false, 0},
        {"no name", "<CustomAnimation><KeyFrames>" + frame + "</KeyFrames></CustomAnimation>", false, 0},
        {"other root", "<Other><Name>o</Name><KeyFrames>" + frame + "</KeyFrames></Other>", false, 0},
        {"lower case, missing values", "<customanimation><name>lc</name><keyframes>" + frame +
                                           "<frame></frame></keyframes></customanimation>", true, 2},
        {"unsafe name", "<CustomAnimation><Name>../escape</Name><KeyFrames>" + frame + "</KeyFrames></CustomAnimation>",
         true, 1},
    };
    Geometry3D* g = model();
    ASSERT_TRUE(g);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = dir + "/in.xml";
        // The same path is written again in each round, which works because the animation is named
        // by the text and not by the file.
        writeText(file, row.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(g->loadCustomAnimations(Path::fromUTF8(file.c_str())), row.loads);
        // Ends the capture and drops the text; these rows check the return value alone.
        testing::internal::GetCapturedStderr();
    }
    const CustomAnimation lc = g->getCustomAnimation("lc");
    ASSERT_EQ(lc.keyframes.size(), 2u);
    // Missing values read as 0; the frames come out sorted.
    EXPECT_EQ(lc.keyframes[0].index, 0);
    // The empty frame came second in the file, but its index of 0 puts it ahead of the one with
    // index 3.
    EXPECT_EQ(lc.keyframes[1].index, 3);
    EXPECT_FLOAT_EQ(lc.keyframes[1].translation.x, 1.0f);
    // Loaded, but never written outside the folder.
    const std::string inner = dir + "/inner";
    ASSERT_TRUE(common::createDirectories(Path::fromUTF8(inner.c_str())));
    testing::internal::CaptureStderr();
    // One name that cannot serve as a file name is enough to make the whole call fail, although
    // "lc" would be acceptable. Loading let "../escape" in, so saving is where the name is judged.
    EXPECT_FALSE(g->saveAllCustomAnimations(Path::fromUTF8(inner.c_str())));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a valid file name"), std::string::npos);
    std::ifstream escaped(dir + "/escape");
    EXPECT_FALSE(escaped.good());
    // Every animation starts and steps without trouble.
    for (const char* name : {"lc", "../escape"}) {
        g->startAnimation(name, true);
        // 300 ms is 7.5 frames, well past the last index of 3, so "lc" has to wrap. "../escape"
        // has a single key frame and so no pair to interpolate between.
        advance(g, 300);
        EXPECT_FALSE(std::isnan(g->getTranslation().x));
    }
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// Builds a skinned model in memory, saves it and plays it through the same steps as the MD2 model
// above.
TEST_F(GeometryAnimationTest, SkinnedTfbxAnimationsPlayAndReportTheirEnd)
{
    // The square with one joint moving over frames 0 to 10, named "walk".
    pb::SkinnedMesh m;
    // The bytes of the square are parsed back into a message, so that the skeleton and the loop
    // can be added to a complete mesh.
    ASSERT_TRUE(m.ParseFromString(tfbxBytes({}, {-1})));
    pb::Joint* joint = m.mutable_skeleton()->add_joints();
    joint->set_name("root");
    for (pb::Matrix4* matrix : {joint->mutable_localmatrix(), joint->mutable_localanimatedmatrix(),
                                joint->mutable_globalmatrix(), joint->mutable_globalanimatedmatrix(),
                                joint->mutable_globalinversedmatrix()})
        matrix->add_m(1.0f);  // short: the identity
    for (float frameNr : {0.0f, 10.0f}) {
        pb::PositionKey* k = joint->add_positionkeys();
        k->set_frame(frameNr);
        // x equals the frame number, so the joint travels from 0 to 10 units over the ten frames.
        k->mutable_position()->set_x(frameNr);
        k->mutable_position()->set_y(0);
        k->mutable_position()->set_z(0);
    }
    // All four corners of buffer 0 hang on the one joint with full strength, so the square moves
    // as a whole.
    for (unsigned v = 0; v < 4; ++v) {
        pb::Weight* w = joint->add_weights();
        w->set_bufferid(0);
        w->set_vertexid(v);
        w->set_strength(1.0f);
    }
    pb::AnimationLoop* loop = m.mutable_loops()->add_loops();
    loop->set_name("walk");
    loop->set_begin(0);
    loop->set_end(10);
    std::string bytes;
    m.SerializeToString(&bytes);
    writeText(dir + "/walker.tfbx", bytes);
    Geometry3D* g =
        dynamic_cast<Geometry3D*>(renderer->createGeometry(Path::fromUTF8((dir + "/walker.tfbx").c_str()), Path()));
    ASSERT_TRUE(g);
    const stlcompat::Vector<stlcompat::String> names = g->getAnimationNames(EAT_MODEL_ONLY);
    // The loader may list further names, so the test searches for "walk" and does not rely on its
    // position.
    ASSERT_GE(names.size(), 1u);
    bool hasWalk = false;
    for (size_t i = 0; i < names.size(); ++i)
        hasWalk = hasWalk || std::string(names[i].c_str()) == "walk";
    EXPECT_TRUE(hasWalk);

    std::map<int32_t, TrackingValues> values;
    values[1].state = ETS_TRACKING;
    values[1].translation = Vector3d(0, 0, -1000);
    renderer->setTrackingValues(values, true);
    ModelEnds ends;
    g->setAnimationEndCallback(&ends);
    g->startAnimation("walk", false);
    // Start and end come from the loop's begin and end, set to 0 and 10 above.
    EXPECT_EQ(g->getAnimationStartFrame(), 0);
    EXPECT_EQ(g->getAnimationEndFrame(), 10);
    frame();
    // Bounded to 20 steps, two seconds of engine time, so that a missing callback fails the check
    // below and does not hang the test.
    for (int i = 0; i < 20 && ends.ends == 0; ++i) {
        timer->setTime(timer->getTime() + 100);
        frame();
    }
    EXPECT_EQ(ends.ends, 1);
    EXPECT_EQ(g->getCurrentFrame(EAT_MODEL_ONLY), 10.0f);
    // Taken off before the local ends disappears, as the geometry outlives this function.
    g->setAnimationEndCallback(nullptr);
}

}  // namespace
}  // namespace trelvo

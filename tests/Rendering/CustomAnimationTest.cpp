/*
 * Drives custom key-frame animation on Geometry through its whole life: storing, starting,
 * stepping, seeking, ending, saving and loading. The fixture stops the engine clock, so time
 * passes just when a test calls advance(), which moves the clock and then runs one frame update.
 * At 25 frames per second the expected values are plain arithmetic: 200 ms is 5 frames. The file
 * tests write into temporary folders and read the result back through a second geometry, because a
 * name that is already present is refused on load.
 */
#include "EngineRendererTestSupport.h"
#include "GeometryFixtures.h"

#include "Rendering/CustomAnimationFile.h"
#include "Rendering/Geometry.h"
#include "Rendering/Geometry3D.h"

#include <trelvo/ICustomAnimationCallback.h>

#include "Common/FileReader.h"
#include "Common/FileSystem.h"

#include "engine/ITimer.h"
#include "engine/scene/ISceneManager.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// Makes the three translation axes differ, so that a swapped or dropped axis shows up: key(10,
// 1.25f) sits at (1.25, 2.5, -1.25). The angle is in radians about z.
AnimationKeyFrame key(int index, float x, float scale = 1.0f, float angleZ = 0.0f)
{
    AnimationKeyFrame k;
    k.index = index;
    k.translation = Vector3d(x, 2 * x, -x);
    k.scale = Vector3d(scale, scale, scale);
    k.rotation = Rotation(0.0f, 0.0f, angleZ);
    return k;
}

// Keeps the frames in the order given, so a test can hand over unsorted ones.
CustomAnimation track(const std::vector<AnimationKeyFrame>& frames)
{
    CustomAnimation a;
    a.keyframes = frames;
    return a;
}

// Counts the end calls instead of setting a flag, so that a second call for the same run is
// noticed. The geometry is told of it by raw pointer, so the counter has to be unregistered before
// it goes out of scope.
struct EndCounter : ICustomAnimationCallback {
    void onCustomAnimationEnd(IGeometry* g) override
    {
        ++ends;
        last = g;
    }
    int ends = 0;
    IGeometry* last = nullptr;
};

// A plain geometry over an empty node, and the engine clock held still.
class CustomAnimationTest : public EngineRendererTest {
protected:
    // The base has to be set up first, since it provides the engine. If the timer is missing, the
    // assertion leaves SetUp early with geometry still null; the test body is then skipped, but
    // TearDown still runs.
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        timer = engine->getEngineTimer();
        ASSERT_NE(timer, nullptr);
        // With the clock stopped, real time spent in a test cannot add frames. Tests depend on
        // differences from the start value, not on the value itself.
        timer->stop();
        timer->setTime(10000);
        geometry = plain();
    }
    void TearDown() override
    {
        // Geometries go before the base is torn down, because they were built on the engine and
        // its scene nodes.
        geometries.clear();
        if (timer)
            timer->start();
        EngineRendererTest::TearDown();
    }
    // The fixture owns the result, so callers must not delete it. Growing the vector moves the
    // owning pointers, not the geometries, so pointers handed out earlier stay valid until
    // TearDown.
    Geometry* plain()
    {
        vela::scene::ISceneNode* node = engine->getSceneManager()->addEmptySceneNode();
        geometries.emplace_back(new Geometry(engine, node));
        return geometries.back().get();
    }
    // Advances the engine clock and runs the geometry's frame update.
    void advance(Geometry* g, unsigned int ms)
    {
        // One call is one update, however long the step: two calls of 400 ms test something
        // different from one of 800.
        timer->setTime(timer->getTime() + ms);
        g->update();
    }
    std::string folder()
    {
        // Cuts the separator and the one-letter name off the path, leaving the directory without a
        // trailing slash. The 2 holds only while the name is a single character.
        const std::string any = tempPath("x");
        return any.substr(0, any.size() - 2);
    }

    vela::ITimer* timer = nullptr;
    std::vector<std::unique_ptr<Geometry>> geometries;
    // Not owned here; points at the first entry of geometries.
    Geometry* geometry = nullptr;
};

TEST_F(CustomAnimationTest, KeyFramesAreSortedAndNamesKept)
{
    // Handed over as 20, 0, 10 and expected back as 0, 10, 20.
    ASSERT_TRUE(geometry->setCustomAnimation("walk", track({key(20, 2), key(0, 0), key(10, 1)})));
    const CustomAnimation stored = geometry->getCustomAnimation("walk");
    ASSERT_EQ(stored.keyframes.size(), 3u);
    EXPECT_EQ(stored.keyframes[0].index, 0);
    EXPECT_EQ(stored.keyframes[1].index, 10);
    EXPECT_EQ(stored.keyframes[2].index, 20);

    // Present and empty names are refused; the old key frames stay.
    EXPECT_FALSE(geometry->setCustomAnimation("walk", track({key(5, 9)})));
    EXPECT_FALSE(geometry->setCustomAnimation("", track({key(5, 9)})));
    EXPECT_EQ(geometry->getCustomAnimation("walk").keyframes.size(), 3u);
    // An unknown name gives an animation without key frames, not an error.
    EXPECT_EQ(geometry->getCustomAnimation("none").keyframes.size(), 0u);

    ASSERT_TRUE(geometry->setCustomAnimation("Run", track({key(0, 0)})));
    ASSERT_TRUE(geometry->setCustomAnimation("jump", track({key(0, 0)})));
    // Byte-wise order: upper case first.
    const stlcompat::Vector<stlcompat::String> names = geometry->getAnimationNames(EAT_ALL);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].c_str(), "Run");
    EXPECT_STREQ(names[1].c_str(), "jump");
    EXPECT_STREQ(names[2].c_str(), "walk");
    EXPECT_EQ(geometry->getAnimationNames(EAT_MODEL_ONLY).size(), 0u);

    geometry->startAnimation("walk");
    // The range comes from the lowest and highest key index of the started animation.
    EXPECT_EQ(geometry->getCustomAnimationEndFrame(), 20);
    EXPECT_EQ(geometry->getCustomAnimationStartFrame(), 0);
    EXPECT_STREQ(geometry->getCurrentAnimationName(2).c_str(), "walk");
    EXPECT_TRUE(geometry->removeCustomAnimation("walk"));
    EXPECT_FALSE(geometry->removeCustomAnimation("walk"));
    // A removed animation is no longer applied.
    geometry->setTranslation(Vector3d(7, 7, 7));
    // Were "walk" still applied, frame 5 would lie halfway between x = 0 and x = 1 and overwrite
    // the 7 with 0.5.
    advance(geometry, 200);
    EXPECT_FLOAT_EQ(geometry->getTranslation().x, 7);
}

// Frames and translations after steps at 25 frames per second.
TEST_F(CustomAnimationTest, StepsInterpolateLoopAndEnd)
{
    struct Case {
        const char* what;
        // Frames per second; a negative value plays backwards.
        float speed;  // applied to a model geometry when not 25
        bool loop;
        std::vector<unsigned int> steps;  // milliseconds per update
        float frame;
        float x;  // translation.x; key frame i * 10 has x = 10 * i
        bool finished;
    };
    // Looping wraps by the range of 20 frames: 920 ms is 23 frames, and 23 - 20 = 3. Backwards,
    // 200 ms gives -5, and -5 + 20 = 15. Without a loop the frame is held at the limit: 1000 ms
    // would be frame 25 but stays at 20, and a backwards run starting at 0 is finished by its
    // first step.
    const Case cases[] = {
        {"200 ms is frame 5, halfway", 25, false, {200}, 5, 5, false},
        {"steps add up", 25, false, {80, 80, 40}, 5, 5, false},
        {"loop wraps 23 to 3", 25, true, {920}, 3, 3, false},
        {"loop wraps twice", 25, true, {400, 400, 400, 320}, 18, 18, false},
        {"end holds the last frame", 25, false, {1000}, 20, 20, true},
        {"backwards loop wraps to the end", -25, true, {200}, 15, 15, false},
        {"backwards loop keeps going down", -25, true, {200, 200}, 10, 10, false},
        {"backwards without loop ends at the start", -25, false, {40}, 0, 0, true},
        {"double speed", 50, false, {200}, 10, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry* g = plain();
        if (c.speed != 25) {
            // Only models take a speed: a small OBJ model.
            const std::string dir = folder();
            writeText(dir + "/m.obj", objText("m.mtl", 1.0f));
            writeText(dir + "/m.mtl", mtlText(""));
            // The renderer owns this model, so it is not added to geometries and is unloaded at
            // the end of the case.
            IGeometry* model = renderer->createGeometry(Path::fromUTF8((dir + "/m.obj").c_str()), Path());
            ASSERT_NE(model, nullptr);
            g = static_cast<Geometry*>(model);
            g->setAnimationSpeed(c.speed);
        }
        EndCounter ends;
        // Registered before the start, so that an end reached in the very first step is counted.
        g->setCustomAnimationCallback(&ends);
        ASSERT_TRUE(g->setCustomAnimation("a", track({key(0, 0), key(10, 10), key(20, 20)})));
        g->startAnimation("a", c.loop);
        for (unsigned int ms : c.steps)
            advance(g, ms);
        EXPECT_NEAR(g->getCustomAnimationFrame(), c.frame, 1e-3);
        EXPECT_NEAR(g->getTranslation().x, c.x, 1e-3);
        // key() sets y to twice x, so this checks that a second axis is interpolated too.
        EXPECT_NEAR(g->getTranslation().y, 2 * c.x, 1e-3);
        EXPECT_EQ(ends.ends, c.finished ? 1 : 0);
        if (c.finished)
            EXPECT_EQ(ends.last, g);
        if (c.finished) {
            // A finished animation is not stepped any more.
            advance(g, 400);
            EXPECT_EQ(ends.ends, 1);
            EXPECT_NEAR(g->getCustomAnimationFrame(), c.frame, 1e-3);
        }
        // The counter dies with this loop pass, while a plain geometry lives until TearDown and
        // would keep a dangling pointer.
        g->setCustomAnimationCallback(nullptr);
        if (c.speed != 25)
            renderer->unloadGeometry(g);
    }
}

TEST_F(CustomAnimationTest, ScaleAndRotationInterpolate)
{
    // Frame 5 is halfway: scale 1 to 3 gives 2, and angle 0 to 1 gives 0.5. Turning about a single
    // axis keeps the expected angle that simple.
    ASSERT_TRUE(geometry->setCustomAnimation("turn", track({key(0, 0, 1.0f, 0.0f), key(10, 0, 3.0f, 1.0f)})));
    geometry->startAnimation("turn");
    advance(geometry, 200);
    EXPECT_NEAR(geometry->getScale().x, 2.0f, 1e-4);
    const Vector3d euler = geometry->getRotation().getEulerAngleRadians();
    EXPECT_NEAR(euler.z, 0.5f, 1e-3);
}

TEST_F(CustomAnimationTest, RestartPauseAndResume)
{
    ASSERT_TRUE(geometry->setCustomAnimation("a", track({key(0, 0), key(20, 20)})));
    geometry->startAnimation("a");
    advance(geometry, 200);
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 5, 1e-4);
    // Starting the running animation again starts it over.
    geometry->startAnimation("a");
    // The frame is back at 0 at once, before any update.
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 0, 1e-4);
    advance(geometry, 200);
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 5, 1e-4);

    geometry->pauseAnimation();
    advance(geometry, 400);
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 5, 1e-4);
    geometry->startAnimation("a");  // resumes
    // The 400 ms spent paused must not be caught up: 5 + 5 = 10, whereas counting them would give
    // 20.
    advance(geometry, 200);
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 10, 1e-4);

    // A plain geometry ignores speeds: always 25 frames per second.
    geometry->setAnimationSpeed(100);
    // At 100 frames per second this step would add 20 frames; it adds 5.
    advance(geometry, 200);
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 15, 1e-4);

    // An unknown name clears the run.
    geometry->startAnimation("missing");
    EXPECT_STREQ(geometry->getCurrentAnimationName(2).c_str(), "");
    advance(geometry, 200);
    // The last frame number stays readable after the run is cleared; it just stops moving.
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 15, 1e-4);
}

TEST_F(CustomAnimationTest, SetCurrentFrameClampsAndApplies)
{
    ASSERT_TRUE(geometry->setCustomAnimation("a", track({key(0, 0), key(10, 10), key(20, 20)})));
    geometry->startAnimation("a");
    geometry->pauseAnimation();
    // The cases run in order on one geometry and build on each other: the last asks for 12 on the
    // model only, so the custom frame keeps the 7.5 set before it.
    const struct {
        float requested, frame;
        EANIMATION_TYPE type;
    } cases[] = {{50, 20, EAT_CUSTOM_ONLY}, {-3, 0, EAT_CUSTOM_ONLY}, {7.5f, 7.5f, EAT_ALL}, {12, 7.5f, EAT_MODEL_ONLY}};
    for (const auto& c : cases) {
        geometry->setCurrentFrame(c.requested, c.type);
        EXPECT_FLOAT_EQ(geometry->getCurrentFrame(EAT_CUSTOM_ONLY), c.frame) << c.requested;
        // Seeking moves the geometry straight away, with no update in between. Key x equals the
        // key index, so x has to match the frame.
        EXPECT_NEAR(geometry->getTranslation().x, c.frame, 1e-4) << c.requested;
    }
}

TEST_F(CustomAnimationTest, TwoKeyFramesWithOneIndexApplyOneUnchanged)
{
    ASSERT_TRUE(geometry->setCustomAnimation("a", track({key(0, 0), key(10, 100), key(10, 200), key(20, 300)})));
    geometry->startAnimation("a");
    geometry->pauseAnimation();
    geometry->setCurrentFrame(10, EAT_CUSTOM_ONLY);
    const Vector3d t = geometry->getTranslation();
    // Two keys on one index are zero frames apart, and dividing by that distance would give NaN or
    // infinity.
    ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
    // Which of the two wins on the shared index is left open, but they must not be blended.
    EXPECT_TRUE(t.x == 100 || t.x == 200) << t.x;
    const Vector3d s = geometry->getScale();
    EXPECT_TRUE(std::isfinite(s.x));
    // Between them the neighbours interpolate as usual.
    geometry->setCurrentFrame(15, EAT_CUSTOM_ONLY);
    // Halfway between 200 at index 10 and 300 at index 20. Sorting therefore has to keep keys of
    // equal index in the order given; with the 100 next to index 20 the result would be 200.
    EXPECT_NEAR(geometry->getTranslation().x, 250, 1e-3);
}

TEST_F(CustomAnimationTest, StopRestartsOnlyTheModelNamedAnimation)
{
    ASSERT_TRUE(geometry->setCustomAnimation("a", track({key(0, 0), key(20, 20)})));
    geometry->startAnimation("a");
    advance(geometry, 200);
    geometry->stopAnimation();
    // No model animation is named "a": the custom run is cleared.
    EXPECT_STREQ(geometry->getCurrentAnimationName(2).c_str(), "");
    advance(geometry, 200);
    // A run still going would have reached frame 10.
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 5, 1e-4);
}

// The file as written: root, comment, number format, element order.
TEST_F(CustomAnimationTest, SavedFileLayout)
{
    // Rotation is left unset, and the file is expected to show it as x 0 and w 1.
    AnimationKeyFrame k;
    k.index = 7;
    k.translation = Vector3d(0.5f, 0.1f, -2.0f);
    k.scale = Vector3d(1.0f, 2.0f, 3.0f);
    ASSERT_TRUE(geometry->setCustomAnimation("wave", track({k})));
    const std::string dir = folder();
    ASSERT_TRUE(geometry->saveCustomAnimations("wave", Path::fromUTF8(dir.c_str())));
    // The file is named exactly like the animation, with no extension added.
    const std::string text = readFile(dir + "/wave");
    const std::vector<std::string> inOrder = {
        "<CustomAnimation>",
        std::string("<Comment>") + kCustomAnimationComment + "</Comment>",
        "<Name>wave</Name>",
        "<InterpolationType>EIT_LINEAR</InterpolationType>",
        "<KeyFrames>",
        "<Frame>",
        "<Index>7</Index>",
        "<Translation>",
        "<x>0.5</x>",
        "<y>0.10000000149011611938</y>",
        "<z>-2</z>",
        "<Rotation>",
        "<x>0</x>",
        "<w>1</w>",
        "<Scale>",
        "<z>3</z>",
        "</KeyFrames>",
        "</CustomAnimation>",
    };
    size_t at = 0;
    for (const std::string& piece : inOrder) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
        // Searching on from the end of the last match checks the order and ties repeated tags to
        // their block: the x of 0 has to come after the Rotation tag. Other text may stand between
        // the pieces.
        at = found + piece.size();
    }
    // Floats are written with up to 20 significant digits and no trailing zeros, which shows the
    // exact stored value of 0.1f rather than 0.1.
    EXPECT_EQ(formatCustomAnimationNumber(0.1f), "0.10000000149011611938");
    EXPECT_EQ(formatCustomAnimationNumber(0.5f), "0.5");
    EXPECT_EQ(formatCustomAnimationNumber(-1e-7f), "-1.0000000116860974231e-07");
}

TEST_F(CustomAnimationTest, SaveAndLoadRoundTrip)
{
    ASSERT_TRUE(geometry->setCustomAnimation("walk", track({key(0, 0, 1.0f, 0.0f), key(10, 1.25f, 2.0f, 0.7f)})));
    ASSERT_TRUE(geometry->setCustomAnimation("hop", track({key(3, 4)})));
    const std::string dir = folder();
    const Path out = Path::fromUTF8(dir.c_str());
    ASSERT_TRUE(geometry->saveAllCustomAnimations(out));
    // One file for each animation.
    EXPECT_EQ(common::listDirectory(out, true, false).size(), 2u);

    // Loading into the geometry that has them fails for the name.
    EXPECT_FALSE(geometry->loadCustomAnimations(Path::fromUTF8((dir + "/walk").c_str())));

    Geometry* other = plain();
    ASSERT_TRUE(other->loadAllCustomAnimations(out));
    const CustomAnimation walk = other->getCustomAnimation("walk");
    ASSERT_EQ(walk.keyframes.size(), 2u);
    const AnimationKeyFrame expected = key(10, 1.25f, 2.0f, 0.7f);
    EXPECT_EQ(walk.keyframes[1].index, 10);
    EXPECT_FLOAT_EQ(walk.keyframes[1].translation.x, expected.translation.x);
    EXPECT_FLOAT_EQ(walk.keyframes[1].scale.z, expected.scale.z);
    // Compares the angle between the two rotations instead of their components, so small rounding
    // differences pass.
    EXPECT_NEAR(walk.keyframes[1].rotation.getAngleToRotation(expected.rotation), 0.0f, 1e-4);
    EXPECT_EQ(other->getCustomAnimation("hop").keyframes.size(), 1u);

    // Nothing to save, nothing to load.
    Geometry* empty = plain();
    EXPECT_FALSE(empty->saveAllCustomAnimations(out));
    // Has to be a different directory from the one saved to above, or the two files there would
    // load.
    const std::string none = folder();
    EXPECT_FALSE(empty->loadAllCustomAnimations(Path::fromUTF8(none.c_str())));
    EXPECT_FALSE(empty->saveCustomAnimations("missing", out));
}

TEST_F(CustomAnimationTest, UnsafeNamesAreNotSaved)
{
    const std::string base = folder();
    // The nested folder makes an escape visible: "../escape" would land in base, which is listed
    // at the end.
    const std::string dir = base + "/inner";
    ASSERT_TRUE(common::createFolder(Path::fromUTF8(dir.c_str()), false));
    // "x..y" has no separator and would stay inside the folder, yet two dots in a row are enough
    // for a refusal.
    const char* names[] = {"../escape", "..", "a/b", "a\\b", "x..y", "/abs"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Geometry* g = plain();
        // Stored under the name; only the file name is refused.
        ASSERT_TRUE(g->setCustomAnimation(name, track({key(0, 0)})));
        setGlobalLogLevel(0);
        EXPECT_FALSE(g->saveCustomAnimations(name, Path::fromUTF8(dir.c_str())));
        // Saving all fails as well when the sole animation has a refused name.
        EXPECT_FALSE(g->saveAllCustomAnimations(Path::fromUTF8(dir.c_str())));
    }
    EXPECT_FALSE(geometry->saveCustomAnimations("", Path::fromUTF8(dir.c_str())));
    EXPECT_EQ(common::listDirectory(Path::fromUTF8(dir.c_str()), true, true).size(), 0u);
    // The one entry is the inner folder itself.
    EXPECT_EQ(common::listDirectory(Path::fromUTF8(base.c_str()), true, true).size(), 1u);
}

TEST_F(CustomAnimationTest, ReadingIgnoresLetterCaseAndMissingValues)
{
    const std::string dir = folder();
    // The frames stand in the file as 4, then 1, so loading has to sort them too. The first lacks
    // the y of its translation, which reads as 0; the second has nothing but an index and still
    // counts as a key frame.
    writeText(dir + "/hand.xml",
              "<customanimation><NAME>hand</NAME><keyframes>"
              "<FRAME><INDEX>4</INDEX><translation><X>1.5</X><z>2</z></translation>"
              "<ROTATION><x>0</x><y>0</y><z>0</z><W>1</W></ROTATION><scale><x>2</x><y>2</y><z>2</z></scale></FRAME>"
              "<frame><index>1</index></frame>"
              "</keyframes></customanimation>");
    ASSERT_TRUE(geometry->loadCustomAnimations(Path::fromUTF8((dir + "/hand.xml").c_str())));
    const CustomAnimation a = geometry->getCustomAnimation("hand");
    ASSERT_EQ(a.keyframes.size(), 2u);
    EXPECT_EQ(a.keyframes[0].index, 1);
    EXPECT_EQ(a.keyframes[1].index, 4);
    EXPECT_FLOAT_EQ(a.keyframes[1].translation.x, 1.5f);
    EXPECT_FLOAT_EQ(a.keyframes[1].translation.y, 0.0f);
    EXPECT_FLOAT_EQ(a.keyframes[1].translation.z, 2.0f);
    EXPECT_FLOAT_EQ(a.keyframes[1].scale.y, 2.0f);

    setGlobalLogLevel(0);
    writeText(dir + "/noname.xml", "<CustomAnimation><KeyFrames/></CustomAnimation>");
    // The animation's name comes from the Name element. The file name does not stand in for it.
    EXPECT_FALSE(geometry->loadCustomAnimations(Path::fromUTF8((dir + "/noname.xml").c_str())));
    EXPECT_FALSE(geometry->loadCustomAnimations(Path::fromUTF8((dir + "/absent.xml").c_str())));
}

TEST_F(CustomAnimationTest, LoadsFromAMountedArchive)
{
    ASSERT_TRUE(geometry->setCustomAnimation("zipped", track({key(0, 0), key(5, 5)})));
    const std::string dir = folder();
    ASSERT_TRUE(common::createFolder(Path::fromUTF8((dir + "/anims").c_str()), false));
    ASSERT_TRUE(geometry->saveCustomAnimations("zipped", Path::fromUTF8((dir + "/anims").c_str())));
    const std::string zip = dir + "/pack.zip";
    // The entry is stored relative to dir, and the load below has to use that same relative path.
    ASSERT_TRUE(writeZip(zip, dir, {"anims/zipped"}));
    // Only the archive holds it now.
    ASSERT_TRUE(common::deleteFile(Path::fromUTF8((dir + "/anims/zipped").c_str())));
    ASSERT_NE(mountArchive(Path::fromUTF8(zip.c_str())), nullptr);
    Geometry* other = plain();
    EXPECT_TRUE(other->loadCustomAnimations(Path::fromUTF8("anims/zipped")));
    EXPECT_EQ(other->getCustomAnimation("zipped").keyframes.size(), 2u);
    EXPECT_TRUE(unmountArchive(Path::fromUTF8(zip.c_str())));
    setGlobalLogLevel(0);
    // The same path fails once the archive is unmounted, so the load above did come from it. A
    // fresh geometry is needed, since one that already holds "zipped" would refuse the name
    // anyway.
    EXPECT_FALSE(plain()->loadCustomAnimations(Path::fromUTF8("anims/zipped")));
}

}  // namespace
}  // namespace trelvo

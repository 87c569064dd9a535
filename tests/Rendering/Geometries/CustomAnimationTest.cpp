/*
 * Runs custom key frame animations on plain geometries, without a model behind them, and checks
 * the file they are saved to. The fixture stops the engine clock and moves it by hand, so the
 * frame reached depends on nothing but the milliseconds a test passes to advance(). Stepping calls
 * the geometry's update() directly; no frame is drawn. The file tests save into a temporary folder
 * and compare the text itself.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Geometries/Geometry3D.h"

#include <trelvo/ICustomAnimationCallback.h>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"

#include "engine/IEngineDevice.h"
#include "engine/ITimer.h"
#include "engine/scene/manager/ISceneManager.h"

#include <cmath>
#include <locale>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// The three axes get different values, so a swapped axis would show: x = 3 gives (3, 6, -3).
AnimationKeyFrame key(int index, float x, float scale = 1.0f, float angleZ = 0.0f)
{
    AnimationKeyFrame k;
    k.index = index;
    k.translation = Vector3d(x, 2 * x, -x);
    k.scale = Vector3d(scale, scale, scale);
    k.rotation = Rotation(0.0f, 0.0f, angleZ);
    return k;
}

CustomAnimation track(const std::vector<AnimationKeyFrame>& frames)
{
    CustomAnimation a;
    a.keyframes = frames;
    return a;
}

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
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        timer = engine->getDevice()->getTimer();
        ASSERT_NE(timer, nullptr);
        // While stopped, the clock moves through setTime alone, which keeps the results free of
        // the machine's speed.
        timer->stop();
        timer->setTime(10000);
        geometry = plain();
    }
    void TearDown() override
    {
        // The geometries sit on the engine and its scene nodes, so they must go before the base
        // class releases the renderer.
        geometries.clear();
        if (timer)
            timer->start();
        EngineRendererTest::TearDown();
    }
    // The fixture owns the geometry; the returned pointer is valid until TearDown clears the list.
    Geometry* plain()
    {
        vela::scene::ISceneNode* node = engine->getSceneManager()->addEmptySceneNode();
        geometries.emplace_back(new Geometry(engine, node));
        return geometries.back().get();
    }
    // Advances the engine clock and runs the geometry's frame update.
    void advance(Geometry* g, unsigned int ms)
    {
        timer->setTime(timer->getTime() + ms);
        g->update();
    }
    std::string folder()
    {
        const std::string any = tempPath("x");
        return any.substr(0, any.size() - 2);
    }

    vela::ITimer* timer = nullptr;
    std::vector<std::unique_ptr<Geometry>> geometries;
    Geometry* geometry = nullptr;
};

// 200 ms at 25 frames per second is frame 5, halfway between the keys at 0 and 10. Scale 1 to 3
// therefore reads 2, and 0 to 1 radian about z reads 0.5.
TEST_F(CustomAnimationTest, ScaleAndRotationInterpolate)
{
    ASSERT_TRUE(geometry->setCustomAnimation("turn", track({key(0, 0, 1.0f, 0.0f), key(10, 0, 3.0f, 1.0f)})));
    geometry->startAnimation("turn");
    advance(geometry, 200);
    EXPECT_NEAR(geometry->getScale().x, 2.0f, 1e-4);
    const Vector3d euler = geometry->getRotation().getEulerAngleRadians();
    EXPECT_NEAR(euler.z, 0.5f, 1e-3);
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
    // Still frame 5, where the stop left it: a cleared run is no longer stepped, though another
    // 200 ms have passed.
    EXPECT_NEAR(geometry->getCustomAnimationFrame(), 5, 1e-4);
}

// The file as written: root, comment, number format, element order.
TEST_F(CustomAnimationTest, SavedFileLayout)
{
    // The rotation is left unset and is expected in the file as the identity, with x = 0 and w =
    // 1.
    AnimationKeyFrame k;
    k.index = 7;
    k.translation = Vector3d(0.5f, 0.1f, -2.0f);
    k.scale = Vector3d(1.0f, 2.0f, 3.0f);
    ASSERT_TRUE(geometry->setCustomAnimation("wave", track({k})));
    const std::string dir = folder();
    ASSERT_TRUE(geometry->saveCustomAnimations("wave", Path::fromUTF8(dir.c_str())));
    // The file bears the animation's name with no extension added.
    const std::string text = readFile(dir + "/wave");
    const std::vector<std::string> inOrder = {
        "<CustomAnimation>",
        std::string("<Comment>\nThis is a generated file to store custom animations which have been set up in trelvo "
                    "Lumora or trelvoSDK.\nIdeally it should NOT be altered manually.\n</Comment>"),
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
    // Each search starts behind the previous piece, so a piece in the wrong place fails even if
    // the same text occurs earlier. That is how "<x>0</x>" is matched inside the rotation and not
    // in the translation.
    for (const std::string& piece : inOrder) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
        at = found + piece.size();
    }
}

// An application's decimal-comma locale does not reach the file.
TEST_F(CustomAnimationTest, SavedNumbersIgnoreTheApplicationLocale)
{
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    AnimationKeyFrame k;
    k.index = 1;
    k.translation = Vector3d(0.5f, 0.0f, 0.0f);
    ASSERT_TRUE(geometry->setCustomAnimation("comma", track({k})));
    const std::string dir = folder();
    // The locale takes over the new facet and deletes it with its last copy, so nothing has to be
    // freed here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const bool saved = geometry->saveCustomAnimations("comma", Path::fromUTF8(dir.c_str()));
    // The previous locale returns before any assertion can leave the test, so a failed save does
    // not pass decimal commas on to later tests.
    std::locale::global(previous);
    ASSERT_TRUE(saved);
    const std::string text = readFile(dir + "/comma");
    EXPECT_NE(text.find("<x>0.5</x>"), std::string::npos) << text;
    EXPECT_EQ(text.find("0,5"), std::string::npos) << text;
}

}  // namespace
}  // namespace trelvo

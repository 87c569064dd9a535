// Lights: the plain values and their warnings, the engine light's two nodes,
// and point, spot and directional lights lighting the lit built-in shader.
#include "tests/Rendering/EngineRendererTestSupport.h"

#include "Rendering/Lights/Light.h"

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "engine/scene/nodes/ILightSceneNode.h"
#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/IVideoDriver.h"

#include <cmath>
#include <string>

namespace trelvo {
namespace {

using namespace rendertest;

// Checks lights at three levels: a plain Light keeps its values and warns about those its type
// does not use, an EngineLight passes them on to a transformation node with a light node below it,
// and rendered frames show the resulting colours. The plain tests need no renderer; the others
// share the LightsTest fixture, which makes lights through the renderer and can put a white quad
// in view. Tests that look at colours set the light up, draw with frame() and then read the centre
// pixel with shot(), so a change to a light shows only after another frame.
const float kPi = 3.14159265f;

// Compares the components one by one so that a failure names the one that differs. The label in
// what is needed because gtest reports the line in this helper, not the calling test's line.
void expectVector(const Vector3d& got, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(got.x, x, 1e-5f) << what;
    EXPECT_NEAR(got.y, y, 1e-5f) << what;
    EXPECT_NEAR(got.z, z, 1e-5f) << what;
}

TEST(Light, DefaultsAndStoredValues)
{
    Light light;
    EXPECT_EQ(light.getType(), ELIGHT_TYPE_POINT);
    EXPECT_EQ(light.getCoordinateSystemID(), 0);
    expectVector(light.getAmbientColor(), 0, 0, 0, "ambient");
    expectVector(light.getDiffuseColor(), 1, 1, 1, "diffuse");
    expectVector(light.getAttenuation(), 0, 0, 10, "attenuation");
    expectVector(light.getDirection(), 0, 0, -1, "direction");
    expectVector(light.getTranslation(), 0, 0, 0, "translation");
    // The default radius is a quarter circle, pi / 2; the degree getter must give the same angle
    // as 90.
    EXPECT_FLOAT_EQ(light.getRadiusRadians(), 1.5707964f);
    EXPECT_FLOAT_EQ(light.getRadiusDegrees(), 90.0f);
    EXPECT_TRUE(light.isEnabled());

    light.setType(ELIGHT_TYPE_SPOT);
    // The type is already spot here, the one type that uses a radius, so no warning is printed. 30
    // degrees must read back as pi / 6, about 0.5236.
    light.setRadiusDegrees(30);
    EXPECT_NEAR(light.getRadiusRadians(), kPi / 6, 1e-6f);
    // With true the vector is added to the stored one. It is called twice because one call from
    // zero could not tell adding from replacing: 0 + 10 + 10 = 20.
    light.setTranslation(Vector3d(10, 0, 0), true);
    light.setTranslation(Vector3d(10, 0, 0), true);
    expectVector(light.getTranslation(), 20, 0, 0, "concatenated");
    // Without the flag the old value is replaced, so x becomes 1 and not 21.
    light.setTranslation(Vector3d(1, 2, 3));
    expectVector(light.getTranslation(), 1, 2, 3, "replaced");
    light.setEnabled(false);
    EXPECT_FALSE(light.isEnabled());
}

TEST(Light, SettersWarnAboutValuesTheTypeIgnores)
{
    // The log level is global and outlives the test, so it is kept here and put back at the end.
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    const char* attenuation = "Warning: ILight::setAttenuation: Attenuation only used for point and spot lights\n";
    const char* direction = "Warning: ILight::setDirection: Direction only used for directional and spot lights\n";
    const char* radius = "Warning: ILight::setRadius{Degrees,Radians}: Radius only used for spot lights\n";
    const char* translation = "Warning: ILight::setTranslation: Translation only used for point and spot lights\n";
    const struct {
        // A true flag in a row means that the setter must warn for this type; a spot light uses
        // all four values and has no true flag.
        ELIGHT_TYPE type;
        bool attenuation, direction, radius, translation;
    } cases[] = {
        {ELIGHT_TYPE_POINT, false, true, true, false},
        {ELIGHT_TYPE_SPOT, false, false, false, false},
        {ELIGHT_TYPE_DIRECTIONAL, true, false, true, true},
    };
    for (const auto& c : cases) {
        Light light;
        // The type goes in before the setters run, as the warning depends on the type the light
        // has at the time of the call.
        light.setType(c.type);
        // Built anew for each type because the expected column comes from the current row. The
        // lambdas capture nothing, which lets them convert to plain function pointers.
        const struct {
            const char* text;
            bool expected;
            void (*call)(Light&);
        } setters[] = {
            {attenuation, c.attenuation, [](Light& l) { l.setAttenuation(Vector3d(1, 2, 3)); }},
            {direction, c.direction, [](Light& l) { l.setDirection(Vector3d(0, 1, 0)); }},
            {radius, c.radius, [](Light& l) { l.setRadiusDegrees(10); }},
            {radius, c.radius, [](Light& l) { l.setRadiusRadians(0.5f); }},
            {translation, c.translation, [](Light& l) { l.setTranslation(Vector3d(4, 5, 6)); }},
        };
        for (const auto& s : setters) {
            // One capture surrounds one call, and the whole text is compared, so an extra or
            // repeated line fails as well as a missing one.
            testing::internal::CaptureStderr();
            s.call(light);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), s.expected ? s.text : "") << c.type << " " << s.text;
        }
        // Stored all the same.
        expectVector(light.getAttenuation(), 1, 2, 3, "attenuation kept");
        expectVector(light.getDirection(), 0, 1, 0, "direction kept");
        // The radian setter runs after the degree setter, so 0.5 remains and not 10 degrees, about
        // 0.1745.
        EXPECT_FLOAT_EQ(light.getRadiusRadians(), 0.5f);
        expectVector(light.getTranslation(), 4, 5, 6, "translation kept");
    }
    setGlobalLogLevel(level);
}

// Checks rotationFromTo() against known quaternions, then checks through the matrix that the same
// rotation links the two directions.
TEST(Light, QuaternionHelpers)
{
    const struct {
        vela::core::vector3df from;
        float x, y, z, w;
    } cases[] = {
        {{0, 0, 1}, 0, 0, 0, 1},                     // same direction
        {{0, 0, -1}, 0, 1, 0, 0},                    // opposite: half turn about Y
        {{1, 0, 0}, 0, -0.70710677f, 0, 0.70710677f},  // quarter turn
        {{0, 0, 5}, 0, 0, 0, 1},                     // not normalised
    };
    for (const auto& c : cases) {
        vela::core::quaternion q;
        // The target is +Z in each case. For +X the turn is 90 degrees about -Y, giving y =
        // -sin(45°) = -0.7071 and w = cos(45°) = 0.7071.
        q.rotationFromTo(c.from, vela::core::vector3df(0, 0, 1));
        EXPECT_NEAR(q.X, c.x, 1e-6f);
        EXPECT_NEAR(q.Y, c.y, 1e-6f);
        EXPECT_NEAR(q.Z, c.z, 1e-6f);
        EXPECT_NEAR(q.W, c.w, 1e-6f);
        // The matrix turns +Z back onto the source direction.
        vela::core::vector3df z(0, 0, 1);
        // Only the quarter-turn row can show which way the matrix turns, since no turn and a half
        // turn are their own inverses.
        q.getMatrix().rotateVect(z);
        vela::core::vector3df from = c.from;
        // A rotation keeps the length of +Z at 1, so a source such as (0, 0, 5) has to be
        // shortened before the comparison. Y is not compared; it is 0 in all the sources.
        from.normalize();
        EXPECT_NEAR(z.X, from.X, 1e-5f);
        EXPECT_NEAR(z.Z, from.Z, 1e-5f);
    }
}

class LightsTest : public EngineRendererTest {
protected:
    // EXPECT is used because gtest's ASSERT macros cannot be used in a function that returns a
    // value. The cast is unchecked and relies on this renderer making EngineLight objects. Lights
    // are given back with removeLight() or left to the renderer.
    EngineLight* create()
    {
        ILight* light = renderer->createLight();
        EXPECT_NE(light, nullptr);
        return static_cast<EngineLight*>(light);
    }
    // Searches depth first below node; node's own name is not tested. Wrapping the name in
    // std::string compares the text rather than the pointers.
    static bool hasChildNamed(vela::scene::ISceneNode* node, const char* name)
    {
        for (vela::scene::ISceneNode* child : node->getChildren())
            if (std::string(child->getName()) == name || hasChildNamed(child, name))
                return true;
        return false;
    }

    // A white quad 1000 mm in front of the camera, facing it, drawn with the
    // lit built-in shader.
    void addQuad()
    {
        vela::scene::SMeshBuffer* buffer = new vela::scene::SMeshBuffer();
        const vela::video::SColor white(255, 255, 255, 255);
        // Half the side length: the quad is 1200 mm wide and centred on the viewing axis, so the
        // middle pixel of the window falls well inside it.
        const float s = 600.0f;
        // The normals are +Z, towards the camera, which looks along -Z at the quad. Light
        // travelling along -Z therefore meets the surface head on.
        buffer->Vertices.push_back(vela::video::S3DVertex(-s, -s, 0, 0, 0, 1, white, 0, 0));
        buffer->Vertices.push_back(vela::video::S3DVertex(s, -s, 0, 0, 0, 1, white, 1, 0));
        buffer->Vertices.push_back(vela::video::S3DVertex(s, s, 0, 0, 0, 1, white, 1, 1));
        buffer->Vertices.push_back(vela::video::S3DVertex(-s, s, 0, 0, 0, 1, white, 0, 1));
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const vela::u16 indices[6] = {0, 1, 2, 0, 2, 3};
        for (vela::u16 i : indices)
            buffer->Indices.push_back(i);
        buffer->recalculateBoundingBox();
        // Both sides are drawn, so the winding of the triangles cannot make the quad vanish.
        buffer->Material.BackfaceCulling = false;
        // The renderer's 1 x 1 opaque white texture.
        buffer->Material.setTexture(0, engine->getVideoDriver()->findTexture("default_texture"));
        vela::scene::SMesh* mesh = new vela::scene::SMesh();
        mesh->addMeshBuffer(buffer);
        // Gives up the creator's reference, and only after the mesh has taken the buffer; the mesh
        // itself is dropped in the same way once the node has it.
        buffer->drop();
        mesh->recalculateBoundingBox();
        vela::scene::IMeshSceneNode* node = engine->getSceneManager()->addMeshSceneNode(
            mesh, engine->getCOSNode(0), -1, vela::core::vector3df(0, 0, -1000));
        mesh->drop();
        ASSERT_NE(node, nullptr);
        engine->applyBuiltInShaderToNode(node, 9);  // diffuse solid with lighting
        // Ties the number 9 to the shader it is meant to select, so a reordered shader list fails
        // here rather than as a puzzling colour later.
        ASSERT_EQ(engine->getBuiltInShader(9).description, "diffuse solid with lighting");
    }
};

// Sets values on the light and reads them back from the engine's nodes, without drawing a frame.
TEST_F(LightsTest, EngineLightNodesMirrorEveryValue)
{
    EngineLight* light = create();
    vela::scene::ILightSceneNode* node = light->getLightNode();
    vela::scene::IDummyTransformationSceneNode* transformation = light->getTransformationNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(transformation, nullptr);
    EXPECT_STREQ(node->getName(), "trelvo::ILight");
    EXPECT_EQ(node->getID(), 226);
    EXPECT_STREQ(transformation->getName(), "Light pos&dir transformation");
    EXPECT_EQ(transformation->getID(), 224);
    // The light node hangs below the transformation node, which hangs below the camera's
    // coordinate system, so position and direction reach the light through its parent.
    EXPECT_EQ(node->getParent(), transformation);
    EXPECT_EQ(transformation->getParent(), engine->getCOSNode(0));

    // Kept as a reference to the node's own data: the checks further down read later changes
    // through it without fetching it again. The matrix m is used in the same way.
    const vela::video::SLight& data = node->getLightData();
    EXPECT_EQ(data.Type, vela::video::ELT_POINT);
    EXPECT_FLOAT_EQ(data.DiffuseColor.r, 1.0f);
    EXPECT_FLOAT_EQ(data.Attenuation.Z, 10.0f);
    EXPECT_FLOAT_EQ(data.OuterCone, 1.5707964f);
    // The default direction (0, 0, -1) is the half turn about Y.
    const vela::core::CMatrix4& m = transformation->getRelativeTransformationMatrix();
    // A half turn about Y negates X and Z and keeps Y, so the diagonal reads -1, 1, -1.
    EXPECT_NEAR(m[0], -1.0f, 1e-6f);
    EXPECT_NEAR(m[10], -1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);

    testing::internal::CaptureStderr();
    light->setDirection(Vector3d(0, 0, 1));  // a point light: warns, applies all the same
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Direction only used"), std::string::npos);
    // Direction +Z needs no rotation and the translation is still zero, which leaves the identity.
    EXPECT_TRUE(m.isIdentity());
    light->setTranslation(Vector3d(10, 0, 0), true);
    light->setTranslation(Vector3d(10, 0, 0), true);
    expectVector(light->getTranslation(), 20, 0, 0, "sdk");
    // The node holds x with its sign turned: the light reports 20 while the matrix has -20.
    EXPECT_FLOAT_EQ(m[12], -20.0f);
    light->setDirection(Vector3d(1, 0, 0));  // rotation changes, translation stays
    EXPECT_FLOAT_EQ(m[12], -20.0f);
    vela::core::vector3df z(0, 0, 1);
    // The x of the direction is mirrored just as the translation is: direction (1, 0, 0) takes +Z
    // to -X in the node's matrix.
    m.rotateVect(z);
    EXPECT_NEAR(z.X, -1.0f, 1e-6f);

    const struct {
        // An int rather than the enum, because the last two rows hold values that are no light
        // type.
        int type;
        int engineType;
        ELIGHT_TYPE stored;
        bool error;
    } types[] = {{ELIGHT_TYPE_DIRECTIONAL, 2, ELIGHT_TYPE_DIRECTIONAL, false},
                 {ELIGHT_TYPE_SPOT, 1, ELIGHT_TYPE_SPOT, false},
                 {ELIGHT_TYPE_POINT, 0, ELIGHT_TYPE_POINT, false},
                 {5, 0, ELIGHT_TYPE_POINT, true},
                 {-1, 0, ELIGHT_TYPE_POINT, true}};
    for (const auto& t : types) {
        // Each row starts from spot, so that ending up as point is the result of the call under
        // test. For 5 the light goes from spot to an error line and then to point, engine type 0.
        light->setType(ELIGHT_TYPE_SPOT);
        testing::internal::CaptureStderr();
        light->setType(static_cast<ELIGHT_TYPE>(t.type));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, t.error ? "ERROR: Invalid light type " + std::to_string(t.type) + "\n" : "") << t.type;
        EXPECT_EQ(light->getType(), t.stored) << t.type;
        EXPECT_EQ(node->getLightType(), t.engineType) << t.type;
    }

    // The loop left the light as point. Spot uses attenuation and radius alike, so the setters
    // below do not warn.
    light->setType(ELIGHT_TYPE_SPOT);
    light->setDiffuseColor(Vector3d(0.5f, 0.25f, 0.125f));
    light->setAmbientColor(Vector3d(0.1f, 0.2f, 0.3f));
    light->setAttenuation(Vector3d(1, 2, 3));
    light->setRadiusDegrees(60);
    EXPECT_FLOAT_EQ(data.DiffuseColor.g, 0.25f);
    // The light's colour has three components; the engine's fourth must stay at 1.
    EXPECT_FLOAT_EQ(data.DiffuseColor.a, 1.0f);
    EXPECT_FLOAT_EQ(data.AmbientColor.b, 0.3f);
    EXPECT_FLOAT_EQ(data.Attenuation.Y, 2.0f);
    // The radius goes into the cone as it is, neither halved nor doubled: 60 degrees is pi / 3,
    // about 1.0472.
    EXPECT_NEAR(data.OuterCone, kPi / 3, 1e-6f);
    light->setEnabled(false);
    EXPECT_FALSE(node->isVisible());
    light->setEnabled(true);
    EXPECT_TRUE(node->isVisible());

    renderer->setAmbientLight(Vector3d(0.25f, 0.5f, 0.75f));
    expectVector(renderer->getAmbientLight(), 0.25f, 0.5f, 0.75f, "ambient");
    // The ambient light belongs to the whole scene, not to one light, and its alpha is filled in
    // as 1.
    EXPECT_FLOAT_EQ(engine->getSceneManager()->getAmbientLight().a, 1.0f);
}

TEST_F(LightsTest, CoordinateSystemsAndRemoval)
{
    EngineLight* light = create();
    // Changing the coordinate system moves the transformation node under another parent; the light
    // node follows as its child.
    light->setCoordinateSystemID(2);
    EXPECT_EQ(light->getTransformationNode()->getParent(), engine->getCOSNode(2));
    testing::internal::CaptureStderr();
    light->setCoordinateSystemID(-3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Invalid COS ID -3 for ILight, using camera's coordinate system instead\n");
    // The light keeps the ID it was given, though its node falls back to system 0. Reading the ID
    // back therefore does not tell where the node hangs.
    EXPECT_EQ(light->getCoordinateSystemID(), -3);
    EXPECT_EQ(light->getTransformationNode()->getParent(), engine->getCOSNode(0));

    // A new light starts in system 0, where the first one has just landed, so that node has two
    // children before the removal and one after it.
    EngineLight* other = create();
    vela::scene::ISceneNode* root = engine->getSceneManager()->getRootSceneNode();
    renderer->removeLight(light);
    // Both nodes of the removed light leave the scene; the other light stays.
    EXPECT_EQ(engine->getCOSNode(0)->getChildren().size(), 1u);
    EXPECT_TRUE(hasChildNamed(root, "trelvo::ILight"));
    testing::internal::CaptureStderr();
    // The same pointer is passed a second time to check that an unknown light is reported.
    // Comparing rfind(..., 0) with 0 tests only the start of the message; what follows the colon
    // is left open.
    renderer->removeLight(light);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("ERROR: removeLight: Light not found: ", 0), 0u);
    renderer->removeLight(other);
    EXPECT_FALSE(hasChildNamed(root, "trelvo::ILight"));
    EXPECT_FALSE(hasChildNamed(root, "Light pos&dir transformation"));
    // Lights left at tear-down go with the renderer.
    create();
    create();
}

// Compares brightness with wide margins, above 200 or 240 for lit and below 30 for dark, so small
// differences in rendering do not matter.
TEST_F(LightsTest, PointSpotAndDirectionalLightsLightTheLitShader)
{
    addQuad();
    renderer->setClearColor(0, 0, 0, 255);
    frame();
    // No light: the quad shows its own (unlit) colour, the white of the default texture.
    const Pixel plain = shot(W / 2, H / 2);
    EXPECT_GT(plain.r, 240);
    EXPECT_GT(plain.g, 240);
    EXPECT_GT(plain.b, 240);

    const struct {
        const char* name;
        ELIGHT_TYPE type;
        Vector3d colour, translation, direction;
        // Each light has one pure colour, and channel is the index of that colour in the pixel. On
        // a white quad the other two must stay dark.
        int channel;
    } cases[] = {
        {"point at the camera", ELIGHT_TYPE_POINT, {1, 0, 0}, {0, 0, 0}, {0, 0, -1}, 0},
        {"spot from the camera", ELIGHT_TYPE_SPOT, {0, 1, 0}, {0, 0, 0}, {0, 0, -1}, 1},
        {"directional into the scene", ELIGHT_TYPE_DIRECTIONAL, {0, 0, 1}, {0, 0, 0}, {0, 0, -1}, 2},
    };
    for (const auto& c : cases) {
        EngineLight* light = create();
        // The same setters run for all three types. Those a type does not use print a warning,
        // which this test does not look at.
        light->setType(c.type);
        light->setDiffuseColor(c.colour);
        // Only the first term is set, so the light does not fade over the 1000 mm to the quad; the
        // default (0, 0, 10) puts all its weight on the third term.
        light->setAttenuation(Vector3d(1, 0, 0));
        light->setTranslation(c.translation);
        light->setDirection(c.direction);
        light->setRadiusDegrees(40);
        frame();
        const Pixel lit = shot(W / 2, H / 2);
        const int value[3] = {lit.r, lit.g, lit.b};
        for (int ch = 0; ch < 3; ++ch) {
            if (ch == c.channel)
                EXPECT_GT(value[ch], 200) << c.name;
            else
                EXPECT_LT(value[ch], 30) << c.name;
        }
        // Switched off: the quad is unlit again.
        light->setEnabled(false);
        frame();
        const Pixel off = shot(W / 2, H / 2);
        // 720 is 3 x 240, the limit of the first check applied to the sum of the channels.
        EXPECT_GT(off.r + off.g + off.b, 720) << c.name;
        // Removed before the next round, so each case is lit by one light alone.
        renderer->removeLight(light);
    }

    // A directional light shining away from the quad leaves it dark; a second
    // light adds its own colour, and switching that one off takes only it away.
    EngineLight* away = create();
    away->setType(ELIGHT_TYPE_DIRECTIONAL);
    // This light travels along +Z, the way the normals point, so it comes from behind the surface.
    // It keeps the default white colour, so any contribution would show up in the green channel
    // checked below.
    away->setDirection(Vector3d(0, 0, 1));
    EngineLight* red = create();
    red->setType(ELIGHT_TYPE_DIRECTIONAL);
    red->setDiffuseColor(Vector3d(1, 0, 0));
    frame();
    const Pixel both = shot(W / 2, H / 2);
    EXPECT_GT(both.r, 200);
    EXPECT_LT(both.g, 30);
    // The other light stays on, which matters: with no light on at all the quad would show its own
    // white instead of going dark.
    red->setEnabled(false);
    frame();
    const Pixel dark = shot(W / 2, H / 2);
    EXPECT_LT(dark.r + dark.g + dark.b, 30);
    // A spot pointing elsewhere does not reach the quad's centre.
    red->setEnabled(true);
    red->setType(ELIGHT_TYPE_SPOT);
    red->setAttenuation(Vector3d(1, 0, 0));
    // The spot sits at the camera and points along +X, 90 degrees from the quad's centre and far
    // outside its 10 degree radius.
    red->setDirection(Vector3d(1, 0, 0));
    red->setRadiusDegrees(10);
    frame();
    const Pixel aside = shot(W / 2, H / 2);
    EXPECT_LT(aside.r, 30);
}

}  // namespace
}  // namespace trelvo

/*
 * Checks the table of 23 built-in shader programs, from its static entries and the preparation of
 * source text to the uniforms that a real draw leaves in each program. The two table tests work on
 * plain data, while the others run on a live renderer. There a quad is drawn with a material type,
 * the program that GL has current is fetched, and its uniforms are read back by name. Compilation
 * is partly lazy: some entries are compiled when the engine is built, the others when their
 * material type is first asked for, and a reload of the GL resources starts this over.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"

#include "Rendering/Shaders/BuiltInShaders.h"

#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/drivers/S3DVertex.h"
#include "engine/video/materials/SLight.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace trelvo {
namespace {

using namespace rendertest;

// A fallback is an index into this same table, or -1 for none. Each one is lower than the index of
// its own entry, so following them comes to an end: 22 leads to 21, then 19, then 15, which has
// none. An entry inserted in the middle shifts every later index, here and in the tests that use
// bare numbers.
TEST(BuiltInShaderTable, EntriesHaveTheirNamesBasesFallbacksAndStartFlags)
{
    const struct {
        const char* description;
        int base;
        int fallback;
        bool atStart;
    } table[23] = {
        {"camera RGB", 0, -1, false},
        {"camera BGR", 0, -1, true},
        {"camera YUV240SP", 0, -1, true},
        {"point render", 15, -1, true},
        {"Line render", 15, -1, false},
        {"occlusion", 0, -1, false},
        {"occlusion + hardware skinning", 0, -1, false},
        {"diffuse solid", 0, -1, true},
        {"diffuse solid + hardware skinning", 0, 7, false},
        {"diffuse solid with lighting", 0, 7, false},
        {"diffuse solid with lighting + hardware skinning", 0, 9, false},
        {"diffuse+reflect solid", 0, 7, false},
        {"diffuse+reflect solid + hardware skinning", 0, 11, false},
        {"diffuse+reflect solid with lighting", 0, 11, false},
        {"diffuse+reflect solid with lighting + hardware skinning", 0, 13, false},
        {"diffuse transparent", 15, -1, true},
        {"diffuse transparent + hardware skinning", 15, 15, false},
        {"diffuse transparent with lighting", 15, 15, false},
        {"diffuse transparent with lighting + hardware skinning", 15, 17, false},
        {"diffuse+reflect transparent", 15, 15, false},
        {"diffuse+reflect transparent + hardware skinning", 15, 19, false},
        {"diffuse+reflect transparent with lighting", 15, 19, false},
        {"diffuse+reflect transparent with lighting + hardware skinning", 15, 21, false},
    };
    const std::vector<BuiltInShader> shaders = makeBuiltInShaderTable(nullptr);
    ASSERT_EQ(shaders.size(), 23u);
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(shaders[i].description, table[i].description) << i;
        EXPECT_EQ(shaders[i].baseMaterialType, table[i].base) << i;
        EXPECT_EQ(shaders[i].fallbackIndex, table[i].fallback) << i;
        EXPECT_EQ(shaders[i].compileAtStart, table[i].atStart) << i;
        // -2 stands for an entry not compiled yet, and compiled entries hold a type of 0 or more.
        // A freshly made table has compiled nothing, not even the entries flagged for the start.
        EXPECT_EQ(shaders[i].materialType, -2) << i;
        EXPECT_TRUE(shaders[i].compilePending) << i;
    }
    // Transparent twins share the sources of their solid entries.
    for (int d = 7; d < 15; ++d) {
        // Entries 7 to 14 pair with 15 to 22, so 9 (solid with lighting) has the same sources as
        // 17 (transparent with lighting). What sets the twins apart is the base material type, 0
        // against 15.
        EXPECT_EQ(shaders[d].vertexShaderSource, shaders[d + 8].vertexShaderSource) << d;
        EXPECT_EQ(shaders[d].pixelShaderSource, shaders[d + 8].pixelShaderSource) << d;
    }
    // The compared prefix is 13 characters long, newline included. GLSL accepts nothing but white
    // space and comments ahead of a version line.
    EXPECT_EQ(shaders[3].pixelShaderSource.compare(0, 13, "#version 120\n"), 0);
}

// The define goes to the top, or right below a leading version line. The first "precision" in the
// text has its first two letters overwritten by "//", which keeps the length and the line count.
// Only that first match changes, wherever it stands: in the third case it is the word inside a
// comment, and the statement below it stays. A version line without a line break gets one, so that
// the define starts on its own line.
TEST(BuiltInShaderTable, PreparedSourcesCommentTheFirstPrecisionAndKeepVersionFirst)
{
    const struct {
        const char* source;
        const char* prepared;
    } cases[] = {
        {"precision mediump float;\nvoid main(){}\n", "#define KX_WIN32\n//ecision mediump float;\nvoid main(){}\n"},
        {"#version 120\nprecision highp float;\n", "#version 120\n#define KX_WIN32\n//ecision highp float;\n"},
        {"// uses precision here\nprecision lowp float;\n", "#define KX_WIN32\n// uses //ecision here\nprecision lowp float;\n"},
        {"void main(){}\n", "#define KX_WIN32\nvoid main(){}\n"},
        {"#version 120", "#version 120\n#define KX_WIN32\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepareBuiltInShaderSource(c.source), c.prepared) << c.source;
}

// Adds one draw with a chosen material type and the reading of uniforms from the program that
// drew. The helpers take the GL program name that drawWith answers, not a material type.
class BuiltInShadersTest : public EngineRendererTest {
protected:
    // Draws a full-screen quad with a material type; answers the program used.
    GLint drawWith(int materialType, const vela::core::CMatrix4& world)
    {
        vela::video::IVideoDriver* driver = engine->getVideoDriver();
        driver->beginScene(true, true, vela::video::SColor(255, 0, 0, 0));
        vela::video::SMaterial material;
        material.MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(materialType);
        material.setTexture(0, driver->findTexture("default_texture"));
        // With culling off, the winding of the two triangles cannot make the quad disappear.
        material.BackfaceCulling = false;
        material.ZBuffer = 0;
        driver->setTransform(vela::video::ETS_WORLD, world);
        driver->setMaterial(material);
        const vela::video::SColor white(255, 255, 255, 255);
        vela::video::S3DVertex v[4] = {
            vela::video::S3DVertex(-1, -1, 0, 0, 0, -1, white, 0, 0),
            vela::video::S3DVertex(1, -1, 0, 0, 0, -1, white, 1, 0),
            vela::video::S3DVertex(-1, 1, 0, 0, 0, -1, white, 0, 1),
            vela::video::S3DVertex(1, 1, 0, 0, 0, -1, white, 1, 1),
        };
        // Two triangles that share the edge between corners 1 and 2. The draw call below takes the
        // number of triangles, 2, and not the number of indices, 6.
        const vela::u16 indices[6] = {0, 1, 2, 2, 1, 3};
        driver->drawVertexPrimitiveList(v, 4, indices, 2, vela::video::EVT_STANDARD, vela::video::EPT_TRIANGLES,
                                        vela::video::EIT_16BIT);
        // Asked before the scene is ended, so that whatever endScene does to the current program
        // cannot change the answer. It stays 0 if no program is bound.
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        driver->endScene();
        return program;
    }

    // Answers -1 for a name that is no active uniform. A uniform that is declared but never used
    // may be dropped by the linker and then gives -1 too.
    static GLint location(GLint program, const char* name)
    {
        return glGetUniformLocation(static_cast<GLuint>(program), name);
    }
    // The buffer holds 16 floats, enough for a 4x4 matrix, so the index must stay below 16.
    // Matrices come back column by column, which puts the translation at 12, 13 and 14. For an
    // array, the plain name gives its first element only. An unknown name leaves the zeros in
    // place and raises a GL error.
    static float uniformF(GLint program, const char* name, int at = 0)
    {
        float values[16] = {};
        glGetUniformfv(static_cast<GLuint>(program), location(program, name), values);
        return values[at];
    }
    static int uniformI(GLint program, const char* name)
    {
        // Starts at -1, so that a query that fails is not taken for texture unit 0.
        GLint value = -1;
        glGetUniformiv(static_cast<GLuint>(program), location(program, name), &value);
        return value;
    }
};

// The state right after construction is checked before anything else, because the second loop asks
// for every material and so compiles the entries that were still waiting.
TEST_F(BuiltInShadersTest, StartEntriesCompileAtConstructionAndEveryEntryWithoutFallback)
{
    // The start entries, and the line program that the scene set-up asks for.
    const int start[] = {1, 2, 3, 4, 7, 15};
    for (int i = 0; i < 23; ++i) {
        const bool atStart = std::find(std::begin(start), std::end(start), i) != std::end(start);
        if (atStart)
            EXPECT_GE(engine->getBuiltInShader(i).materialType, 0) << i;
        else
            EXPECT_EQ(engine->getBuiltInShader(i).materialType, -2) << i;
    }
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 23; ++i) {
        // Starts as true, so the check also fails if the call leaves the flag untouched.
        bool usedFallback = true;
        const int type = engine->getBuiltInShaderMaterial(i, &usedFallback);
        EXPECT_FALSE(usedFallback) << engine->getBuiltInShader(i).description;
        EXPECT_GE(type, 0) << i;
        // The type is stored in the entry as well as returned, so the entry no longer holds -2.
        EXPECT_EQ(type, engine->getBuiltInShader(i).materialType);
    }
    // Compiling all 23 entries must leave the error stream empty, which also rules out warnings
    // written there.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Each uniform is checked only where the sources of the entry mention it, so one loop serves all
// 23 programs. The lights take slots in the order they are added: the point light is 0, the spot
// light is 1, and slots 2 and 3 stay empty.
TEST_F(BuiltInShadersTest, EveryProgramGetsItsUniformsAfterADraw)
{
    vela::core::CMatrix4 world;
    world.setTranslation(vela::core::vector3df(0.25f, -0.5f, 0.0f));
    engine->getSceneManager()->setAmbientLight(vela::video::SColorf(0.1f, 0.2f, 0.3f, 1.0f));
    vela::video::SLight point;
    point.Type = vela::video::ELT_POINT;
    point.Position = vela::core::vector3df(1, 2, 3);
    point.DiffuseColor = vela::video::SColorf(0.5f, 0.25f, 0.125f);
    point.Attenuation = vela::core::vector3df(1, 0.5f, 0.25f);
    engine->getVideoDriver()->addDynamicLight(point);
    vela::video::SLight spot;
    spot.Type = vela::video::ELT_SPOT;
    spot.OuterCone = 2.0f;  // beyond pi/2: cosine 0
    engine->getVideoDriver()->addDynamicLight(spot);

    for (int i = 0; i < 23; ++i) {
        const std::string name = engine->getBuiltInShader(i).description;
        const GLint program = drawWith(engine->getBuiltInShaderMaterial(i), world);
        // Without a program every query below would fail, so the test stops here.
        ASSERT_NE(program, 0) << name;
        const std::string& vs = engine->getBuiltInShader(i).vertexShaderSource;
        // Holds the vertex source followed by the pixel source, so one search covers both stages.
        const std::string ps = vs + engine->getBuiltInShader(i).pixelShaderSource;
        // The semicolon ends the name, so that trelvo_mat4_modelView and
        // trelvo_mat4_modelViewProjection do not match as well.
        if (ps.find("trelvo_mat4_model;") != std::string::npos) {
            EXPECT_FLOAT_EQ(uniformF(program, "trelvo_mat4_model", 12), 0.25f) << name;
            EXPECT_FLOAT_EQ(uniformF(program, "trelvo_mat4_model", 13), -0.5f) << name;
        }
        if (ps.find("trelvo_mat4_modelViewProjection") != std::string::npos) {
            // Only the presence is checked, because the value also depends on the view and the
            // projection.
            EXPECT_NE(location(program, "trelvo_mat4_modelViewProjection"), -1) << name;
        }
        if (ps.find("uniform sampler2D trelvo_tex_color") != std::string::npos) {
            EXPECT_EQ(uniformI(program, "trelvo_tex_color"), 0) << name;
        }
        if (ps.find("uniform sampler2D trelvo_tex_normal") != std::string::npos) {
            EXPECT_EQ(uniformI(program, "trelvo_tex_normal"), 1) << name;
        }
        if (ps.find("uniform sampler2D trelvo_tex_reflection") != std::string::npos) {
            // A sampler holds the number of a texture unit: 3 for the reflection map and 4 for the
            // environment.
            EXPECT_EQ(uniformI(program, "trelvo_tex_reflection"), 3) << name;
            EXPECT_EQ(uniformI(program, "trelvo_tex_environment"), 4) << name;
        }
        if (ps.find("uniform float trelvo_f_geometryTransparency") != std::string::npos) {
            // No Geometry takes part in this draw, so this is the value used without one.
            EXPECT_FLOAT_EQ(uniformF(program, "trelvo_f_geometryTransparency"), 1.0f) << name;
        }
        if (ps.find("trelvo_intv_lightTypes") != std::string::npos) {
            GLint types[4] = {-1, -1, -1, -1};
            for (int k = 0; k < 4; ++k) {
                // A query answers a single array element, so each one is looked up by its own
                // name, such as trelvo_intv_lightTypes[2].
                const std::string element = "trelvo_intv_lightTypes[" + std::to_string(k) + "]";
                glGetUniformiv(static_cast<GLuint>(program), location(program, element.c_str()), &types[k]);
            }
            EXPECT_EQ(types[0], 1) << name;
            EXPECT_EQ(types[1], 2) << name;
            // 99 marks a slot without a light.
            EXPECT_EQ(types[2], 99) << name;
            EXPECT_EQ(types[3], 99) << name;
            // Index 1 is the green part of light 0, set to 0.25 above. In the next line index 2 is
            // the third attenuation factor of the same light.
            EXPECT_FLOAT_EQ(uniformF(program, "trelvo_vec3v_lightDiffuseColors", 1), 0.25f) << name;
            EXPECT_FLOAT_EQ(uniformF(program, "trelvo_vec3v_lightAttenuations", 2), 0.25f) << name;
            // The cosine of 2.0 is about -0.42, so reading 0 shows that a cone wider than pi/2 is
            // limited.
            EXPECT_FLOAT_EQ(uniformF(program, "trelvo_floatv_lightRadiiCosine[1]"), 0.0f) << name;
            EXPECT_FLOAT_EQ(uniformF(program, "trelvo_vec3_globalAmbientColor", 2), 0.3f) << name;
        }
        if (ps.find("trelvo_mat3_normalMatrix") != std::string::npos) {
            // The world matrix only moves the quad, without turning or scaling it, so the first
            // element stays 1.
            EXPECT_FLOAT_EQ(uniformF(program, "trelvo_mat3_normalMatrix", 0), 1.0f) << name;
        }
        // Also catches the reads above that used a location of -1, since those raise an error
        // instead of returning a value.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
    }
}

TEST_F(BuiltInShadersTest, CameraShaderFollowsTheTextureFormatAndSurvivesRecovery)
{
    testing::internal::CaptureStderr();
    engine->reloadOpenGLResources();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("failed to compile"), std::string::npos) << err;
    // These are the entries flagged for the start, and they have to be compiled again by the
    // reload itself, before their materials are asked for. Entry 4 has no such flag and is left
    // out.
    for (int i : {1, 2, 3, 7, 15})
        EXPECT_GE(engine->getBuiltInShader(i).materialType, 0) << i;
    // An entry not used before recovery stays uncompiled.
    EXPECT_EQ(engine->getBuiltInShader(9).materialType, -2);
    // The refresh answers the type of the plain transparent entry. That type has to be read after
    // the reload, since the number may differ from the one before.
    EXPECT_EQ(engine->refreshShaderMaterials(), engine->getBuiltInShader(15).materialType);
    EXPECT_EQ(engine->getTransparentMaterialType(), engine->getBuiltInShader(15).materialType);
}

TEST_F(BuiltInShadersTest, ValuesChangedBetweenDrawsAndProgramsRebuiltByRecoveryGetTheirUniforms)
{
    // The lit diffuse program: model-view matrix, light colours and the global ambient colour.
    const int entry = EBS_DIFFUSE_SOLID + 2;
    const int lit = engine->getBuiltInShaderMaterial(entry);
    const std::string source =
        engine->getBuiltInShader(entry).vertexShaderSource + engine->getBuiltInShader(entry).pixelShaderSource;
    // Guards the choice of the entry: if the table is reordered and this index no longer names a
    // lit program, the test stops here instead of reading uniforms that do not exist.
    ASSERT_NE(source.find("trelvo_intv_lightTypes"), std::string::npos);
    vela::video::IVideoDriver* driver = engine->getVideoDriver();
    vela::video::SLight light;
    light.Type = vela::video::ELT_POINT;
    light.DiffuseColor = vela::video::SColorf(0.5f, 0.25f, 0.125f);
    driver->addDynamicLight(light);
    vela::core::CMatrix4 a, b;
    a.setTranslation(vela::core::vector3df(0.25f, 0, 0));
    b.setTranslation(vela::core::vector3df(-0.5f, 0, 0));

    // A, B, then A again: each draw leaves its own values in the program.
    const struct {
        // The last row repeats A with nothing changed, so a value that is not sent again must
        // still be in the program.
        const vela::core::CMatrix4* world;
        float x;
    } draws[] = {{&a, 0.25f}, {&b, -0.5f}, {&a, 0.25f}, {&a, 0.25f}};
    for (const auto& d : draws) {
        const GLint program = drawWith(lit, *d.world);
        ASSERT_NE(program, 0);
        EXPECT_FLOAT_EQ(uniformF(program, "trelvo_mat4_modelView", 12), d.x);
    }

    // A changed light reaches the program that drew with the old one.
    driver->deleteAllDynamicLights();
    light.DiffuseColor = vela::video::SColorf(0.75f, 1.0f, 0.5f);
    // The old light is gone by now, so this one takes slot 0, which is the slot read below.
    driver->addDynamicLight(light);
    GLint program = drawWith(lit, a);
    EXPECT_FLOAT_EQ(uniformF(program, "trelvo_vec3v_lightDiffuseColors", 0), 0.75f);
    EXPECT_FLOAT_EQ(uniformF(program, "trelvo_vec3v_lightDiffuseColors", 2), 0.5f);

    // Recovery builds new programs: they get every value again, also those
    // equal to what the old programs last had.
    engine->getSceneManager()->setAmbientLight(vela::video::SColorf(0.1f, 0.2f, 0.3f, 1.0f));
    // This draw puts 0.3 into the old program. The same value is expected after the reload, so a
    // record of values already sent that outlived the old program would show up there.
    program = drawWith(lit, a);
    EXPECT_FLOAT_EQ(uniformF(program, "trelvo_vec3_globalAmbientColor", 2), 0.3f);
    engine->reloadOpenGLResources();
    // The type is asked for again because the one from before the reload belongs to a program that
    // has been replaced.
    const int rebuilt = engine->getBuiltInShaderMaterial(entry);
    ASSERT_GE(rebuilt, 0);
    program = drawWith(rebuilt, a);
    ASSERT_NE(program, 0);
    EXPECT_FLOAT_EQ(uniformF(program, "trelvo_mat4_modelView", 12), 0.25f);
    EXPECT_FLOAT_EQ(uniformF(program, "trelvo_vec3v_lightDiffuseColors", 0), 0.75f);
    EXPECT_FLOAT_EQ(uniformF(program, "trelvo_vec3_globalAmbientColor", 2), 0.3f);
    EXPECT_EQ(uniformI(program, "trelvo_tex_color"), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace trelvo

/*
 * Follows custom shader materials from their XML text to the pixels on the screen. The text is
 * parsed into definitions, the engine compiles these into records, a geometry picks a record by
 * name, and the colour at the centre of the view tells which program drew. Replacing a material or
 * reloading the GL resources changes the records first, and the node gets its new material type in
 * a later frame, so the tests draw before they look. Skinning flags, failed compilation, missing
 * files and a call from another thread are covered as well.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"
#include "QuadMeshNode.h"
#include "tests/Rendering/ViewFillingQuad.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/HostileModels.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Shaders/ShaderMaterial.h"

#include <trelvo/IShaderMaterialOnSetConstantsCallback.h>

#include "engine/scene/nodes/ISceneNode.h"

#include <fstream>
#include <thread>

namespace trelvo {
namespace {

using namespace rendertest;

// Only transforms the position. The fragment shaders paired with it need no texture or normal, so
// the colour on the screen depends on them alone.
const char* const kVertex =
    "attribute vec4 inVertex;\n"
    "uniform mat4 trelvo_mat4_modelViewProjection;\n"
    "void main() { gl_Position = trelvo_mat4_modelViewProjection * inVertex; }\n";

// A material that paints one flat colour. The rgba text is pasted into vec4(...) as it is, so text
// that is not GLSL gives a material that parses but does not compile.
std::string colourMaterial(const std::string& name, const char* rgba, const std::string& flags = "")
{
    // Without flags the attribute is left out altogether, and the record then counts as one for
    // software skinning.
    const std::string f = flags.empty() ? "" : " flags=\"" + flags + "\"";
    return "<ShaderMaterial name=\"" + name + "\"><Type>solid</Type><Pass><VertexShader" + f + ">" + kVertex +
           "</VertexShader><FragmentShader" + f + ">void main() { gl_FragColor = vec4(" + rgba +
           "); }</FragmentShader></Pass></ShaderMaterial>";
}

// The colour comes from the uniform uTint, which is left to the application callback to set.
const char* const kTintMaterial =
    "<ShaderMaterial name=\"Tint\"><Type>solid</Type><Pass><VertexShader>attribute vec4 inVertex;\n"
    "uniform mat4 trelvo_mat4_modelViewProjection;\n"
    "void main() { gl_Position = trelvo_mat4_modelViewProjection * inVertex; }</VertexShader>"
    "<FragmentShader>uniform vec4 uTint;\nvoid main() { gl_FragColor = uTint; }</FragmentShader></Pass>"
    "</ShaderMaterial>";

// Wraps the materials in the root element. A parse error is reported as a failure of the test, but
// the caller still gets whatever was read.
std::vector<ShaderMaterialDefinition> parse(const std::string& materials)
{
    std::vector<ShaderMaterialDefinition> definitions;
    EXPECT_TRUE(EngineRenderer::loadShaderMaterialsFromString("<ShaderMaterials>" + materials + "</ShaderMaterials>",
                                                              definitions));
    return definitions;
}

// Sets the tint and notes what it was called with. The list of names doubles as a count of the
// calls.
class TintCallback : public IShaderMaterialOnSetConstantsCallback {
public:
    void onSetShaderMaterialConstants(const stlcompat::String& name, void* extra,
                                      IShaderMaterialSetConstantsService* service) override
    {
        names.push_back(name.c_str());
        geometry = extra;
        service->setShaderUniformF("uTint", tint, 4);
        // On the first call only, a count of 0 has to be refused with an error message. It comes
        // after the valid call, so the drawn colour also shows that the tint was left alone.
        if (names.size() == 1)
            service->setShaderUniformF("uTint", tint, 0);
    }
    float tint[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::vector<std::string> names;
    void* geometry = nullptr;
};

// A geometry whose skinning state the test chooses.
class SkinnedGeometry : public Geometry {
public:
    // Passes the node on to Geometry and keeps the skinning state in a public field, which a test
    // can set directly between two calls.
    SkinnedGeometry(EngineRenderer* renderer, vela::scene::ISceneNode* node, bool hardware)
        : Geometry(renderer, node), hardware(hardware)
    {
    }
    bool isHardwareSkinning() const override { return hardware; }
    // Accepts every change, so a switch made by the engine can be read from the field afterwards.
    bool setHardwareSkinning(bool enable) override
    {
        hardware = enable;
        return true;
    }
    bool hardware;
};

// A loaded model: a square filling the view, 1000 in front of the camera.
class ShaderMaterialLibraryTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        setGlobalLogLevel(1);
        const std::string dir = tempPath("");
        // The texture is yellow, a colour that none of the materials here paints, so the built-in
        // program can be told from a custom one.
        geometry = loadViewFillingQuad(renderer.get(), dir, geomtest::RGBA{255, 255, 0, 255});
        ASSERT_NE(geometry, nullptr);
        node = geometry->getSceneNode();
    }
    // Draws a new frame on every call before reading the pixel, so it also runs the refresh of
    // materials and the callbacks.
    Pixel centre()
    {
        frame();
        return shot(W / 2, H / 2);
    }
    int typeOfNode() const { return static_cast<int>(node->getMaterial(0).MaterialType); }
    // The pointer leads into the list held by the engine, so use it before the next load. Null
    // means that no record has this name.
    const CustomShaderMaterial* record(const std::string& name) const
    {
        for (const CustomShaderMaterial& r : engine->getCustomShaderMaterials()) {
            if (r.name == name)
                return &r;
        }
        return nullptr;
    }

    vela::scene::ISceneNode* node = nullptr;
    // Owned by the renderer.
    Geometry* geometry = nullptr;
};

// Allows 2 steps of 255 per channel for rounding.
void expectColour(const Pixel& p, int r, int g, int b, const char* what)
{
    EXPECT_NEAR(p.r, r, 2) << what;
    EXPECT_NEAR(p.g, g, 2) << what;
    EXPECT_NEAR(p.b, b, 2) << what;
}

// Loading a document again replaces every material by name, keeping the
// others and the order of the new definitions (one pass, not one per name).
TEST_F(ShaderMaterialLibraryTest, ReloadingManyMaterialsReplacesEachOnce)
{
    std::string first;
    for (int i = 0; i < 300; ++i)
        first += colourMaterial("M" + std::to_string(i), "1.0, 0.0, 0.0, 1.0");
    ASSERT_TRUE(engine->loadShaderMaterials(parse(colourMaterial("Kept", "0.0, 0.0, 1.0, 1.0") + first)));
    std::string second;
    // Replaces the 150 odd names only, in falling order from M299 to M1.
    for (int i = 299; i >= 0; i -= 2)
        second += colourMaterial("M" + std::to_string(i), "0.0, 1.0, 0.0, 1.0");
    testing::internal::CaptureStderr();
    // Counts the processor time of this thread, so waiting for other work on the machine does not
    // add to it.
    const double cpuBefore = hostile::threadCpuSeconds();
    ASSERT_TRUE(engine->loadShaderMaterials(parse(second)));
    EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(5.0));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("Shader material \"M299\" already existed, was replaced by new definition"),
              std::string::npos);
    const std::vector<CustomShaderMaterial>& records = engine->getCustomShaderMaterials();
    // Kept and M0 to M299 make 301, and replacing leaves that number as it was. The untouched
    // records close up in their old order: Kept at 0, then the even names from M0 at 1 to M298 at
    // 150. The new ones follow in the order of their document, from M299 at 151 to M1 at 300.
    ASSERT_EQ(records.size(), 301u);
    EXPECT_EQ(records[0].name, "Kept");
    EXPECT_EQ(records[1].name, "M0");
    EXPECT_EQ(records[150].name, "M298");
    EXPECT_EQ(records[151].name, "M299");
    EXPECT_EQ(records[300].name, "M1");
    EXPECT_NE(records[151].pixelShaderSource.find("0.0, 1.0, 0.0"), std::string::npos);
}

TEST_F(ShaderMaterialLibraryTest, AppliedReplacedAndRecompiledAfterAContextLoss)
{
    // Before any material: the built-in diffuse program draws the texture.
    const Pixel builtIn = centre();
    expectColour(builtIn, 255, 255, 0, "built-in");
    EXPECT_FALSE(builtIn.r > 250 && builtIn.g < 5 && builtIn.b < 5);

    ASSERT_TRUE(engine->loadShaderMaterials(parse(colourMaterial("A", "1.0, 0.0, 0.0, 1.0"))));
    ASSERT_EQ(engine->getCustomShaderMaterials().size(), 1u);
    // A copy, because loading A again changes the list that a reference would point into.
    const CustomShaderMaterial first = engine->getCustomShaderMaterials()[0];
    // The number goes up with each record installed: 1001 here and 1002 for the replacement. A
    // reload of the GL resources keeps it, since the record stays and only its program is new.
    EXPECT_EQ(first.userData, 1001);
    // A solid material has base type 0, a transparent one 15.
    EXPECT_EQ(first.baseMaterialType, 0);
    EXPECT_EQ(first.flags, ESF_FOR_SOFTWARE_SKINNING);
    EXPECT_GE(first.materialType, 0);
    EXPECT_NE(first.vertexShaderSource.find("trelvo_mat4_modelViewProjection"), std::string::npos);

    EXPECT_TRUE(geometry->setShaderMaterial("A"));
    EXPECT_STREQ(geometry->getShaderMaterial().c_str(), "A");
    EXPECT_EQ(typeOfNode(), first.materialType);
    expectColour(centre(), 255, 0, 0, "material A");

    // Loading A again replaces its records; the next refresh pass re-applies it.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(engine->loadShaderMaterials(parse(colourMaterial("A", "0.0, 1.0, 0.0, 1.0"))));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: Shader material \"A\" already existed, was replaced by new definition"),
              std::string::npos)
        << err;
    ASSERT_EQ(engine->getCustomShaderMaterials().size(), 1u);
    EXPECT_EQ(engine->getCustomShaderMaterials()[0].userData, 1002);
    EXPECT_NE(engine->getCustomShaderMaterials()[0].pixelShaderSource.find("0.0, 1.0, 0.0"), std::string::npos);
    // One frame ahead of the one that is read, so that the refresh has run and the node already
    // carries the new type.
    frame();
    expectColour(centre(), 0, 255, 0, "replaced A");
    EXPECT_EQ(typeOfNode(), engine->getCustomShaderMaterials()[0].materialType);
    // By now the change has been taken up, so later frames have nothing left to apply.
    EXPECT_FALSE(engine->customShaderMaterialsHaveChanged());

    // A lost context: programs compiled again from the stored sources.
    engine->reloadOpenGLResources();
    EXPECT_EQ(engine->getCustomShaderMaterials()[0].userData, 1002);
    EXPECT_GE(engine->getCustomShaderMaterials()[0].materialType, 0);
    frame();
    expectColour(centre(), 0, 255, 0, "A after recovery");

    // Taking the material away brings the built-in program back.
    geometry->unsetShaderMaterial();
    // The name is emptied as well, so a later refresh does not bring the material back.
    EXPECT_STREQ(geometry->getShaderMaterial().c_str(), "");
    expectColour(centre(), builtIn.r, builtIn.g, builtIn.b, "unset");
}

TEST_F(ShaderMaterialLibraryTest, FailedRecompilationFallsBackToABuiltInProgram)
{
    // Taken before any material is set, as the colour to expect again once the custom program is
    // gone.
    const Pixel builtIn = centre();
    ASSERT_TRUE(engine->loadShaderMaterials(parse(colourMaterial("A", "1.0, 0.0, 0.0, 1.0"))));
    ASSERT_TRUE(geometry->setShaderMaterial("A"));
    expectColour(centre(), 255, 0, 0, "material A");
    const int before = engine->getCustomShaderMaterials()[0].materialType;

    // The driver refuses the program after the context loss.
    engine->editCustomShaderMaterials()[0].pixelShaderSource = "void main() { this does not compile }";
    testing::internal::CaptureStderr();
    engine->reloadOpenGLResources();
    frame();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Failed to recompile one of the shaders of custom shader material A"), std::string::npos)
        << err;
    // -1 marks a record whose program could not be built. The record itself stays in the list.
    EXPECT_EQ(engine->getCustomShaderMaterials()[0].materialType, -1);
    EXPECT_NE(typeOfNode(), before);
    EXPECT_EQ(typeOfNode(), engine->getBuiltInShaderMaterial(EBS_DIFFUSE_SOLID));
    expectColour(centre(), builtIn.r, builtIn.g, builtIn.b, "fallback");
    // The geometry keeps the name although a built-in program draws it.
    EXPECT_STREQ(geometry->getShaderMaterial().c_str(), "A");
}

TEST_F(ShaderMaterialLibraryTest, ApplicationCallbackSetsAUniformReadBack)
{
    ASSERT_TRUE(engine->loadShaderMaterials(parse(kTintMaterial)));
    TintCallback callback;
    geometry->setShaderMaterialOnSetConstantsCallback(&callback);
    ASSERT_TRUE(geometry->setShaderMaterial("Tint"));
    // Captured around the first draw, because the callback makes its invalid call only once.
    testing::internal::CaptureStderr();
    expectColour(centre(), 0, 0, 255, "tint");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: setShaderUniformF: count <= 0"), std::string::npos);
    ASSERT_FALSE(callback.names.empty());
    EXPECT_EQ(callback.names.back(), "Tint");
    // The callback gets an untyped pointer made from an IGeometry, so the cast is needed to
    // compare the same address. A Geometry pointer turned into void* directly could differ.
    EXPECT_EQ(callback.geometry, static_cast<IGeometry*>(geometry));

    // Takes effect with the next frame, without setting the material again, because the callback
    // runs whenever the geometry is drawn.
    callback.tint[0] = 1.0f;
    callback.tint[2] = 0.0f;
    expectColour(centre(), 255, 0, 0, "tint changed");
    engine->reloadOpenGLResources();
    frame();
    expectColour(centre(), 255, 0, 0, "tint after recovery");

    // Without a callback the uniforms are set and nothing else happens.
    geometry->setShaderMaterialOnSetConstantsCallback(nullptr);
    // The count is taken after the callback is removed, and one more frame must not add to it.
    const size_t calls = callback.names.size();
    centre();
    EXPECT_EQ(callback.names.size(), calls);
}

// Asks for each kind of material with hardware skinning on or off, and checks the answer, the type
// on the node and the skinning state afterwards.
TEST_F(ShaderMaterialLibraryTest, SkinningRulesWhenApplying)
{
    ASSERT_TRUE(engine->loadShaderMaterials(
        parse(colourMaterial("SW", "1.0, 0.0, 0.0, 1.0", "forsoftwareskinning") +
              colourMaterial("IND", "0.0, 1.0, 0.0, 1.0", "hardwareskinningindependent") +
              colourMaterial("HW", "0.0, 0.0, 1.0, 1.0", "forhardwareskinning"))));
    // Looks for name and flags together. The -100 for a missing record equals no type on the node,
    // so the comparison fails instead of passing by chance.
    auto typeOf = [this](const std::string& name, int flags) {
        for (const CustomShaderMaterial& r : engine->getCustomShaderMaterials()) {
            if (r.name == name && r.flags == flags)
                return r.materialType;
        }
        return -100;
    };
    // Puts a quad of its own in place of the fixture's node, so that typeOfNode() now looks at
    // this one.
    node = addQuadNode(engine, 2000.0f, -500.0f, vela::video::SColor(255, 255, 255, 0));
    std::unique_ptr<SkinnedGeometry> owned(new SkinnedGeometry(engine, node, true));
    SkinnedGeometry* skinned = owned.get();

    // The answer and the effect are separate. A software material on a hardware-skinned geometry
    // succeeds by switching the geometry to software. The two rows that answer false, IND and HW
    // on a software-skinned geometry, still put the material on the node.
    const struct {
        bool hardware;
        const char* name;
        bool result;
        int appliedFlags;
        bool hardwareAfter;
        const char* message;
    } cases[] = {
        {true, "SW", true, ESF_FOR_SOFTWARE_SKINNING, false, "setShaderMaterial: Forcing SW skinning on geometry (slower!)"},
        {false, "IND", false, ESF_HARDWARE_SKINNING_INDEPENDENT, false,
         "ERROR: setShaderMaterial: Shader material with name \"IND\" found, but not with matching flags."},
        {true, "IND", true, ESF_HARDWARE_SKINNING_INDEPENDENT, true, nullptr},
        {true, "HW", true, ESF_FOR_HARDWARE_SKINNING, true, nullptr},
        {false, "HW", false, ESF_FOR_HARDWARE_SKINNING, false, "but not with matching flags"},
    };
    setGlobalLogLevel(0);
    for (const auto& c : cases) {
        // Set for every row, since the call may have changed it in the row before.
        skinned->hardware = c.hardware;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool result = engine->setShaderMaterial(skinned, c.name, true);
        // Both streams are joined, so it does not matter which of them a message is written to.
        const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(typeOfNode(), typeOf(c.name, c.appliedFlags)) << c.name;
        EXPECT_EQ(skinned->hardware, c.hardwareAfter) << c.name;
        EXPECT_STREQ(skinned->getShaderMaterial().c_str(), c.name);
        // A null message means that the output is not checked, not that there must be none.
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
    const int before = typeOfNode();
    testing::internal::CaptureStderr();
    // With an unknown name nothing is applied: the node keeps its type and the geometry the name
    // HW from the last row, although that row answered false.
    EXPECT_FALSE(engine->setShaderMaterial(skinned, "none", true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "ERROR: setShaderMaterial: No shader material with name \"none\" loaded"),
              std::string::npos);
    EXPECT_EQ(typeOfNode(), before);
    EXPECT_STREQ(skinned->getShaderMaterial().c_str(), "HW");
}

TEST_F(ShaderMaterialLibraryTest, LoadFailuresAndThreads)
{
    const std::string folder = tempPath("");
    std::ofstream(folder + "a.vert") << kVertex;
    // The array size is a placeholder that is no GLSL constant, so this compiles only once the
    // engine has put a number in its place. The stored source is checked for b[48] below.
    std::ofstream(folder + "bones.frag")
        << "uniform float b[TRELVO_DEFINE_MAX_BONES];\nvoid main() { gl_FragColor = vec4(b[0]); }\n";
    std::ofstream(folder + "m.xml")
        << "<ShaderMaterials><ShaderMaterial name=\"F\"><Type>transparent</Type><Pass>"
           "<VertexShader filename=\"a.vert\"/><FragmentShader filename=\"bones.frag\"/></Pass></ShaderMaterial>"
           "<ShaderMaterial name=\"G\"><Type>solid</Type><Pass><VertexShader filename=\"missing.vert\"/>"
           "<FragmentShader filename=\"bones.frag\"/></Pass></ShaderMaterial></ShaderMaterials>";
    std::vector<ShaderMaterialDefinition> definitions;
    // Reading the document succeeds although one shader file does not exist. That file is missed
    // only when the materials are loaded, and it is looked for in the folder of the document.
    ASSERT_TRUE(EngineRenderer::loadShaderMaterialsFromPath(Path::fromUTF8((folder + "m.xml").c_str()), definitions));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine->loadShaderMaterials(definitions));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Could not open file '" + folder + "missing.vert'"), std::string::npos) << err;
    // The first definition stays installed, the failing one adds nothing.
    ASSERT_NE(record("F"), nullptr);
    EXPECT_EQ(record("G"), nullptr);
    EXPECT_EQ(record("F")->baseMaterialType, 15);
    EXPECT_NE(record("F")->pixelShaderSource.find("b[48]"), std::string::npos);

    testing::internal::CaptureStderr();
    // The text ends up inside vec4(...), so the document parses and the compiler refuses it.
    EXPECT_FALSE(engine->loadShaderMaterials(parse(colourMaterial("X", "this is not glsl"))));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: Failed to compile one of the shaders"),
              std::string::npos);
    EXPECT_EQ(record("X"), nullptr);
    // An empty list counts as success.
    EXPECT_TRUE(engine->loadShaderMaterials({}));

    // Starts as true, so the false expected below must come from the call.
    bool answer = true;
    testing::internal::CaptureStderr();
    // vec4(1.0) is valid GLSL, which leaves the thread as the reason for the refusal. The join
    // comes before the answer is read, so the two threads never touch it at the same time.
    std::thread([&] { answer = engine->loadShaderMaterials(parse(colourMaterial("T", "1.0"))); }).join();
    EXPECT_FALSE(answer);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: Shaders must be loaded in the renderer thread"),
              std::string::npos);
    EXPECT_EQ(record("T"), nullptr);
}

}  // namespace
}  // namespace trelvo

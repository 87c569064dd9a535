/*
 * Builds small shader material XML documents as strings, loads them through EngineRenderer and
 * compares the success flag, the definitions and the logged messages with tables of expected
 * results. String builders wrap shader elements into a one-material document, and a helper loads
 * it while capturing both output streams, so results and wording can be checked together. The log
 * level is global state: the fixture sets it to 0 and puts it back, while the timing test has no
 * fixture and sets it by hand. The flag parser and the bone token replacement are also called
 * directly.
 */
#include <gtest/gtest.h>

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Shaders/ShaderMaterial.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/HostileModels.h"

namespace trelvo {
namespace {

// A document with one material whose pass holds the given shader elements.
std::string oneMaterial(const std::string& shaders, const std::string& type = "solid",
                        const std::string& root = "ShaderMaterials")
{
    // The arguments go in raw, without XML escaping, so a test can pass markup, CDATA or stray
    // whitespace. A missing name, a missing Type or a second Pass can't be expressed here, which
    // is why those cases spell out the whole document.
    return "<" + root + "><ShaderMaterial name=\"M\"><Type>" + type + "</Type><Pass>" + shaders +
           "</Pass></ShaderMaterial></" + root + ">";
}

std::string vs(const std::string& flags, const std::string& text = "void main(){}")
{
    // Empty flags leave the attribute out altogether instead of writing flags="". Such a shader
    // counts as a software skinning one: the first pairing case expects its entry under key 2.
    return "<VertexShader" + (flags.empty() ? std::string() : " flags=\"" + flags + "\"") + ">" + text +
           "</VertexShader>";
}

std::string fs(const std::string& flags, const std::string& text = "void main(){gl_FragColor=vec4(1.0);}")
{
    return "<FragmentShader" + (flags.empty() ? std::string() : " flags=\"" + flags + "\"") + ">" + text +
           "</FragmentShader>";
}

struct Parsed {
    bool ok = false;
    std::vector<ShaderMaterialDefinition> definitions;
    std::string err;
    std::string out;
};

// GoogleTest allows one capture per stream at a time, so a caller must not be capturing when it
// calls this. Both captures end before returning, which lets later failure messages reach the
// console.
Parsed parse(const std::string& text)
{
    Parsed p;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    p.ok = EngineRenderer::loadShaderMaterialsFromString(text, p.definitions);
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

class ShaderMaterialParser : public ::testing::Test {
protected:
    void SetUp() override
    {
        level = getLogLevel();
        // Level 0 lets through the info lines and warnings that the tests below search for.
        setGlobalLogLevel(0);
    }
    // Runs even when a failed ASSERT leaves the test body early, so level 0 doesn't leak into
    // later tests.
    void TearDown() override { setGlobalLogLevel(level); }
    int level = 1;
};

TEST_F(ShaderMaterialParser, DocumentRulesAndTheirMessages)
{
    // Two flagless shaders that match each other, so a failing case built on them breaks just the
    // rule it is about.
    const std::string pair = vs("") + fs("");
    // The accepted rows show how strict each word is: the root element's name ignores case, while
    // the type is trimmed but case-sensitive, so " transparent\n" passes and "Solid" fails.
    const struct {
        std::string text;
        bool ok;
        // Null for accepted documents, which skips both message checks in the loop.
        const char* message;
    } cases[] = {
        {oneMaterial(pair), true, nullptr},
        {oneMaterial(pair, "solid", "shadermaterials"), true, nullptr},
        {oneMaterial(pair, "solid", "SHADERMATERIALS"), true, nullptr},
        {oneMaterial(pair, " transparent\n"), true, nullptr},
        {oneMaterial(pair, "Solid"), false, "ERROR: Shader material type must be \"solid\" or \"transparent\""},
        {oneMaterial(pair, "solid", "Materials"), false, "ERROR: Root element must be <ShaderMaterials>"},
        {"<ShaderMaterials/>", false, "ERROR: Must have at least one <ShaderMaterial> element"},
        {"<ShaderMaterials><ShaderMaterial><Type>solid</Type><Pass>" + pair + "</Pass></ShaderMaterial></ShaderMaterials>",
         false, "ERROR: <ShaderMaterial> must have a \"name\" attribute"},
        {"<ShaderMaterials><ShaderMaterial name=\"M\"><Pass>" + pair + "</Pass></ShaderMaterial></ShaderMaterials>",
         false, "ERROR: Shader material must have a <Type> element (should be \"solid\" or \"transparent\")"},
        {"<ShaderMaterials><ShaderMaterial name=\"M\"><Type>solid</Type></ShaderMaterial></ShaderMaterials>", false,
         "ERROR: Shader material must have a <Pass> element"},
        {"<ShaderMaterials><ShaderMaterial name=\"M\"><Type>solid</Type><Pass>" + pair + "</Pass><Pass>" + pair +
             "</Pass></ShaderMaterial></ShaderMaterials>",
         false, "ERROR: Shader material may only have one <Pass> element, multi-pass rendering not yet supported."},
        {"<ShaderMaterials><ShaderMaterial name=\"A\"><Type>solid</Type><Pass>" + pair +
             "</Pass></ShaderMaterial><ShaderMaterial name=\"A\"><Type>solid</Type><Pass>" + pair +
             "</Pass></ShaderMaterial></ShaderMaterials>",
         false, "ERROR: Duplicate shader material name not allowed (\"A\")"},
        {oneMaterial(vs("")), false, "ERROR: Must give at least one VertexShader and FragmentShader element"},
        {oneMaterial(vs("") + vs("") + fs("") + fs("") + fs("")), false,
         "ERROR: More fragment shaders than vertex shaders"},
        {oneMaterial("<VertexShader filename=\"a.vert\">void main(){}</VertexShader>" + fs("")), false,
         "ERROR: Must define (either) VertexShader \"filename\" attribute or inline the shader source code"},
        {oneMaterial(vs("") + "<FragmentShader/>"), false,
         "ERROR: Must define (either) FragmentShader \"filename\" attribute or inline the shader source code"},
        {oneMaterial(vs("forhardwareskinning | forsoftwareskinning") + fs("")), false,
         "ERROR: Shader flags ForHardwareSkinning/ForSoftwareSkinning/HardwareSkinningIndependent are mutually "
         "exclusive"},
        {oneMaterial(vs("ForHardwareSkinning") + fs("ForSoftwareSkinning")), false,
         "ERROR: Didn't find any vertex/fragment shader combination whose flags matched"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text << "\n" << p.err;
        if (c.message) {
            EXPECT_NE(p.err.find(c.message), std::string::npos) << c.text << "\n" << p.err;
        }
        // Errors raised inside one material are followed by a summary line; the three filtered
        // here concern the document as a whole. The "<" in the second filter matters: without it,
        // "Must give at least one VertexShader", a material error, could too easily be confused
        // with the missing <ShaderMaterial> error.
        if (!c.ok && c.message && std::string(c.message).find("Root") == std::string::npos &&
            std::string(c.message).find("at least one <Shader") == std::string::npos &&
            std::string(c.message).find("Duplicate") == std::string::npos) {
            // Materials are numbered from 1, and each document that gets this far holds a single
            // one.
            EXPECT_NE(p.err.find("ERROR: Failed to parse ShaderMaterial 1 (out of 1), see previous errors"),
                      std::string::npos)
                << c.text;
        }
    }
    const Parsed solid = parse(oneMaterial(pair, " transparent\n"));
    // An ASSERT, because the lines below index element 0.
    ASSERT_EQ(solid.definitions.size(), 1u);
    EXPECT_EQ(solid.definitions[0].type, 1);
    EXPECT_EQ(solid.definitions[0].name, "M");
    // A document loaded from a string has no folder to resolve file names against.
    EXPECT_TRUE(solid.definitions[0].basePath.empty());
}

TEST_F(ShaderMaterialParser, FlagWords)
{
    // Words are split at "|", trimmed and compared without case. Repeating a word is fine, two
    // different skinning words are an error, and an unknown word is ignored beside a known one.
    // With no known word left, the result is software skinning plus an info line.
    const struct {
        const char* attribute;
        bool ok;
        // Not compared when ok is false; the 0 there is a filler.
        int flag;
        bool info;
    } cases[] = {
        {"ForHardwareSkinning | forhardwareskinning", true, ESF_FOR_HARDWARE_SKINNING, false},
        {" FORSOFTWARESKINNING ", true, ESF_FOR_SOFTWARE_SKINNING, false},
        {"hardwareskinningindependent|hardwareskinningindependent", true, ESF_HARDWARE_SKINNING_INDEPENDENT, false},
        {"forhardwareskinning|forsoftwareskinning", false, 0, false},
        {"hardwareskinningindependent | ForHardwareSkinning", false, 0, false},
        {"somethingelse", true, ESF_FOR_SOFTWARE_SKINNING, true},
        {"", true, ESF_FOR_SOFTWARE_SKINNING, true},
        {"forhardwareskinning|bogus", true, ESF_FOR_HARDWARE_SKINNING, false},
    };
    for (const auto& c : cases) {
        // Reset for each case to a value that differs from the software and independent results,
        // so those rows pass only if parse really wrote the flag.
        ESHADER_FLAGS flag = ESF_FOR_HARDWARE_SKINNING;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = ShaderMaterialFlags::parse(c.attribute, flag);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.ok) << c.attribute;
        if (c.ok)
            EXPECT_EQ(static_cast<int>(flag), c.flag) << c.attribute;
        else
            EXPECT_NE(err.find("mutually exclusive"), std::string::npos) << c.attribute;
        EXPECT_EQ(out.find("No HW skinning related shader flag set") != std::string::npos, c.info) << c.attribute;
    }
    ESHADER_FLAGS flag;
    testing::internal::CaptureStdout();
    ShaderMaterialFlags::parse(" Bogus ", flag);
    // The message quotes the attribute trimmed and in lower case: " Bogus " appears as (bogus).
    EXPECT_NE(testing::internal::GetCapturedStdout().find("assuming ForSoftwareSkinning for backward compatibility (bogus)"),
              std::string::npos);
}

TEST_F(ShaderMaterialParser, PairingEntriesAndWarnings)
{
    const struct {
        std::string shaders;
        // Keys expected in the pass, as flag values: 1 hardware, 2 software, 4 independent. In the
        // second case one independent fragment shader serves both vertex shaders, giving keys 1
        // and 4 and leaving nothing to warn about.
        std::vector<int> entries;
        // (entry, fragment text) of each entry, in entry order.
        std::vector<std::string> fragments;
        // Null means that no warning at all may be logged.
        const char* warning;
    } cases[] = {
        {vs("") + vs("") + fs(""), {2}, {""}, "Warning: 1 vertex shaders ignored because they didn't match a fragment shader (mind the flags)"},
        {vs("forhardwareskinning") + vs("hardwareskinningindependent") + fs("hardwareskinningindependent", "i"),
         {1, 4}, {"i", "i"}, nullptr},
        // Two fragment shaders need two vertex shaders; the software pair takes the independent one.
        {vs("forhardwareskinning") + vs("forsoftwareskinning") + fs("hardwareskinningindependent", "i") +
             fs("forsoftwareskinning", "s"),
         {1, 2}, {"i", "i"}, "Warning: 1 fragment shaders ignored because they didn't match a vertex shader (mind the flags)"},
        {vs("forhardwareskinning") + vs("forsoftwareskinning") + fs("forhardwareskinning", "h") +
             fs("forsoftwareskinning", "s"),
         {1, 2}, {"h", "s"}, nullptr},
        {vs("hardwareskinningindependent") + fs("hardwareskinningindependent", "i"), {4}, {"i"}, nullptr},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(oneMaterial(c.shaders));
        ASSERT_TRUE(p.ok) << c.shaders << p.err;
        ASSERT_EQ(p.definitions.size(), 1u);
        const ShaderMaterialPass& pass = p.definitions[0].passes.at(0);
        std::vector<int> entries = c.entries;
        std::sort(entries.begin(), entries.end());
        // Equal sizes, together with finding each expected key below, rule out extra entries.
        ASSERT_EQ(pass.size(), entries.size()) << c.shaders;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const auto it = pass.find(static_cast<ESHADER_FLAGS>(c.entries[i]));
            ASSERT_NE(it, pass.end()) << c.shaders;
            // One-letter texts mark the fragment shader that should have been chosen; an empty
            // string stands for the default text and isn't compared.
            if (c.fragments[i].size() == 1) {
                EXPECT_EQ(it->second.first.text, c.fragments[i]) << c.shaders << " entry " << c.entries[i];
            }
        }
        if (c.warning)
            EXPECT_NE(p.err.find(c.warning), std::string::npos) << c.shaders << p.err;
        else
            EXPECT_EQ(p.err.find("Warning:"), std::string::npos) << c.shaders << p.err;
    }
}

TEST_F(ShaderMaterialParser, InlineTextIsTrimmedAndFilesResolveAgainstTheDocumentFolder)
{
    // CDATA lets the "<" in the fragment code through the XML parser.
    const Parsed inlined = parse(oneMaterial(vs("", "\n\t  void main(){}  \n") + fs("", "<![CDATA[void main(){ if (1 < 2) {} }]]>")));
    ASSERT_TRUE(inlined.ok) << inlined.err;
    const auto& entry = inlined.definitions[0].passes[0].begin()->second;
    // In an entry, second is the vertex shader and first the fragment shader.
    EXPECT_EQ(entry.second.text, "void main(){}");
    EXPECT_EQ(entry.first.text, "void main(){ if (1 < 2) {} }");

    // A writable array, since mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/trelvo-shadermaterial-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/materials.xml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded. Neither a.vert nor a.frag is created: loading the document must succeed
    // without them.
    std::ofstream(file) << oneMaterial("<VertexShader filename=\"a.vert\"/><FragmentShader filename=\"a.frag\"/>");
    std::vector<ShaderMaterialDefinition> definitions;
    ASSERT_TRUE(EngineRenderer::loadShaderMaterialsFromPath(Path::fromUTF8(file.c_str()), definitions));
    ASSERT_EQ(definitions.size(), 1u);
    const auto& files = definitions[0].passes[0].begin()->second;
    // The name stays as written in the document; joining it with basePath gives the full path.
    EXPECT_STREQ(files.second.file.asUTF8(), "a.vert");
    EXPECT_TRUE(files.second.text.empty());
    EXPECT_EQ(definitions[0].basePath.join(files.first.file).asUTF8(), std::string(folder) + "/a.frag");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(EngineRenderer::loadShaderMaterialsFromPath(Path::fromUTF8((std::string(folder) + "/none.xml").c_str()),
                                                             definitions));
    const std::string err = testing::internal::GetCapturedStderr();
    // The vector still held the material from the first load, so a failed load must also clear it.
    EXPECT_TRUE(definitions.empty());
    EXPECT_NE(err.find("unable to parse file"), std::string::npos) << err;
    common::removeDirectory(Path::fromUTF8(folder));
}

// Long lists cost linear time: 20,000 materials, or one pass of 20,000 shaders.
TEST(ShaderMaterialParserSizes, LongListsParseInLinearTime)
{
    std::string many = "<ShaderMaterials>";
    for (int i = 0; i < 20000; ++i)
        many += "<ShaderMaterial name=\"M" + std::to_string(i) + "\"><Type>solid</Type><Pass>" + vs("") + fs("") +
                "</Pass></ShaderMaterial>";
    many += "</ShaderMaterials>";
    std::string shaders;
    for (int i = 0; i < 20000; ++i)
        shaders += vs("");
    const struct {
        const char* what;
        std::string text;
        size_t definitions;
    } cases[] = {
        {"many materials", many, 20000},
        {"many shaders in a pass", oneMaterial(shaders + fs("")), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only EXPECT checks follow in this loop, so the reset to 1 is reached even when one
        // fails.
        setGlobalLogLevel(3);
        // CPU time of this thread, so time spent waiting for other processes doesn't count.
        const double cpuBefore = hostile::threadCpuSeconds();
        std::vector<ShaderMaterialDefinition> definitions;
        EXPECT_TRUE(EngineRenderer::loadShaderMaterialsFromString(c.text, definitions));
        // Positional lookups took tens of seconds here.
        EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(4.0));
        EXPECT_EQ(definitions.size(), c.definitions);
        setGlobalLogLevel(1);
    }
    // A duplicate name far down the list is still found.
    std::vector<ShaderMaterialDefinition> definitions;
    testing::internal::CaptureStderr();
    // The 18 characters cut off are the closing </ShaderMaterials> tag. A second M7 is appended
    // and the root closed again, so the clash is between the eighth material and the last.
    EXPECT_FALSE(EngineRenderer::loadShaderMaterialsFromString(
        many.substr(0, many.size() - 18) +
            "<ShaderMaterial name=\"M7\"><Type>solid</Type><Pass>" + vs("") + fs("") + "</Pass></ShaderMaterial>" +
            "</ShaderMaterials>",
        definitions));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Duplicate shader material name not allowed (\"M7\")"),
              std::string::npos);
}

TEST(ShaderMaterialBoneToken, ReplacedOnlyWhereNoLetterTouchesIt)
{
    // Digits and underscores don't block the replacement, only letters do: in
    // "1TRELVO_DEFINE_MAX_BONES2" the token becomes 48 between 1 and 2, giving "1482".
    const struct {
        const char* source;
        const char* replaced;
    } cases[] = {
        {"uniform mat4 bones[TRELVO_DEFINE_MAX_BONES];", "uniform mat4 bones[48];"},
        {"#define N _TRELVO_DEFINE_MAX_BONES_", "#define N _48_"},
        {"xTRELVO_DEFINE_MAX_BONES", "xTRELVO_DEFINE_MAX_BONES"},
        {"TRELVO_DEFINE_MAX_BONESx", "TRELVO_DEFINE_MAX_BONESx"},
        {"a(TRELVO_DEFINE_MAX_BONES,TRELVO_DEFINE_MAX_BONES)", "a(48,48)"},
        {"TRELVO_DEFINE_MAX_BONES", "48"},
        {"1TRELVO_DEFINE_MAX_BONES2", "1482"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceMaxBonesToken(c.source), c.replaced) << c.source;
}

}  // namespace
}  // namespace trelvo

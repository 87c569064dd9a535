// Shader-material documents: parsing into definitions and pairing the vertex
// and fragment shaders of a pass by their skinning flags. No renderer state.
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Shaders/ShaderMaterial.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

namespace trelvo {

namespace {

// Runs parallel to kFlagValues, so both must keep the same order. The words are lower case because
// parse lowers the attribute before comparing.
const char* const kFlagWords[3] = {"forhardwareskinning", "forsoftwareskinning", "hardwareskinningindependent"};
const ESHADER_FLAGS kFlagValues[3] = {ESF_FOR_HARDWARE_SKINNING, ESF_FOR_SOFTWARE_SKINNING,
                                      ESF_HARDWARE_SKINNING_INDEPENDENT};

// ASCII letters only. Digits and underscores do not count, which decides when replaceMaxBonesToken
// leaves a token alone.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

typedef std::vector<ShaderSource> SourceList;

// Index of the first source whose flag is one of the accepted ones, or -1.
int firstWith(const SourceList& list, int accepted)
{
    // accepted is a mask, so several flags can be allowed at once. Among those, the order of the
    // list decides and not the order of the flags.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].flags & accepted)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// Case and the spaces around each word do not matter, and unknown words are ignored.
// "ForHardwareSkinning | HardwareSkinningIndependent" finds two kinds and fails, leaving out as it
// was.
bool ShaderMaterialFlags::parse(const std::string& attribute, ESHADER_FLAGS& out)
{
    std::string text = attribute;
    common::trim(text);
    text = common::toLower(text);
    std::vector<std::string> pieces;
    common::split(text, "|", &pieces);
    // A set, so that the same word given twice counts as one kind and is accepted.
    std::set<int> found;
    for (std::string piece : pieces) {
        common::trim(piece);
        for (int k = 0; k < 3; ++k) {
            if (piece == kFlagWords[k])
                found.insert(kFlagValues[k]);
        }
    }
    if (found.size() > 1) {
        logError("Shader flags ForHardwareSkinning/ForSoftwareSkinning/HardwareSkinningIndependent are mutually "
                 "exclusive");
        return false;
    }
    // A missing attribute and one with only unknown words both end here and succeed as software
    // skinning.
    if (found.empty()) {
        logInfo("No HW skinning related shader flag set (ForHardwareSkinning/ForSoftwareSkinning/"
                "HardwareSkinningIndependent), assuming ForSoftwareSkinning for backward compatibility (%s)",
                text.c_str());
        out = ESF_FOR_SOFTWARE_SKINNING;
        return true;
    }
    out = static_cast<ESHADER_FLAGS>(*found.begin());
    return true;
}

// Copies the source piece by piece. "bones[TRELVO_DEFINE_MAX_BONES]" becomes "bones[48]", while
// "TRELVO_DEFINE_MAX_BONESX" stays as it is.
std::string replaceMaxBonesToken(const std::string& source)
{
    static const std::string token = "TRELVO_DEFINE_MAX_BONES";
    const std::string limit = std::to_string(kShaderMaxBones);
    std::string out;
    out.reserve(source.size());
    size_t from = 0;
    for (;;) {
        const size_t at = source.find(token, from);
        if (at == std::string::npos)
            break;
        const size_t end = at + token.size();
        // The neighbours are read from the source and not from out, so earlier replacements cannot
        // affect the test.
        const bool letterBefore = at > 0 && isLetter(source[at - 1]);
        const bool letterAfter = end < source.size() && isLetter(source[end]);
        out.append(source, from, at - from);
        out += (letterBefore || letterAfter) ? token : limit;
        // The search goes on behind the token even when it was left in place; otherwise the same
        // spot would be found forever.
        from = end;
    }
    out.append(source, from, std::string::npos);
    return out;
}

// Makes at most one pair per skinning kind. A vertex shader is used up by its pair, but a fragment
// shader may serve several: with a hardware and a software vertex shader and one independent
// fragment shader, steps one and three both take that fragment shader.
bool EngineRenderer::pairShaders(const std::vector<ShaderSource>& vertexShaders,
                                 const std::vector<ShaderSource>& fragmentShaders, ShaderMaterialPass& pass)
{
    SourceList vertices = vertexShaders;
    const SourceList& fragments = fragmentShaders;
    // Only counts leftovers for the warning below; the pairing itself searches the full fragment
    // list.
    SourceList unused = fragmentShaders;
    // The order of the steps matters. A single independent vertex shader with an independent
    // fragment shader is taken by the second step, so the third finds none left. A second
    // independent vertex shader would become the software entry.
    const struct {
        int vertexFlags;
        int fragmentFlags;
        ESHADER_FLAGS entry;
    } steps[3] = {
        {ESF_FOR_HARDWARE_SKINNING, ESF_FOR_HARDWARE_SKINNING | ESF_HARDWARE_SKINNING_INDEPENDENT,
         ESF_FOR_HARDWARE_SKINNING},
        {ESF_HARDWARE_SKINNING_INDEPENDENT, ESF_HARDWARE_SKINNING_INDEPENDENT, ESF_HARDWARE_SKINNING_INDEPENDENT},
        {ESF_FOR_SOFTWARE_SKINNING | ESF_HARDWARE_SKINNING_INDEPENDENT,
         ESF_FOR_SOFTWARE_SKINNING | ESF_HARDWARE_SKINNING_INDEPENDENT, ESF_FOR_SOFTWARE_SKINNING},
    };
    pass.clear();
    for (const auto& step : steps) {
        const int v = firstWith(vertices, step.vertexFlags);
        if (v < 0)
            continue;
        const int f = firstWith(fragments, step.fragmentFlags);
        if (f < 0)
            continue;
        // The pair must be copied before the erase, as v is an index into the list being
        // shortened.
        pass[step.entry] = std::make_pair(fragments[static_cast<size_t>(f)], vertices[static_cast<size_t>(v)]);
        const ESHADER_FLAGS used = fragments[static_cast<size_t>(f)].flags;
        vertices.erase(vertices.begin() + v);
        // A fragment shader shared by two steps has already left this list the second time, so
        // finding nothing is normal here.
        const int u = firstWith(unused, used);
        if (u >= 0)
            unused.erase(unused.begin() + u);
    }
    // One pair is enough for success. Shaders left without a partner only cause warnings.
    if (pass.empty()) {
        logError("Didn't find any vertex/fragment shader combination whose flags matched");
        return false;
    }
    if (!vertices.empty())
        logWarning("%u vertex shaders ignored because they didn't match a fragment shader (mind the flags)",
                   static_cast<unsigned>(vertices.size()));
    if (!unused.empty())
        logWarning("%u fragment shaders ignored because they didn't match a vertex shader (mind the flags)",
                   static_cast<unsigned>(unused.size()));
    return true;
}

// q is the path of the pass element. The shaders are read into two lists first and paired only
// when all of them were valid.
bool EngineRenderer::parseShaderMaterialPass(xml::IXml& document, const std::string& q, ShaderMaterialPass& pass)
{
    const int vertexCount = document.getNodeCount(q + "/VertexShader");
    const int fragmentCount = document.getNodeCount(q + "/FragmentShader");
    if (vertexCount < 1 || fragmentCount < 1) {
        logError("Must give at least one VertexShader and FragmentShader element");
        return false;
    }
    // Each pair uses up a vertex shader, so surplus fragment shaders could never all be used.
    // Fewer fragment than vertex shaders is allowed, since they can be shared.
    if (fragmentCount > vertexCount) {
        logError("More fragment shaders than vertex shaders");
        return false;
    }
    SourceList lists[2];
    const char* const kinds[2] = {"VertexShader", "FragmentShader"};
    for (int kind = 0; kind < 2; ++kind) {
        // Each shader element on its own: positional XPaths would cost the list's length each.
        const bool read = document.forEachElement((q + "/" + kinds[kind]).c_str(), [&](xml::IXml& element) {
            // The callback gets each shader as a document of its own, so the path starts at the
            // shader element and not at q.
            const char* const path = kind == 0 ? "/VertexShader" : "/FragmentShader";
            ShaderSource source;
            const std::string file = element.getAttribute(path, "filename");
            source.file = Path::fromUTF8(file.c_str());
            source.text = element.getString(path);
            if (!ShaderMaterialFlags::parse(element.getAttribute(path, "flags"), source.flags))
                return false;
            // Equal answers mean that both the file name and the text are there or both are
            // missing; exactly one must be given.
            if (file.empty() == source.text.empty()) {
                logError("Must define (either) %s \"filename\" attribute or inline the shader source code",
                         kinds[kind]);
                return false;
            }
            if (!file.empty())
                source.text.clear();
            lists[kind].push_back(source);
            return true;
        });
        if (!read)
            return false;
    }
    return pairShaders(lists[0], lists[1], pass);
}

// p is the path of the material element. On failure the definition may be partly filled, so the
// caller must not use it.
bool EngineRenderer::parseShaderMaterial(xml::IXml& document, const std::string& p,
                                         ShaderMaterialDefinition& definition)
{
    definition.name = document.getAttribute(p.c_str(), "name");
    if (definition.name.empty()) {
        logError("<ShaderMaterial> must have a \"name\" attribute");
        return false;
    }
    if (document.getNodeCount(p + "/Type") != 1) {
        logError("Shader material must have a <Type> element (should be \"solid\" or \"transparent\")");
        return false;
    }
    const std::string type = document.getString((p + "/Type").c_str());
    // The comparison is exact, unlike that of the shader flags: "Solid" is rejected.
    if (type == "solid") {
        definition.type = 0;
    } else if (type == "transparent") {
        definition.type = 1;
    } else {
        logError("Shader material type must be \"solid\" or \"transparent\"");
        return false;
    }
    const int passes = document.getNodeCount(p + "/Pass");
    if (passes < 1) {
        logError("Shader material must have a <Pass> element");
        return false;
    }
    if (passes > 1) {
        logError("Shader material may only have one <Pass> element, multi-pass rendering not yet supported. Drop "
                 "us an e-mail if you have a good use case!");
        return false;
    }
    ShaderMaterialPass pass;
    if (!parseShaderMaterialPass(document, p + "/Pass[1]", pass)) {
        logError("Failed to parse pass, see previous errors");
        return false;
    }
    // Leaves exactly one pass, the one that loadShaderMaterials compiles. basePath is not set here
    // but by loadShaderMaterialsFromPath.
    definition.passes.assign(1, pass);
    return true;
}

// Appends to definitions and stops at the first bad material. If the second of three fails, the
// first stays in the list, so callers must go by the result and not by whether the list is empty.
bool EngineRenderer::loadShaderMaterialsFromDocument(xml::IXml& document,
                                                     std::vector<ShaderMaterialDefinition>& definitions)
{
    if (document.getNodeCount("/ShaderMaterials") < 1) {
        logError("Root element must be <ShaderMaterials>");
        return false;
    }
    const int count = document.getNodeCount("/ShaderMaterials/ShaderMaterial");
    if (count < 1) {
        logError("Must have at least one <ShaderMaterial> element");
        return false;
    }
    // Each material on its own, names checked against a set: linear in the number of materials.
    std::unordered_set<std::string> names;
    // Names already in the list count as taken too, although both loaders below pass in a cleared
    // one.
    for (const ShaderMaterialDefinition& seen : definitions)
        names.insert(seen.name);
    // Used only for the error message, where materials count from 1.
    int i = 0;
    return document.forEachElement("/ShaderMaterials/ShaderMaterial", [&](xml::IXml& element) {
        ++i;
        ShaderMaterialDefinition definition;
        if (!parseShaderMaterial(element, "/ShaderMaterial", definition)) {
            logError("Failed to parse ShaderMaterial %d (out of %d), see previous errors", i, count);
            return false;
        }
        // insert reports false in second when the name was there already, so one lookup both
        // checks and records it.
        if (!names.insert(definition.name).second) {
            logError("Duplicate shader material name not allowed (\"%s\")", definition.name.c_str());
            return false;
        }
        definitions.push_back(definition);
        return true;
    });
}

// Shader file names in a document are relative to the folder it lies in, so that folder is written
// to every definition once parsing is done.
bool EngineRenderer::loadShaderMaterialsFromPath(const Path& path, std::vector<ShaderMaterialDefinition>& definitions)
{
    definitions.clear();
    std::unique_ptr<xml::IXml> document(xml::createXml(true));
    if (!document->loadFromFile(path, true)) {
        definitions.clear();
        return false;
    }
    const bool ok = loadShaderMaterialsFromDocument(*document, definitions);
    Path folder;
    path.getBasePath(folder);
    for (ShaderMaterialDefinition& definition : definitions)
        definition.basePath = folder;
    return ok;
}

// basePath stays empty here, so loadShaderMaterials uses shader file names as they are written.
bool EngineRenderer::loadShaderMaterialsFromString(const std::string& text,
                                                   std::vector<ShaderMaterialDefinition>& definitions)
{
    definitions.clear();
    std::unique_ptr<xml::IXml> document(xml::createXml(true));
    // The size is checked first because loadFromMemory takes an int; a longer text would not
    // survive the cast.
    if (text.size() > 0x7fffffff || !document->loadFromMemory(text.data(), static_cast<int>(text.size()), true)) {
        definitions.clear();
        return false;
    }
    return loadShaderMaterialsFromDocument(*document, definitions);
}

}  // namespace trelvo

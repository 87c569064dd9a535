#ifndef TRELVO_RENDERING_SHADERMATERIAL_H
#define TRELVO_RENDERING_SHADERMATERIAL_H

// Application GLSL materials: what a shader-material document describes and
// what the engine renderer keeps once a pair of shaders is compiled.

#include <trelvo/Path.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {

// The skinning a shader is written for; one value per shader.
enum ESHADER_FLAGS {
    ESF_FOR_HARDWARE_SKINNING = 1,
    ESF_FOR_SOFTWARE_SKINNING = 2,
    ESF_HARDWARE_SKINNING_INDEPENDENT = 4
};

// One vertex or fragment shader as written: a file name or inline text.
struct ShaderSource {
    Path file;
    std::string text;
    ESHADER_FLAGS flags = ESF_FOR_SOFTWARE_SKINNING;
};

// Per skinning flag, the (fragment, vertex) pair drawn with it.
typedef std::map<ESHADER_FLAGS, std::pair<ShaderSource, ShaderSource>> ShaderMaterialPass;

struct ShaderMaterialDefinition {
    // Folder that shader file names are resolved against; empty for a text.
    Path basePath;
    std::string name;
    std::vector<ShaderMaterialPass> passes;
    // 0 solid, 1 transparent.
    int32_t type = 0;
};

// One compiled shader pair.
struct CustomShaderMaterial {
    std::string pixelShaderSource;
    int32_t baseMaterialType = 0;
    // -1 when the program is gone (a recompilation failed).
    int32_t materialType = -1;
    std::string name;
    int32_t userData = 0;
    ESHADER_FLAGS flags = ESF_FOR_SOFTWARE_SKINNING;
    std::string vertexShaderSource;
};

struct ShaderMaterialFlags {
    // The flag of a "flags" attribute; false (and an error line) when it names
    // more than one kind of skinning.
    static bool parse(const std::string& attribute, ESHADER_FLAGS& out);
};

// The bone limit of hardware-skinning programs.
const int kShaderMaxBones = 48;

// Replaces every TRELVO_DEFINE_MAX_BONES that no letter touches by the bone limit.
std::string replaceMaxBonesToken(const std::string& source);

}  // namespace trelvo

#endif

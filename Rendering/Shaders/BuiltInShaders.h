#ifndef TRELVO_RENDERING_BUILTINSHADERS_H
#define TRELVO_RENDERING_BUILTINSHADERS_H

// The renderer's own GLSL programs: the camera background, the point and line
// nodes, occlusion and the textured geometry families.

#include <string>
#include <vector>

namespace vela {
namespace video {
class IShaderConstantSetCallBack;
}
}  // namespace vela

namespace trelvo {

struct BuiltInShader {
    std::string description = "no description set!";
    std::string vertexShaderSource;
    std::string pixelShaderSource;
    // -2 not compiled yet, -1 compilation failed.
    int materialType = -2;
    // 0 solid or 15 transparent vertex alpha.
    int baseMaterialType = 0;
    int fallbackIndex = -1;
    vela::video::IShaderConstantSetCallBack* callback = nullptr;
    bool compilePending = true;
    bool compileAtStart = false;
};

enum EBuiltInShader {
    EBS_CAMERA_RGB = 0,
    EBS_CAMERA_BGR = 1,
    EBS_CAMERA_YUV = 2,
    EBS_POINT = 3,
    EBS_LINE = 4,
    EBS_OCCLUSION = 5,
    EBS_OCCLUSION_SKINNED = 6,
    EBS_DIFFUSE_SOLID = 7,
    EBS_DIFFUSE_TRANSPARENT = 15,
    EBS_COUNT = 23
};

// The 23 entries, every one with the given callback.
std::vector<BuiltInShader> makeBuiltInShaderTable(vela::video::IShaderConstantSetCallBack* callback);

// What the driver compiles: the first "precision " turned into a comment, then
// "#define KX_WIN32" in front (after a leading #version line, which must stay first).
std::string prepareBuiltInShaderSource(const std::string& source);

}  // namespace trelvo

#endif

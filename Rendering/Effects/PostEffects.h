#ifndef TRELVO_RENDERING_POSTEFFECTS_H
#define TRELVO_RENDERING_POSTEFFECTS_H

// Full-screen post effects: depth of field, motion blur and a constant blur,
// drawn as a chain of passes over render targets with a screen quad of its
// own scene.

#include <trelvo/Vectors.h>

#include "engine/core/CMatrix4.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/drivers/S3DVertex.h"
#include "engine/video/materials/SMaterial.h"

#include <map>

namespace vela {
class IEngineDevice;
namespace scene {
class ICameraSceneNode;
class ISceneManager;
}  // namespace scene
namespace video {
class ITexture;
class IVideoDriver;
}  // namespace video
}  // namespace vela

namespace trelvo {

class Frame;
class CoCShaderCallback;
class CoCBlurPassShaderCallback;
class BlurPass1ShaderCallback;
class BlurPass2ShaderCallback;
class ConstBlurPassShaderCallback;
class MotionVectorsShaderCallback;

// The focal distance while the camera focuses: a sweep over the first 500 ms
// after focusing started, then the configured distance.
float focusSweepDistance(float elapsedMs, float configured);

// Two triangles over the whole clip space, drawn with its material's type.
class ScreenQuadNode : public vela::scene::ISceneNode {
public:
    ScreenQuadNode(vela::scene::ISceneNode* parent, vela::scene::ISceneManager* manager, vela::s32 id);

    void OnRegisterSceneNode() override;
    void render() override;
    const vela::core::aabbox3df& getBoundingBox() const override { return box; }
    vela::u32 getMaterialCount() const override { return 1; }
    vela::video::SMaterial& getMaterial(vela::u32) override { return material; }
    void setMaterialType(int type);

private:
    vela::core::aabbox3df box;
    vela::video::S3DVertex vertices[4];
    vela::video::SMaterial material;
};

class MultiPassRendering {
public:
    // Effect bits of render.
    static constexpr int EFFECT_DEPTH_OF_FIELD = 1;
    static constexpr int EFFECT_MOTION_BLUR = 2;
    static constexpr int EFFECT_CONSTANT_BLUR = 4;

    explicit MultiPassRendering(vela::IEngineDevice* device);
    virtual ~MultiPassRendering();

    MultiPassRendering(const MultiPassRendering&) = delete;
    MultiPassRendering& operator=(const MultiPassRendering&) = delete;

    virtual void release(bool releaseTargets);
    virtual void setDepthOfFieldParameters(float focalLength, float focalDistance, float aperture);
    virtual Vector3d getDepthOfFieldParameters();
    // The blur factor of the motion vectors is twice the intensity.
    virtual void setMotionBlurIntensity(float intensity);
    // The intensity last set (1 before any call).
    virtual float getMotionBlurIntensity();
    virtual void setConstantBlurIntensity(float intensity);
    virtual float getConstantBlurIntensity();
    virtual void updateCameraFrame(const Frame& frame);
    // Draws the main scene through the effects; matrices by coordinate-system id.
    virtual void render(bool hasPoses, const std::map<int, vela::core::CMatrix4>& matrices, int flags);
    virtual void createRenderTargets();
    virtual void releaseRenderTargets();

    // Inspection.
    vela::video::ITexture* getSceneTarget() const { return targets[TARGET_SCENE]; }
    vela::video::ITexture* getTarget(int index) const { return targets[index]; }
    int getMotionVectorProgram() const { return motionVectorsProgram; }
    bool usesRotatedMotionVectors() const { return motionVectorsProgram == programs[PROGRAM_MOTION_ROTATED]; }
    int getProgram(int index) const { return programs[index]; }
    float getMotionBlurFactor() const;

    enum Target {
        TARGET_SCENE = 0,
        TARGET_COC,
        TARGET_COC_BLUR_1,
        TARGET_COC_BLUR_2,
        TARGET_MOTION_VECTORS,
        TARGET_FINAL_BLUR_1,
        TARGET_CONST_BLUR_1,
        TARGET_CONST_BLUR_2,
        TARGET_COUNT
    };
    enum Program {
        PROGRAM_COPY = 0,
        PROGRAM_COC,
        PROGRAM_COC_BLUR_1,
        PROGRAM_COC_BLUR_2,
        PROGRAM_MOTION_ROTATED,
        PROGRAM_MOTION_STRAIGHT,
        PROGRAM_FINAL_BLUR_1,
        PROGRAM_FINAL_BLUR_2,
        PROGRAM_CONST_BLUR_1,
        PROGRAM_CONST_BLUR_2,
        PROGRAM_PRESENT,
        PROGRAM_COUNT
    };

private:
    // One full-screen pass into target (null: the screen).
    void pass(vela::video::ITexture* target, int program);
    void setQuadTexture(int layer, vela::video::ITexture* texture);

    vela::IEngineDevice* device;
    vela::scene::ISceneManager* sceneManager;
    vela::video::IVideoDriver* driver;
    vela::scene::ISceneManager* quadScene;
    ScreenQuadNode* quad;
    vela::scene::ICameraSceneNode* quadCamera;
    vela::core::dimension2du lastSize;
    vela::core::CMatrix4 lastMvp;
    bool lastFrameHadPoses;
    bool focusing;
    float constantBlurIntensity;
    float motionBlurIntensity;
    int programs[PROGRAM_COUNT];
    int motionVectorsProgram;
    vela::video::ITexture* targets[TARGET_COUNT];
    CoCShaderCallback* cocCallback;
    CoCBlurPassShaderCallback* cocBlurCallback;
    BlurPass1ShaderCallback* blur1Callback;
    BlurPass2ShaderCallback* blur2Callback;
    ConstBlurPassShaderCallback* constBlurCallback;
    MotionVectorsShaderCallback* motionCallback;
};

}  // namespace trelvo

#endif

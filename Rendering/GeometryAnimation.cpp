// Model animations of a loaded model: key-frame (MD2) and skinned (tfbx)
// meshes played by the engine's animated mesh node, beside the custom
// animations every geometry has.
#include "Rendering/Geometry3D.h"

#include "Rendering/EngineRenderer.h"

#include "Common/Logging.h"

#include "engine/IEngineDevice.h"
#include "engine/ITimer.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IAnimatedMeshMD2.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"
#include "engine/scene/ISkinnedMesh.h"

#include <string>
#include <vector>

namespace trelvo {

vela::ITimer* EngineRenderer::getEngineTimer() const
{
    return device ? device->getTimer() : nullptr;
}

// A result of 0 can also mean that there is no device or timer.
unsigned int EngineRenderer::getEngineTime() const
{
    vela::ITimer* timer = getEngineTimer();
    return timer ? timer->getTime() : 0;
}

void Geometry3D::setAnimationEndCallback(vela::scene::IAnimationEndCallBack* callback)
{
    Geometry::setAnimationEndCallback(callback);
    if (meshNode)
        meshNode->setAnimationEndCallback(callback);
}

void Geometry3D::setAnimationSpeed(float fps)
{
    // Both speeds are kept even without a mesh node: animationSpeed for later starts, speedAtStart
    // for pauseForTracking to restore.
    animationSpeed = fps;
    speedAtStart = fps;
    if (meshNode)
        meshNode->setAnimationSpeed(fps);
}

void Geometry3D::pauseAnimation()
{
    Geometry::pauseAnimation();
    // Only the node's speed becomes 0; animationSpeed keeps its value. The start methods take a
    // node speed of 0 as the sign of a paused animation.
    if (meshNode)
        meshNode->setAnimationSpeed(0);
}

void Geometry3D::startAnimation(const stlcompat::String& animationName, bool loop)
{
    Geometry::startAnimation(animationName, loop);
    speedAtStart = animationSpeed;
    if (!meshNode)
        return;
    const std::string wanted(animationName.c_str(), animationName.size());
    // The same name at speed 0 is a resume: only speed and loop mode are set, and the animation is
    // not selected again, so it goes on from where it stood. The same name while running takes the
    // full path below.
    if (wanted == modelAnimationName && meshNode->getAnimationSpeed() == 0.0f) {
        setAnimationSpeed(animationSpeed);
        meshNode->setLoopMode(loop);
        return;
    }
    // A name the mesh does not have leaves the node as it was.
    meshNode->setAnimation(wanted.c_str());
    meshNode->setLoopMode(loop);
    modelAnimationName = wanted;
    // The node may still be at speed 0 from a pause of another animation, so the speed is set
    // again.
    setAnimationSpeed(animationSpeed);
}

void Geometry3D::startAnimationRange(unsigned int startFrame, unsigned int stopFrame, bool loop)
{
    speedAtStart = animationSpeed;
    if (!meshNode)
        return;
    // The range is given a name of its own, such as "frame10-50" for 10 and 50, and kept in
    // modelAnimationName. A paused range can then be recognised and resumed in the same way as a
    // named animation.
    const std::string range = "frame" + std::to_string(startFrame) + "-" + std::to_string(stopFrame);
    if (range == modelAnimationName && meshNode->getAnimationSpeed() == 0.0f) {
        setAnimationSpeed(animationSpeed);
        meshNode->setLoopMode(loop);
        return;
    }
    // A mesh without named animations cannot play a range: the node is left untouched.
    const stlcompat::Vector<stlcompat::String> names = getAnimationNames(EAT_MODEL_ONLY);
    if (names.size() == 0)
        return;
    meshNode->setAnimation(names[0].c_str());
    // Set after the animation is selected, so that the requested range and not the animation's own
    // frames has the last word.
    meshNode->setFrameLoop(static_cast<vela::s32>(startFrame), static_cast<vela::s32>(stopFrame));
    meshNode->setLoopMode(loop);
    modelAnimationName = range;
    setAnimationSpeed(animationSpeed);
}

void Geometry3D::stopAnimation()
{
    Geometry::stopAnimation();
    if (meshNode)
        meshNode->setAnimation(modelAnimationName.c_str());
    // Ends in the paused state, so starting the same name next takes the resume path in
    // startAnimation.
    pauseAnimation();
}

stlcompat::Vector<stlcompat::String> Geometry3D::getAnimationNames(EANIMATION_TYPE animType) const
{
    // The base class's names come first and the model's are appended. startAnimationRange uses the
    // first entry of the model-only list.
    std::vector<stlcompat::String> names = Geometry::getAnimationNames(animType);
    vela::scene::IAnimatedMesh* mesh = meshNode ? meshNode->getMesh() : nullptr;
    if (mesh && (animType == EAT_ALL || animType == EAT_MODEL_ONLY)) {
        // The mesh type decides which cast is valid, so it is tested before each one. Meshes of
        // other types add no names.
        if (mesh->getMeshType() == vela::scene::EAMT_SKINNED) {
            const vela::scene::ISkinnedMesh* skinned = static_cast<const vela::scene::ISkinnedMesh*>(mesh);
            for (vela::u32 i = 0; i < skinned->getAnimationLoopCount(); ++i)
                names.push_back(stlcompat::String(skinned->getAnimationLoopName(static_cast<vela::s32>(i)).c_str()));
        } else if (mesh->getMeshType() == vela::scene::EAMT_MD2) {
            const vela::scene::IAnimatedMeshMD2* md2 = static_cast<const vela::scene::IAnimatedMeshMD2*>(mesh);
            // An entry without a name is skipped, so the list can be shorter than the animation
            // count and its positions are not animation indices.
            for (vela::s32 i = 0; i < md2->getAnimationCount(); ++i)
                if (const char* name = md2->getAnimationName(i))
                    names.push_back(stlcompat::String(name));
        }
    }
    return stlcompat::Vector<stlcompat::String>(names);
}

void Geometry3D::setCurrentFrame(float frameNr, EANIMATION_TYPE animType)
{
    // With EAT_ALL the same frame number goes to both the base class and the model.
    Geometry::setCurrentFrame(frameNr, animType);
    if (meshNode && (animType == EAT_ALL || animType == EAT_MODEL_ONLY))
        meshNode->setCurrentFrame(frameNr);
}

float Geometry3D::getCurrentFrame(EANIMATION_TYPE animType) const
{
    // Custom and model animations each have their own frame, so the caller must choose one. -1
    // stands for no mesh node here, and for the refused EAT_ALL below.
    if (animType == EAT_MODEL_ONLY)
        return meshNode ? meshNode->getFrameNr() : -1.0f;
    if (animType == EAT_CUSTOM_ONLY)
        return customFrame;
    logError("getCurrentFrame can only return a single value, please don't use it with animType=EAT_ALL");
    return -1.0f;
}

int Geometry3D::getAnimationStartFrame() const
{
    // -1 means that there is no mesh node; frame 0 is a valid start.
    return meshNode ? meshNode->getStartFrame() : -1;
}

int Geometry3D::getAnimationEndFrame() const
{
    return meshNode ? meshNode->getEndFrame() : -1;
}

void Geometry3D::pauseForTracking(bool tracked)
{
    if (!meshNode)
        return;
    // Repeated calls while tracking is lost change nothing more. On return only a pause made here
    // is undone, so a tracked call without an earlier loss leaves the speed alone.
    if (!tracked) {
        meshNode->setAnimationSpeed(0);
        pausedForTracking = true;
    } else if (pausedForTracking) {
        // Goes to the node directly, so neither remembered speed changes: 25 drops to 0 on loss
        // and returns to 25.
        meshNode->setAnimationSpeed(speedAtStart);
        pausedForTracking = false;
    }
}

}  // namespace trelvo

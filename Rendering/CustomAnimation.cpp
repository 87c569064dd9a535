// Custom key-frame animations of a geometry: starting, stepping with the
// engine's clock and interpolating the key frames into the geometry's own
// translation, rotation and scale.
#include "Rendering/Geometry.h"

#include "Rendering/EngineRenderer.h"

#include <trelvo/ICustomAnimationCallback.h>

#include <algorithm>
#include <cmath>

namespace trelvo {

// Without a renderer the clock stands at 0.
unsigned int Geometry::engineTime() const
{
    return renderer ? renderer->getEngineTime() : 0;
}

stlcompat::String Geometry::getCurrentAnimationName(int kind) const
{
    if (kind == 1)
        return stlcompat::String(modelAnimationName);
    if (kind == 2)
        return stlcompat::String(customAnimationName);
    return stlcompat::String("");
}

// Makes the named animation current and sets its frame range, which runs from 0 to the index of
// the last key frame. An unknown name clears the current animation. The pose itself is not touched
// here; updateCustomAnimation applies it.
void Geometry::startCustomAnimation(const std::string& animationName, bool loop)
{
    auto it = customAnimations.find(animationName);
    if (it == customAnimations.end()) {
        customAnimationName.clear();
        customFinished = true;
        return;
    }
    if (animationName == customAnimationName && speedAtStart == 0.0f && !customFinished) {
        // A paused run of the same animation resumes where it stopped.
        lastUpdateTime = engineTime();
    } else {
        // The step is measured from this moment, so time that passed before the start does not
        // count.
        lastUpdateTime = engineTime();
        customStartFrame = 0;
        // The last key frame has the highest index because setCustomAnimation sorts them. Indexes
        // stored as 20, 0, 10 end up as 0, 10, 20 and give the end frame 20.
        customEndFrame = it->second.keyframes.empty() ? 0 : it->second.keyframes.back().index;
        customFrame = 0.0f;
    }
    customAnimationName = animationName;
    speedAtStart = animationSpeed;
    customLoop = loop;
    customFinished = false;
}

void Geometry::startAnimation(const stlcompat::String& animationName, bool loop)
{
    startCustomAnimation(std::string(animationName.c_str(), animationName.size()), loop);
}

void Geometry::stopAnimation()
{
    // A custom animation named like the model animation goes back to frame 0;
    // any other is cleared.
    startCustomAnimation(modelAnimationName, false);
    // Applies the pose right away; the flag is set only afterwards because a successful start
    // clears it.
    updateCustomAnimation();
    customFinished = true;
}

void Geometry::pauseAnimation()
{
    // Only the stepping speed is zeroed. Name, frame and range stay, and a speed of 0 is how
    // startCustomAnimation recognises a paused run that it should resume.
    speedAtStart = 0.0f;
}

stlcompat::Vector<stlcompat::String> Geometry::getAnimationNames(EANIMATION_TYPE animType) const
{
    std::vector<stlcompat::String> names;
    if (animType == EAT_ALL || animType == EAT_CUSTOM_ONLY)
        for (const auto& entry : customAnimations)
            names.push_back(stlcompat::String(entry.first));
    return stlcompat::Vector<stlcompat::String>(names);
}

// A name that is taken is refused, not replaced; to change an animation, remove it first.
bool Geometry::setCustomAnimation(const stlcompat::String& animationName, const CustomAnimation& animation)
{
    const std::string key(animationName.c_str(), animationName.size());
    if (key.empty() || customAnimations.count(key))
        return false;
    StoredAnimation stored;
    stored.type = animation.type;
    stored.keyframes = animation.keyframes;
    // startCustomAnimation and applyCustomAnimationFrame both rely on ascending indexes. The
    // stable sort keeps key frames that share an index in the order they were given.
    std::stable_sort(stored.keyframes.begin(), stored.keyframes.end(),
                     [](const AnimationKeyFrame& a, const AnimationKeyFrame& b) { return a.index < b.index; });
    customAnimations[key] = stored;
    return true;
}

// An unknown name gives a default-made animation, not an error.
CustomAnimation Geometry::getCustomAnimation(const stlcompat::String& animationName) const
{
    CustomAnimation out;
    auto it = customAnimations.find(std::string(animationName.c_str(), animationName.size()));
    if (it != customAnimations.end()) {
        out.type = it->second.type;
        out.keyframes = it->second.keyframes;
    }
    return out;
}

// The current name is left alone when the running animation is removed: updateCustomAnimation
// looks the name up on each call and, finding nothing, applies no pose.
bool Geometry::removeCustomAnimation(const stlcompat::String& animationName)
{
    return customAnimations.erase(std::string(animationName.c_str(), animationName.size())) != 0;
}

void Geometry::setCurrentFrame(float frameNr, EANIMATION_TYPE animType)
{
    if (animType == EAT_ALL || animType == EAT_CUSTOM_ONLY) {
        const float low = static_cast<float>(std::min(customStartFrame, customEndFrame));
        const float high = static_cast<float>(std::max(customStartFrame, customEndFrame));
        // Holds the frame inside the current range: with 0 to 20, a request for 35 gives 20 and
        // one for -3 gives 0. NaN is tested apart since it would slip through comparisons.
        customFrame = std::isnan(frameNr) ? low : std::min(high, std::max(low, frameNr));
    }
    updateCustomAnimation();
}

// The type is ignored; the answer is the custom animation's frame for any value.
float Geometry::getCurrentFrame(EANIMATION_TYPE) const
{
    return customFrame;
}

// Computes the frame for the current engine time, wraps or stops it at the range's ends, applies
// the pose and reports an end. The sign of animationSpeed decides which end counts.
void Geometry::updateCustomAnimation()
{
    if (customAnimationName.empty())
        return;
    const float start = static_cast<float>(customStartFrame);
    const float end = static_cast<float>(customEndFrame);
    bool ended = false;
    float f;
    // A range of one frame has length 0, which fmod cannot divide by. Such an animation just shows
    // its pose and reports no end from here.
    if (customStartFrame == customEndFrame) {
        f = start;
    } else {
        // Unsigned subtraction gives the right difference even when the clock has wrapped past its
        // largest value.
        const unsigned int elapsed = engineTime() - lastUpdateTime;
        // The speed counts frames per 1000 clock units: 500 units at speed 30 add 15 frames.
        f = customFrame + static_cast<float>(elapsed) * speedAtStart * 0.001f;
        const float length = end - start;
        // Looping carries the overshoot over. In the range 0 to 20, frame 27 going forwards
        // becomes 7, and frame -3 going backwards becomes 20 - fmod(23, 20) = 17.
        if (customLoop) {
            if (animationSpeed > 0.0f && f > end)
                f = start + std::fmod(f - start, length);
            else if (animationSpeed <= 0.0f && f < start)
                f = end - std::fmod(end - f, length);
        } else if (animationSpeed > 0.0f && f > end) {
            f = end;
            ended = true;
        } else if (animationSpeed <= 0.0f && f < start) {
            f = start;
            ended = true;
        }
    }
    if (ended)
        customFinished = true;
    customFrame = f;
    auto it = customAnimations.find(customAnimationName);
    if (it != customAnimations.end())
        applyCustomAnimationFrame(it->second.keyframes, f);
    // Last: the application may unload the geometry from its handler.
    if (ended && customAnimationCallback)
        customAnimationCallback->onCustomAnimationEnd(this);
}

void Geometry::applyCustomAnimationFrame(const std::vector<AnimationKeyFrame>& keyframes, float frame)
{
    if (keyframes.empty() || std::isnan(frame))
        return;
    const AnimationKeyFrame* after = nullptr;   // first with index >= frame
    const AnimationKeyFrame* before = nullptr;  // last with index <= frame
    // With key frames at 0, 10 and 20, frame 4 finds 10 as after and 0 as before. Two key frames
    // at index 10 make a jump: the first is approached from below, the second is left upwards.
    for (const AnimationKeyFrame& k : keyframes) {
        if (!after && static_cast<float>(k.index) >= frame)
            after = &k;
        if (static_cast<float>(k.index) <= frame)
            before = &k;
    }
    // Going backwards the two change roles. For translation and scale the result is the same:
    // frame 4 between 0 and 10 has t = 0.4 forwards and (4 - 10) / (0 - 10) = 0.6 backwards, with
    // the weights swapped too.
    if (animationSpeed < 0.0f)
        std::swap(after, before);

    const AnimationKeyFrame* single = nullptr;
    if (!after || !before)
        single = after ? after : before;  // outside the key frames: the nearest end
    else if (after == before || after->index == before->index)
        single = after;  // on a key frame, or two key frames with one index
    if (single) {
        setTranslation(single->translation, false);
        setRotation(single->rotation, false);
        setScale(single->scale, false);
        return;
    }
    if (static_cast<int>(frame) == customEndFrame)
        return;

    // The indexes differ here, because equal ones were handled as a single key frame above, so the
    // divisor is not 0.
    const float t = (frame - static_cast<float>(before->index)) /
                    static_cast<float>(after->index - before->index);
    const Vector3d translation(after->translation.x * t + before->translation.x * (1 - t),
                               after->translation.y * t + before->translation.y * (1 - t),
                               after->translation.z * t + before->translation.z * (1 - t));
    const Vector3d scale(after->scale.x * t + before->scale.x * (1 - t),
                         after->scale.y * t + before->scale.y * (1 - t),
                         after->scale.z * t + before->scale.z * (1 - t));
    setTranslation(translation, false);
    setRotation(before->rotation.interpolateRotation(after->rotation, t), false);
    setScale(scale, false);
}

}  // namespace trelvo

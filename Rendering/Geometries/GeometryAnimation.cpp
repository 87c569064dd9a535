// Model animations (played by the engine's animated-mesh node) and custom
// key-frame animations (interpolated by the geometry every frame), with the
// one-animation-per-file XML form of the custom ones.
#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Geometries/Geometry3D.h"

#include "Rendering/Renderer/EngineRenderer.h"

#include <trelvo/ICustomAnimationCallback.h>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Common/Xml/XmlDocument.h"

#include "engine/IEngineDevice.h"
#include "engine/ITimer.h"
#include "engine/scene/meshes/IAnimatedMeshMD2.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/ISkinnedMesh.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <map>
#include <memory>
#include <sstream>

namespace trelvo {

namespace {

// A number read from an element's text as the XML layer reads one.
template <class T>
T xmlNumber(const std::string& text)
{
    // Reads the leading number and ignores what follows it, so "12 px" gives 12. Text that is
    // empty, does not start with a number or overflows T gives 0, so a caller cannot tell bad text
    // from a real zero.
    std::istringstream in(text);
    T value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

const char* const kAnimationFileComment =
    "\nThis is a generated file to store custom animations which have been set up in trelvo Lumora or "
    "trelvoSDK.\nIdeally it should NOT be altered manually.\n";

// Twenty significant digits are more than a float needs to read back to the same value; 0.1f comes
// out as 0.10000000149011611938.
std::string number(float value)
{
    // The file format's decimal point, whatever locale the application set.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(20);
    out << value;
    return out.str();
}

// The node comes back unattached; the caller has to add it to a tree. saveCustomAnimations builds
// its leaf elements with this, and vectorNode its components.
xml::IXmlNode* textNode(const char* name, const std::string& text)
{
    xml::IXmlNode* n = new xml::IXmlNode(name);
    n->setContent(text);
    return n;
}

// Writes one child per component, named from kNames in order: count 3 gives x, y, z and count 4
// adds w. The count must not exceed 4, the size of kNames, and values must hold at least that many
// floats.
xml::IXmlNode* vectorNode(const char* name, const float* values, int count)
{
    static const char* const kNames[] = {"x", "y", "z", "w"};
    xml::IXmlNode* n = new xml::IXmlNode(name);
    for (int i = 0; i < count; ++i)
        n->addChild(textNode(kNames[i], number(values[i])));
    return n;
}

// A name that stays a file inside its folder.
bool isSafeFileName(const std::string& name)
{
    // The name becomes the last part of the path in saveCustomAnimations, so separators and ".."
    // are refused. The test looks for two dots anywhere: "walk.1" passes, "walk..1" does not.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

}  // namespace

// Clock for the custom animations, which treat it as milliseconds. Without a renderer, device or
// timer it stays at 0, so no time passes and the frame does not advance.
unsigned int Geometry::engineTime() const
{
    vela::IEngineDevice* device = renderer ? renderer->getDevice() : nullptr;
    return device && device->getTimer() ? device->getTimer()->getTime() : 0u;
}

// Kind 1 is the name last recorded for the model, kind 2 the custom animation being played. Other
// kinds give an empty string.
stlcompat::String Geometry::getCurrentAnimationName(int kind) const
{
    if (kind == 1)
        return stlcompat::String(extraString(&Extras::modelAnimationName).c_str());
    if (kind == 2)
        return stlcompat::String(extraString(&Extras::customAnimationName).c_str());
    return stlcompat::String("");
}

// Forgets the model's name only; the custom animation plays on. After this, starting the same
// model animation again no longer matches the stored name, so Geometry3D::startAnimation selects
// it afresh instead of resuming it.
void Geometry::clearCurrentAnimationName()
{
    if (Extras* e = extrasIfAny())
        e->modelAnimationName.clear();
}

// Starts or resumes a custom animation; updateCustomAnimation does the playing from the state set
// here. Geometry3D::startAnimation calls this first and then drives the mesh node with the same
// name.
void Geometry::startAnimation(const stlcompat::String& animationName, bool loop)
{
    const std::string name(animationName.c_str(), animationName.size());
    Extras* e = extrasIfAny();
    // Without Extras there is no map to take an iterator from, so a default-constructed one stands
    // in. It must not be compared, which is why the test below checks e first.
    const auto found = e ? e->customAnimations.find(name) : decltype(e->customAnimations.begin())();
    if (!e || found == e->customAnimations.end()) {
        // An unknown name also ends the custom animation in progress: with customAnimationName
        // empty, updateCustomAnimation returns at once and the geometry keeps its last pose.
        if (e)
            e->customAnimationName.clear();
        customFinished = true;
        return;
    }
    // Resuming needs the same name, a pause (pauseAnimation sets speedAtStart to 0) and an
    // animation that has not ended. customFrame is then kept; otherwise playing restarts at frame
    // 0.
    const bool resume = name == e->customAnimationName && speedAtStart == 0.0f && !customFinished;
    // Reset on resume too, or the time spent paused would be added to the frame as if it had been
    // played.
    lastUpdateTime = engineTime();
    if (!resume) {
        const stlcompat::Vector<AnimationKeyFrame>& frames = found->second.keyframes;
        customStartFrame = 0;
        // The last key frame has the highest index because setCustomAnimation sorts them. Keys at
        // 10, 25 and 100 play over 0 to 100: the start is 0 whatever the first index is. An empty
        // list gives the range 0 to 0, which does not advance.
        customEndFrame = frames.empty() ? 0 : frames[frames.size() - 1].index;
        customFrame = 0.0f;
    }
    e->customAnimationName = name;
    speedAtStart = animationSpeed;
    customLoop = loop;
    customFinished = false;
}

// Rewinds instead of freezing. Geometry3D::startAnimation records the name it is given as
// modelAnimationName, custom names included, so looking that name up here restarts a custom
// animation at frame 0, and the update applies that pose. If the name is not a custom one, the
// custom animation is just dropped.
void Geometry::stopAnimation()
{
    Geometry::startAnimation(stlcompat::String(extraString(&Extras::modelAnimationName).c_str()), false);
    updateCustomAnimation();
    // Set last, since startAnimation clears it for a name it finds. It also keeps a later start
    // from being taken as a resume.
    customFinished = true;
}

// Only speedAtStart goes to 0. animationSpeed keeps its value, so that a resume can restore it and
// updateCustomAnimation still knows the direction.
void Geometry::pauseAnimation()
{
    speedAtStart = 0.0f;
}

// The base class knows custom animations only, so EAT_MODEL_ONLY gives an empty list here. Names
// come in the map's sorted order, not in the order they were added.
stlcompat::Vector<stlcompat::String> Geometry::getAnimationNames(EANIMATION_TYPE animType) const
{
    std::vector<stlcompat::String> names;
    const Extras* e = extrasIfAny();
    if (e && (animType == EAT_ALL || animType == EAT_CUSTOM_ONLY))
        for (const auto& entry : e->customAnimations)
            names.push_back(stlcompat::String(entry.first.c_str(), entry.first.size()));
    return stlcompat::Vector<stlcompat::String>(names);
}

// Refuses an empty name or one already in use; an animation is replaced by calling
// removeCustomAnimation first.
bool Geometry::setCustomAnimation(const stlcompat::String& animationName, const CustomAnimation& animation)
{
    const std::string name(animationName.c_str(), animationName.size());
    if (name.empty())
        return false;
    std::map<std::string, CustomAnimation>& customAnimations = extrasForWriting().customAnimations;
    if (customAnimations.count(name))
        return false;
    std::vector<AnimationKeyFrame> frames;
    for (size_t i = 0; i < animation.keyframes.size(); ++i)
        frames.push_back(animation.keyframes[i]);
    // The rest of the code relies on ascending indices: startAnimation takes the last key as the
    // end, and applyCustomAnimationFrame takes the neighbours of a frame from a single scan. The
    // stable sort keeps key frames of one index in the order given.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const AnimationKeyFrame& a, const AnimationKeyFrame& b) { return a.index < b.index; });
    CustomAnimation stored;
    stored.type = animation.type;
    stored.keyframes = stlcompat::Vector<AnimationKeyFrame>(frames);
    customAnimations[name] = stored;
    return true;
}

// An unknown name gives a default-constructed CustomAnimation, not an error. To tell whether a
// name exists, look for it in getAnimationNames(EAT_CUSTOM_ONLY).
CustomAnimation Geometry::getCustomAnimation(const stlcompat::String& animationName) const
{
    const Extras* e = extrasIfAny();
    if (!e)
        return CustomAnimation();
    const auto it = e->customAnimations.find(std::string(animationName.c_str(), animationName.size()));
    return it == e->customAnimations.end() ? CustomAnimation() : it->second;
}

bool Geometry::removeCustomAnimation(const stlcompat::String& animationName)
{
    Extras* e = extrasIfAny();
    return e && e->customAnimations.erase(std::string(animationName.c_str(), animationName.size())) > 0;
}

// Clamps the custom frame to the range set by startAnimation: in a range of 0 to 100, 140 becomes
// 100. With EAT_MODEL_ONLY, customFrame is not set from frameNr, but the custom animation is still
// updated.
void Geometry::setCurrentFrame(float frameNr, EANIMATION_TYPE animType)
{
    if (animType == EAT_ALL || animType == EAT_CUSTOM_ONLY)
        customFrame = std::min(std::max(frameNr, static_cast<float>(customStartFrame)),
                               static_cast<float>(customEndFrame));
    updateCustomAnimation();
}

float Geometry::getCurrentFrame(EANIMATION_TYPE) const
{
    return customFrame;
}

// Advances customFrame by the time since lastUpdateTime, wraps or clamps it at the ends of the
// range, then applies the pose. The advance uses speedAtStart, which is 0 while paused, whereas
// the sign of animationSpeed decides which end counts as the finish; a speed of 0 counts as
// backwards.
void Geometry::updateCustomAnimation()
{
    const Extras* e = extrasIfAny();
    if (!e || e->customAnimationName.empty())
        return;
    const unsigned int now = engineTime();
    float f;
    // A range of one frame has a span of 0, and fmod by 0 below would give NaN.
    if (customStartFrame == customEndFrame) {
        f = static_cast<float>(customStartFrame);
    } else {
        // Unsigned subtraction gives the right interval even when the millisecond counter wraps:
        // from 4294967290 to 10 is 16.
        const unsigned int elapsed = now - lastUpdateTime;
        // Speed is in key-frame indices per second: 500 ms at speed 30 moves the frame by 15. A
        // negative speed moves it back.
        f = customFrame + static_cast<float>(elapsed) * speedAtStart * 0.001f;
        const float start = static_cast<float>(customStartFrame);
        const float end = static_cast<float>(customEndFrame);
        const float span = end - start;
        // Only a frame past the end wraps, so the last key frame itself is still shown. In a range
        // of 0 to 100, 130 becomes 30; playing backwards, -30 becomes 100 - 30 = 70. Using the
        // remainder copes with a delay longer than several loops.
        if (customLoop && animationSpeed > 0.0f && f > end) {
            f = start + std::fmod(f - start, span);
        } else if (customLoop && animationSpeed <= 0.0f && f < start) {
            f = end - std::fmod(end - f, span);
        } else if (!customLoop && ((animationSpeed > 0.0f && f > end) || (animationSpeed <= 0.0f && f < start))) {
            // Without a loop the frame stops exactly on the end it ran past, so the last pose
            // applied is that of the end and not one overshot by a late update.
            f = animationSpeed > 0.0f ? end : start;
            customFinished = true;
            if (customAnimationCallback)
                customAnimationCallback->onCustomAnimationEnd(this);
        }
    }
    customFrame = f;
    // removeCustomAnimation does not clear customAnimationName, so the playing animation may be
    // gone from the map. The frame still advances then, but no pose is applied.
    const auto it = e->customAnimations.find(e->customAnimationName);
    if (it != e->customAnimations.end())
        applyCustomAnimationFrame(it->second.keyframes);
}

// Finds the key frames on either side of customFrame and sets translation, rotation and scale
// between them. The key frames must be sorted by index.
void Geometry::applyCustomAnimationFrame(const stlcompat::Vector<AnimationKeyFrame>& keyframes)
{
    const float f = customFrame;
    const AnimationKeyFrame* a = nullptr;
    const AnimationKeyFrame* r = nullptr;
    // After the scan, a is the first key at or after f and r the last at or before it. With keys
    // at 10 and 20, f = 12 gives a = 20 and r = 10. Before the first key r stays null, after the
    // last key a does, and with no keys both do.
    for (size_t i = 0; i < keyframes.size(); ++i) {
        const AnimationKeyFrame& k = keyframes[i];
        if (!a && static_cast<float>(k.index) >= f)
            a = &k;
        if (static_cast<float>(k.index) <= f)
            r = &k;
    }
    // The swap leaves interpolated values alone, as the weights swap too. It matters where several
    // keys share the index f is on: the first of them is used playing forwards, the last playing
    // backwards.
    if (animationSpeed < 0.0f)
        std::swap(a, r);
    auto apply = [this](const Vector3d& t, const Rotation& q, const Vector3d& s) {
        setTranslation(t, false);
        setRotation(q, false);
        setScale(s, false);
    };
    if (!a && !r)
        return;
    // Outside the key frames (or on one): the nearest one as it stands. Two
    // key frames of one index leave nothing to interpolate between.
    const AnimationKeyFrame* only = !r ? a : !a ? r : (a == r || a->index == r->index) ? a : nullptr;
    if (only) {
        apply(only->translation, only->rotation, only->scale);
        return;
    }
    if (static_cast<int>(f) == customEndFrame)
        return;
    // Weight of a, with r taking the rest. For f = 12 between keys at 10 and 20 it is 0.2; with
    // the two swapped it is (12 - 20) / (10 - 20) = 0.8, which gives the same blend. The divisor
    // cannot be 0, because equal indices returned above.
    const float t = (f - static_cast<float>(r->index)) / static_cast<float>(a->index - r->index);
    const Vector3d translation(a->translation.x * t + r->translation.x * (1 - t),
                               a->translation.y * t + r->translation.y * (1 - t),
                               a->translation.z * t + r->translation.z * (1 - t));
    const Vector3d scale(a->scale.x * t + r->scale.x * (1 - t), a->scale.y * t + r->scale.y * (1 - t),
                         a->scale.z * t + r->scale.z * (1 - t));
    apply(translation, r->rotation.interpolateRotation(a->rotation, t), scale);
}

// Writes one animation to a file named after it, without an extension: folder "/data/anims" and
// name "walk" give "/data/anims/walk". The name is checked before any path is built.
bool Geometry::saveCustomAnimations(const stlcompat::String& animationName, const Path& folder) const
{
    const std::string name(animationName.c_str(), animationName.size());
    if (!isSafeFileName(name)) {
        logError("saveCustomAnimations: '%s' is not a valid file name for a custom animation", name.c_str());
        return false;
    }
    const Extras* e = extrasIfAny();
    const auto it = e ? e->customAnimations.find(name) : decltype(e->customAnimations.end())();
    if (!e || it == e->customAnimations.end()) {
        logError("saveCustomAnimations: no custom animation named '%s'", name.c_str());
        return false;
    }
    xml::IXmlDocument document;
    xml::IXmlNode* root = new xml::IXmlNode("CustomAnimation");
    document.setRootNode(root);
    root->addChild(textNode("Comment", kAnimationFileComment));
    root->addChild(textNode("Name", name));
    // Fixed text, matching the EIT_LINEAR that loadCustomAnimations gives the animations it reads.
    root->addChild(textNode("InterpolationType", "EIT_LINEAR"));
    xml::IXmlNode* frames = new xml::IXmlNode("KeyFrames");
    root->addChild(frames);
    const stlcompat::Vector<AnimationKeyFrame>& keyframes = it->second.keyframes;
    for (size_t i = 0; i < keyframes.size(); ++i) {
        const AnimationKeyFrame& k = keyframes[i];
        xml::IXmlNode* frame = new xml::IXmlNode("Frame");
        frames->addChild(frame);
        frame->addChild(textNode("Index", std::to_string(k.index)));
        const float t[3] = {k.translation.x, k.translation.y, k.translation.z};
        frame->addChild(vectorNode("Translation", t, 3));
        const Vector4d q = k.rotation.getQuaternion();
        const float r[4] = {q.x, q.y, q.z, q.w};
        frame->addChild(vectorNode("Rotation", r, 4));
        const float s[3] = {k.scale.x, k.scale.y, k.scale.z};
        frame->addChild(vectorNode("Scale", s, 3));
    }
    std::string path = folder.asUTF8() ? folder.asUTF8() : "";
    path += "/" + name;
    if (!document.save(Path::fromUTF8(path.c_str()), true)) {
        logError("Error while writing XML file");
        return false;
    }
    return true;
}

// Reads one animation file and registers it under the Name stored inside, not under the name of
// the file.
bool Geometry::loadCustomAnimations(const Path& file)
{
    std::string path = file.asUTF8() ? file.asUTF8() : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    const Path normalised = Path::fromUTF8(path.c_str());
    std::unique_ptr<xml::IXml> document(xml::createXml(true));
    bool loaded = document && common::fileExists(normalised, false) && document->loadFromFile(normalised, true);
    // Reached both when there is no such file on disk and when loadFromFile failed on one.
    if (document && !loaded) {
        // Also inside a mounted archive.
        std::vector<unsigned char> bytes;
        if (readAll(normalised, bytes, 16 << 20) && !bytes.empty())
            loaded = document->loadFromMemory(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), true);
    }
    if (!loaded) {
        logError("Failed deserializing custom animations for this IGeometry.");
        return false;
    }
    const std::string name = document->getString("/CustomAnimation/Name/text()");
    document->getString("/CustomAnimation/InterpolationType/text()");
    // The frames in one pass: an XPath lookup per frame would cost quadratic time.
    static const std::vector<std::string> kFields = {"Index",      "Translation/X", "Translation/Y", "Translation/Z",
                                                     "Rotation/X", "Rotation/Y",    "Rotation/Z",    "Rotation/W",
                                                     "Scale/X",    "Scale/Y",       "Scale/Z"};
    std::vector<std::map<std::string, std::string>> entries;
    document->getValuesOfEach("/CustomAnimation/KeyFrames/Frame", kFields, entries);
    std::vector<AnimationKeyFrame> frames;
    frames.reserve(entries.size());
    for (const std::map<std::string, std::string>& entry : entries) {
        // A missing or unreadable field counts as 0, also for the scale, which then is 0 and not
        // 1. Inside this loop the lambda hides the file-level number(), which converts the other
        // way, from float to text.
        auto number = [&entry](const char* field) {
            const auto found = entry.find(field);
            return found == entry.end() ? 0.0f : xmlNumber<float>(found->second);
        };
        AnimationKeyFrame k;
        const auto index = entry.find("Index");
        k.index = index == entry.end() ? 0 : xmlNumber<int>(index->second);
        k.translation = Vector3d(number("Translation/X"), number("Translation/Y"), number("Translation/Z"));
        k.rotation.setFromQuaternion(
            Vector4d(number("Rotation/X"), number("Rotation/Y"), number("Rotation/Z"), number("Rotation/W")));
        k.scale = Vector3d(number("Scale/X"), number("Scale/Y"), number("Scale/Z"));
        frames.push_back(k);
    }
    CustomAnimation animation;
    animation.type = EIT_LINEAR;
    animation.keyframes = stlcompat::Vector<AnimationKeyFrame>(frames);
    // The frames may be in any order in the file, as setCustomAnimation sorts them. It refuses an
    // empty name and one already in use, so loading the same file twice returns false the second
    // time.
    return setCustomAnimation(stlcompat::String(name.c_str(), name.size()), animation);
}

// Stops at the first file that fails; animations loaded before it stay registered. A folder with
// no files gives false.
bool Geometry::loadAllCustomAnimations(const Path& folder)
{
    bool result = false;
    std::string base = folder.asUTF8() ? folder.asUTF8() : "";
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (const Path& file : common::listDirectory(folder, true, false)) {
        result = loadCustomAnimations(Path::fromUTF8((base + (file.asUTF8() ? file.asUTF8() : "")).c_str()));
        if (!result)
            break;
    }
    return result;
}

// Stops at the first failure and leaves the files already written. With no custom animations there
// is nothing to save and the result is false.
bool Geometry::saveAllCustomAnimations(const Path& folder) const
{
    bool result = false;
    const Extras* e = extrasIfAny();
    if (!e)
        return false;
    for (const auto& entry : e->customAnimations) {
        result = saveCustomAnimations(stlcompat::String(entry.first.c_str(), entry.first.size()), folder);
        if (!result)
            break;
    }
    return result;
}

// Models.

void Geometry3D::startAnimation(const stlcompat::String& animationName, bool loop)
{
    // The custom part goes first: it plays if the name is a custom one, and otherwise ends
    // whatever custom animation was running.
    Geometry::startAnimation(animationName, loop);
    // The base call sets this only for a name it finds, so it is set here for model animations as
    // well.
    speedAtStart = animationSpeed;
    if (!meshNode)
        return;
    const std::string name(animationName.c_str(), animationName.size());
    // The mesh node at speed 0 with an unchanged name means paused. Restoring the speed without
    // calling setAnimation lets it go on from its current frame.
    if (name == extraString(&Extras::modelAnimationName) && meshNode->getAnimationSpeed() == 0.0f) {
        setAnimationSpeed(animationSpeed);
        meshNode->setLoopMode(loop);
        return;
    }
    meshNode->setAnimation(name.c_str());
    meshNode->setLoopMode(loop);
    extrasForWriting().modelAnimationName = name;
    // Set after the animation is selected, so that animationSpeed applies whatever speed the node
    // had before.
    setAnimationSpeed(animationSpeed);
}

void Geometry3D::startAnimationRange(unsigned int startFrame, unsigned int stopFrame, bool loop)
{
    speedAtStart = animationSpeed;
    if (!meshNode)
        return;
    // A made-up name such as "frame10-50", stored as the model's animation name so that a second
    // call with the same range can be recognised as a resume. getCurrentAnimationName(1) returns
    // it too.
    const std::string name = "frame" + std::to_string(startFrame) + "-" + std::to_string(stopFrame);
    if (name == extraString(&Extras::modelAnimationName) && meshNode->getAnimationSpeed() == 0.0f) {
        setAnimationSpeed(animationSpeed);
        meshNode->setLoopMode(loop);
        return;
    }
    const stlcompat::Vector<stlcompat::String> names = getAnimationNames(EAT_MODEL_ONLY);
    // A mesh that lists no animations cannot play a range, so nothing is started and the stored
    // name stays as it was.
    if (names.empty())
        return;
    meshNode->setAnimation(names[0].c_str());
    // The range narrows the animation selected just before, so it has to be set after
    // setAnimation.
    meshNode->setFrameLoop(static_cast<vela::s32>(startFrame), static_cast<vela::s32>(stopFrame));
    meshNode->setLoopMode(loop);
    extrasForWriting().modelAnimationName = name;
    setAnimationSpeed(animationSpeed);
}

void Geometry3D::stopAnimation()
{
    Geometry::stopAnimation();
    if (!meshNode)
        return;
    // Selects the current animation again and then halts the node at speed 0. A later
    // startAnimation with the same name takes the resume path and only restores the speed.
    meshNode->setAnimation(extraString(&Extras::modelAnimationName).c_str());
    pauseAnimation();
}

void Geometry3D::setAnimationSpeed(float fps)
{
    // Overwriting speedAtStart as well means that setting a speed also ends a pause, for the
    // custom animation and the mesh node alike.
    animationSpeed = speedAtStart = fps;
    if (meshNode)
        meshNode->setAnimationSpeed(fps);
}

void Geometry3D::pauseAnimation()
{
    Geometry::pauseAnimation();
    if (meshNode)
        meshNode->setAnimationSpeed(0.0f);
}

// Custom names come before the model's. startAnimationRange takes the first entry and therefore
// asks for EAT_MODEL_ONLY. Only skinned and MD2 meshes contribute model names.
stlcompat::Vector<stlcompat::String> Geometry3D::getAnimationNames(EANIMATION_TYPE animType) const
{
    const stlcompat::Vector<stlcompat::String> custom = Geometry::getAnimationNames(animType);
    std::vector<stlcompat::String> names;
    for (size_t i = 0; i < custom.size(); ++i)
        names.push_back(custom[i]);
    vela::scene::IAnimatedMesh* mesh = meshNode ? meshNode->getMesh() : nullptr;
    if (mesh && (animType == EAT_ALL || animType == EAT_MODEL_ONLY)) {
        if (mesh->getMeshType() == vela::scene::EAMT_SKINNED) {
            const vela::scene::ISkinnedMesh* skinned = dynamic_cast<const vela::scene::ISkinnedMesh*>(mesh);
            for (vela::u32 i = 0; skinned && i < skinned->getAnimationLoopCount(); ++i)
                names.push_back(stlcompat::String(skinned->getAnimationLoopName(static_cast<vela::s32>(i)).c_str()));
        } else if (mesh->getMeshType() == vela::scene::EAMT_MD2) {
            const vela::scene::IAnimatedMeshMD2* md2 = dynamic_cast<const vela::scene::IAnimatedMeshMD2*>(mesh);
            for (vela::s32 i = 0; md2 && i < md2->getAnimationCount(); ++i)
                names.push_back(stlcompat::String(md2->getAnimationName(i)));
        }
    }
    return stlcompat::Vector<stlcompat::String>(names);
}

void Geometry3D::setCurrentFrame(float frameNr, EANIMATION_TYPE animType)
{
    // The base clamps the frame to the custom range, but the mesh node gets frameNr as given.
    Geometry::setCurrentFrame(frameNr, animType);
    if (meshNode && (animType == EAT_ALL || animType == EAT_MODEL_ONLY))
        meshNode->setCurrentFrame(frameNr);
}

// The two kinds of animation have separate frames, so EAT_ALL has no single answer: it is logged
// and gives -1, as does a missing mesh node for EAT_MODEL_ONLY.
float Geometry3D::getCurrentFrame(EANIMATION_TYPE animType) const
{
    if (animType == EAT_MODEL_ONLY)
        return meshNode ? meshNode->getFrameNr() : -1.0f;
    if (animType == EAT_CUSTOM_ONLY)
        return customFrame;
    logError("getCurrentFrame can only return a single value, please don't use it with animType=EAT_ALL");
    return -1.0f;
}

int Geometry3D::getAnimationStartFrame() const
{
    return meshNode ? meshNode->getStartFrame() : -1;
}

int Geometry3D::getAnimationEndFrame() const
{
    return meshNode ? meshNode->getEndFrame() : -1;
}

void Geometry3D::setAnimationEndCallback(vela::scene::IAnimationEndCallBack* callback)
{
    // This callback is for the model's animations; the end of a custom one is reported through
    // customAnimationCallback in updateCustomAnimation.
    Geometry::setAnimationEndCallback(callback);
    if (meshNode)
        meshNode->setAnimationEndCallback(callback);
}

}  // namespace trelvo

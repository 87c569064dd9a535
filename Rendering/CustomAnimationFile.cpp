/*
 * Saves a geometry's custom animations as XML, one file per animation, and loads them back. Saving
 * builds a document from the stored key frames and writes it under the animation's name; loading
 * reads a document into a CustomAnimation and hands it to setCustomAnimation, which sorts it and
 * has the last word on the name. Writer and reader share the same element paths, so a change to
 * the layout has to be made in both. The calls for whole folders repeat the single ones and stop
 * at the first failure.
 */
#include "Rendering/CustomAnimationFile.h"

#include "Rendering/Geometry.h"

#include "Common/FileReader.h"
#include "Common/FileSystem.h"
#include "Common/Logging.h"
#include "Common/Xml.h"

#include "engine/io/MemberLimits.h"

#include <locale>
#include <memory>
#include <sstream>

namespace trelvo {

const char* const kCustomAnimationComment =
    "\nThis is a generated file to store custom animations which have been set up in trelvo Lumora or "
    "trelvoSDK.\nIdeally it should NOT be altered manually.\n";

// The classic locale keeps the decimal point a point whatever locale the program has set. Twenty
// digits are more than a float needs to be read back unchanged: 0.1f is written as
// 0.10000000149011611938, while 0.5f stays 0.5.
std::string formatCustomAnimationNumber(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(20);
    out << static_cast<double>(value);
    return out.str();
}

// The test for ".." looks at the whole name, so "run..fast" is refused as well. Both separators
// are refused on every platform.
bool isSafeCustomAnimationName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

namespace {

// Adds the element and under it one child per value, named x, y, z and w in that order. The values
// must hold at least count numbers, and count may not exceed the four axis names.
void addVector(xml::IXml& document, const std::string& parent, const char* element, const float* values,
               int count)
{
    static const char* const axes[] = {"x", "y", "z", "w"};
    document.addNode(parent, element, "");
    const std::string path = parent + "/" + element;
    for (int i = 0; i < count; ++i)
        document.addNode(path, axes[i], formatCustomAnimationNumber(values[i]));
}

}  // namespace

// Nodes are addressed by path, so each parent has to be added before its children. The result is
// null when no document could be made.
xml::IXml* createCustomAnimationDocument(const std::string& name, const std::vector<AnimationKeyFrame>& keyframes)
{
    std::unique_ptr<xml::IXml> document(xml::createXml(false));
    if (!document)
        return nullptr;
    document->addNode("/", "CustomAnimation", "");
    document->addNode("/CustomAnimation", "Comment", kCustomAnimationComment);
    document->addNode("/CustomAnimation", "Name", name);
    document->addNode("/CustomAnimation", "InterpolationType", "EIT_LINEAR");
    document->addNode("/CustomAnimation", "KeyFrames", "");
    for (size_t i = 0; i < keyframes.size(); ++i) {
        const AnimationKeyFrame& k = keyframes[i];
        document->addNode("/CustomAnimation/KeyFrames", "Frame", "");
        // XPath positions count from 1: the key frame with i = 0 is Frame[1]. The node just
        // appended is the last, so its position is i + 1.
        const std::string frame = "/CustomAnimation/KeyFrames/Frame[" + std::to_string(i + 1) + "]";
        document->addNode(frame, "Index", std::to_string(k.index));
        const float translation[] = {k.translation.x, k.translation.y, k.translation.z};
        addVector(*document, frame, "Translation", translation, 3);
        const Vector4d q = k.rotation.getQuaternion();
        const float rotation[] = {q.x, q.y, q.z, q.w};
        addVector(*document, frame, "Rotation", rotation, 4);
        const float scale[] = {k.scale.x, k.scale.y, k.scale.z};
        addVector(*document, frame, "Scale", scale, 3);
    }
    return document.release();
}

// The animation's type and key frames are replaced, not added to. A document without Frame
// elements gives an empty list.
void readCustomAnimationDocument(xml::IXml& document, std::string& name, CustomAnimation& animation)
{
    name = document.getString("/CustomAnimation/Name/text()");
    // Linear is the only interpolation.
    (void)document.getString("/CustomAnimation/InterpolationType/text()");
    animation.type = EIT_LINEAR;
    const int count = document.getNodeCount("/CustomAnimation/KeyFrames/Frame");
    std::vector<AnimationKeyFrame> keyframes;
    for (int j = 1; j <= count; ++j) {
        const std::string base = "/CustomAnimation/KeyFrames/Frame[" + std::to_string(j) + "]/";
        AnimationKeyFrame k;
        k.index = document.getInt(base, "Index");
        k.translation = document.getVector3d(base, "Translation");
        k.rotation.setFromQuaternion(document.getVector4d(base, "Rotation"));
        k.scale = document.getVector3d(base, "Scale");
        keyframes.push_back(k);
    }
    animation.keyframes = keyframes;
}

// The file gets the animation's name without an extension: "walk" saved to the folder "out"
// becomes "out/walk".
bool Geometry::saveCustomAnimations(const stlcompat::String& animationName, const Path& folder)
{
    const std::string key(animationName.c_str(), animationName.size());
    if (!isSafeCustomAnimationName(key)) {
        logError("saveCustomAnimations: '%s' is not a valid file name for a custom animation", key.c_str());
        return false;
    }
    auto it = customAnimations.find(key);
    if (it == customAnimations.end()) {
        logError("saveCustomAnimations: no custom animation named '%s'", key.c_str());
        return false;
    }
    std::unique_ptr<xml::IXml> document(createCustomAnimationDocument(key, it->second.keyframes));
    if (!document)
        return false;
    const std::string target = std::string(folder.asUTF8()) + "/" + key;
    return document->saveToFile(Path::fromUTF8(target.c_str()));
}

// Having nothing to save counts as failure. When one animation fails, the files written before it
// remain.
bool Geometry::saveAllCustomAnimations(const Path& folder)
{
    if (customAnimations.empty())
        return false;
    // Names saved in map order; the map may not change underneath.
    std::vector<std::string> names;
    for (const auto& entry : customAnimations)
        names.push_back(entry.first);
    for (const std::string& key : names)
        if (!saveCustomAnimations(stlcompat::String(key), folder))
            return false;
    return true;
}

// Tries the path as a plain file first and then through readAll, which takes at most
// MEMBER_LIMIT_TEXT bytes.
bool Geometry::loadCustomAnimations(const Path& file)
{
    const Path path = file.withSlashesAsSeparators();
    std::unique_ptr<xml::IXml> document(xml::createXml(true));
    bool loaded = document && document->loadFromFile(path, true);
    if (!loaded && document) {
        // Not a plain file: a member of a mounted archive.
        std::vector<unsigned char> bytes;
        // The conditions run in order: the bytes must be there before they are parsed, and the
        // parsed document must have a root element.
        loaded = readAll(path, bytes, vela::io::MEMBER_LIMIT_TEXT) && !bytes.empty() &&
                 document->loadFromMemory(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<int>(bytes.size()), true) &&
                 document->getNodeCount("/*") >= 1;
    }
    if (!loaded) {
        logError("Failed deserializing custom animations for this IGeometry.");
        return false;
    }
    std::string animationName;
    CustomAnimation animation;
    readCustomAnimationDocument(*document, animationName, animation);
    // The name comes from the document, not from the file name. An empty one, or one the geometry
    // already has, makes the load fail, so loading the same file twice gives false the second
    // time.
    return setCustomAnimation(stlcompat::String(animationName), animation);
}

// An empty folder gives false, as no animation was loaded. Animations loaded before a failing file
// stay in the geometry.
bool Geometry::loadAllCustomAnimations(const Path& folder)
{
    const std::vector<Path> files = common::listDirectory(folder, true, false);
    bool result = false;
    for (const Path& file : files) {
        result = loadCustomAnimations(folder.join(file));
        if (!result)
            break;
    }
    return result;
}

}  // namespace trelvo

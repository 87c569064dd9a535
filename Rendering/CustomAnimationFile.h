#ifndef TRELVO_RENDERING_CUSTOMANIMATIONFILE_H
#define TRELVO_RENDERING_CUSTOMANIMATIONFILE_H

// The custom-animation XML file: one animation per file, root CustomAnimation.

#include <trelvo/GeometryTypes.h>

#include <string>
#include <vector>

namespace trelvo {
namespace xml {
class IXml;
}  // namespace xml

// The fixed text of the file's Comment element.
extern const char* const kCustomAnimationComment;

// A new case-sensitive document holding the animation; the caller deletes it.
xml::IXml* createCustomAnimationDocument(const std::string& name, const std::vector<AnimationKeyFrame>& keyframes);
// Reads name and key frames (in file order) from a case-insensitive document.
void readCustomAnimationDocument(xml::IXml& document, std::string& name, CustomAnimation& animation);
// A name that may become a file name inside the folder: not empty, no
// separator, no "..".
bool isSafeCustomAnimationName(const std::string& name);
// A number as the file writes it: precision 20, general notation.
std::string formatCustomAnimationNumber(float value);

}  // namespace trelvo

#endif

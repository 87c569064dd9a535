// "dorv://scene/" commands that set how the scene is drawn.

#include "World/DORV/DORVEngine.h"

#include "Common/Text/StringUtils.h"
#include "World/DORV/DORVParameterKinds.h"
#include "World/DORV/IDORVEngineServices.h"

#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/ITrelvoSDK.h>

#include <cmath>
#include <map>

namespace trelvo {
namespace world {

using namespace dorv;

namespace {

// The first parameter named like the switch (ignoring case) whose value is a boolean word.
bool readSwitch(const ParameterMap& p, const char* name, bool& value)
{
    // A key that matches but holds another word does not end the search: with "Enabled" set to "1"
    // and "enabled" set to "true", the second one still counts.
    for (ParameterMap::const_iterator it = p.begin(); it != p.end(); ++it) {
        if (!common::equalsNoCase(it->first, name))
            continue;
        if (common::equalsNoCase(it->second, "true") || common::equalsNoCase(it->second, "false")) {
            // Written only on success; when false is returned, the caller's value is unchanged.
            value = common::equalsNoCase(it->second, "true");
            return true;
        }
    }
    return false;
}

// Every name must be present; a value that starts with no number fails, an empty one is 0.
bool readNamedFloats(const ParameterMap& p, const std::vector<std::string>& names, std::vector<float>& values)
{
    // The zeros are what an empty value leaves behind, since empty texts are not scanned.
    values.assign(names.size(), 0.0f);
    std::vector<bool> seen(names.size(), false);
    for (ParameterMap::const_iterator it = p.begin(); it != p.end(); ++it) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!common::equalsNoCase(it->first, names[i]))
                continue;
            // Marked before the value is read, so an empty value counts as present. If a name
            // occurs in several spellings, the later non-empty one in map order wins.
            seen[i] = true;
            // On failure the vector may be partly filled, so callers must not use it then.
            if (!it->second.empty() && !scanFloat(it->second, values[i]))
                return false;
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (!seen[i])
            return false;
    return true;
}

// Maps a component from the range 0 to 1 onto 0 to 255. The sign is dropped, larger values are
// capped at 1 and the fraction is cut off: 0.5 gives 127, -0.25 gives 63 and 2 gives 255.
int colourComponent(float value)
{
    float magnitude = std::fabs(value);
    if (magnitude > 1.0f)
        magnitude = 1.0f;
    return static_cast<int>(magnitude * 255.0f);
}

}  // namespace

// Runs one drawing command, chosen by number. Each case reads its arguments completely before it
// calls a setter, so a refused command changes no setting. False stands for an unknown number or
// for a missing, unreadable or refused argument. Most cases send no reply; the two that ask about
// advanced rendering answer through replyId.
bool DORVEngine::handleSceneRendering(ITrelvoSDK& sdk, const ParameterMap& p, int command,
                                      const std::string& replyId)
{
    // Looked up once for the two cases that use it, the bottom padding and the picking sound. It
    // may be null, so both test it first.
    const std::string* value = findParameter(p, "value");
    switch (command) {
    case 78: {  // setannotationsbottompadding
        if (!value)
            return false;
        IAnnotatedGeometriesGroup* group = sdk.createAnnotatedGeometriesGroup();
        if (!group)
            return false;
        // Text without a leading number sets the padding to 0.
        group->setBottomPadding(streamInt(*value));
        return true;
    }
    case 84: {  // setambientlight
        // The parse runs on a copy of the current light, which is written back only if it
        // succeeds.
        Vector3d colour = sdk.getAmbientLight();
        if (!parseVector3Parameters(p, "ambientcolor", colour.x, colour.y, colour.z))
            return false;
        sdk.setAmbientLight(colour);
        return true;
    }
    case 85: {  // loadenvironmentmap
        const std::string* url = findParameter(p, "url");
        // The order matters: sceneMayName gets the dereferenced url, so the null test has to come
        // first.
        if (!url || !sceneMayName(*url, "dorv.Scene.loadEnvironmentMap"))
            return false;
        services->loadEnvironmentMap(*url);
        return true;
    }
    case 86: {  // loadshadermaterials
        const std::string* url = findParameter(p, "url");
        if (!url || !sceneMayName(*url, "dorv.Scene.loadShaderMaterials"))
            return false;
        const std::string* id = findParameter(p, "callbackid");
        // The callback id is passed along with the url, as an empty string if there is none; no
        // reply is sent from here.
        services->loadShaderMaterials(*url, id ? *id : std::string());
        return true;
    }
    case 88: {  // setclippingplanelimits
        const std::string* nearText = findParameter(p, "near");
        const std::string* farText = findParameter(p, "far");
        // The limits are independent of each other, and one that is missing is passed as 0.
        sdk.setRendererClippingPlaneLimits(nearText ? streamFloat(*nearText) : 0.0f,
                                           farText ? streamFloat(*farText) : 0.0f);
        return true;
    }
    case 89: {  // setllaobjectrenderinglimits
        const std::string* nearText = findParameter(p, "near");
        const std::string* farText = findParameter(p, "far");
        // These limits are whole numbers, unlike the clipping planes above: "10.7" is read as 10.
        sdk.setLLAObjectRenderingLimits(nearText ? streamInt(*nearText) : 0, farText ? streamInt(*farText) : 0);
        return true;
    }
    case 100:  // setpickingsoundenabled
        if (!value)
            return false;
        // Any text other than "true" turns the sound off, whereas the switches below refuse words
        // that are not boolean.
        services->setPickingSoundEnabled(readFlag(*value));
        return true;
    case 102:  // setseethrough
    case 104:  // setstereorendering
    case 105: {  // setadvancedrenderingfeatures
        bool on = false;
        // Stereo rendering has its own key, the other two use "enabled". A missing or non-boolean
        // value refuses the command and does not switch the feature off.
        if (!readSwitch(p, command == 104 ? "stereoRendering" : "enabled", on))
            return false;
        if (command == 102)
            sdk.setSeeThrough(on);
        else if (command == 104)
            sdk.setStereoRendering(on);
        else
            sdk.setAdvancedRenderingFeatures(on);
        return true;
    }
    case 103: {  // setseethroughcolor
        float c[4] = {0, 0, 0, 0};
        const char* keys[4] = {"seethroughcolorx", "seethroughcolory", "seethroughcolorz", "seethroughcolorw"};
        for (int i = 0; i < 4; ++i) {
            const std::string* text = findParameter(p, keys[i]);
            // All four components are required and each must start with a number; an empty text is
            // refused here, unlike in readNamedFloats.
            if (!text || !scanFloat(*text, c[i]))
                return false;
        }
        sdk.setSeeThroughColor(colourComponent(c[0]), colourComponent(c[1]), colourComponent(c[2]),
                               colourComponent(c[3]));
        return true;
    }
    case 106:  // autoenableadvancedrenderingfeatures
        // The call makes the change while the reply is being built, and its result is sent as a
        // bare true or false.
        sendCallback(callbackText(replyId, sdk.autoEnableAdvancedRenderingFeatures() ? "true" : "false"));
        return true;
    case 107:  // isadvancedrenderingsupported
        sendCallback(callbackText(replyId, sdk.isAdvancedRenderingSupported() ? "true" : "false"));
        return true;
    case 108: {  // setdepthoffieldparameters
        std::vector<float> v;
        // The order of the names fixes the order of the values, so v[0] is the focal length, v[1]
        // the focal distance and v[2] the aperture. Changing one list means changing the call
        // below as well.
        if (!readNamedFloats(p, {"focalLength", "focalDistance", "aperture"}, v))
            return false;
        sdk.setDepthOfFieldParameters(v[0], v[1], v[2]);
        return true;
    }
    case 109: {  // setmotionblurintensity
        std::vector<float> v;
        // The vector gets one element per name, so v[0] exists once this has succeeded. An empty
        // intensity counts as 0.
        if (!readNamedFloats(p, {"intensity"}, v))
            return false;
        sdk.setMotionBlurIntensity(v[0]);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace world
}  // namespace trelvo

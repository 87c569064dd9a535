// Reading a content object from the Object (current) or Poi (legacy) element
// of a results document.

#include "World/Content/TrelvoWorldPOI.h"

#include "Common/Text/StringToDouble.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <sstream>

namespace trelvo {
namespace world {

namespace {

// Reads values below one element by joining its XPath with a suffix, so the parsing code can name
// children relative to that element.
class ElementReader {
public:
    ElementReader(xml::IXml& xml, const std::string& base) : m_xml(xml), m_base(base) {}

    std::string text(const char* suffix) { return m_xml.getString(m_base, suffix); }
    int integer(const char* suffix) { return m_xml.getInt(m_base, suffix); }
    float real(const char* suffix) { return m_xml.getFloat(m_base, suffix); }
    double real64(const char* suffix) { return m_xml.getDouble(m_base, suffix); }
    int count(const std::string& suffix) { return m_xml.getNodeCount(m_base + suffix); }
    // XPath positions start at 1, which is why the loops over repeated elements run from 1 to n.
    // With base "/A/B[2]", suffix "/C" and i = 3 the result is "/A/B[2]/C[3]".
    std::string indexed(const char* suffix, int i)
    {
        std::ostringstream os;
        os << m_base << suffix << "[" << i << "]";
        return os.str();
    }

private:
    xml::IXml& m_xml;
    // A reference, not a copy: the path string must outlive the reader. Both read methods pass
    // their own parameter, which does.
    const std::string& m_base;
};

// Clears the output first because callers reuse one vector for several fields. The parts are
// usable only when the result is true; with another count the caller leaves its member as it was.
bool splitExactly(const std::string& text, std::size_t parts, std::vector<std::string>& out)
{
    out.clear();
    common::split(text, ",", &out);
    return out.size() == parts;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// "clip.MP4" gives "mp4". A URL without a dot is returned whole in lower case.
std::string lowerExtension(const std::string& url)
{
    std::size_t dot = url.find_last_of('.');
    return common::toLower(dot == std::string::npos ? url : url.substr(dot + 1));
}

std::string doubleText(double v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

}  // namespace

// The defaults must be in place first, because both readers skip members whose element is missing
// or malformed and rely on the value already there.
TrelvoWorldPOI::TrelvoWorldPOI(xml::IXml& document, const std::string& elementPath, bool objectForm)
{
    resetDefaults();
    if (objectForm)
        readObjectElement(document, elementPath);
    else
        readPoiElement(document, elementPath);
}

// Works through the optional groups Location, Popup, Assets3d and Viewparameters, testing for each
// with a node count so that a missing group leaves the defaults standing. The type comes last
// because it is derived from the asset URLs.
void TrelvoWorldPOI::readObjectElement(xml::IXml& xml, const std::string& base)
{
    ElementReader r(xml, base);
    // Switches hasDetails to the rules of the current format and makes triggersOnTargetDetect
    // return false.
    objectFormat = true;
    id = r.text("/@Id");
    channelID = r.integer("/@Channel");
    // setParameter ignores empty text, so a missing title, thumbnail or icon leaves no entry
    // behind and hasParameter stays false.
    setParameter(EPOIP_NAME, r.text("/Title/text()"));
    setParameter(EPOIP_THUMBNAIL, r.text("/Thumbnail/text()"));
    setParameter(EPOIP_ICON, r.text("/Icon/text()"));
    if (r.count("/Location") != 0) {
        location.latitude = r.real64("/Location/Lat/text()");
        location.longitude = r.real64("/Location/Lon/text()");
        location.altitude = r.real64("/Location/Alt/text()");
    }
    if (r.count("/Popup") != 0) {
        popup.description = r.text("/Popup/Description/text()");
        int n = r.count("/Popup/Buttons/Button");
        for (int i = 1; i <= n; ++i) {
            std::string b = r.indexed("/Popup/Buttons/Button", i);
            ObjectButton button;
            button.buttonID = xml.getString(b, "/@Id");
            button.buttonName = xml.getString(b, "/@Name");
            std::string value = xml.getString(b, "/text()");
            // Replaces any literal &quot; still present in the text, so the button value carries
            // real quote characters.
            common::replaceAll(value, "&quot;", "\"");
            button.buttonValue = value;
            popup.buttons.push_back(button);
        }
    }
    if (r.count("/Assets3d") != 0) {
        modelURL = r.text("/Assets3d/Model/text()");
        textureURL = r.text("/Assets3d/Texture/text()");
        movieURL = r.text("/Assets3d/Movie/text()");
        std::string parent = r.text("/Assets3d/Transform/@parent");
        if (!parent.empty())
            setParameter(EPOIP_PARENT, parent);
        channelID = r.integer("/@Channel");
        if (r.count("/Assets3d/Transform") != 0) {
            translation = Vector3d(r.real("/Assets3d/Transform/Translation/X/text()"),
                                   r.real("/Assets3d/Transform/Translation/Y/text()"),
                                   r.real("/Assets3d/Transform/Translation/Z/text()"));
            // The Type attribute decides how the child numbers are read, ignoring case. A missing
            // or unknown type matches no branch and keeps the no-rotation default.
            std::string kind = r.text("/Assets3d/Transform/Rotation/@Type");
            const std::string rot = "/Assets3d/Transform/Rotation/";
            // Builds the path of one child of Rotation, so c("X") reads base +
            // "/Assets3d/Transform/Rotation/X/text()".
            auto c = [&](const char* child) { return xml.getFloat(base, rot + child + "/text()"); };
            if (common::equalsNoCase(kind, "eulerdeg")) {
                rotation.setFromEulerAngleDegrees(Vector3d(c("X"), c("Y"), c("Z")));
            } else if (common::equalsNoCase(kind, "eulerrad")) {
                rotation.setFromEulerAngleRadians(Vector3d(c("X"), c("Y"), c("Z")));
            } else if (common::equalsNoCase(kind, "axisangle")) {
                rotation.setFromAxisAngle(Vector4d(c("X"), c("Y"), c("Z"), c("Angle")));
            } else if (common::equalsNoCase(kind, "quaternion")) {
                rotation.setFromQuaternion(Vector4d(c("X"), c("Y"), c("Z"), c("W")));
            } else if (common::equalsNoCase(kind, "matrix")) {
                // The nine values come from children M0 to M8 and are handed on in that order.
                float m[9];
                for (int i = 0; i < 9; ++i) {
                    std::string name = "M" + std::to_string(i);
                    m[i] = c(name.c_str());
                }
                rotation.setFromRotationMatrix(m);
            }
            scale = Vector3d(r.real("/Assets3d/Transform/Scale/X/text()"), r.real("/Assets3d/Transform/Scale/Y/text()"),
                             r.real("/Assets3d/Transform/Scale/Z/text()"));
        }
        if (r.count("/Assets3d/Properties") != 0) {
            // Without this count the default of 1 would be overwritten even when the element is
            // absent.
            if (r.count("/Assets3d/Properties/Coordinatesystemid") != 0)
                coordinateSystemID = r.integer("/Assets3d/Properties/Coordinatesystemid/text()");
            std::string material = r.text("/Assets3d/Properties/shadermaterial/text()");
            if (!material.empty())
                setParameter(EPOIP_SHADERMATERIAL, material);
            // For these switches only the text that differs from the default is looked for: "true"
            // where the default is false, "false" where it is true. Any other text, or none,
            // changes nothing.
            if (common::equalsNoCase(r.text("/Assets3d/Properties/Occluding/text()"), "true"))
                occluding = true;
            if (common::equalsNoCase(r.text("/Assets3d/Properties/Billboardmodeenabled/text()"), "true"))
                billboardModeEnabled = true;
            transparency = r.real("/Assets3d/Properties/Transparency/text()");
            if (common::equalsNoCase(r.text("/Assets3d/Properties/Pickingenabled/text()"), "false"))
                pickingEnabled = false;
            // The mere presence of this element makes the object screen-relative, which takes it
            // off radar and map list and exempts it from the distance limit. The values are stored
            // as given, without the clamping a Poi element gets.
            if (r.count("/Assets3d/Properties/Screencoordinates") != 0) {
                screenRelative = true;
                screenPosition = Vector2d(r.real("/Assets3d/Properties/Screencoordinates/X/text()"),
                                          r.real("/Assets3d/Properties/Screencoordinates/Y/text()"));
            }
            // A value other than 0 also counts as screen-placed in the visibility checks. The
            // flags are read only when the attribute exists, which preserves their default.
            screenAnchor = r.integer("/Assets3d/Properties/Screenanchor/text()");
            if (r.count("/Assets3d/Properties/Screenanchor/@flags") != 0)
                screenAnchorFlags = r.integer("/Assets3d/Properties/Screenanchor/@flags");
            renderOrder = r.integer("/Assets3d/Properties/Renderorder/text()");
        }
    }
    if (r.count("/Viewparameters") != 0) {
        if (common::equalsNoCase(r.text("/Viewparameters/Visibility/Liveview/text()"), "false"))
            visibleInLiveView = false;
        if (common::equalsNoCase(r.text("/Viewparameters/Visibility/Maplist/text()"), "false"))
            visibleOnMapList = false;
        if (common::equalsNoCase(r.text("/Viewparameters/Visibility/Radar/text()"), "false"))
            visibleOnRadar = false;
        // A value of 0 in any of these three turns that limit off in updateVisibilityLimits.
        minDistance = static_cast<unsigned int>(r.integer("/Viewparameters/Mindistance/text()"));
        maxDistance = static_cast<unsigned int>(r.integer("/Viewparameters/Maxdistance/text()"));
        minAccuracy = static_cast<unsigned int>(r.integer("/Viewparameters/Minaccuracy/text()"));
    }
    int n = r.count("/Parameters/Parameter");
    for (int i = 1; i <= n; ++i) {
        std::string p = r.indexed("/Parameters/Parameter", i);
        // Keys are stored in lower case, so "Color" and "color" share one entry and the later
        // element wins. An empty value is kept too.
        setDORVParameter(xml.getString(p, "/@Key"), xml.getString(p, "/text()"));
    }
    // The first URL found in this order decides. A model with a movie stays a model, the case
    // hasMovieOnModel tests for, and a texture together with a movie makes an image.
    if (!modelURL.empty())
        type = EPT_MODEL;
    else if (!textureURL.empty())
        type = EPT_IMAGE;
    else if (!movieURL.empty())
        type = EPT_MOVIE;
    else
        type = EPT_POI;
}

// Reads the legacy form, where vectors are comma-separated texts and the popup buttons are not
// listed but derived at the end. That derivation uses the parameters, modelURL and location, so
// those have to be read before it.
void TrelvoWorldPOI::readPoiElement(xml::IXml& xml, const std::string& base)
{
    ElementReader r(xml, base);
    id = r.text("/@Id");
    // A removed entry carries just its id and this flag; the other members keep their defaults.
    // isVisible is then false whatever else is set.
    if (r.text("/@Removed") == "true") {
        removed = true;
        return;
    }
    setParameter(EPOIP_AUTHOR, r.text("/Author/text()"));
    channelID = r.integer("/@Channel");
    coordinateSystemID = r.count("/@Cosid") != 0 ? r.integer("/@Cosid") : 1;
    // Compared exactly, so "Hit" leaves picking enabled.
    if (r.text("/@Interactionfeedback") == "hit")
        pickingEnabled = false;
    setParameter(EPOIP_NAME, r.text("/Name/text()"));
    popup.description = r.text("/Description/text()");
    setParameter(EPOIP_DATE, r.text("/Date/text()"));
    setParameter(EPOIP_ENABLEROUTING, r.text("/Route/text()"));

    std::vector<std::string> parts;
    std::string l = r.text("/L/text()");
    // Empty text sets zero coordinates, and three parts are parsed as latitude, longitude,
    // altitude: "48.1,11.5,520" gives 48.1, 11.5 and 520. Any other number of parts leaves the
    // default location untouched.
    if (l.empty()) {
        location.latitude = location.longitude = location.altitude = 0;
    } else if (splitExactly(l, 3, parts)) {
        // Coordinates are parsed as double. Above 128 degrees neighbouring float values lie about
        // 0.000015 degrees apart, more than a metre at the equator.
        location.latitude = stringToDouble(parts[0]);
        location.longitude = stringToDouble(parts[1]);
        location.altitude = stringToDouble(parts[2]);
    }
    std::string t = r.text("/Translation/text()");
    if (!t.empty() && splitExactly(t, 3, parts))
        translation = Vector3d(common::stringToFloat(parts[0]), common::stringToFloat(parts[1]), common::stringToFloat(parts[2]));
    // The three angles are radians; a text with another number of parts keeps the rotation from
    // resetDefaults.
    std::string o = r.text("/O/text()");
    if (o.empty())
        rotation.setNoRotation();
    else if (splitExactly(o, 3, parts))
        rotation.setFromEulerAngleRadians(Vector3d(common::stringToFloat(parts[0]), common::stringToFloat(parts[1]), common::stringToFloat(parts[2])));
    minAccuracy = static_cast<unsigned int>(r.integer("/Minaccuracy/text()"));
    maxDistance = static_cast<unsigned int>(r.integer("/Maxdistance/text()"));

    // Lives only in this method and selects the view and play buttons below; it is separate from
    // type. An image or video Poi therefore gets type EPT_POI here, not EPT_IMAGE or EPT_MOVIE.
    enum { MEDIA_OTHER, MEDIA_IMAGE, MEDIA_VIDEO, MEDIA_AUDIO } media = MEDIA_OTHER;
    std::string mime = r.text("/Mime-type/text()");
    type = (mime == "model/md2" || mime == "model/obj" || mime == "application/octet-stream") ? EPT_MODEL : EPT_POI;
    if (mime == "image/jpeg" || mime == "image/png" || mime == "image/gif")
        media = MEDIA_IMAGE;
    else if (mime == "video/mp4" || mime == "video/quicktime" || mime == "video/x-m4v")
        media = MEDIA_VIDEO;
    else if (mime == "audio/mp3" || mime == "audio/mp4" || mime == "audio/wav")
        media = MEDIA_AUDIO;
    // Takes the main resource whatever its MIME type, so for an image, video or audio entry
    // modelURL holds that media URL, and the buttons below pass it on. A non-empty value also
    // makes triggersOnTargetDetect return false.
    modelURL = r.text("/Mainresource/text()");
    setParameter(EPOIP_THUMBNAIL, r.text("/Thumbnail/text()"));
    setParameter(EPOIP_ICON, r.text("/Icon/text()"));
    setParameter(EPOIP_PHONE, r.text("/Phone/text()"));
    setParameter(EPOIP_EMAIL, r.text("/Mail/text()"));
    setParameter(EPOIP_HOMEPAGE, r.text("/Homepage/text()"));
    std::string rel = r.text("/Relativetoscreen/text()");
    // Needs exactly two parts, and each is limited to 0 to 1: "0.5,1.2" becomes (0.5, 1).
    if (!rel.empty() && splitExactly(rel, 2, parts)) {
        screenRelative = true;
        screenPosition = Vector2d(clamp01(common::stringToFloat(parts[0])), clamp01(common::stringToFloat(parts[1])));
    }
    // One number scales the three axes alike.
    float s = r.real("/S/text()");
    scale = Vector3d(s, s, s);

    int n = r.count("/Behaviours/Behaviour");
    for (int i = 1; i <= n; ++i) {
        std::string b = r.indexed("/Behaviours/Behaviour", i);
        TrelvoWorldBehavior behaviour;
        std::string kind = xml.getString(b, "/@Type");
        // Matched with exact case; another kind gets type 0 but is still kept in the list.
        behaviour.type = kind == "click" ? 1 : (kind == "hit" ? 2 : 0);
        behaviour.nodeId = xml.getString(b, "/Node_id/text()");
        behaviour.length = xml.getFloat(b, "/Length/text()");
        behaviours.push_back(behaviour);
    }
    n = r.count("/Customizations/Customization");
    for (int i = 1; i <= n; ++i) {
        std::string c = r.indexed("/Customizations/Customization", i);
        TrelvoWorldPOICustomization customization;
        customization.name = xml.getString(c, "/Name/text()");
        customization.type = xml.getString(c, "/Type/text()");
        customization.nodeId = xml.getString(c, "/Node_id/text()");
        customization.value = xml.getString(c, "/Value/text()");
        // This node id sets the flag in addition to being stored like any other customization.
        if (common::equalsNoCase(customization.nodeId, "occlusion"))
            occluding = true;
        customizations.push_back(customization);
    }
    n = r.count("/Resources/Resource");
    for (int i = 1; i <= n; ++i) {
        std::string url = xml.getString(r.indexed("/Resources/Resource", i), "/text()");
        std::string ext = lowerExtension(url);
        // The extension alone sorts resources into movie or texture, and a later one replaces an
        // earlier one of its kind: "a.png", "b.mp4", "c.jpg" leave "c.jpg" as texture and "b.mp4"
        // as movie.
        if (ext == "3g2" || ext == "3gp" || ext == "mp4" || ext == "m4v")
            movieURL = url;
        else
            textureURL = url;
    }

    // Uses the same text as id and name and appends to the popup, so the order of the checks below
    // is the order of the buttons.
    auto addButton = [this](const char* name, const std::string& value) {
        ObjectButton button;
        button.buttonID = name;
        button.buttonName = name;
        button.buttonValue = value;
        popup.buttons.push_back(button);
    };
    if (hasHomepage())
        addButton("BTN_OPEN_WEB", getParameter(EPOIP_HOMEPAGE));
    if (media == MEDIA_IMAGE)
        addButton("BTN_VIEW_IMAGE", modelURL);
    if (hasPhone())
        addButton("BTN_CALL", "tel:" + std::string(getParameter(EPOIP_PHONE)));
    if (hasEmail())
        addButton("BTN_EMAIL", "mailto:" + std::string(getParameter(EPOIP_EMAIL)));
    // Audio shares the "video:" prefix with video, so the button value does not tell the two
    // apart.
    if (media == MEDIA_VIDEO || media == MEDIA_AUDIO)
        addButton("BTN_PLAY_MEDIA", "video:" + modelURL);
    // With latitude 48.1 and longitude 11.5 the value is "route:daddr=48.1,11.5". The altitude is
    // not passed on.
    if (isRoutingEnabled())
        addButton("BTN_ROUTE", "route:daddr=" + doubleText(location.latitude) + "," + doubleText(location.longitude));
}

}  // namespace world
}  // namespace trelvo

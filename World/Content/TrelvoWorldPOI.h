#ifndef TRELVO_WORLD_CONTENT_TRELVOWORLDPOI_H
#define TRELVO_WORLD_CONTENT_TRELVOWORLDPOI_H

// One content object: a geo-located point of interest from a results
// document, or an object (model, image, movie, light) a DORV scene created.
// It never owns its renderer objects.

#include <trelvo/IDORVObject.h>
#include <trelvo/Path.h>
#include <trelvo/Rotation.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

namespace trelvo {

class IGeometry;
class ILight;
class ITrelvoSDK;

namespace xml {
class IXml;
}

namespace world {

class CachingManager;
class ITrelvoWorldPOIManagerDelegate;

enum EPOI_TYPE {
    EPT_MODEL = 0,
    EPT_IMAGE = 1,
    EPT_MOVIE = 2,
    EPT_POI = 3,
    EPT_LIGHT = 5
};

enum EPOI_PARAMETER {
    EPOIP_AUTHOR = 0,
    EPOIP_THUMBNAIL = 1,
    EPOIP_ICON = 2,
    EPOIP_PHONE = 3,
    EPOIP_EMAIL = 4,
    EPOIP_HOMEPAGE = 5,
    EPOIP_ENABLEROUTING = 6,
    EPOIP_DATE = 7,
    EPOIP_NAME = 8,
    EPOIP_SHADERMATERIAL = 9,
    EPOIP_PARENT = 10
};

// Colour class of an object's thumbnail, cached for the POI manager.
enum EPOI_PREDOMINANT_COLOR {
    EPPC_UNKNOWN = 0,
    EPPC_DEFAULT = 1,
    EPPC_DEFAULT_DARK = 2,
    EPPC_RED = 3,
    EPPC_RED_DARK = 4,
    EPPC_BROWN = 5,
    EPPC_BROWN_DARK = 6,
    EPPC_YELLOW = 7,
    EPPC_YELLOW_DARK = 8,
    EPPC_GREEN = 9,
    EPPC_GREEN_DARK = 10,
    EPPC_CYAN = 11,
    EPPC_CYAN_DARK = 12,
    EPPC_BLUE = 13,
    EPPC_BLUE_DARK = 14,
    EPPC_PURPLE = 15,
    EPPC_PURPLE_DARK = 16
};

// Legacy behaviour of a Poi element.
struct TrelvoWorldBehavior {
    int type = 0;  // 0 none, 1 "click", 2 "hit"
    float length = 0;
    std::string nodeId;
};

// Legacy customization of a Poi element.
struct TrelvoWorldPOICustomization {
    std::string name;
    std::string type;
    std::string nodeId;
    std::string value;
};

class TrelvoWorldPOI : public IDORVObject {
public:
    TrelvoWorldPOI();
    // From the flat property map of a DORV scene; recognised entries may be
    // removed from the map.
    explicit TrelvoWorldPOI(std::map<std::string, std::string>& properties);
    // From an element of a results document: an Object element (objectForm)
    // or a legacy Poi element, addressed by its XPath.
    TrelvoWorldPOI(xml::IXml& document, const std::string& elementPath, bool objectForm);
    TrelvoWorldPOI(const TrelvoWorldPOI& other) = default;
    TrelvoWorldPOI& operator=(const TrelvoWorldPOI& other) = default;
    ~TrelvoWorldPOI() override;

    // IDORVObject
    IDORVObject* clone() const override;
    stlcompat::String getID() const override;
    Path getLocalFileForURL(const stlcompat::String& url) const override;
    stlcompat::String getThumbnailURL() const override;
    stlcompat::String getTitle() const override;
    LLACoordinate getLocation() const override;
    stlcompat::String getDescription() const override;
    stlcompat::String getName() const override;
    bool hasLLA() const override;
    bool isRoutingEnabled() const override;
    bool isVisible() const override;
    bool isVisibleOnRadar() const override;
    bool isVisibleOnMapList() const override;
    float getCurrentDistance() const override;
    ObjectPopup* getObjectPopup() override;
    stlcompat::String getParameter(int kind) const override;
    stlcompat::String getDORVParameter(const stlcompat::String& key) const override;

    void resetDefaults();

    static std::string getParameterKeyName(int kind);
    // Stores a non-empty value under the kind's key (an empty value keeps the old one).
    void setParameter(int kind, const std::string& value);
    // Stores the value, also an empty one, under the lower-cased key.
    void setDORVParameter(const std::string& key, const std::string& value);
    bool hasParameter(int kind) const;
    bool hasPhone() const { return hasParameter(EPOIP_PHONE); }
    bool hasEmail() const { return hasParameter(EPOIP_EMAIL); }
    bool hasHomepage() const { return hasParameter(EPOIP_HOMEPAGE); }

    // The id without a leading "extpoi-" + channel + "-".
    std::string getIDString() const;

    void setLocation(const LLACoordinate& viewer, bool force);
    void setDistanceLimit(float limit);
    void updateVisibilityLimits();
    void setVisibleOnRadar(bool visible);

    bool isModel() const { return type == EPT_MODEL; }
    bool hasMovieOnModel() const { return type == EPT_MODEL && !movieURL.empty(); }
    bool triggersOnTargetDetect() const;
    bool hasClickCustomization() const;
    bool hasDetails() const;
    // Same JSON description (the distance and renderer handles play no part).
    bool equals(const TrelvoWorldPOI& other) const;

    // Renderer side. URLs to download, in order (a URL listed twice stays twice).
    std::vector<std::string> getAssetURLs() const;
    // Rebuilds localFiles from the cache.
    void resolveLocalFiles(const CachingManager& manager);
    // Creates (or re-textures) the geometry or light; true when the object
    // has what it needs.
    bool loadGeometry(ITrelvoSDK* sdk, ITrelvoWorldPOIManagerDelegate* delegate);
    // Pushes the state to an existing geometry.
    void updateGeometry();
    // Re-places a screen-positioned geometry for the screen rotation 0..3.
    void setScreenRotation(int rotation);
    bool isBillboard() const;

    // Compact JSON for the scene script; strippedId chooses getIDString.
    std::string toJSON(bool strippedId) const;
    // Popup description and buttons from a property map ("popupdescription" is removed).
    void setPopup(std::map<std::string, std::string>& properties);

    std::string id;
    int channelID;
    bool removed;
    LLACoordinate location;
    Rotation rotation;
    Vector3d translation;
    Vector3d scale;
    unsigned int minAccuracy;
    unsigned int maxDistance;
    unsigned int minDistance;
    std::string modelURL;
    std::string textureURL;
    std::string imageData;
    std::string movieURL;
    Vector3d ambientColor;
    Vector3d attenuation;
    Vector3d diffuseColor;
    Vector3d direction;
    bool lightEnabled;
    float lightRadius;
    int lightType;
    std::vector<TrelvoWorldBehavior> behaviours;
    std::vector<TrelvoWorldPOICustomization> customizations;
    Vector2d screenPosition;
    bool screenRelative;
    int screenAnchor;
    int screenAnchorFlags;
    int coordinateSystemID;
    bool billboardModeEnabled;
    bool dynamicLightingEnabled;
    bool pickingEnabled;
    bool visibleInLiveView;
    bool visibleOnMapList;
    float transparency;
    int renderOrder;
    Json::Value renderOptions;
    IGeometry* geometry;
    ILight* light;
    IGeometry* annotationGeometry;
    EPOI_PREDOMINANT_COLOR predominantColor;
    bool idleBehavioursStarted;
    bool occluding;
    EPOI_TYPE type;
    bool movieStartPending;
    bool geometryFromDelegate;
    std::map<std::string, std::string> parameters;
    bool visibleOnRadar;
    bool accuracySufficient;
    bool withinDistanceLimit;
    bool withinDistanceRange;
    LLACoordinate viewerLocation;
    float distance;
    LLACoordinate annotationLocation;
    std::map<std::string, std::string> dorvParameters;
    ObjectPopup popup;
    bool objectFormat;
    std::map<std::string, Path> localFiles;

private:
    void readObjectElement(xml::IXml& document, const std::string& elementPath);
    void readPoiElement(xml::IXml& document, const std::string& elementPath);
};

}  // namespace world
}  // namespace trelvo

#endif

#ifndef TRELVO_WORLD_DORV_IDORVENGINESERVICES_H
#define TRELVO_WORLD_DORV_IDORVENGINESERVICES_H

// What the DORV engine's commands use of the POI manager and the content data
// source, in one place. DORVWorldServices forwards to the real pair; tests
// put a double in its place.

#include <trelvo/Path.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include <string>
#include <vector>

namespace trelvo {

class GestureHandler;
class IGeometry;
class ITrelvoSDK;

namespace world {

class CachingManager;
class TrelvoWorldPOI;
class TrelvoWorldRequest;

class IDORVEngineServices {
public:
    virtual ~IDORVEngineServices() {}

    // POI manager
    virtual ITrelvoSDK* getSDK() = 0;
    virtual bool processURL(const std::string& url) = 0;
    virtual GestureHandler* getGestureHandler() = 0;
    virtual float getDistanceLimit() = 0;
    virtual void setDistanceLimit(float limit) = 0;
    // The object under the viewport point (fractions of the render size), or null.
    virtual TrelvoWorldPOI* getPOIFromViewport(float x, float y) = 0;
    // Fractions of the render size to pixels.
    virtual Vector2d toScreenCoordinates(float x, float y) = 0;
    virtual void setRadarAndMapListVisibility(bool radarVisible, bool mapListVisible) = 0;
    virtual void setPickingSoundEnabled(bool enabled) = 0;
    // An XML configuration or a keyword, as text.
    virtual bool applyTrackingConfiguration(const std::string& text) = 0;
    // Assigns the object's shader material on the next frame.
    virtual void loadShaderMaterialForPOI(TrelvoWorldPOI* object) = 0;
    virtual void requestVisualSearch(const std::string& database, bool returnFullTrackingConfiguration,
                                     unsigned int channelID, const std::string& server) = 0;
    // Beacon regions; false when the platform has no beacon service (logged there).
    virtual bool addBeaconCallback(const std::string& identifier, const std::string& proximityUUID, int majorCount,
                                   unsigned short major, unsigned short minor, const std::string& didEnterId,
                                   const std::string& didExitId, const std::string& updateId) = 0;
    virtual bool removeBeaconCallback(const std::string& identifier) = 0;
    virtual bool hasBeaconService() = 0;

    // Data source
    // With externalFirst "extpoi-<channel>-<id>" is tried before the plain id.
    virtual TrelvoWorldPOI* getObject(const std::string& id, bool externalFirst) = 0;
    virtual TrelvoWorldPOI* findObjectByGeometry(IGeometry* geometry) = 0;
    // Pushes the object's stored state to its geometry (nothing without one).
    virtual void updateGeometry(TrelvoWorldPOI& object) = 0;
    // Every object, in id order.
    virtual std::vector<TrelvoWorldPOI*> getObjects() = 0;
    // Takes ownership and starts loading the object's content.
    virtual void addObject(TrelvoWorldPOI* object) = 0;
    // Deletes the object; its geometry or light is unloaded on the next frame.
    virtual bool removeObject(const std::string& id) = 0;
    // Stops pending requests and downloads and removes every object.
    virtual void removeAllObjects() = 0;
    virtual unsigned int getChannelID() = 0;
    virtual void clearParameters() = 0;
    virtual void setParameter(const std::string& key, const std::string& value) = 0;
    virtual void switchChannel(unsigned int channelID) = 0;
    // null clears a manual location.
    virtual void setLocation(const LLACoordinate* location) = 0;
    virtual void loadCameraCalibration(const std::string& text, bool isXML, ECAMERA_TYPE type) = 0;
    virtual void loadShaderMaterials(const std::string& url, const std::string& callbackId) = 0;
    virtual void loadHandEyeCalibration(const std::string& url, const std::string& callbackId) = 0;
    virtual void loadTrackingConfiguration(const std::string& pathOrURL) = 0;
    virtual void loadEnvironmentMap(const std::string& pathOrURL) = 0;
    virtual CachingManager* getCachingManager() = 0;
    // The folder of the scene in use; empty without one.
    virtual Path getSceneFolder() = 0;
    // Ownership of the request passes.
    virtual void sendRequest(TrelvoWorldRequest* request) = 0;
};

}  // namespace world
}  // namespace trelvo

#endif

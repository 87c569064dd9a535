// The DORV engine's services over the real POI manager and content data
// source, and the engine constructor that uses them.

#include "World/DORV/DORVEngine.h"
#include "World/DORV/IDORVEngineServices.h"
#include "World/Client/TrelvoWorldRequest.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/BeaconCallback.h"
#include "World/POI/TrelvoWorldPOIManager.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDK.h>

namespace trelvo {
namespace world {

namespace {

// Forwards the DORV engine's requests to the POI manager or the content data source. Either
// pointer may be null: a query then answers with a neutral value such as null, false, 0 or an
// empty path, and a command does nothing. Methods that are handed an object to own delete it when
// they cannot pass it on.
class DORVWorldServices : public IDORVEngineServices {
public:
    // Stores the pointers without taking ownership, so the manager and the data source must
    // outlive this object.
    DORVWorldServices(TrelvoWorldPOIManager* manager, NoviroDataSource* dataSource, DORVEngine* engine)
        : m_manager(manager), m_dataSource(dataSource), m_engine(engine)
    {
    }

    ITrelvoSDK* getSDK() override { return m_manager ? m_manager->getTrelvoSDKInstance() : nullptr; }
    bool processURL(const std::string& url) override { return m_manager && m_manager->processURL(url); }
    GestureHandler* getGestureHandler() override { return m_manager ? m_manager->getGestureHandler() : nullptr; }
    // Without a manager the answer is -1.
    float getDistanceLimit() override { return m_manager ? m_manager->getDistanceLimit() : -1; }
    void setDistanceLimit(float limit) override
    {
        if (m_manager)
            m_manager->setDistanceLimit(limit);
    }
    TrelvoWorldPOI* getPOIFromViewport(float x, float y) override
    {
        return m_manager ? m_manager->getPOIFromViewport(x, y) : nullptr;
    }
    Vector2d toScreenCoordinates(float x, float y) override
    {
        // Without a manager the result is (0, 0), which a caller cannot tell from a point that
        // really lies there.
        return m_manager ? m_manager->toScreenCoordinates(x, y) : Vector2d(0, 0);
    }
    void setRadarAndMapListVisibility(bool radarVisible, bool mapListVisible) override
    {
        if (m_manager)
            m_manager->setRadarAndMapListVisibility(radarVisible, mapListVisible);
    }
    void setPickingSoundEnabled(bool enabled) override
    {
        if (m_manager)
            m_manager->setPickingSoundEnabled(enabled);
    }
    bool applyTrackingConfiguration(const std::string& text) override
    {
        return m_manager && m_manager->applyTrackingConfiguration(PathOrString(stlcompat::String(text)));
    }
    void loadShaderMaterialForPOI(TrelvoWorldPOI* object) override
    {
        if (m_manager)
            m_manager->loadShaderMaterialForPOI(object);
    }
    void requestVisualSearch(const std::string& database, bool full, unsigned int channelID,
                             const std::string& server) override
    {
        // The channel id arrives unsigned, but the manager takes an int, hence the cast.
        if (m_manager)
            m_manager->requestVisualSearch(database, full, static_cast<int>(channelID), server);
    }
    // Builds a region callback whose precision depends on majorCount, then hands it to the beacon
    // service. The service is looked up first, so nothing is allocated when there is no service to
    // own it.
    bool addBeaconCallback(const std::string& identifier, const std::string& proximityUUID, int majorCount,
                           unsigned short major, unsigned short minor, const std::string& didEnterId,
                           const std::string& didExitId, const std::string& updateId) override
    {
        IBeaconService* service = m_manager ? m_manager->getBeaconServiceInstance() : nullptr;
        if (!service)
            return false;
        BeaconCallback* callback;
        // A count of 0 or less listens to the UUID alone, 1 adds the major number, and 2 or more
        // adds major and minor. With a count of 1, for example, the minor argument is ignored and
        // the callback reports region type 1.
        if (majorCount <= 0)
            callback = new BeaconCallbackDORV(proximityUUID, identifier, didEnterId, didExitId, updateId, m_engine);
        else if (majorCount == 1)
            callback =
                new BeaconCallbackDORV(proximityUUID, identifier, major, didEnterId, didExitId, updateId, m_engine);
        else
            callback = new BeaconCallbackDORV(proximityUUID, identifier, major, minor, didEnterId, didExitId,
                                              updateId, m_engine);
        // The service owns the callback from here on, so it must not be used or deleted after this
        // call.
        return service->addCallback(callback);
    }
    bool removeBeaconCallback(const std::string& identifier) override
    {
        IBeaconService* service = m_manager ? m_manager->getBeaconServiceInstance() : nullptr;
        // False means either that there is no service or that the service's own removal returned
        // false.
        return service && service->removeCallback(identifier);
    }
    bool hasBeaconService() override { return m_manager && m_manager->getBeaconServiceInstance(); }

    TrelvoWorldPOI* getObject(const std::string& id, bool externalFirst) override
    {
        return m_dataSource ? m_dataSource->getPOIForID(id, externalFirst) : nullptr;
    }
    TrelvoWorldPOI* findObjectByGeometry(IGeometry* geometry) override
    {
        return m_dataSource ? m_dataSource->getPOIForGeometry(geometry) : nullptr;
    }
    void updateGeometry(TrelvoWorldPOI& object) override { object.updateGeometry(); }
    std::vector<TrelvoWorldPOI*> getObjects() override
    {
        // The list is a copy, so the caller can loop over it while content is added or removed.
        // The pointers still belong to the data source and go stale once it deletes an object.
        std::vector<TrelvoWorldPOI*> objects;
        if (m_dataSource)
            for (const auto& entry : m_dataSource->getObjects())
                objects.push_back(entry.second);
        return objects;
    }
    void addObject(TrelvoWorldPOI* object) override
    {
        // The caller gives the object away in either case. With no data source to take it, it is
        // deleted here so that it does not leak, and the caller must not touch it afterwards.
        if (!m_dataSource) {
            delete object;
            return;
        }
        // addObjects works on a list, so the single object is wrapped in one.
        std::vector<TrelvoWorldPOI*> objects{object};
        m_dataSource->addObjects(objects, false);
    }
    bool removeObject(const std::string& id) override { return m_dataSource && m_dataSource->removeObjectWithID(id); }
    void removeAllObjects() override
    {
        if (m_dataSource)
            m_dataSource->removeContent(false);
    }
    // Without a data source the channel id is 0.
    unsigned int getChannelID() override { return m_dataSource ? m_dataSource->getCurrentChannelID() : 0; }
    void clearParameters() override
    {
        if (m_dataSource)
            m_dataSource->clearAllFilterParameters();
    }
    void setParameter(const std::string& key, const std::string& value) override
    {
        if (m_dataSource)
            m_dataSource->setFilterValue(key, value);
    }
    void switchChannel(unsigned int channelID) override
    {
        if (m_dataSource)
            m_dataSource->loadPOIsAndChannelInformationForID(channelID);
    }
    // A coordinate sets a manual position, and null goes back to the sensed one. The sensors
    // component and the data source are updated independently, so a missing SDK or sensors
    // component does not stop the data source from getting the change.
    void setLocation(const LLACoordinate* location) override
    {
        ITrelvoSDK* sdk = getSDK();
        ISensorsComponent* sensors = sdk ? sdk->getRegisteredSensorsComponent() : nullptr;
        if (location) {
            if (sensors)
                sensors->setManualLocation(*location);
            if (m_dataSource)
                m_dataSource->setPositionOverride(*location);
        } else {
            if (sensors)
                sensors->resetManualLocation();
            // There is no coordinate to pass on here, so a default-constructed one replaces the
            // earlier override.
            if (m_dataSource)
                m_dataSource->setPositionOverride(LLACoordinate());
        }
    }
    void loadCameraCalibration(const std::string& text, bool isXML, ECAMERA_TYPE type) override
    {
        if (m_dataSource)
            m_dataSource->triggerLoadingCameraCalibration(text, isXML, type);
    }
    void loadShaderMaterials(const std::string& url, const std::string& callbackId) override
    {
        // The callback id travels with the request. Without a data source no load starts, and
        // nothing is reported for that id.
        if (m_dataSource)
            m_dataSource->triggerLoadingShaderMaterialsfromURL(url, callbackId);
    }
    void loadHandEyeCalibration(const std::string& url, const std::string& callbackId) override
    {
        if (m_dataSource)
            m_dataSource->triggerSetHandEyeCalibrationFromFileURL(url, callbackId);
    }
    void loadTrackingConfiguration(const std::string& pathOrURL) override
    {
        if (m_dataSource)
            m_dataSource->triggerLoadingTrackingConfigurationFromURL(pathOrURL);
    }
    void loadEnvironmentMap(const std::string& pathOrURL) override
    {
        if (m_dataSource)
            m_dataSource->triggerLoadingEnvMapfromURL(pathOrURL);
    }
    CachingManager* getCachingManager() override { return m_dataSource ? m_dataSource->getCachingManager() : nullptr; }
    Path getSceneFolder() override { return m_dataSource ? m_dataSource->getLocalSceneFolder() : Path(); }
    void sendRequest(TrelvoWorldRequest* request) override
    {
        // The request changes hands like the object in addObject: the data source receives it, or
        // it is deleted here.
        if (m_dataSource)
            m_dataSource->sendTrelvoWorldRequestInternal(request);
        else
            delete request;
    }

private:
    // Neither this nor the data source is owned, and both may be null, which is why the methods
    // test them before use.
    TrelvoWorldPOIManager* m_manager;
    NoviroDataSource* m_dataSource;
    // Used only to give new beacon callbacks the engine that runs their scripts. It is the engine
    // that owns this object, so it is there for as long as the services are.
    DORVEngine* m_engine;
};

}  // namespace

// Delegates to the constructor that takes ready-made services, passing null because the services
// need the address of the engine being built. Until the body below has run, the services pointer
// is null, so the delegated constructor cannot rely on it.
DORVEngine::DORVEngine(TrelvoWorldPOIManager* poiManager, NoviroDataSource* dataSource,
                       ITrelvoWorldPOIManagerDelegate* delegate)
    : DORVEngine(static_cast<IDORVEngineServices*>(nullptr), delegate)
{
    ownedServices.reset(new DORVWorldServices(poiManager, dataSource, this));
    // A plain alias of the owned object; it is valid only while ownedServices keeps that object.
    services = ownedServices.get();
}

}  // namespace world
}  // namespace trelvo

#ifndef TRELVO_WORLD_POI_BEACONCALLBACK_H
#define TRELVO_WORLD_POI_BEACONCALLBACK_H

// Bluetooth beacon regions a scene script listens to (proximity UUID, and
// optionally major and minor), and the platform's beacon service. No
// platform of this system has a service: the factory logs and answers null.

#include <cstdint>
#include <string>

namespace trelvo {

namespace world {
class DORVEngine;
}

// One measurement of a beacon.
struct BeaconReading {
    std::string proximityUUID;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    double accuracy = 0;
    int rssi = 0;
    int proximity = 0;  // 0 unknown, 1 immediate, 2 near, 3 far
    std::string identifier;
};

class BeaconCallback {
public:
    virtual ~BeaconCallback() {}
    // 0 UUID only, 1 UUID and major, 2 UUID, major and minor.
    virtual int getRegionType() const { return 0; }
    virtual std::uint16_t getMajor() const { return 0; }
    virtual std::uint16_t getMinor() const { return 0; }
    // The object's address by default.
    virtual std::string getIdentifier() const;
    virtual std::string getProximityUUID() const = 0;
    virtual void onEnterRegion() {}
    virtual void onExitRegion() {}
    virtual void onBeaconUpdate(BeaconReading) {}
};

// Turns beacon notifications into script callbacks of a DORV scene.
class BeaconCallbackDORV : public BeaconCallback {
public:
    BeaconCallbackDORV(const std::string& proximityUUID, const std::string& identifier, const std::string& enterID,
                       const std::string& exitID, const std::string& updateID, world::DORVEngine* engine);
    BeaconCallbackDORV(const std::string& proximityUUID, const std::string& identifier, std::uint16_t major,
                       const std::string& enterID, const std::string& exitID, const std::string& updateID,
                       world::DORVEngine* engine);
    BeaconCallbackDORV(const std::string& proximityUUID, const std::string& identifier, std::uint16_t major,
                       std::uint16_t minor, const std::string& enterID, const std::string& exitID,
                       const std::string& updateID, world::DORVEngine* engine);
    // Unregisters the three script callbacks.
    ~BeaconCallbackDORV() override;

    int getRegionType() const override { return m_regionType; }
    std::uint16_t getMajor() const override { return m_major; }
    std::uint16_t getMinor() const override { return m_minor; }
    std::string getIdentifier() const override { return m_identifier; }
    std::string getProximityUUID() const override { return m_proximityUUID; }
    void onEnterRegion() override;
    void onExitRegion() override;
    void onBeaconUpdate(BeaconReading reading) override;

    // The JSON object of a reading as the scene receives it.
    static std::string readingToJSON(const BeaconReading& reading);
    static const char* proximityName(int proximity);

private:
    void send(const std::string& script);

    int m_regionType;
    std::string m_proximityUUID;
    std::string m_identifier;
    std::uint16_t m_major;
    std::uint16_t m_minor;
    std::string m_enterID;
    std::string m_exitID;
    std::string m_updateID;
    world::DORVEngine* m_engine;
};

namespace world {

// The platform's beacon ranging service.
class IBeaconService {
public:
    virtual ~IBeaconService() {}
    // Takes the callback.
    virtual bool addCallback(BeaconCallback* callback) = 0;
    // Deletes the callbacks of that identifier.
    virtual bool removeCallback(const std::string& identifier) = 0;
};

// The service of this platform: none ("iBeacon is not supported", logged).
IBeaconService* createBeaconService();

}  // namespace world
}  // namespace trelvo

#endif

/*
 * Creates sensors and fusers from constructor functions registered by type number or by name.
 * Registration and creation share one table behind a mutex; the create functions copy the
 * constructor out under the lock and call it afterwards. An unknown sensor gives null, an unknown
 * fuser type the default Fuser.
 */
#include "Tracking/SensorFactory.h"

#include "Tracking/Fuser.h"
#include "Tracking/SensorTypes.h"

#include <map>
#include <mutex>

// Link hooks of the registered classes, one line per class in the build.
#define TRELVO_SENSOR_HOOK(hookName) void trelvoSensorHook_##hookName();
#define TRELVO_FUSER_HOOK(hookName) void trelvoFuserHook_##hookName();
// Expanded twice with different hook macros: first into declarations, then into the calls in
// referenceHooks(). Those calls make the linker keep the object files that define the hooks.
#define TRELVO_TRACKING_HOOKS          \
    TRELVO_SENSOR_HOOK(DummySensor)

TRELVO_TRACKING_HOOKS
#undef TRELVO_SENSOR_HOOK
#undef TRELVO_FUSER_HOOK

namespace trelvo {
namespace tracking {

namespace {

const int LAST_SENSOR_TYPE = 28;

struct Registry {
    std::mutex mutex;
    // Indexed by type number; slot 0 stays null because registration starts at 1.
    SensorConstructor sensors[LAST_SENSOR_TYPE + 1] = {};
    std::map<std::string, FuserConstructor> fusers;
};

Registry& registry()
{
    // Built on first use, so registration also works from static initialisers of other source
    // files.
    static Registry instance;
    return instance;
}

void referenceHooks()
{
#define TRELVO_SENSOR_HOOK(hookName) ::trelvoSensorHook_##hookName();
#define TRELVO_FUSER_HOOK(hookName) ::trelvoFuserHook_##hookName();
    TRELVO_TRACKING_HOOKS
#undef TRELVO_SENSOR_HOOK
#undef TRELVO_FUSER_HOOK
}

}  // namespace

bool registerSensorType(int type, SensorConstructor constructor)
{
    if (type < 1 || type > LAST_SENSOR_TYPE || !constructor)
        return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A later registration of the same type replaces the earlier one.
    r.sensors[type] = constructor;
    return true;
}

bool registerFuserType(const std::string& type, FuserConstructor constructor)
{
    if (!constructor)
        return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.fusers[type] = constructor;
    return true;
}

ISensor* createSensor(const std::string& type, const std::string& subtype)
{
    referenceHooks();
    int number = sensorTypeFromString(type);
    const int subtypeNumber = sensorTypeFromString(subtype);
    // The subtype wins if it is known: type 3 with subtype 7 creates 7, with subtype 0 it creates
    // 3.
    if (subtypeNumber != 0)
        number = subtypeNumber;
    if (number < 1 || number > LAST_SENSOR_TYPE)
        return nullptr;

    SensorConstructor constructor = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        constructor = r.sensors[number];
    }
    // Called without the lock, so a constructor may use this factory itself without deadlocking.
    return constructor ? constructor() : nullptr;
}

IFuser* createFuser(const std::string& type)
{
    referenceHooks();
    FuserConstructor constructor = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        std::map<std::string, FuserConstructor>::const_iterator it = r.fusers.find(type);
        if (it != r.fusers.end())
            constructor = it->second;
    }
    if (constructor)
        return constructor();
    try {
        return new Fuser();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace tracking
}  // namespace trelvo

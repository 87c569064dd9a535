/*
 * Maps sensor type numbers and fuser names to constructor functions and builds objects through
 * them. Registrations fill one shared registry; the create functions look a constructor up there
 * and call it. A mutex guards access to the registry and is released before the constructor runs.
 * A sensor type without a constructor yields null, while a fuser type without one falls back to a
 * plain Fuser.
 */
#include "Tracking/Framework/SensorFactory.h"

#include "Tracking/Fusion/Fuser.h"
#include "Tracking/Framework/SensorTypes.h"

#include <map>
#include <mutex>

// Link hooks of the registered classes, one line per class in the build.
#define TRELVO_SENSOR_HOOK(hookName) void trelvoSensorHook_##hookName();
#define TRELVO_FUSER_HOOK(hookName) void trelvoFuserHook_##hookName();
// The hook macros are looked up where this list is used, not here, so the same list yields
// declarations first and calls in referenceHooks. A listed class whose hook is defined nowhere in
// the build fails to link.
#define TRELVO_TRACKING_HOOKS          \
    TRELVO_SENSOR_HOOK(DummySensor)    \
    TRELVO_SENSOR_HOOK(GPSCompassSensorSource) \
    TRELVO_SENSOR_HOOK(MarkerSensor)   \
    TRELVO_SENSOR_HOOK(LLAMarkerSensor) \
    TRELVO_SENSOR_HOOK(IntermarkerCalibrationSensor) \
    TRELVO_SENSOR_HOOK(BarCodeSensorSource) \
    TRELVO_SENSOR_HOOK(BarcodeOCRSensor) \
    TRELVO_SENSOR_HOOK(LLACompassSensorSource) \
    TRELVO_SENSOR_HOOK(Markerless2DSensor) \
    TRELVO_SENSOR_HOOK(ClassificationDetectionSensor) \
    TRELVO_SENSOR_HOOK(MarkerbasedCameraCalibrationSensor) \
    TRELVO_SENSOR_HOOK(MapBuildingSensor) \
    TRELVO_SENSOR_HOOK(SLAMInitializationSensor) \
    TRELVO_SENSOR_HOOK(SLAMSensor) \
    TRELVO_SENSOR_HOOK(FaceTrackingSensor) \
    TRELVO_SENSOR_HOOK(EdgeBasedTrackingSensor) \
    TRELVO_SENSOR_HOOK(ParallelEdgeAndFeatureTrackingSensor) \
    TRELVO_SENSOR_HOOK(NaturalFeature3DSensor) \
    TRELVO_SENSOR_HOOK(Robust2DSensor) \
    TRELVO_SENSOR_HOOK(FeatureExtensionSensor) \
    TRELVO_SENSOR_HOOK(RGBDFaceSensor) \
    TRELVO_FUSER_HOOK(BestQualityFuser) \
    TRELVO_FUSER_HOOK(SmoothingFuser)

TRELVO_TRACKING_HOOKS
#undef TRELVO_SENSOR_HOOK
#undef TRELVO_FUSER_HOOK

namespace trelvo {
namespace tracking {

namespace {

const int LAST_SENSOR_TYPE = 28;

struct Registry {
    std::mutex mutex;
    // Indexed by the type number itself, so slot 0 stays null.
    SensorConstructor sensors[LAST_SENSOR_TYPE + 1] = {};
    std::map<std::string, FuserConstructor> fusers;
};

Registry& registry()
{
    // Built on first use, since the registration macros run from static initializers of other
    // source files, whose order is not fixed; a plain global might not be constructed by then.
    static Registry instance;
    return instance;
}

// The calls matter only to the linker, which then keeps the object files whose initializers
// register the classes.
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
    if (type < 1 || type > LAST_SENSOR_TYPE)
        return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.sensors[type] = constructor;
    return true;
}

bool registerFuserType(const std::string& type, FuserConstructor constructor)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (constructor)
        r.fusers[type] = constructor;
    else
        r.fusers.erase(type);
    return true;
}

SensorConstructor findSensorConstructor(int type)
{
    referenceHooks();
    if (type < 1 || type > LAST_SENSOR_TYPE)
        return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.sensors[type];
}

FuserConstructor findFuserConstructor(const std::string& type)
{
    referenceHooks();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::map<std::string, FuserConstructor>::const_iterator it = r.fusers.find(type);
    return it == r.fusers.end() ? nullptr : it->second;
}

int resolveSensorType(const std::string& type, const std::string& subtype)
{
    const int subtypeNumber = sensorTypeFromString(subtype);
    // A known subtype wins over type. When neither is known the result is 0, for which
    // findSensorConstructor returns null.
    return subtypeNumber != 0 ? subtypeNumber : sensorTypeFromString(type);
}

std::string creatableSensorTypeNames()
{
    std::string list;
    for (const std::pair<std::string, int>& name : acceptedSensorTypeNames()) {
        // Locks the registry mutex for each name, so the caller must not hold it: std::mutex is
        // not recursive.
        if (!findSensorConstructor(name.second))
            continue;
        if (!list.empty())
            list += ", ";
        list += name.first;
    }
    return list;
}

ISensor* createSensor(const std::string& type, const std::string& subtype)
{
    SensorConstructor constructor = findSensorConstructor(resolveSensorType(type, subtype));
    return constructor ? constructor() : nullptr;
}

IFuser* createFuser(const std::string& type)
{
    FuserConstructor constructor = findFuserConstructor(type);
    // Null from a registered constructor is passed on; the plain Fuser stands in only when none is
    // registered.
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

#ifndef TRELVO_TRACKING_SENSORFACTORY_H
#define TRELVO_TRACKING_SENSORFACTORY_H

// Builds the sensor of a configuration by its type names and the fuser of an
// output coordinate system by its fuser type.
//
// Sensor and fuser classes make themselves known with the registration
// macros below, placed in their .cpp at global scope (outside any namespace,
// class names qualified); new of an over-aligned class gets aligned memory:
//
//     TRELVO_REGISTER_SENSOR(19, EdgeBasedTrackingSensor, new EdgeBasedTrackingSensor(3))
//     TRELVO_REGISTER_FUSER("SmoothingFuser", SmoothingFuser, new SmoothingFuser())
//
// The second argument names the link hook. A static library drops object
// files nothing refers to, so SensorFactory.cpp refers to the hook of every
// class in this folder: add one TRELVO_SENSOR_HOOK / TRELVO_FUSER_HOOK line
// there when a class is added to Tracking/. A class in another library
// registers the same way; the SDK's shared library keeps every object, and
// that library's own tests reference its hook (declare and call
// trelvoSensorHook_<name>()) so the registration is linked in.

#include "Tracking/Fusion/IFuser.h"
#include "Tracking/Framework/ISensor.h"

#include <new>
#include <string>

namespace trelvo {
namespace tracking {

typedef ISensor* (*SensorConstructor)();
typedef IFuser* (*FuserConstructor)();

// The type number comes from sensorTypeFromString of the type text, or of the
// subtype text when that is a known name. Null for unknown types, types
// without a class and when memory runs out.
ISensor* createSensor(const std::string& type, const std::string& subtype);

// "SmoothingFuser" and "BestQualityFuser" (exact case) build those fusers
// when registered; every other text builds a plain Fuser. Null only when
// memory runs out.
IFuser* createFuser(const std::string& type);

// The sensor type number createSensor builds for these texts.
int resolveSensorType(const std::string& type, const std::string& subtype);

// The accepted type names that createSensor builds a sensor for, separated by
// ", " in the name table's order.
std::string creatableSensorTypeNames();

// Registration seam; a later registration of the same key replaces the
// earlier one, a null constructor removes it. False for a sensor type
// outside 1 to 28.
bool registerSensorType(int type, SensorConstructor constructor);
bool registerFuserType(const std::string& type, FuserConstructor constructor);
// The registered constructor, null when there is none.
SensorConstructor findSensorConstructor(int type);
FuserConstructor findFuserConstructor(const std::string& type);

}  // namespace tracking
}  // namespace trelvo

// The body of both: a constructor that answers null when construction
// throws, registered under key, and the link hook.
#define TRELVO_REGISTER_CONSTRUCTOR_(Interface, registerType, key, hookFunction, hookName, newExpression) \
    namespace {                                                                                          \
    Interface* trelvoConstruct_##hookName()                                                              \
    {                                                                                                    \
        try {                                                                                            \
            return newExpression;                                                                        \
        } catch (...) {                                                                                  \
            return nullptr;                                                                              \
        }                                                                                                \
    }                                                                                                    \
    const bool trelvoRegistered_##hookName = registerType((key), &trelvoConstruct_##hookName);           \
    }                                                                                                    \
    void hookFunction() { (void)trelvoRegistered_##hookName; }

#define TRELVO_REGISTER_SENSOR(typeNumber, hookName, newExpression)                                     \
    TRELVO_REGISTER_CONSTRUCTOR_(::trelvo::tracking::ISensor, ::trelvo::tracking::registerSensorType,    \
                                 typeNumber, trelvoSensorHook_##hookName, hookName, newExpression)

#define TRELVO_REGISTER_FUSER(typeName, hookName, newExpression)                                        \
    TRELVO_REGISTER_CONSTRUCTOR_(::trelvo::tracking::IFuser, ::trelvo::tracking::registerFuserType,      \
                                 typeName, trelvoFuserHook_##hookName, hookName, newExpression)

#endif

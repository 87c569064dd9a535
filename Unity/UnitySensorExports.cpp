// Exports on the sensors component the plug-in registered: gravity,
// location, the manual location and geographic positions as translations.
// They take no lock.

#include "Common/Math/GeoOffset.h"
#include "Unity/UnityExports.h"
#include "Unity/UnityPlugin.h"

#include <cmath>

using trelvo::unity::plugin;

// The pointer is read once into a local, so the null check and the call use the same value.
// Without a component the call does nothing.
void startSensors(int sensors)
{
    if (trelvo::ISensorsComponent* c = plugin().sensors)
        c->start(sensors);
}

void stopSensors(int sensors)
{
    if (trelvo::ISensorsComponent* c = plugin().sensors)
        c->stop(sensors);
}

// out must have room for three floats. It keeps its old contents when there is no component.
void getSensorGravity(float* out)
{
    trelvo::ISensorsComponent* c = plugin().sensors;
    if (!c || !out)
        return;
    trelvo::Vector3d g = c->getGravity();
    out[0] = g.x;
    out[1] = g.y;
    out[2] = g.z;
}

// Writes four doubles: latitude, longitude, altitude and accuracy. Without a component nothing is
// written.
void getLocation(double* out)
{
    trelvo::ISensorsComponent* c = plugin().sensors;
    if (!c || !out)
        return;
    trelvo::LLACoordinate l = c->getLocation();
    out[0] = l.latitude;
    out[1] = l.longitude;
    out[2] = l.altitude;
    out[3] = l.accuracy;
}

void setManualLocation(float latitude, float longitude, float altitude)
{
    trelvo::ISensorsComponent* c = plugin().sensors;
    if (!c)
        return;
    trelvo::LLACoordinate l;
    l.latitude = latitude;
    l.longitude = longitude;
    l.altitude = altitude;
    // Accuracy and timestamp are not parameters of this export, so both are set to 0 explicitly.
    l.accuracy = 0;
    l.timestamp = 0;
    c->setManualLocation(l);
}

void resetManualLocation()
{
    if (trelvo::ISensorsComponent* c = plugin().sensors)
        c->resetManualLocation();
}

void convertLLAToTranslation(double latitude, double longitude, int applyRenderingLimits, float* out)
{
    trelvo::ITrelvoSDK* sdk = trelvo::unity::sdk();
    trelvo::ISensorsComponent* c = plugin().sensors;
    // These cases leave out untouched, whereas an unknown device location further down fills it
    // with zeros.
    if (!sdk || !c || !out)
        return;
    trelvo::LLACoordinate here;
    // The location is used only if bit 0 of the running sensors is set: a mask of 5 passes, a mask
    // of 4 does not.
    bool located = (sdk->getRunningSensors() & 1) != 0;
    if (located) {
        here = c->getLocation();
        located = !here.isNull();
    }
    if (!located) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    double east = 0, north = 0;
    trelvo::geo::getOffsetMeters(here.latitude, here.longitude, latitude, longitude, east, north);
    // Metres become kilometres, east first and north second: 3000 m east and 4000 m north give (3,
    // 4, 0). The third value stays 0, as altitude takes no part.
    float v[3] = {static_cast<float>(east * 0.001), static_cast<float>(north * 0.001), 0.0f};
    if (applyRenderingLimits) {
        trelvo::Vector2di limits = sdk->getLLAObjectRenderingLimits();
        float nearLimit = static_cast<float>(limits.x), farLimit = static_cast<float>(limits.y);
        float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Limits of 0 and 0 mean no limiting, and a zero distance is skipped because the scaling
        // divides by it. For (3, 4, 0) the distance is 5: a near limit of 10 stretches it to (6,
        // 8, 0), and a far limit of 2 shrinks it to about (1.2, 1.6, 0). The direction is kept.
        if (!(limits.x == 0 && limits.y == 0) && n > 0.0f) {
            float length = n;
            if (n > farLimit)
                length = farLimit;
            if (n < nearLimit)
                length = nearLimit;
            for (float& x : v)
                x = x / n * length;
        }
    }
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

// Compiled on its own (syntax only) by the header tests: an application that
// includes nothing but the SDK's interface can use every object it hands out.
#include <trelvo/ITrelvoSDKWin32.h>

void useEverythingTheSDKHandsOut(trelvo::ITrelvoSDK& sdk)
{
    trelvo::ILight* light = sdk.createLight();
    light->setDiffuseColor(trelvo::Vector3d(1, 1, 1));
    sdk.removeLight(light);
    trelvo::IGeometry* geometry = sdk.createGeometry(trelvo::Path::fromUTF8("model.obj"));
    geometry->setVisible(true);
    trelvo::IRadar* radar = sdk.createRadar();
    radar->setVisible(true);
    trelvo::IAnnotatedGeometriesGroup* group = sdk.createAnnotatedGeometriesGroup();
    group->addGeometry(geometry, nullptr);
    if (trelvo::ITrelvoSDKCallback* callback = sdk.getRegisteredCallback())
        callback->onSDKReady();
    if (trelvo::ISensorsComponent* sensors = sdk.getRegisteredSensorsComponent())
        sensors->stop();
    sdk.unloadGeometry(geometry);
}

// "dorv://" call texts as a scene page flushes them, run by the DORV engine
// over a recording SDK (no renderer, no devices) and a small object store.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/System/Logging.h"
#include "tests/World/DORV/DORVTestDoubles.h"

using namespace trelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setGlobalLogLevel(3);
    static dorvtest::RecordingSDK* sdk = new dorvtest::RecordingSDK();
    dorvtest::FakeServices services;
    services.sdk = sdk;
    services.cache.reset(new world::CachingManager());
    services.add("a").translation = Vector3d(1, 2, 3);
    services.add("extpoi-0-b");
    dorvtest::RecordingHost host;
    world::DORVEngine engine(&services, &host);
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine.handleCalls(text);
    // The same calls once the page is ready, and the events they may have set up.
    engine.handleCalls("dorv://dorvready/?apilevel=18");
    engine.handleCalls(text);
    engine.onScreenshot(nullptr);
    return 0;
}

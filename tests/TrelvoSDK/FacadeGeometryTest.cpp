/*
 * Checks that pausing and resuming the SDK reaches each loaded geometry exactly once, in list
 * order. The renderer hands out its geometries through getLoadedGeometries, and the SDK's calls on
 * them end up in one shared log. Repeated pause and resume calls must add nothing to it.
 */
#include "FacadeTestSupport.h"

#include "Rendering/Geometries/Geometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

// Logs the application-state calls it gets.
class LoggingGeometry : public Geometry {
public:
    LoggingGeometry(std::shared_ptr<EventLog> log, std::string name)
        : Geometry(nullptr, nullptr), log(log), label(name)
    {
    }
    void onApplicationPause() override { log->add("pause " + label); }
    void onApplicationResume() override { log->add("resume " + label); }
    std::shared_ptr<EventLog> log;
    std::string label;
};

class GeometryListRenderer : public RecordingRenderer {
public:
    explicit GeometryListRenderer(std::shared_ptr<EventLog> log) : RecordingRenderer(log) {}
    stlcompat::Vector<IGeometry*> getLoadedGeometries() override
    {
        // The list holds plain pointers; ownership stays with the unique_ptrs, so they are valid
        // only as long as the renderer keeps its geometries.
        std::vector<IGeometry*> list;
        for (auto& g : geometries)
            list.push_back(g.get());
        return stlcompat::Vector<IGeometry*>(list);
    }
    std::vector<std::unique_ptr<Geometry>> geometries;
};

TEST(FacadeGeometries, PauseAndResumeReachEveryGeometryOnce)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    GeometryListRenderer* renderer = new GeometryListRenderer(log);
    renderer->geometries.emplace_back(new LoggingGeometry(log, "a"));
    renderer->geometries.emplace_back(new LoggingGeometry(log, "b"));
    sdk.installRenderer(renderer);
    sdk.pause();
    sdk.pause();  // already paused: nothing more
    sdk.resume();
    sdk.resume();
    std::vector<std::string> order;
    // The renderer writes to the same log, so the entries of the geometries are filtered out by
    // their first word. The trailing space keeps out longer words that merely begin with "pause"
    // or "resume".
    for (const std::string& e : log->snapshot()) {
        if (e.rfind("pause ", 0) == 0 || e.rfind("resume ", 0) == 0)
            order.push_back(e);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"pause a", "pause b", "resume a", "resume b"}));
}

}  // namespace
}  // namespace trelvo

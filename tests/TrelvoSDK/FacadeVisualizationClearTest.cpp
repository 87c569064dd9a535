/*
 * Checks that loading a tracking configuration makes the SDK pass null lines to its renderer,
 * using a renderer that counts such calls before handing them on to the recording base.
 */
#include "FacadeTestSupport.h"

#include "Common/VisualizationLines.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

using namespace facadetest;

// Counts the calls that empty the tracking visualisation.
class ClearCountingRenderer : public RecordingRenderer {
public:
    explicit ClearCountingRenderer(std::shared_ptr<EventLog> log) : RecordingRenderer(log) {}
    void setVisualizationLines(const VisualizationLines* lines) override
    {
        if (!lines)
            ++clears;
        RecordingRenderer::setVisualizationLines(lines);
    }
    int clears = 0;
};

TEST(FacadeVisualization, LoadingAConfigurationClearsTheFrameOverlay)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    ClearCountingRenderer* renderer = new ClearCountingRenderer(log);
    sdk.installRenderer(renderer);
    // Read after installRenderer so that clears made during installation do not count; only a rise
    // during the load satisfies the test.
    const int before = renderer->clears;
    ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String(""), false));
    EXPECT_GT(renderer->clears, before);
}

}  // namespace
}  // namespace trelvo

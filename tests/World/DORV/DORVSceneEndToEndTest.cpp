// A DORV scene end to end: a scene folder with its results document, index
// page and dorv.js; the page's queued "dorv://" calls reach the engine through
// the POI manager as a page host hands them over, and the engine's texts come
// back to the host. The SDK draws with its engine renderer.
#include "tests/World/DORV/DORVSceneFixture.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "World/DataSource/IDORVDatasourceDelegate.h"
#include "engine/IEngineDevice.h"
#include "engine/ITimer.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/TrelvoWorldPOIManager.h"

#include <trelvo/GestureHandler.h>
#include <trelvo/SensorsComponentFactory.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace trelvo {
namespace {

using dorvtest::DORVSceneTest;

// The web view in small: it "loads" a page by reading the calls its script
// queues (dorv.queue("...") lines), and hands them over on
// "dorv://requestspending" as dorv.flush() would: joined by ";".
class PageHost : public dorvtest::RecordingHost, public world::IDORVDatasourceDelegate {
public:
    void clearLoadingQueue(world::LoadingQueueEntry) override {}
    bool loadTrackingConfiguration(const PathOrString&) override { return true; }
    void loadCameraCalibrationFromXMLFile(const Path&, ECAMERA_TYPE) override {}
    void loadCameraCalibrationFromXMLString(const std::string&, ECAMERA_TYPE) override {}
    void loadEnvMap(const Path&) override {}
    void loadHandEyeCalibrationFromFile(const Path&) override {}
    void loadShaderMaterials(const Path&) override {}
    void onScanModeEnabled(bool) override {}
    void loadDORVWebPage(const PathOrURL& page) override
    {
        // A relative page lies in the scene's folder, as the host resolves it.
        PathOrURL resolved = page;
        if (page.isURL() && dataSource)
            resolved = dataSource->getCachingManager()->resolve(std::string(page.asURL()));
        pages.push_back(resolved.isPath() ? resolved.asPath().asUTF8() : std::string(resolved.asURL()));
        std::ifstream in(pages.back());
        std::stringstream html;
        html << in.rdbuf();
        const std::string text = html.str();
        static const std::regex call("dorv\\.queue\\(\"([^\"]*)\"\\)");
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
            queued.push_back((*it)[1]);
    }
    void onWillAddObject(IDORVObject*) override {}
    void onDidAddObject(IDORVObject*) override {}
    void onWillRemoveObject(IDORVObject*) override {}
    void onWillRemoveContent() override {}
    void onDidRemoveContent(bool) override {}
    void onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>&) override {}
    void onSceneReady() override {}
    void onChannelDataLoaded(world::TrelvoWorldChannel) override {}
    void onChannelsVisualSearchDone(const world::TrelvoWorldChannelVector&, ByteBuffer*, bool) override {}
    void onActivityChanged(bool, bool, float) override {}
    void logAPIUsage(int, const std::string&, const std::string&, float) override {}
    void onDataSourceEvent(world::DataSourceEvent) override {}
    void onChannelWillChange(unsigned int) override {}
    void setUseDORVEngine(bool) override {}
    void triggerLoadShaderMaterialsCallback(const std::string&, bool) override {}
    void triggerSetHandEyeCalibrationFromFileCallback(const std::string&, bool) override {}
    void onError(int, const stlcompat::String&) override {}
    void onWarning(int, const stlcompat::String&) override {}

    // The page's script queues a call.
    void queue(const std::string& url) { queued.push_back(url); }
    // The page navigated to "dorv://requestspending".
    bool requestsPending(world::TrelvoWorldPOIManager& manager)
    {
        std::string flushed;
        for (const std::string& url : queued)
            flushed += url + ";";
        queued.clear();
        return manager.processURL("dorv://requestspending") && manager.processURL(flushed.substr(0, flushed.size() - 1));
    }

    std::vector<std::string> pages;
    std::vector<std::string> queued;
    world::NoviroDataSource* dataSource = nullptr;
};

class DORVSceneEndToEnd : public DORVSceneTest {
protected:
    void SetUp() override
    {
        DORVSceneTest::SetUp();
        writeScene();
        sensors.reset(CreateSensorsComponent());
        gestures.reset(new GestureHandler(sdk.get(), GestureHandler::GESTURE_ALL));
        dataSource.reset(new world::NoviroDataSource());
        page.dataSource = dataSource.get();
        manager.reset(new world::TrelvoWorldPOIManager(&page, &page, dataSource.get(), sensors.get(), gestures.get(),
                                                       sdk.get()));
    }
    void TearDown() override
    {
        manager.reset();
        dataSource.reset();
        gestures.reset();
        sdk->registerSensorsComponent(nullptr);
        DORVSceneTest::TearDown();
    }
    void writeScene()
    {
        geomtest::writeText(folder + "/index.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<Results><Dorv>index.html</Dorv></Results>");
        geomtest::writeText(folder + "/dorv.js",
                            "var dorv = { calls: [], queue: function(u) { this.calls.push(u); "
                            "location.href = 'dorv://requestspending'; },\n"
                            "  flush: function() { var t = this.calls.join(';'); this.calls = []; return t; } };\n");
        geomtest::writeText(
            folder + "/index.html",
            "<!DOCTYPE html><html><head><script src=\"dorv.js\"></script><script>\n"
            "dorv.queue(\"dorv://dorvready/?apilevel=18\");\n"
            "dorv.queue(\"dorv://scene/addobject/?id=walker&type=3d&model=walker.md2&scalex=1&scaley=1&scalez=1"
            "&coordinatesystemid=1\");\n"
            "</script></head><body></body></html>\n");
    }
    // Frames until the condition holds (the POI manager loads a few objects per frame).
    bool frames(const std::function<bool()>& done, int max = 30)
    {
        for (int i = 0; i < max; ++i) {
            if (done())
                return true;
            trackInFront();
            manager->onDrawFrame();
        }
        return done();
    }
    bool sawScript(const std::string& part) const
    {
        for (const std::string& s : page.scripts)
            if (s.find(part) != std::string::npos)
                return true;
        return false;
    }
    world::TrelvoWorldPOI* walker() { return dataSource->getPOIForID("walker", true); }

    PageHost page;
    std::unique_ptr<ISensorsComponent> sensors;
    std::unique_ptr<GestureHandler> gestures;
    std::unique_ptr<world::NoviroDataSource> dataSource;
    std::unique_ptr<world::TrelvoWorldPOIManager> manager;
};

TEST_F(DORVSceneEndToEnd, ObjectsAppearMoveAnimateAndAnswerPicksAsTheCallsSay)
{
    ASSERT_TRUE(dataSource->loadPOIsFromFile(Path::fromUTF8((folder + "/index.xml").c_str()),
                                             Path::fromUTF8((folder + "/").c_str())));
    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages[0], folder + "/index.html");
    ASSERT_EQ(page.queued.size(), 2u);
    ASSERT_TRUE(page.requestsPending(*manager));

    // The object appears: the POI manager loads its model and the page hears it.
    ASSERT_TRUE(frames([&] { return walker() && walker()->geometry; }));
    EXPECT_TRUE(frames([&] { return sawScript("dorv.Events.callObjectEvent(\"walker\",dorv.Events.Object.ONREADY"); }));
    IGeometry* geometry = walker()->geometry;
    EXPECT_EQ(sdk->getLoadedGeometries().size(), 1u);

    // It answers a pick in the middle of the view.
    page.queue("dorv://scene/getobjectfromviewportcoordinates/?x=0.5&y=0.5&callbackid=pick");
    ASSERT_TRUE(page.requestsPending(*manager));
    EXPECT_TRUE(sawScript("dorv.CallbackInterface.callCallbackFunction(\"pick\",\"walker\");"));

    // It moves out of the middle: the pick there finds nothing, the new place answers.
    page.queue("dorv://object/settranslation/?id=walker&transx=600");
    ASSERT_TRUE(page.requestsPending(*manager));
    EXPECT_EQ(geometry->getTranslation().x, 600.0f);
    frames([] { return false; }, 2);
    page.queue("dorv://scene/getobjectfromviewportcoordinates/?x=0.5&y=0.5&callbackid=again");
    page.queue("dorv://scene/getviewportcoordinatesfrom3dposition/?x=600&y=0&z=0&callbackid=where");
    ASSERT_TRUE(page.requestsPending(*manager));
    EXPECT_TRUE(sawScript("dorv.CallbackInterface.callCallbackFunction(\"again\",\"\");"));
    const Vector2d at = sdk->getViewportCoordinatesFrom3DPosition(1, Vector3d(600, 0, 0));
    EXPECT_GT(at.x, 32.0f + 5.0f);
    page.queue("dorv://scene/getobjectfromviewportcoordinates/?x=" + std::to_string(at.x / 64.0f) +
               "&y=0.5&callbackid=there");
    ASSERT_TRUE(page.requestsPending(*manager));
    EXPECT_TRUE(sawScript("dorv.CallbackInterface.callCallbackFunction(\"there\",\"walker\");"));

    // It animates: the frame number advances while frames are drawn.
    page.queue("dorv://object/startanimation/?id=walker&animationname=run&loop=true");
    page.queue("dorv://object/getcurrentframe/?id=walker&callbackid=f0");
    ASSERT_TRUE(page.requestsPending(*manager));
    const float first = geometry->getCurrentFrame(EAT_MODEL_ONLY);
    vela::ITimer* timer = dynamic_cast<EngineRenderer*>(sdk->currentRenderer())->getDevice()->getTimer();
    for (int i = 0; i < 5; ++i) {
        timer->setTime(timer->getTime() + 100);
        frames([] { return false; }, 1);
    }
    EXPECT_NE(geometry->getCurrentFrame(EAT_MODEL_ONLY), first);

    // A hostile id from the page reaches it back as a string only.
    page.queue("dorv://object/settranslation/?id=%3C%2Fscript%3E%22x&transx=1");
    EXPECT_FALSE(page.requestsPending(*manager));
    EXPECT_TRUE(sawScript("dorv.Debug.error(\"No object found for id <\\/script>\\\"x\");"));

    // Removing it unloads its geometry on the manager's next frame.
    page.queue("dorv://scene/removeobject/?id=walker");
    ASSERT_TRUE(page.requestsPending(*manager));
    EXPECT_TRUE(frames([&] { return sdk->getLoadedGeometries().size() == 0; }));
}

}  // namespace
}  // namespace trelvo

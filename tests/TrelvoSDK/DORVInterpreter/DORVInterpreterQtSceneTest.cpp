// A real scene in the desktop host: the scene folder's page runs in Qt WebKit
// (offscreen) and drives the desktop SDK, which draws with its engine
// renderer on an EGL pbuffer. Its object is loaded as a geometry of the
// renderer, the screenshot the page asks for is saved and reads back, a touch
// reaches the page, and the page's call moves the object.
#include "tests/TrelvoSDK/DORVInterpreter/QtHostFixture.h"

#include "tests/TrelvoSDK/FacadeTestSupport.h"
#include "tests/support/DORVTestScene.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/Files/FileSystem.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Configuration/TrackingConfigurationKeywords.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/TrelvoWorldPOIManager.h"
#include "platform/egl/EglContext.h"

#include <QDir>

namespace trelvo {
namespace {

using qthosttest::waitFor;

// The default camera (f = 306.1 pixels at 320 x 240) scaled to the 64 x 48
// frame, a metre from the square.
testsupport::DORVSquareOnScreen projectedSquare(double transX)
{
    return testsupport::dorvTestSceneSquareOnScreen(306.1 * 64.0 / 320.0, 1000.0, transX);
}

class DORVQtScene : public qthosttest::QtHostTest {
protected:
    void SetUp() override
    {
        qthosttest::QtHostTest::SetUp();
        setGlobalLogLevel(5);
        platform::egl::PbufferRequest request;
        request.width = 64;
        request.height = 48;
        request.alphaBits = 8;
        request.depthBits = 16;
        ASSERT_TRUE(context.create(request));
        sdk.reset(new facadetest::TestSDK());
        auto* capture = new facadetest::FakeCapture(std::make_shared<facadetest::EventLog>());
        capture->produce = false;
        sdk->install(capture);
        sdk->initializeRenderer(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk->getRendererType()), 3);
        testsupport::writeDORVTestScene(folder);
        host->initialize(sdk.get());

        ASSERT_TRUE(home.ok());
        savedHome = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", home.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", savedHome.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        host.reset();
        sdk->registerSensorsComponent(nullptr);
        sdk.reset();
        context.release();
        qthosttest::QtHostTest::TearDown();
    }
    // One rendered frame: coordinate system 1 tracked a metre in front of the camera.
    void frame()
    {
        TrackingValues values;
        values.state = ETS_TRACKING;
        values.coordinateSystemID = 1;
        values.translation = Vector3d(0, 0, -1000);
        sdk->pushResult({{1, values}});
        sdk->render();
        host->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool frames(const std::function<bool()>& done, int max = 200)
    {
        for (int i = 0; i < max && !done(); ++i)
            frame();
        return done();
    }
    world::TrelvoWorldPOI* walker() { return host->getDataSource()->getPOIForID("walker", true); }
    bool pageSaw(const std::string& event)
    {
        return js("dorv.events.indexOf('" + QString::fromStdString(event) + "') >= 0") == "true";
    }
    QStringList screenshots() { return QDir(QString::fromStdString(home.path + "/Pictures")).entryList(QDir::Files); }

    facadetest::LogLevelGuard guard;
    platform::egl::PbufferContext context;
    std::unique_ptr<facadetest::TestSDK> sdk;
    testsupport::ScratchDir home{"trelvo-dorv-qt-home"};
    std::string savedHome;
};

TEST_F(DORVQtScene, TheScenePageAddsShowsTouchesAndMovesItsObject)
{
    bool loaded = false;
    QObject::connect(QtHostTest::frame(), &QWebFrame::loadFinished, [&loaded](bool ok) { loaded = ok; });
    ASSERT_TRUE(host->loadDORVFile(Path::fromUTF8((folder + "/index.xml").c_str())));
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    host->loadFinished();

    // The page's two queued calls came in one flush; the square appears.
    ASSERT_TRUE(waitFor([&] { return !host->flushed.empty(); }));
    EXPECT_EQ(host->flushed[0], std::string(testsupport::dorvTestSceneReadyCall()) + ";" +
                                    testsupport::dorvTestSceneAddCall());
    ASSERT_TRUE(frames([&] { return walker() && walker()->geometry; }));
    IGeometry* geometry = walker()->geometry;
    EXPECT_EQ(sdk->getLoadedGeometries().size(), 1u);
    ASSERT_TRUE(frames([&] { return pageSaw("walker:ONREADY"); }));

    // The page asks for a screenshot; the host saves the SDK's picture of the
    // frame to the pictures folder, where it reads back as the frame drawn.
    sdk->setSeeThroughColor(0, 0, 255, 255);
    js(QString("dorv.queue('dorv://scene/sharescreenshot/')"));
    ASSERT_TRUE(frames([&] { return screenshots().size() == 1; }, 100));
    std::unique_ptr<graphics::Image> shot(ImageIO::loadImage(
        Path::fromUTF8((home.path + "/Pictures/" + screenshots()[0].toStdString()).c_str()), common::ECF_RGB8));
    ASSERT_TRUE(shot && shot->getData());
    ASSERT_EQ(shot->getWidth(), 64);
    ASSERT_EQ(shot->getHeight(), 48);
    const unsigned char* corner = shot->getData() + shot->getStride() + 3;
    EXPECT_LT(corner[0], 30);
    EXPECT_LT(corner[1], 30);
    EXPECT_GT(corner[2], 220);
    // The square faces the camera in the middle of the frame.
    testsupport::expectDORVTestSceneSquare(shot->getData(), static_cast<int>(shot->getStride()), 3, projectedSquare(0));

    // A touch on the square reaches the page, whose handler moves it.
    world::TrelvoWorldPOI* touched = host->getPOIManager()->getPOIFromViewport(0.5f, 0.5f);
    ASSERT_EQ(touched, walker());
    host->getPOIManager()->onObjectPicked(touched, true);
    ASSERT_TRUE(frames([&] { return pageSaw("walker:ONTOUCHENDED"); }, 50));
    ASSERT_TRUE(frames([&] { return geometry->getTranslation().x == 600.0f; }, 100));
    EXPECT_EQ(host->flushed.back(), testsupport::dorvTestSceneMoveCall());

    // The SDK's own picture of the next frame shows it moved to the right edge.
    frame();
    std::unique_ptr<ImageStruct> moved(sdk->getScreenshotImage());
    ASSERT_TRUE(moved && moved->buffer);
    ASSERT_EQ(moved->colorFormat, common::ECF_RGBA8);
    ASSERT_EQ(moved->width, 64);
    ASSERT_EQ(moved->height, 48);
    ASSERT_TRUE(moved->originIsUpperLeft);
    testsupport::expectDORVTestSceneSquare(moved->buffer, 4 * moved->width, 4, projectedSquare(600));
    moved->release();
}

// The page names tracking configurations: one outside the scene folder by
// its absolute path and by "../", both refused with an error line to the
// page and nothing loaded, then the scene's own, which loads. Its queue,
// joined by line breaks, runs as three calls that keep their own parameters.
TEST_F(DORVQtScene, ThePageLoadsOnlyTheScenesOwnFilesAndEachQueuedCallKeepsItsParameters)
{
    bool loaded = false;
    QObject::connect(QtHostTest::frame(), &QWebFrame::loadFinished, [&loaded](bool ok) { loaded = ok; });
    ASSERT_TRUE(host->loadDORVFile(Path::fromUTF8((folder + "/index.xml").c_str())));
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    host->loadFinished();
    ASSERT_TRUE(frames([&] { return walker() && walker()->geometry; }));

    testsupport::ScratchDir outside("trelvo-dorv-qt-outside");
    ASSERT_TRUE(outside.ok());
    const std::string configuration = tracking::trackingConfigurationFromKeyword("DUMMY");
    ASSERT_FALSE(configuration.empty());
    qthosttest::writeFile(outside.path + "/else.xml", configuration);
    qthosttest::writeFile(folder + "/own.xml", configuration);
    const std::string up = "../" + outside.path.substr(outside.path.rfind('/') + 1) + "/else.xml";
    ASSERT_TRUE(common::fileExists(Path::fromUTF8((folder + "/" + up).c_str()), false));
    auto queue = [&](const std::string& tracking) {
        js(QString::fromStdString("dorv.queue('dorv://scene/settrackingconfiguration/?tracking=" +
                                  common::urlEncode(tracking) + "')"));
    };
    int refusals = 0;
    for (const std::string& refused : {outside.path + "/else.xml", up}) {
        SCOPED_TRACE(refused);
        const size_t flushes = host->flushed.size();
        queue(refused);
        ASSERT_TRUE(frames([&] { return host->flushed.size() > flushes; }, 50));
        for (int i = 0; i < 10; ++i)
            frame();
        EXPECT_EQ(std::string(sdk->getSensorType().c_str()), "");
        const int errors = js("dorv.events.filter(function(e) { return e.indexOf(\"error:\") == 0 && "
                              "e.indexOf(\"scenes may only name the scene's own files\") > 0; }).length")
                               .toInt();
        EXPECT_GT(errors, refusals);
        refusals = errors;
    }
    queue("own.xml");
    ASSERT_TRUE(frames([&] { return !std::string(sdk->getSensorType().c_str()).empty(); }, 100));

    // Three calls in one flush, joined by line breaks.
    js("dorv.flush = function() { var t = this.calls.join('\\n'); this.calls = []; return t; };"
       "dorv.calls.push('dorv://scene/addobject/?id=a&type=3d&model=walker.md2&lat=10&lng=1');"
       "dorv.calls.push('dorv://scene/addobject/?id=b&type=3d&model=walker.md2&lat=20&lng=2');"
       "dorv.queue('dorv://scene/addobject/?id=c&type=3d&model=walker.md2&lat=30');");
    world::NoviroDataSource* source = host->getDataSource();
    ASSERT_TRUE(frames([&] { return source->getPOIForID("c", true) != nullptr; }, 50));
    const struct {
        const char* id;
        double lat, lng;
    } expected[] = {{"a", 10, 1}, {"b", 20, 2}, {"c", 30, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        world::TrelvoWorldPOI* object = source->getPOIForID(e.id, true);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->location.latitude, e.lat);
        EXPECT_EQ(object->location.longitude, e.lng);
    }
}

}  // namespace
}  // namespace trelvo

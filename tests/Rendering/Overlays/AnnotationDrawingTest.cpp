// The annotated-geometries group driven by the engine renderer: its frame
// steps run inside drawFrame, the connecting line reaches the screen, and
// geometries the renderer unloads leave the group.
#include "tests/Rendering/EngineRendererTestSupport.h"
#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Geometries/ImageBillboard.h"
#include "Rendering/Overlays/AnnotatedGeometriesGroup.h"
#include "Rendering/Overlays/LineRenderNode.h"

#include <trelvo/IGeometry.h>

#include <algorithm>
#include <functional>

#include <chrono>
#include <cmath>
#include <thread>

namespace trelvo {
namespace {

using namespace rendertest;
using namespace geomtest;

// Hands out annotations made by a factory of the test.
class Callback : public IAnnotatedGeometriesGroupCallback {
public:
    explicit Callback(std::function<IGeometry*()> make) : make(std::move(make)) {}
    IGeometry* loadUpdatedAnnotation(IGeometry*, void*, IGeometry*) override
    {
        ++loads;
        return make();
    }
    void onFocusStateChanged(IGeometry*, void*, int oldState, int newState) override
    {
        changes.push_back(std::make_pair(oldState, newState));
    }
    std::function<IGeometry*()> make;
    int loads = 0;
    std::vector<std::pair<int, int>> changes;
};

class AnnotationDrawingTest : public EngineRendererTest {
protected:
    void SetUp() override
    {
        EngineRendererTest::SetUp();
        const std::string any = tempPath("x");
        dir = any.substr(0, any.size() - 2);
        writeSolidImage(dir + "/white.png", RGBA{255, 255, 255, 255});
        writeText(dir + "/small.obj", objText("quad.mtl", 10.0f));
        writeText(dir + "/empty.obj", objText("quad.mtl", 0.0f));
        writeText(dir + "/quad.mtl", mtlText("white.png"));
        renderer->setClearColor(0, 0, 0, 255);
        trackCOS(1, Vector3d(0, 0, -1000));
        group.reset(new AnnotatedGeometriesGroup(nullptr, nullptr));
        renderer->setAnnotatedGeometriesGroup(group.get());
    }
    void TearDown() override
    {
        renderer.reset();
        group.reset();
        EngineRendererTest::TearDown();
    }
    IGeometry* load(const char* name)
    {
        return renderer->createGeometry(Path::fromUTF8((dir + "/" + name).c_str()), Path());
    }
    // The first frame shows the geometry, the last comes after the wait
    // before a first placement.
    void placeFrames()
    {
        frame();
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        frame();
    }

    // Frames with coordinate system 1 at the pose until placed() holds (the
    // first placement waits a moment), then one more.
    void trackedFramesUntil(const TrackingValues& pose, const std::function<bool()>& placed)
    {
        const std::map<int32_t, TrackingValues> values{{1, pose}};
        auto trackedFrame = [&] {
            renderer->setTrackingValues(values, true);
            frame();
        };
        trackedFrame();
        trackedFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < 20 && !placed(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            trackedFrame();
        }
        trackedFrame();
    }

    std::string dir;
    std::unique_ptr<AnnotatedGeometriesGroup> group;
};

TEST_F(AnnotationDrawingTest, TheConnectingLineRunsFromTheGeometryDownToItsRow)
{
    IGeometry* target = load("small.obj");
    ASSERT_NE(target, nullptr);
    target->setTranslation(Vector3d(0, 60, 0));
    std::vector<IGeometry*> annotations;
    Callback callback([&]() {
        annotations.push_back(load("empty.obj"));
        return annotations.back();
    });
    group->registerCallback(&callback);
    ASSERT_TRUE(group->addGeometry(target, nullptr));
    group->setDefaultConnectingLineColor(255, 0, 0, 255);
    group->setConnectingLineColorForGeometry(target, 255, 0, 0, 255);
    placeFrames();

    ASSERT_EQ(callback.loads, 1);
    ASSERT_EQ(group->getRows().size(), 1u);
    const AnnotatedGeometriesGroup::Annotation* record = group->findAnnotation(target);
    ASSERT_TRUE(record->inLayout);
    EXPECT_EQ(callback.changes, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(annotations[0]->getCoordinateSystemID(), 0);
    EXPECT_TRUE(annotations[0]->isVisible());
    const auto* list = engine->getLineRenderNode()->findList("annots");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cosId, -1);

    // The geometry sits above the middle; its line goes down to the bottom row.
    const Vector2d g = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(0, 60, 0), false);
    ASSERT_LT(g.y, H / 2.0f);
    EXPECT_FLOAT_EQ(record->viewport.x, g.x);
    std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
    ASSERT_TRUE(image);
    const int probeY = (static_cast<int>(g.y) + 6 + record->y) / 2;
    bool red = false;
    for (int x = static_cast<int>(g.x) - 2; x <= static_cast<int>(g.x) + 2; ++x)
        red = red || (pixelOf(*image, x, probeY).r > 200 && pixelOf(*image, x, probeY).g < 60);
    EXPECT_TRUE(red) << "no line at y " << probeY;
    EXPECT_EQ(pixelOf(*image, 2, probeY).r, 0);
    image->release();

    // Unloading the annotation clears the record; a new one comes at the next layout.
    ASSERT_TRUE(renderer->unloadGeometry(annotations[0]));
    EXPECT_EQ(group->getAnnotationForGeometry(target), nullptr);
    frame();
    EXPECT_EQ(callback.loads, 2);
    EXPECT_EQ(group->getAnnotationForGeometry(target), annotations[1]);

    // Unloading the annotated geometry takes its record and its selection.
    group->setSelectedGeometry(target);
    ASSERT_TRUE(renderer->unloadGeometry(target));
    EXPECT_EQ(group->findAnnotation(target), nullptr);
    EXPECT_EQ(group->getSelectedGeometry(), nullptr);
    frame();
}

// Annotations live in the screen system: with the tracking values of every
// frame they are drawn and count as rendered.
TEST_F(AnnotationDrawingTest, AnnotationsInTheScreenSystemShowThroughTrackingUpdates)
{
    IGeometry* target = load("small.obj");
    ASSERT_NE(target, nullptr);
    target->setTranslation(Vector3d(0, 60, 0));
    // A white label picture: annotations are billboards.
    const std::vector<unsigned char> label(16 * 8 * 4, 255);
    IGeometry* annotation = nullptr;
    Callback callback([&]() {
        annotation = renderer->createBillboard("label", label.data(), 16, 8, common::ECF_RGBA8, false);
        if (annotation)
            annotation->setScale(Vector3d(0.05f, 0.05f, 1));  // fits a row of the small screen
        return annotation;
    });
    group->registerCallback(&callback);
    ASSERT_TRUE(group->addGeometry(target, nullptr));
    group->setDefaultConnectingLineColor(255, 0, 0, 255);
    group->setConnectingLineColorForGeometry(target, 255, 0, 0, 255);
    TrackingValues pose;
    pose.state = ETS_TRACKING;
    pose.translation = Vector3d(0, 0, -1000);
    trackedFramesUntil(pose, [&] { return annotation && annotation->getCoordinateSystemID() == 0; });
    ASSERT_NE(annotation, nullptr);
    ASSERT_EQ(annotation->getCoordinateSystemID(), 0);
    ASSERT_TRUE(group->findAnnotation(target)->inLayout);
    EXPECT_TRUE(annotation->isVisible());
    EXPECT_TRUE(annotation->getIsRendered());
    // Its row slot shows the white label; the line is red.
    const AnnotatedGeometriesGroup::Annotation* record = group->findAnnotation(target);
    std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
    ASSERT_TRUE(image);
    int white = 0;
    for (int y = std::max(record->y, 0); y < std::min(record->y + record->height, H); ++y)
        for (int x = std::max(record->x, 0); x < std::min(record->x + record->width, W); ++x) {
            const Pixel p = pixelOf(*image, x, y);
            white += p.r > 220 && p.g > 220 && p.b > 220;
        }
    image->release();
    EXPECT_GE(white, 4) << "at " << record->x << ", " << record->y << " " << record->width << "x" << record->height;
}

TEST_F(AnnotationDrawingTest, AGroupOutlivesItsRendererWithoutStaleGeometries)
{
    IGeometry* target = load("small.obj");
    ASSERT_NE(target, nullptr);
    target->setTranslation(Vector3d(0, 60, 0));  // a geometry at the origin gets no annotation
    Callback callback([&]() { return load("empty.obj"); });
    group->registerCallback(&callback);
    group->addGeometry(target, nullptr);
    placeFrames();
    ASSERT_TRUE(group->findAnnotation(target)->inLayout);
    renderer.reset();
    EXPECT_TRUE(group->getAnnotations().empty());
    EXPECT_TRUE(group->getRows().empty() || group->getRows()[0].empty());
    // Not attached any more: no projection, nothing laid out, no crash.
    group->update();
}

// A geometry placed by location: its transformation node carries the offset,
// yet its annotation follows it, and the label is drawn at its own pixel size
// in its row slot below the geometry.
TEST_F(AnnotationDrawingTest, AGeographicallyPlacedGeometryGetsItsLabelInItsRowSlot)
{
    const std::vector<unsigned char> green(4 * 4 * 4, 255);
    IGeometry* target = renderer->createBillboard("pin", green.data(), 4, 4, common::ECF_RGBA8, false);
    ASSERT_NE(target, nullptr);
    // 20 m north and 5 m east of the device.
    const LLACoordinate device(48.0, 11.0, 500.0, 5.0);
    const double metresPerDegree = 6371009.0 * M_PI / 180.0;
    target->setTranslationLLA(LLACoordinate(48.0 + 20.0 / metresPerDegree,
                                            11.0 + 5.0 / (metresPerDegree * std::cos(48.0 * M_PI / 180.0)), 500.0, 1.0));
    dynamic_cast<Geometry*>(target)->updateTranslationLLA(device, true, 10, 50);

    // A blue label of 16 x 8 pixels.
    std::vector<unsigned char> blue(16 * 8 * 4, 0);
    for (size_t i = 0; i < blue.size(); i += 4)
        blue[i + 2] = blue[i + 3] = 255;
    IGeometry* label = nullptr;
    Callback callback([&]() {
        label = renderer->createBillboard("label", blue.data(), 16, 8, common::ECF_RGBA8, false);
        if (label)
            dynamic_cast<ImageBillboard*>(label)->setScaleFactor2D(Vector2d(16, 8), false);
        return label;
    });
    group->registerCallback(&callback);
    ASSERT_TRUE(group->addGeometry(target, nullptr));
    group->setConnectingLineColorForGeometry(target, 255, 0, 0, 0);

    // The device looks north (world x east, y north, z up; a quarter turn about x).
    TrackingValues pose;
    pose.state = ETS_TRACKING;
    pose.rotation = Rotation(Vector4d(-std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)));
    trackedFramesUntil(pose, [&] { return label && label->getCoordinateSystemID() == 0; });
    ASSERT_EQ(callback.loads, 1);
    const AnnotatedGeometriesGroup::Annotation* record = group->findAnnotation(target);
    ASSERT_TRUE(record && record->inLayout);

    // Where the default camera (f = 306.1 at 320 x 240, here 64 x 48) sees the
    // point 20 m ahead, 5 m right and 1.3 m below the eye.
    const double f = 306.1 * W / 320.0;
    const double ex = W / 2.0 + f * 5000.0 / 20000.0, ey = H / 2.0 + f * 1300.0 / 20000.0;
    EXPECT_NEAR(record->viewport.x, ex, 1.0);
    EXPECT_NEAR(record->viewport.y, ey, 1.0);

    std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
    ASSERT_TRUE(image);
    int left = W, right = -1, top = H, bottom = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Pixel p = pixelOf(*image, x, y);
            if (p.b > 200 && p.r < 60 && p.g < 60) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    image->release();
    ASSERT_GE(right, 0) << "no label on the screen";
    EXPECT_NEAR((left + right + 1) / 2.0, ex, 1.5);
    EXPECT_NEAR(right - left + 1, 16, 1);
    EXPECT_NEAR(top, record->y, 1);
    EXPECT_GT(top, ey);
}

}  // namespace
}  // namespace trelvo

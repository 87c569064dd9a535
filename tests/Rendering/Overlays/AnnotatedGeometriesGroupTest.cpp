// The annotated-geometries group over a scripted host: limits, colours,
// focus reports, candidate timing, rows without overlaps and their lines.
#include <gtest/gtest.h>

#include "Rendering/Overlays/AnnotatedGeometriesGroup.h"
#include "Rendering/Geometries/Geometry.h"

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

#include "engine/scene/shapes/CBillboardSceneNode.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace trelvo {
namespace {

typedef AnnotatedGeometriesGroup::Annotation Record;

// A clock that shows whatever the test last wrote to the host's now. The calls that would move or
// halt it do nothing, so the code under test cannot shift the script. It reads through a pointer
// into the host, which must outlive it.
class ScriptedTimer : public common::IMonotonicTimer {
public:
    explicit ScriptedTimer(float* now) : now(now) {}
    float getTime() override { return *now; }
    void reset() override {}
    void setTime(float) override {}
    void start() override {}
    void stop() override {}

private:
    float* now;
};

// Viewport coordinates are the point's x and y; clip z is 0.5.
struct ScriptedHost : public IAnnotationHost {
    Vector2di size{640, 480};
    float dpi = 96.0f;
    float now = 0.0f;
    bool stereo = false;
    std::vector<VisualizationLines::Line> lines;
    std::vector<VisualizationLines::Point> points;
    int listsCreated = 0;

    Vector2di getRenderSize() override { return size; }
    bool isStereoRenderingEnabled() override { return stereo; }
    // Focal x per resolution x of the mono and the left-eye camera.
    float monoRatio = 0.0f;
    float leftRatio = 0.0f;
    // The resolution is 640 wide for either camera, so focal x over resolution x gives back the
    // ratio set by the test. Any type other than the mono one gets the left-eye ratio.
    void getCameraParameters(int type, Vector2di* resolution, Vector2d* focal) override
    {
        *resolution = Vector2di(640, 480);
        *focal = Vector2d(640.0f * (type == ECT_RENDERING_MONO ? monoRatio : leftRatio), 0);
    }
    Vector2d getViewportCoordinatesFrom3DPosition(int, const Vector3d& p, bool) override { return Vector2d(p.x, p.y); }
    LLACoordinate getLocation() override { return LLACoordinate(48.0, 11.0, 0.0, 1.0); }
    float getScreenDPI() override { return dpi; }
    // Homogeneous coordinates: z over w is 1 / 2 = 0.5, the depth that line ends are expected to
    // carry.
    Vector4d projectPointInCOS(int, const Vector3d&) override { return Vector4d(0.1f, 0.2f, 1.0f, 2.0f); }
    void createLineList(const char* name, int id, float width, bool, bool) override
    {
        listsCreated += std::string(name) == "annots" && id == -1 && width == 2.0f;
    }
    void createPointList(const char* name, int id, bool, bool) override
    {
        listsCreated += std::string(name) == "annots" && id == -1;
    }
    void clearLineList(const char*) override { lines.clear(); }
    void clearPointList(const char*) override { points.clear(); }
    void addLineToList(const char*, const VisualizationLines::Line& line) override { lines.push_back(line); }
    void addPointToList(const char*, const VisualizationLines::Point& point) override { points.push_back(point); }
    common::IMonotonicTimer* createTimer() override { return new ScriptedTimer(&now); }
};

// A geometry over a billboard node; rendered when told so.
class TestGeometry : public Geometry {
public:
    TestGeometry(float width, float height)
        : Geometry(nullptr, makeNode(width, height))
    {
        // Gives back the reference that came with new. showAt goes on using the node, which relies
        // on the base class holding a reference of its own.
        node->drop();
    }
    bool getIsRendered() const override { return rendered; }
    // Where the host puts it on screen.
    void showAt(float x, float y, float depth = 100.0f) { node->setPosition(vela::core::vector3df(-x, y, depth)); }
    bool rendered = true;

private:
    static vela::scene::ISceneNode* makeNode(float width, float height)
    {
        return new vela::scene::CBillboardSceneNode(nullptr, nullptr, -1, vela::core::vector3df(0, 0, 0),
                                                    vela::core::dimension2d<vela::f32>(width, height));
    }
};

struct FocusEvent {
    IGeometry* geometry;
    int oldState;
    int newState;
};

// Hands out one annotation per geometry, of a fixed size.
class Callback : public IAnnotatedGeometriesGroupCallback {
public:
    Callback(float width, float height) : width(width), height(height) {}
    // Makes a new annotation for every call and never hands back the existing one. made keeps the
    // old ones alive, so an address cannot be reused and comparing pointers proves that an
    // annotation was replaced.
    IGeometry* loadUpdatedAnnotation(IGeometry* geometry, void*, IGeometry* existing) override
    {
        ++loads[geometry];
        existingSeen.push_back(existing);
        made.emplace_back(new TestGeometry(width, height));
        return made.back().get();
    }
    void onFocusStateChanged(IGeometry* geometry, void*, int oldState, int newState) override
    {
        focus.push_back(FocusEvent{geometry, oldState, newState});
    }
    void onGeometryDistanceUpdated(IGeometry*, void*, float distance, LLACoordinate, Vector2d) override
    {
        lastDistance = distance;
    }

    float width, height;
    std::map<IGeometry*, int> loads;
    std::vector<IGeometry*> existingSeen;
    std::vector<std::unique_ptr<TestGeometry>> made;
    std::vector<FocusEvent> focus;
    float lastDistance = -1.0f;
};

class AnnotationGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        level = getLogLevel();
        host = new ScriptedHost();
        group.reset(new AnnotatedGeometriesGroup(host));
    }
    // The group goes first, while the geometries its records point to are still alive. Tests that
    // call TearDown and SetUp themselves get a fresh group, but geometries is not emptied: earlier
    // ones live on, unknown to the new group.
    void TearDown() override
    {
        group.reset();
        setGlobalLogLevel(level);
    }

    // The fixture keeps ownership of the geometry. showAt stores -x in the node, yet the viewport
    // x that comes back is positive: a geometry at 150 gives a record at 150.
    TestGeometry* geometryAt(float x, float y, float depth = 100.0f)
    {
        geometries.emplace_back(new TestGeometry(1, 1));
        geometries.back()->showAt(x, y, depth);
        group->addGeometry(geometries.back().get(), geometries.back().get());
        return geometries.back().get();
    }
    void frame(float time)
    {
        host->now = time;
        group->update();
        group->draw(projection(), 1.0f, false);
    }
    // Near plane at 1, far plane at 1000, with the aspect ratio of the 640 x 480 viewport. The
    // annotation depth of -1.0001 expected below follows from the near plane.
    static vela::core::CMatrix4 projection()
    {
        vela::core::CMatrix4 m;
        m.buildProjectionMatrixPerspectiveFovLH(1.0f, 640.0f / 480.0f, 1.0f, 1000.0f);
        return m;
    }
    int placedCount() const
    {
        int n = 0;
        for (const AnnotatedGeometriesGroup::Row& row : group->getRows())
            n += static_cast<int>(row.size());
        return n;
    }

    int level = 1;
    ScriptedHost* host = nullptr;
    std::unique_ptr<AnnotatedGeometriesGroup> group;
    std::vector<std::unique_ptr<TestGeometry>> geometries;
};

// Width counts in inches, not pixels: 1920 px at 480 dpi are 4 inches, the same as 384 px at 96
// dpi, and give 4 like the 380 and 400 px cases. At 96 dpi the same 1920 px are 20 inches and give
// 5.
TEST(AnnotationLimits, AutomaticAnnotationCountFollowsWidthAndDPI)
{
    const std::vector<std::tuple<int, float, int>> cases = {
        {1920, 96.0f, 5}, {400, 96.0f, 4}, {320, 96.0f, 3}, {100, 96.0f, 3}, {380, 96.0f, 4}, {1920, 480.0f, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnnotatedGeometriesGroup::automaticAnnotationLimit(std::get<0>(c), std::get<1>(c)), std::get<2>(c))
            << std::get<0>(c) << " px at " << std::get<1>(c) << " dpi";
}

// The padding comes off first: 1080 - 800 = 280 px at 96 dpi are 2.9 inches and give 2 rows, while
// 480 px are 5 inches and give 3. At 300 dpi the same 480 px shrink to 1.6 inches.
TEST(AnnotationLimits, AutomaticRowCountFollowsHeightPaddingAndDPI)
{
    // {height, padding, dpi, rows}
    const std::vector<std::tuple<int, int, float, int>> cases = {
        {1080, 0, 96.0f, 3}, {300, 0, 96.0f, 2}, {1080, 800, 96.0f, 2}, {480, 0, 96.0f, 3},
        {480, 0, 300.0f, 2}, {100, 5000, 96.0f, 3},  // negative counts as large
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnnotatedGeometriesGroup::automaticRowCount(std::get<0>(c), std::get<1>(c), std::get<2>(c)),
                  std::get<3>(c))
            << std::get<0>(c) << " px, padding " << std::get<1>(c) << ", " << std::get<2>(c) << " dpi";
}

// -1 leaves the limit to the automatic rule and is the initial value, so setting it changes
// nothing. A different value marks the layout dirty, the next frame clears the mark, and repeating
// the value leaves it clear.
TEST_F(AnnotationGroupTest, ExplicitLimitsWinAndMarkTheLayoutDirtyOnlyWhenChanged)
{
    EXPECT_FALSE(group->isDirty());
    group->setMaximumNumberOfAnnotationRows(-1);
    group->setMaximumNumberOfAnnotatedGeometries(-1);
    EXPECT_FALSE(group->isDirty());
    group->setMaximumNumberOfAnnotationRows(1);
    EXPECT_TRUE(group->isDirty());
    group->setMaximumNumberOfAnnotatedGeometries(7);
    EXPECT_EQ(group->getRowCount(), 1);
    EXPECT_EQ(group->getAnnotationLimit(), 7);
    geometryAt(320, 240);
    frame(0.5f);
    EXPECT_FALSE(group->isDirty());
    group->setMaximumNumberOfAnnotationRows(1);
    EXPECT_FALSE(group->isDirty());
}

TEST_F(AnnotationGroupTest, AddingAndLookupsOfUnknownGeometriesFailWithoutChanges)
{
    setGlobalLogLevel(2);
    TestGeometry* g = geometryAt(100, 100);
    TestGeometry stranger(1, 1);
    EXPECT_FALSE(group->addGeometry(nullptr, nullptr));
    EXPECT_FALSE(group->addGeometry(g, nullptr));
    EXPECT_EQ(group->getAnnotations().size(), 1u);
    EXPECT_EQ(group->getAnnotationForGeometry(&stranger), nullptr);
    // Null here means that g has no annotation yet, although it is known. Null alone therefore
    // does not tell an unknown geometry from one still without an annotation; findAnnotation does.
    EXPECT_EQ(group->getAnnotationForGeometry(g), nullptr);
    group->setConnectingLineColorForGeometry(&stranger, 1, 2, 3, 4);
    group->triggerAnnotationUpdate(&stranger);
    group->removeGeometry(&stranger);
    group->setSelectedGeometry(&stranger);
    EXPECT_EQ(group->getAnnotations().size(), 1u);
    EXPECT_EQ(group->getSelectedGeometry(), nullptr);
    group->removeGeometry(g);
    EXPECT_TRUE(group->getAnnotations().empty());
}

TEST_F(AnnotationGroupTest, LineColoursAreClampedAndDefaultsApplyToLaterRecords)
{
    // {r, g, b, a} set -> stored
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> cases = {
        {{-20, 300, 100, 255}, {0, 255, 100, 255}},
        {{0, 255, 0, 255}, {0, 255, 0, 255}},
        {{256, -1, 1000, -1000}, {255, 0, 255, 0}},
    };
    TestGeometry* g = geometryAt(100, 100);
    for (const auto& c : cases) {
        group->setConnectingLineColorForGeometry(g, c.first[0], c.first[1], c.first[2], c.first[3]);
        const Record* r = group->findAnnotation(g);
        EXPECT_EQ(std::vector<int>(r->lineColor, r->lineColor + 4), c.second);
        group->setDefaultConnectingLineColor(c.first[0], c.first[1], c.first[2], c.first[3]);
        int stored[4];
        group->getDefaultConnectingLineColor(stored);
        EXPECT_EQ(std::vector<int>(stored, stored + 4), c.second);
    }
    group->setDefaultConnectingLineColor(10, 20, 30, 40);
    TestGeometry* later = geometryAt(200, 100);
    EXPECT_EQ(std::vector<int>(group->findAnnotation(later)->lineColor, group->findAnnotation(later)->lineColor + 4),
              (std::vector<int>{10, 20, 30, 40}));
    // A record copies the default when it is added. g keeps alpha 0, clamped from -1000 in the
    // last case, rather than the new 40.
    EXPECT_EQ(group->findAnnotation(g)->lineColor[3], 0);
}

TEST_F(AnnotationGroupTest, NoCallbackLoadsNothingAndPlacesNothing)
{
    setGlobalLogLevel(2);
    geometryAt(320, 240);
    // The second frame comes well after the wait for a new candidate, so the empty rows are due to
    // the absent callback and not to the delay.
    frame(0.5f);
    frame(1.0f);
    EXPECT_EQ(placedCount(), 0);
    EXPECT_EQ(host->listsCreated, 2);
    EXPECT_TRUE(host->lines.empty());
}

TEST_F(AnnotationGroupTest, ANewCandidateWaitsBeforeItsFirstPlacement)
{
    Callback callback(100, 40);
    group->registerCallback(&callback);
    // {delay after the first sighting, placed}
    const std::vector<std::pair<float, bool>> cases = {
        {0.0625f, false}, {0.125f, false}, {0.1875f, true}, {0.5f, true}};
    // The delays are sixteenths of a second, which a float holds exactly at these times, so
    // rounding cannot blur the border between 0.125 (still waiting) and 0.1875 (placed).
    float start = 1.0f;
    for (const auto& c : cases) {
        TestGeometry* g = geometryAt(320, 240);
        frame(start);
        EXPECT_EQ(placedCount(), 0);
        frame(start + c.first);
        EXPECT_EQ(placedCount(), c.second ? 1 : 0) << "after " << c.first << " s";
        group->removeGeometry(g);
        start += 10.0f;
    }
    // Leaving the candidates restarts the wait.
    TestGeometry* g = geometryAt(320, 240);
    frame(100.0f);
    g->rendered = false;
    frame(100.125f);
    g->rendered = true;
    // The wait starts anew here: 100.375 is 0.125 s later and too early, though 0.375 s after the
    // first sighting, and 100.4375 is 0.1875 s later and enough.
    frame(100.25f);
    frame(100.375f);
    EXPECT_EQ(placedCount(), 0);
    frame(100.4375f);
    EXPECT_EQ(placedCount(), 1);
}

TEST_F(AnnotationGroupTest, RowsStackUpwardsByTheTallestAnnotation)
{
    Callback callback(300, 100);
    group->registerCallback(&callback);
    group->setMaximumNumberOfAnnotationRows(2);
    // All three stand at x 320 and a box has to cover the x of its geometry, so a row takes one of
    // them. They lie 0, 10 and 20 px from the centre, and the nearest gets the lowest row.
    geometryAt(320, 240);
    geometryAt(320, 250);
    geometryAt(320, 260);
    frame(1.0f);
    frame(1.5f);
    ASSERT_EQ(group->getRows().size(), 2u);
    ASSERT_EQ(group->getRows()[0].size(), 1u);
    ASSERT_EQ(group->getRows()[1].size(), 1u);
    EXPECT_EQ(group->getMaxAnnotationHeight(), 100);
    EXPECT_EQ(group->getRows()[0][0]->geometry, geometries[0].get());
    // y is the top edge and grows downwards. The lowest row starts at 385 and the next at 291, 94
    // px higher for boxes 100 px high, so the rows overlap by 6 px.
    EXPECT_EQ(group->getRows()[0][0]->y, 480 - 95);
    EXPECT_EQ(group->getRows()[1][0]->y, 480 - 189);
    group->setBottomPadding(10);
    // A draw alone moves the rows by the new padding; no update is needed in between.
    group->draw(projection(), 1.0f, false);
    EXPECT_EQ(group->getRows()[0][0]->y, 480 - 105);
    // The third does not fit: unfocused, its annotation hidden.
    EXPECT_FALSE(group->findAnnotation(geometries[2].get())->inLayout);
    EXPECT_EQ(group->findAnnotation(geometries[2].get())->newState, EGFS_UNFOCUSED);
    // The annotation sits in screen space just before the near plane.
    const IGeometry* annotation = group->getRows()[0][0]->annotation;
    EXPECT_EQ(annotation->getCoordinateSystemID(), 0);
    EXPECT_TRUE(annotation->isVisible());
    EXPECT_NEAR(annotation->getTranslation().z, -1.0001f, 1e-5f);
    EXPECT_GE(annotation->getRenderOrder(), 1);
}

// Every row sorted, inside the margins, with the spacing between neighbours.
void expectRowsSound(const AnnotatedGeometriesGroup& group, int width, int limit, int rowCount)
{
    // An ASSERT leaves only this helper, so a caller that loops must check HasFatalFailure itself.
    int total = 0;
    ASSERT_LE(static_cast<int>(group.getRows().size()), rowCount);
    // back() on an empty vector is undefined, hence the guard. A row without annotations must not
    // be left at the top.
    if (!group.getRows().empty()) {
        ASSERT_FALSE(group.getRows().back().empty());
    }
    for (const AnnotatedGeometriesGroup::Row& row : group.getRows()) {
        total += static_cast<int>(row.size());
        for (size_t k = 0; k < row.size(); ++k) {
            EXPECT_GE(row[k]->x, group.getMargin());
            EXPECT_LE(row[k]->x + row[k]->width, width - group.getMargin());
            if (k > 0) {
                EXPECT_LE(row[k - 1]->x + row[k - 1]->width + group.getSpacing(), row[k]->x);
            }
        }
    }
    EXPECT_LE(total, limit);
}

TEST_F(AnnotationGroupTest, ManyGeometriesLayOutInRowsWithoutOverlapsAndWithLines)
{
    Callback callback(120, 30);
    group->registerCallback(&callback);
    // Ten geometries compete for the automatic limit of 5 annotations in 3 rows that a 640 x 480
    // viewport has at 96 dpi, so some must stay out.
    const float xs[] = {60, 150, 200, 260, 320, 330, 400, 470, 560, 600};
    for (int i = 0; i < 10; ++i)
        geometryAt(xs[i], 100.0f + 20.0f * static_cast<float>(i), 50.0f + static_cast<float>(i));
    // Alpha 0 hides the connection: this geometry may be placed but must get neither line nor
    // point.
    group->setConnectingLineColorForGeometry(geometries[4].get(), 10, 20, 30, 0);
    float t = 1.0f;
    // Forty frames of 0.05 s cover two seconds, long enough for waits and stays to run out while
    // the rows are checked after every frame.
    for (int f = 0; f < 40; ++f, t += 0.05f) {
        // Geometries wander, which lets records leave and come back.
        for (size_t i = 0; i < geometries.size(); ++i)
            geometries[i]->showAt(xs[i] + 30.0f * std::sin(t * static_cast<float>(i + 1)), 100.0f + 20.0f * i,
                                  50.0f + i);
        frame(t);
        expectRowsSound(*group, 640, 5, 3);
        if (HasFatalFailure())
            return;
    }
    ASSERT_GT(placedCount(), 2);
    // One line and one point per placed annotation with a visible colour.
    size_t visible = 0;
    for (const AnnotatedGeometriesGroup::Row& row : group->getRows())
        for (const Record* r : row) {
            if (r->lineColor[3] == 0)
                continue;
            ++visible;
            const auto line = std::find_if(host->lines.begin(), host->lines.end(), [r](const VisualizationLines::Line& l) {
                return l.start.x == r->viewport.x && l.start.y == r->viewport.y + 1.0f;
            });
            ASSERT_NE(line, host->lines.end());
            // The end need not be the middle of the box but keeps 12 px from either side: the
            // width is 120, so it lies at most 60 - 12 = 48 px from the middle.
            const int ca = r->x + r->width / 2;
            EXPECT_GE(line->end.x, ca - 48);
            EXPECT_LE(line->end.x, ca + 48);
            EXPECT_EQ(line->end.y, static_cast<float>(r->y + 5));
            EXPECT_FLOAT_EQ(line->end.z, 0.5f);
            EXPECT_EQ(line->alpha, 240.0f);
        }
    // Equal counts also show that the lists are cleared for every draw; otherwise lines of earlier
    // frames would add up.
    EXPECT_EQ(host->lines.size(), visible);
    EXPECT_EQ(host->points.size(), visible);
    for (const VisualizationLines::Point& p : host->points)
        EXPECT_NE(p.alpha, 0.0f);
}

TEST_F(AnnotationGroupTest, FarFromTheCentreOrTooWideGetsNoAnnotation)
{
    Callback callback(100, 30);
    group->registerCallback(&callback);
    // r = 0.98 x 320 = 313.6 around x 320.
    TestGeometry* inside = geometryAt(320 + 313, 240);
    TestGeometry* outside = geometryAt(320 - 314, 240);
    frame(1.0f);
    frame(1.5f);
    EXPECT_TRUE(group->findAnnotation(inside)->shown);
    EXPECT_FALSE(group->findAnnotation(outside)->shown);
    EXPECT_FALSE(group->findAnnotation(outside)->inLayout);
    EXPECT_EQ(callback.loads.count(outside), 0u);

    AnnotationGroupTest::TearDown();
    SetUp();
    // One pixel wider than the 616 px that the two margins of 12 leave of 640, so it fits in no
    // row.
    Callback wide(640 - 2 * 12 + 1, 30);
    group->registerCallback(&wide);
    geometryAt(320, 240);
    frame(1.0f);
    frame(1.5f);
    EXPECT_EQ(placedCount(), 0);
}

// All three are exactly 10 px from the centre. Candidates kept by distance alone in a container
// with unique keys would lose two of them.
TEST_F(AnnotationGroupTest, CandidatesAtTheSameDistanceFromTheCentreAreAllKept)
{
    Callback callback(100, 30);
    group->registerCallback(&callback);
    TestGeometry* left = geometryAt(310, 240);
    TestGeometry* right = geometryAt(330, 240);
    TestGeometry* above = geometryAt(320, 230);
    frame(1.0f);
    frame(1.25f);
    EXPECT_TRUE(group->findAnnotation(left)->inLayout);
    EXPECT_TRUE(group->findAnnotation(right)->inLayout);
    EXPECT_TRUE(group->findAnnotation(above)->inLayout);
    expectRowsSound(*group, 640, 5, 3);
}

TEST_F(AnnotationGroupTest, FocusStatesAreReportedThroughTheCallback)
{
    Callback callback(100, 30);
    group->registerCallback(&callback);
    TestGeometry* g = geometryAt(320, 240);
    frame(1.0f);
    frame(1.25f);
    // One event after two frames: becoming a candidate is not reported, being placed is.
    ASSERT_EQ(callback.focus.size(), 1u);
    EXPECT_EQ(callback.focus[0].geometry, g);
    EXPECT_EQ(callback.focus[0].oldState, EGFS_UNFOCUSED);
    EXPECT_EQ(callback.focus[0].newState, EGFS_FOCUSED);
    EXPECT_GT(callback.lastDistance, 1.0e6f);  // device location to a geometry at (0, 0)

    group->setSelectedGeometry(g);
    frame(1.3f);
    ASSERT_EQ(callback.focus.size(), 2u);
    EXPECT_EQ(callback.focus[1].oldState, EGFS_FOCUSED);
    EXPECT_EQ(callback.focus[1].newState, EGFS_SELECTED);

    group->setSelectedGeometry(nullptr);
    frame(1.35f);
    ASSERT_EQ(callback.focus.size(), 3u);
    EXPECT_EQ(callback.focus[2].oldState, EGFS_SELECTED);
    EXPECT_EQ(callback.focus[2].newState, EGFS_FOCUSED);

    // A geometry that is no longer rendered loses its place and its focus at once, without serving
    // the rest of its stay.
    g->rendered = false;
    frame(1.4f);
    ASSERT_EQ(callback.focus.size(), 4u);
    EXPECT_EQ(callback.focus[3].oldState, EGFS_FOCUSED);
    EXPECT_EQ(callback.focus[3].newState, EGFS_UNFOCUSED);

    // Selecting a geometry out of the rows, then unselecting: (0, 2), (2, 0).
    group->setSelectedGeometry(g);
    frame(1.45f);
    group->setSelectedGeometry(nullptr);
    frame(1.5f);
    // Selection works without a place in the rows, and giving it up returns to unfocused and not
    // to focused. The count is a running total, so a surplus event from the last two frames fails
    // here too.
    ASSERT_EQ(callback.focus.size(), 6u);
    EXPECT_EQ(callback.focus[4].oldState, EGFS_UNFOCUSED);
    EXPECT_EQ(callback.focus[4].newState, EGFS_SELECTED);
    EXPECT_EQ(callback.focus[5].oldState, EGFS_SELECTED);
    EXPECT_EQ(callback.focus[5].newState, EGFS_UNFOCUSED);
}

TEST_F(AnnotationGroupTest, AnAnnotationKeepsItsPlaceForItsStayThenIsPlacedAgain)
{
    Callback callback(100, 30);
    group->registerCallback(&callback);
    TestGeometry* g = geometryAt(320, 240);
    frame(1.0f);
    frame(1.25f);
    Record* r = group->findAnnotation(g);
    ASSERT_TRUE(r->inLayout);
    // A full stay is 0.9. At the centre it shrinks by 2 per second: 0.25 s take 0.5 and leave 0.4.
    // The next 0.25 s use that up, so at 1.75 the record is placed again with a full stay.
    EXPECT_FLOAT_EQ(r->remaining, 0.9f);
    frame(1.5f);  // 2 per second at the centre
    EXPECT_NEAR(r->remaining, 0.4f, 1e-5f);
    frame(1.75f);
    EXPECT_TRUE(r->inLayout);
    EXPECT_FLOAT_EQ(r->remaining, 0.9f);
    EXPECT_EQ(callback.loads[g], 1);  // the annotation is kept
    EXPECT_EQ(callback.focus.size(), 1u);
}

TEST_F(AnnotationGroupTest, ASizeOrLimitChangeRebuildsTheRows)
{
    Callback callback(100, 30);
    group->registerCallback(&callback);
    // {change before the third frame: 0 none, 1 row limit, 2 unchanged row limit, 3 annotation limit, 4 size}
    for (int change = 0; change <= 4; ++change) {
        SCOPED_TRACE(change);
        // A new group for every change, so that each starts from the default limits and a full
        // stay. The callback is registered with the group and has to be registered again.
        TearDown();
        SetUp();
        group->registerCallback(&callback);
        TestGeometry* g = geometryAt(320, 240);
        frame(1.0f);
        frame(1.25f);
        Record* r = group->findAnnotation(g);
        ASSERT_TRUE(r->inLayout);
        if (change == 1)
            group->setMaximumNumberOfAnnotationRows(2);
        if (change == 2)
            group->setMaximumNumberOfAnnotationRows(-1);
        if (change == 3)
            group->setMaximumNumberOfAnnotatedGeometries(4);
        if (change == 4)
            host->size = Vector2di(642, 480);
        // 0.125 s at 2 per second take 0.25 off the stay: 0.9 - 0.25 = 0.65 without a rebuild, 0.9
        // with one.
        frame(1.375f);
        EXPECT_TRUE(r->inLayout);
        // Placed afresh (full stay) after a rebuild, else counting down.
        EXPECT_NEAR(r->remaining, change == 0 || change == 2 ? 0.65f : 0.9f, 1e-5f);
    }
}

TEST_F(AnnotationGroupTest, TriggeredUpdatesAskForANewAnnotation)
{
    Callback callback(100, 30);
    group->registerCallback(&callback);
    TestGeometry* g = geometryAt(320, 240);
    frame(1.0f);
    frame(1.25f);
    IGeometry* first = group->getAnnotationForGeometry(g);
    ASSERT_NE(first, nullptr);
    group->triggerAnnotationUpdate(g);
    frame(1.5f);
    frame(1.75f);  // the stay ran out: loaded again when placed again
    EXPECT_EQ(callback.loads[g], 2);
    // The callback is offered the old annotation. This one answers with a new one while the old
    // stays alive in made, so the pointers must differ.
    EXPECT_EQ(callback.existingSeen.back(), first);
    EXPECT_NE(group->getAnnotationForGeometry(g), first);
}

TEST_F(AnnotationGroupTest, UnloadingAnAnnotationClearsItsRecordsAndASelectionOfIt)
{
    Callback callback(100, 30);
    group->registerCallback(&callback);
    TestGeometry* g = geometryAt(320, 240);
    TestGeometry* other = geometryAt(330, 250);
    frame(1.0f);
    frame(1.25f);
    IGeometry* annotation = group->getAnnotationForGeometry(g);
    ASSERT_NE(annotation, nullptr);
    ASSERT_TRUE(group->findAnnotation(g)->inLayout);
    // Only the annotation goes here; the annotated geometry keeps its record, which loses its
    // annotation and its place in the rows. The draw that follows runs before an update could fill
    // the gap.
    group->onGeometryUnloaded(annotation);
    EXPECT_EQ(group->getAnnotationForGeometry(g), nullptr);
    EXPECT_FALSE(group->findAnnotation(g)->inLayout);
    EXPECT_EQ(group->getSelectedGeometry(), nullptr);
    group->draw(projection(), 1.0f, false);
    // A new one is asked for at the next layout, with nothing existing.
    frame(1.3f);
    EXPECT_EQ(callback.loads[g], 2);
    EXPECT_EQ(callback.existingSeen.back(), nullptr);
    EXPECT_NE(group->getAnnotationForGeometry(g), nullptr);
    // The record is placed at once, 0.05 s later, as its geometry has been a candidate all along
    // and needs no new wait.
    EXPECT_TRUE(group->findAnnotation(g)->inLayout);

    // An annotated geometry that goes takes its record and its selection along.
    group->setSelectedGeometry(other);
    group->onGeometryUnloaded(other);
    EXPECT_EQ(group->findAnnotation(other), nullptr);
    EXPECT_EQ(group->getSelectedGeometry(), nullptr);
    frame(1.35f);
}

TEST_F(AnnotationGroupTest, StereoNarrowsTheCandidateRadiusAndDoublesTheLineStart)
{
    Callback callback(20, 10);
    group->registerCallback(&callback);
    host->stereo = true;
    host->monoRatio = 1.0f;
    // {left / mono focal ratio, offset from the centre, candidate}
    const std::vector<std::tuple<float, float, bool>> cases = {
        {1.0f, 300.0f, true},    // below 1.2: 0.98 x 320 = 313.6
        {1.19f, 313.0f, true},
        {2.0f, 156.0f, true},    // 0.98 / 2 x 320 = 156.8
        {2.0f, 157.0f, false},
        {4.0f, 125.0f, true},    // at most 2.5: 125.44
        {4.0f, 126.0f, false},
    };
    for (const auto& c : cases) {
        host->leftRatio = std::get<0>(c);
        TestGeometry* g = geometryAt(320.0f + std::get<1>(c), 240.0f);
        // shown is settled on the first frame, so the cases need no wait and may all use the same
        // time.
        frame(1.0f);
        EXPECT_EQ(group->findAnnotation(g)->shown, std::get<2>(c)) << std::get<0>(c) << ", " << std::get<1>(c);
        group->removeGeometry(g);
    }
    host->leftRatio = 1.0f;
    TestGeometry* g = geometryAt(150.0f, 200.0f);
    frame(2.0f);
    frame(2.25f);
    ASSERT_TRUE(group->findAnnotation(g)->inLayout);
    // frame() drew with false; this second draw with true replaces the line. The start x doubles
    // from 150 to 300, while y is 200 + 1 as in mono.
    group->draw(projection(), 1.0f, true);
    ASSERT_EQ(host->lines.size(), 1u);
    EXPECT_EQ(host->lines[0].start.x, 300.0f);
    EXPECT_EQ(host->lines[0].start.y, 201.0f);
}

// Records built by hand for the row operations.
struct HandRows : public ::testing::Test {
    void SetUp() override
    {
        host = new ScriptedHost();
        group.reset(new AnnotatedGeometriesGroup(host));
        // Sets a 1000 x 400 viewport, margin 10 and spacing 8 directly, so the row operations can
        // be called without an update or a callback.
        group->setLayoutMetrics(Vector2di(1000, 400), 10, 8);
    }
    // The unique_ptr keeps the address of a record fixed while the vector grows, which the raw
    // pointers in the rows depend on.
    Record* record(float viewportX, int width, float distance = 0.0f)
    {
        records.emplace_back(new Record());
        Record* r = records.back().get();
        r->viewport = Vector2d(viewportX, 0.0f);
        r->width = width;
        r->distance = distance;
        return r;
    }
    ScriptedHost* host = nullptr;
    std::unique_ptr<AnnotatedGeometriesGroup> group;
    std::vector<std::unique_ptr<Record>> records;
};

TEST_F(HandRows, FitToScreenKeepsTheBoxNearItsGeometryAndInsideTheMargins)
{
    // {viewport x, width, fits, x, minX, maxX}
    const std::vector<std::tuple<float, int, bool, int, int, int>> cases = {
        {500, 100, true, 450, 410, 490}, {20, 100, true, 10, 10, 10},   {19, 100, false, 0, 0, 0},
        {980, 100, true, 890, 890, 890}, {981, 100, false, 0, 0, 0},    {500, 981, false, 0, 0, 0},
        {500, 980, true, 10, 10, 10},    {500, 0, true, 500, 500, 500}, {30, 100, true, 10, 10, 20},
    };
    // The box is centred on its geometry, covers the geometry's x with 10 px to either side and
    // keeps 10 px from the screen's edges. For x 30 and width 100 the centred -20 becomes 10, and
    // the upper bound is 30 - 10 = 20. For x 19 that bound would be 9, below the margin, so
    // nothing fits. Width 0 stays at the geometry's x.
    for (const auto& c : cases) {
        Record* r = record(std::get<0>(c), std::get<1>(c));
        ASSERT_EQ(group->fitToScreen(*r), std::get<2>(c)) << std::get<0>(c) << ", " << std::get<1>(c);
        if (!std::get<2>(c))
            continue;
        EXPECT_EQ(r->x, std::get<3>(c));
        EXPECT_EQ(r->minX, std::get<4>(c));
        EXPECT_EQ(r->maxX, std::get<5>(c));
    }
}

TEST_F(HandRows, InsertionBetweenOverlappingNeighboursShiftsThemApart)
{
    group->getRows().resize(2);
    Record* left = record(380, 100);
    Record* right = record(600, 100);
    ASSERT_TRUE(group->tryInsertIntoRow(*left, 0));   // x 330, range 290..370
    ASSERT_TRUE(group->tryInsertIntoRow(*right, 0));  // x 550, range 510..590
    EXPECT_EQ(left->maxX, 370);
    EXPECT_EQ(right->minX, 510);
    // At x 450 it overlaps the right neighbour by h = 8; both sides have
    // 40 of room, so each moves by 4 and the newcomer gives way by 4.
    Record* middle = record(500, 100);
    ASSERT_TRUE(group->tryInsertIntoRow(*middle, 0));
    // A reference into the vector of rows: it would dangle if getRows() were resized later in this
    // test.
    const AnnotatedGeometriesGroup::Row& row = group->getRows()[0];
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[1], middle);
    EXPECT_EQ(left->x, 326);
    EXPECT_EQ(middle->x, 446);
    EXPECT_EQ(right->x, 554);
    EXPECT_EQ(middle->x + middle->width + 8, right->x);
    // Insertion also narrows the range to what the neighbours leave: 326 + 100 + 8 = 434 and 554 -
    // 100 - 8 = 446.
    EXPECT_EQ(middle->minX, 434);
    EXPECT_EQ(middle->maxX, 446);

    // A fourth over the middle one needs 108 where the row has 48: refused
    // there, taken by the empty row.
    Record* fourth = record(500, 100);
    EXPECT_FALSE(group->tryInsertIntoRow(*fourth, 0));
    EXPECT_EQ(row.size(), 3u);
    EXPECT_TRUE(group->tryInsertIntoRow(*fourth, 1));
}

TEST_F(HandRows, AFartherAnnotationInAHigherRowTradesRowsWithAnOverlappingLowerOne)
{
    group->getRows().resize(2);
    // The boxes span 450 to 550 and 460 to 560 and so overlap; aside begins at 870 and touches
    // neither, which keeps it in row 1 despite its distance of 500.
    Record* upper = record(500, 100, 100.0f);
    Record* lower = record(510, 100, 50.0f);
    Record* aside = record(900, 60, 500.0f);
    ASSERT_TRUE(group->tryInsertIntoRow(*upper, 1));
    ASSERT_TRUE(group->tryInsertIntoRow(*aside, 1));
    ASSERT_TRUE(group->tryInsertIntoRow(*lower, 0));
    group->resolveRowConflicts();
    const std::vector<AnnotatedGeometriesGroup::Row>& rows = group->getRows();
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0][0], upper);
    EXPECT_EQ(rows[1], (AnnotatedGeometriesGroup::Row{lower, aside}));
    EXPECT_EQ(upper->x, 450);
    EXPECT_EQ(lower->x, 460);
    // Within 5 m: they stay.
    lower->distance = 104.0f;
    // The names no longer match the rows: lower now sits in row 1, above upper. At 104 it is 4
    // farther than upper's 100, which is not enough; at 106 it is 6 farther and they trade.
    group->resolveRowConflicts();
    EXPECT_EQ(rows[0][0], upper);
    lower->distance = 106.0f;
    group->resolveRowConflicts();
    EXPECT_EQ(rows[0][0], lower);
    // Outside the other's x range: no trade even when much farther.
    Record* a = record(200, 100, 0.0f);
    Record* b = record(290, 100, 900.0f);
    group->getRows().resize(4);
    // The boxes overlap from 240 to 250, but a may start between 110 and 190 and b between 200 and
    // 280, so neither x, 150 or 240, lies in the other's range.
    ASSERT_TRUE(group->tryInsertIntoRow(*a, 2));
    ASSERT_TRUE(group->tryInsertIntoRow(*b, 3));
    group->resolveRowConflicts();
    EXPECT_EQ(group->getRows()[2][0], a);
}

}  // namespace
}  // namespace trelvo

// Gesture states, selection and manipulation, and touch records turned into
// drags, pinches and rotations of geometries.
#include "FacadeContentSupport.h"

#include <trelvo/GestureHandler.h>
#include <trelvo/GestureHandlerWindows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace facadetest;

// The enum value is the index, so the names must stand in the order of EGESTURE_STATE, and a state
// added there needs an entry at the same place here.
const char* stateName(EGESTURE_STATE s)
{
    static const char* const names[] = {"drag started",  "drag ended",     "dragging",
                                        "pinch started", "pinch ended",    "pinching",
                                        "rotate started", "rotate ended", "rotating", "none"};
    return names[s];
}

// Turns callbacks into short strings that tests compare as whole lists. "drag started 1 g2" is the
// state, the number of geometries and the group.
class GestureLog : public IGestureHandlerCallback {
public:
    void onGestureEvent(EGESTURE_STATE state, const stlcompat::Vector<IGeometry*>& geometries, int group) override
    {
        events.push_back(std::string(stateName(state)) + " " + std::to_string(geometries.size()) + " g" +
                         std::to_string(group));
    }
    void onGeometryPicked(ETOUCH_STATE state, IGeometry* geometry) override
    {
        // A state other than ETOUCH_BEGAN is written as "ended". The cast result is used directly,
        // so picked geometries have to be FakeGeometry objects, as those made by the scene's
        // renderer are.
        picks.push_back(std::string(state == ETOUCH_BEGAN ? "began " : "ended ") +
                        dynamic_cast<FakeGeometry*>(geometry)->label);
    }
    std::vector<std::string> events;
    std::vector<std::string> picks;
};

// Two geometries side by side: "left" covers x 0..99, "right" 100..199 (y 0..99).
struct Scene {
    Scene()
    {
        // Read before it is changed, so that the destructor can put the caller's level back.
        level = getLogLevel();
        setGlobalLogLevel(2);
        renderer = sdk.installContent();
        left = renderer->make("left", EGEOMETRY_TYPE_3D);
        right = renderer->make("right", EGEOMETRY_TYPE_3D);
        // The translations are the centres of the two pick areas, so a drag in pixels can be
        // compared directly with the change in position.
        left->setTranslation(Vector3d(50, 50, 0));
        right->setTranslation(Vector3d(150, 50, 0));
        // Picking goes by fixed screen areas and not by where the geometries are, so a dragged one
        // is still hit at its old place: x 99 hits left, x 100 right, and x 200 or y 100 nothing.
        // The function holds this scene's address, so a Scene must not be copied or moved.
        renderer->pick = [this](int x, int y, bool, std::vector<GeometryHit>& hits) {
            if (y < 0 || y >= 100 || x < 0 || x >= 200)
                return;
            GeometryHit hit;
            hit.geometry = x < 100 ? left : right;
            hits.push_back(hit);
        };
    }
    ~Scene() { setGlobalLogLevel(level); }
    int level;
    ContentSDK sdk;
    ContentRenderer* renderer;
    FakeGeometry* left;
    FakeGeometry* right;
};

// Each case runs a list of steps on a fresh handler and compares the whole event list and the last
// state. Left is in group 1 and right in group 2, so the group in an event also tells which
// geometry the first touch selected.
TEST(GestureHandler, StateSequencesFollowTheGestures)
{
    using Step = std::function<void(GestureHandler&)>;
    // The builders copy their arguments into the step, because it runs long after the builder has
    // returned.
    auto began = [](int x, int y) { return Step([=](GestureHandler& h) { h.touchesBegan(x, y); }); };
    auto moved = [](int x, int y) { return Step([=](GestureHandler& h) { h.touchesMoved(x, y); }); };
    auto ended = [](int x, int y) { return Step([=](GestureHandler& h) { h.touchesEnded(x, y); }); };
    auto pinch = [](float s) { return Step([=](GestureHandler& h) { h.handlePinchGesture(s); }); };
    auto rotate = [](float a) { return Step([=](GestureHandler& h) { h.handleRotateGesture(a); }); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> events;
        EGESTURE_STATE finalState;
    };
    // The first call of a gesture sends two events, "started" and the ongoing one; later calls
    // send one. A move ends a running pinch or rotation and starts a drag, and a rotation ends a
    // drag, but a pinch does not interrupt a rotation. With nothing selected, as for the touch at
    // y 500, even a pinch stays silent.
    const std::vector<Case> cases = {
        {"drag", {began(10, 10), moved(20, 10), moved(30, 10), ended(30, 10)},
         {"drag started 1 g1", "dragging 1 g1", "dragging 1 g1", "drag ended 1 g1"}, EGS_NONE},
        {"pinch then drag without lifting", {began(10, 10), pinch(1.2f), pinch(1.4f), moved(20, 10)},
         {"pinch started 1 g1", "pinching 1 g1", "pinching 1 g1", "pinch ended 1 g1", "drag started 1 g1",
          "dragging 1 g1"},
         EGS_DRAGGING},
        {"drag then rotate", {began(10, 10), moved(20, 10), rotate(0.3f), ended(20, 10)},
         {"drag started 1 g1", "dragging 1 g1", "drag ended 1 g1", "rotate started 1 g1", "rotating 1 g1",
          "rotate ended 1 g1"},
         EGS_NONE},
        {"rotate then drag", {began(10, 10), rotate(0.3f), moved(20, 10)},
         {"rotate started 1 g1", "rotating 1 g1", "rotate ended 1 g1", "drag started 1 g1", "dragging 1 g1"},
         EGS_DRAGGING},
        {"pinch while rotating sends nothing", {began(10, 10), rotate(0.3f), pinch(1.5f)},
         {"rotate started 1 g1", "rotating 1 g1"}, EGS_ROTATING},
        {"touch beside everything", {began(10, 500), moved(20, 500), pinch(2.0f), ended(20, 500)}, {}, EGS_NONE},
        {"pinch ends at lift", {began(150, 10), pinch(1.5f), ended(150, 10)},
         {"pinch started 1 g2", "pinching 1 g2", "pinch ended 1 g2"}, EGS_NONE},
    };
    for (const Case& c : cases) {
        // A new scene per case keeps positions, scales and selections of one case out of the next.
        Scene scene;
        GestureHandler handler(&scene.sdk, GestureHandler::GESTURE_ALL);
        GestureLog log;
        handler.registerCallback(&log);
        handler.addObject(scene.left, 1);
        handler.addObject(scene.right, 2);
        for (const Step& step : c.steps)
            step(handler);
        EXPECT_EQ(log.events, c.events) << c.name;
        EXPECT_EQ(handler.getState(), c.finalState) << c.name;
    }
}

TEST(GestureHandler, AnEndWithoutSelectionKeepsTheState)
{
    Scene scene;
    GestureHandler handler(&scene.sdk, GestureHandler::GESTURE_ALL);
    handler.addObject(scene.left, 0);
    handler.touchesBegan(10, 10);
    handler.touchesMoved(20, 10);
    ASSERT_EQ(handler.getState(), EGS_DRAGGING);
    // Drops the selection in the middle of the drag. The end of a touch only closes a gesture for
    // selected objects, so without them the state stays at EGS_DRAGGING.
    handler.resetSelected();
    handler.touchesEnded(20, 10);
    EXPECT_EQ(handler.getState(), EGS_DRAGGING);
}

TEST(GestureHandler, DragFollowsTheFingerAndGroupsMoveTogether)
{
    Scene scene;
    FakeGeometry* partner = scene.renderer->make("partner", EGEOMETRY_TYPE_3D);
    // Far outside both pick areas, so the partner can only move because it shares group 1 with the
    // touched geometry.
    partner->setTranslation(Vector3d(500, 500, 0));
    GestureHandler handler(&scene.sdk, GestureHandler::GESTURE_ALL);
    handler.addObject(scene.left, 1);
    handler.addObject(scene.right, 2);
    handler.addObject(partner, 1);
    handler.touchesBegan(40, 60);  // 10 left of and 10 below the left one's centre
    // The index follows the order of the addObject calls; left was added first.
    EXPECT_EQ(handler.getLastTouchedIndex(), 0);
    EXPECT_EQ(handler.getSelectedObjects().size(), 2u);  // its group
    // The move is +30 and -40, and it is added to each position: left goes from (50, 50) to (80,
    // 10), the partner from (500, 500) to (530, 460). The geometry keeps its distance to the
    // finger and does not jump under it.
    handler.touchesMoved(70, 20);
    handler.touchesEnded(70, 20);
    const Vector3d l = scene.left->getTranslation();
    const Vector3d p = partner->getTranslation();
    const Vector3d r = scene.right->getTranslation();
    EXPECT_FLOAT_EQ(l.x, 80);
    EXPECT_FLOAT_EQ(l.y, 10);
    EXPECT_FLOAT_EQ(p.x, 530);
    EXPECT_FLOAT_EQ(p.y, 460);
    EXPECT_FLOAT_EQ(r.x, 150);
    EXPECT_FLOAT_EQ(r.y, 50);
    // Lifting the finger clears the selection.
    EXPECT_TRUE(handler.getSelectedObjects().size() == 0);
}

TEST(GestureHandler, ATouchBesideTheObjectsStopsDraggingUntilTheNextHit)
{
    Scene scene;
    GestureHandler handler(&scene.sdk, GestureHandler::GESTURE_ALL);
    handler.addObject(scene.left, 3);
    handler.touchesBegan(10, 10);
    handler.touchesEnded(10, 10);
    EXPECT_TRUE(handler.getGestures() & GestureHandler::GESTURE_DRAG);
    // A miss takes only the drag bit out of the gesture mask, and the next hit puts it back.
    // Because group 3 was touched before, there is a last group to keep; a first touch that misses
    // has none.
    handler.touchesBegan(10, 500);
    EXPECT_FALSE(handler.getGestures() & GestureHandler::GESTURE_DRAG);
    // The last group stays selected for pinch and rotate.
    EXPECT_EQ(handler.getSelectedObjects().size(), 1u);
    handler.touchesEnded(10, 500);
    handler.touchesBegan(10, 10);
    EXPECT_TRUE(handler.getGestures() & GestureHandler::GESTURE_DRAG);

    GestureHandler noDrag(&scene.sdk, GestureHandler::GESTURE_PINCH | GestureHandler::GESTURE_ROTATE);
    noDrag.addObject(scene.left, 0);
    noDrag.touchesBegan(10, 10);
    // A hit gives back only what the constructor allowed, so dragging is not switched on by
    // touching an object.
    EXPECT_FALSE(noDrag.getGestures() & GestureHandler::GESTURE_DRAG);

    // Without single control a touch selects everything.
    GestureHandler all(&scene.sdk, GestureHandler::GESTURE_ALL);
    all.enableSingleControl(false);
    all.addObject(scene.left, 1);
    all.addObject(scene.right, 2);
    // This point hits neither geometry, yet both groups are selected.
    all.touchesBegan(10, 500);
    EXPECT_EQ(all.getSelectedObjects().size(), 2u);
}

TEST(GestureHandler, ScaleStaysWithinItsBoundsAndRotationUsesTheAxis)
{
    struct ScaleCase {
        float factor;
        float expected;
    };
    // A scale of 4 or 0.3 is already outside the range. A pinch beyond it is ignored, not cut off
    // at the limit: factor 5 leaves the scale at 1, while 3.9 and 0.31 are applied.
    const ScaleCase scales[] = {{5.0f, 1.0f}, {3.9f, 3.9f}, {4.0f, 1.0f}, {0.3f, 1.0f}, {0.31f, 0.31f}, {2.0f, 2.0f}};
    for (const ScaleCase& c : scales) {
        Scene scene;
        GestureHandler handler(&scene.sdk, GestureHandler::GESTURE_ALL);
        handler.addObject(scene.left, 0);
        handler.touchesBegan(10, 10);
        handler.handlePinchGesture(c.factor);
        EXPECT_FLOAT_EQ(scene.left->getScale().x, c.expected) << c.factor;
    }
    struct AxisCase {
        char axis;
        Vector3d expected;  // Euler radians after a turn of 0.5
    };
    // Both letter cases are accepted, and the turn is applied with the opposite sign. The 'w' case
    // has to follow 'Y', since an unknown letter leaves the axis as it was.
    const AxisCase axes[] = {{'z', Vector3d(0, 0, -0.5f)}, {'Z', Vector3d(0, 0, -0.5f)}, {'x', Vector3d(-0.5f, 0, 0)},
                             {'Y', Vector3d(0, -0.5f, 0)}, {'w', Vector3d(0, -0.5f, 0)}};
    Scene scene;
    GestureHandler handler(&scene.sdk, GestureHandler::GESTURE_ALL);
    handler.addObject(scene.left, 0);
    for (const AxisCase& c : axes) {
        handler.setRotationAxis(c.axis);  // 'w' keeps 'Y'
        // Without this reset, the turn of the previous axis would be part of the angles read
        // below.
        scene.left->setRotation(Rotation());
        handler.touchesBegan(10, 10);
        handler.handleRotateGesture(0.2f);
        // Ends at a turn of 0.5; adding the two calls up would give 0.7.
        handler.handleRotateGesture(0.5f);  // the total turn, not an increment
        handler.touchesEnded(10, 10);
        const Vector3d e = scene.left->getRotation().getEulerAngleRadians();
        EXPECT_NEAR(e.x, c.expected.x, 1e-5) << c.axis;
        EXPECT_NEAR(e.y, c.expected.y, 1e-5) << c.axis;
        EXPECT_NEAR(e.z, c.expected.z, 1e-5) << c.axis;
    }
    EXPECT_EQ(handler.getRotationAxis(), 'Y');
}

TEST(GestureHandler, PicksAreReportedExceptAnEndAtTheOrigin)
{
    Scene scene;
    GestureHandler handler(&scene.sdk, GestureHandler::GESTURE_ALL);
    GestureLog log;
    handler.registerCallback(&log);
    // No object was added to the handler, so picks are reported for whatever the renderer hits,
    // whether or not the handler manages it.
    handler.touchesBegan(150, 10);
    // Pixel (0, 0) lies inside left's area, so the missing "ended left" comes from the rule for
    // the origin and not from a miss.
    handler.touchesEnded(0, 0);
    handler.touchesBegan(10, 10);
    handler.touchesEnded(20, 10);
    handler.touchesBegan(10, 500);
    handler.touchesEnded(10, 500);
    EXPECT_EQ(log.picks, (std::vector<std::string>{"began right", "began left", "ended left"}));
}

TEST(GestureHandler, ObjectsAndMisuse)
{
    Scene scene;
    GestureHandler handler(nullptr, GestureHandler::GESTURE_ALL);
    // Null objects are ignored when adding and removing; the list below holds only real
    // geometries.
    handler.addObject(nullptr, 0);
    handler.removeObject(nullptr);
    handler.addObject(scene.left, 0);
    handler.addObject(scene.right, 0);
    // The same geometry may be in the list more than once. Left now has an entry in group 0 and
    // another in group 1.
    handler.addObject(scene.left, 1);
    // Without an SDK nothing is selected or moved.
    handler.touchesBegan(10, 10);
    handler.selectAllObjects(10, 10);
    EXPECT_EQ(handler.getSelectedObjects().size(), 0u);
    handler.removeObject(scene.left);  // the first of two
    const stlcompat::Vector<IGeometry*> all = handler.getAllObjects();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], scene.right);
    EXPECT_EQ(all[1], scene.left);
    handler.setSDK(&scene.sdk);
    // Finds left only if the entry in group 1 survived, so this also proves which of the two
    // entries was removed.
    handler.selectAllObjectsInGroup(1, 10, 10);
    ASSERT_EQ(handler.getSelectedObjects().size(), 1u);
    EXPECT_EQ(handler.getSelectedObjects()[0], scene.left);
    handler.removeObjects();
    EXPECT_EQ(handler.getAllObjects().size(), 0u);
}

TEST(GestureHandler, CopiesOwnExtensionsOfTheirOwn)
{
    Scene scene;
    // Made with new so that it can be destroyed while the copies are still in use.
    GestureHandler* original = new GestureHandler(&scene.sdk, GestureHandler::GESTURE_ALL);
    original->addObject(scene.left, 4);
    original->setRotationAxis('x');
    GestureHandler copy(*original);
    GestureHandler assigned(nullptr, 0);
    // This entry must be gone after the assignment, which replaces the list and does not add to
    // it.
    assigned.addObject(scene.right, 0);
    assigned = *original;
    EXPECT_EQ(copy.getRotationAxis(), 'x');
    ASSERT_EQ(assigned.getAllObjects().size(), 1u);
    EXPECT_EQ(assigned.getAllObjects()[0], scene.left);
    // Selection in one handler is not the other's.
    copy.touchesBegan(10, 10);
    EXPECT_EQ(copy.getSelectedObjects().size(), 1u);
    EXPECT_EQ(original->getSelectedObjects().size(), 0u);
    delete original;
    // The copies still work after the original deleted its extensions.
    copy.touchesMoved(30, 10);
    // The drag that began before the delete goes on: 50 + (30 - 10) = 70.
    EXPECT_FLOAT_EQ(scene.left->getTranslation().x, 70);
    // The handler was built without an SDK and could not select anything then; the assignment
    // brought the SDK along with the objects.
    assigned.touchesBegan(10, 10);
    EXPECT_EQ(assigned.getSelectedObjects().size(), 1u);
}

// Recorded touch sequences through the touch-record layer.
struct TouchPlayer {
    // Only a reference is kept, so the GestureHandlerWindows object has to outlive the player.
    explicit TouchPlayer(GestureHandlerWindows& windows) : windows(windows) {}
    // Plays one touch event. Each point is x, y in pixels and flags, and is passed on as a
    // separate call with its position in the event and the total number of points.
    void event(std::initializer_list<std::tuple<int, int, unsigned long>> points)
    {
        int number = 0;
        for (const auto& p : points) {
            // Tells just two fingers apart: the primary one gets id 1 and another one id 2, so an
            // event should hold at most one point of each kind.
            const unsigned long id = (std::get<2>(p) & TOUCHEVENTF_PRIMARY) ? 1 : 2;
            TOUCHINPUT input = makeTouchInput(std::get<0>(p), std::get<1>(p), id, std::get<2>(p));
            windows.OnTouchInput(CPoint(std::get<0>(p), std::get<1>(p)), number++, static_cast<int>(points.size()),
                                 &input);
        }
    }
    GestureHandlerWindows& windows;
};

const unsigned long kDownPrimary = TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY;
const unsigned long kMovePrimary = TOUCHEVENTF_MOVE | TOUCHEVENTF_PRIMARY;
const unsigned long kUpPrimary = TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY;

TEST(GestureHandlerWindows, RecordedTouchesDragPinchAndRotateAGeometry)
{
    // One finger drags.
    {
        Scene scene;
        GestureHandlerWindows windows(&scene.sdk, GestureHandler::GESTURE_ALL);
        // Registering null must not take the handler away: the next line still gets a working one.
        windows.registerGestureHandler(nullptr);
        windows.getGestureHandler().addObject(scene.left, 0);
        TouchPlayer play(windows);
        play.event({{50, 50, kDownPrimary}});
        // Six moves of 5 pixels right and 5 up, from (50, 50) to (80, 20). The finger starts at
        // the geometry's centre, so both end at the same point.
        for (int x = 55; x <= 80; x += 5)
            play.event({{x, 50 - (x - 50), kMovePrimary}});
        play.event({{80, 20, kUpPrimary}});
        EXPECT_FLOAT_EQ(scene.left->getTranslation().x, 80);
        EXPECT_FLOAT_EQ(scene.left->getTranslation().y, 20);
        EXPECT_EQ(windows.getGestureHandler().getState(), EGS_NONE);
    }
    // Two fingers spreading from 40 to 80 pixels double the scale.
    {
        Scene scene;
        GestureHandlerWindows windows(&scene.sdk, GestureHandler::GESTURE_ALL);
        windows.getGestureHandler().addObject(scene.left, 0);
        TouchPlayer play(windows);
        play.event({{30, 50, kDownPrimary}});
        // The distance when the second finger lands, 70 - 30 = 40, is what later distances are
        // compared with; 80 / 40 gives the scale of 2.
        play.event({{30, 50, kMovePrimary}, {70, 50, TOUCHEVENTF_DOWN}});
        for (int spread = 45; spread <= 80; spread += 5)
            play.event({{30, 50, kMovePrimary}, {30 + spread, 50, TOUCHEVENTF_MOVE}});
        // Lifted where the last move ended (30 + 80 = 110), so the distance does not change any
        // more.
        play.event({{30, 50, kMovePrimary}, {110, 50, TOUCHEVENTF_UP}});
        play.event({{30, 50, kUpPrimary}});
        EXPECT_NEAR(scene.left->getScale().x, 2.0f, 1e-5);
        EXPECT_FLOAT_EQ(scene.left->getTranslation().x, 50);  // pinching does not drag
    }
    // Two fingers turning by 30 degrees rotate about z; the mode holds once chosen.
    {
        Scene scene;
        GestureHandlerWindows windows(&scene.sdk, GestureHandler::GESTURE_ALL);
        windows.getGestureHandler().addObject(scene.left, 0);
        GestureLog log;
        windows.getGestureHandler().registerCallback(&log);
        TouchPlayer play(windows);
        const float pi = 3.14159265f;
        play.event({{50, 50, kDownPrimary}});
        play.event({{50, 50, kMovePrimary}, {90, 50, TOUCHEVENTF_DOWN}});
        for (int degrees = 5; degrees <= 30; degrees += 5) {
            const float a = degrees * pi / 180.0f;
            // The distance changes too: rotation was chosen first and holds.
            const float r = 40.0f * (1.0f + degrees / 300.0f);
            play.event({{50, 50, kMovePrimary},
                        {50 + static_cast<int>(std::lround(r * std::cos(a))),
                         50 + static_cast<int>(std::lround(r * std::sin(a))), TOUCHEVENTF_MOVE}});
        }
        // The lift position is not used for turning: (80, 70) would be about 33.7 degrees, outside
        // the tolerance around 30.
        play.event({{50, 50, kUpPrimary}, {80, 70, TOUCHEVENTF_UP}});
        const Vector3d e = scene.left->getRotation().getEulerAngleRadians();
        // Finger positions are whole pixels. The last move is at (88, 72), which is about 30.1
        // degrees, hence the tolerance of 0.02 radians, a little over one degree.
        EXPECT_NEAR(e.z, -30.0f * pi / 180.0f, 0.02f);
        EXPECT_FLOAT_EQ(scene.left->getScale().x, 1.0f);
        // The primary finger's move in the event where the second lands is
        // still a (still-standing) drag; the turn then takes over.
        ASSERT_GE(log.events.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(log.events.begin(), log.events.begin() + 4),
                  (std::vector<std::string>{"drag started 1 g0", "dragging 1 g0", "drag ended 1 g0",
                                            "rotate started 1 g0"}));
        // How many "rotating" events lie in between depends on the number of moves, so only the
        // start and the end of the list are compared.
        EXPECT_EQ(log.events.back(), "rotate ended 1 g0");
        EXPECT_FLOAT_EQ(scene.left->getTranslation().x, 50);
    }
}

TEST(GestureHandlerWindows, FingersTooCloseNeverPinchOrRotate)
{
    Scene scene;
    GestureHandlerWindows windows(&scene.sdk, GestureHandler::GESTURE_ALL);
    windows.getGestureHandler().addObject(scene.left, 0);
    GestureLog log;
    windows.getGestureHandler().registerCallback(&log);
    TouchPlayer play(windows);
    play.event({{50, 50, kDownPrimary}});
    // The second finger lands 6 pixels from the first. That settles it for the whole touch: moving
    // it 50 pixels away afterwards starts neither a pinch nor a rotation.
    play.event({{50, 50, kMovePrimary}, {56, 50, TOUCHEVENTF_DOWN}});
    play.event({{50, 50, kMovePrimary}, {90, 80, TOUCHEVENTF_MOVE}});
    play.event({{50, 50, kUpPrimary}, {90, 80, TOUCHEVENTF_UP}});
    for (const std::string& e : log.events)
        EXPECT_TRUE(e.rfind("drag", 0) == 0) << e;
    EXPECT_FLOAT_EQ(scene.left->getScale().x, 1.0f);

    // Drag switched off: a single finger moves nothing.
    Scene still;
    GestureHandlerWindows noDrag(&still.sdk, GestureHandler::GESTURE_PINCH);
    noDrag.getGestureHandler().addObject(still.left, 0);
    TouchPlayer play2(noDrag);
    play2.event({{50, 50, kDownPrimary}});
    play2.event({{80, 50, kMovePrimary}});
    play2.event({{80, 50, kUpPrimary}});
    EXPECT_FLOAT_EQ(still.left->getTranslation().x, 50);
}

// A report about one contact returns a record for each finger that is down, in order of landing,
// with the others marked as moving. An ended contact is in the list one last time and then
// dropped.
TEST(TouchContacts, PerContactReportsBecomeTouchEvents)
{
    TouchContacts contacts;
    // Reduces the records to their flags, since most of the checks are about state and the primary
    // mark.
    auto flags = [](const std::vector<TOUCHINPUT>& records) {
        std::vector<unsigned long> out;
        for (const TOUCHINPUT& r : records)
            out.push_back(r.dwFlags);
        return out;
    };
    EXPECT_TRUE(contacts.report(7, 1, 1, TouchContacts::UPDATE).empty());  // unknown contact
    EXPECT_EQ(flags(contacts.report(7, 10, 20, TouchContacts::BEGIN)), (std::vector<unsigned long>{kDownPrimary}));
    EXPECT_EQ(flags(contacts.report(8, 50, 20, TouchContacts::BEGIN)),
              (std::vector<unsigned long>{kMovePrimary, TOUCHEVENTF_DOWN}));
    const std::vector<TOUCHINPUT> moved = contacts.report(8, 60, 25, TouchContacts::UPDATE);
    ASSERT_EQ(moved.size(), 2u);
    // Touch records hold hundredths of a pixel, so 60 becomes 6000 and 25 becomes 2500.
    EXPECT_EQ(moved[1].x, 6000);
    EXPECT_EQ(moved[1].y, 2500);
    EXPECT_EQ(moved[1].dwID, 8u);
    // The primary lifts; a finger landing while another is down is not primary.
    EXPECT_EQ(flags(contacts.report(7, 10, 20, TouchContacts::END)),
              (std::vector<unsigned long>{kUpPrimary, TOUCHEVENTF_MOVE}));
    // Contact 8 is not promoted after the primary has lifted, so for now there is no primary
    // contact among the two.
    EXPECT_EQ(flags(contacts.report(9, 0, 0, TouchContacts::BEGIN)),
              (std::vector<unsigned long>{TOUCHEVENTF_MOVE, TOUCHEVENTF_DOWN}));
    contacts.report(8, 0, 0, TouchContacts::END);
    contacts.report(9, 0, 0, TouchContacts::END);
    EXPECT_EQ(contacts.activeContacts(), 0u);
    // Once no finger is left, the next one to land is the primary again.
    EXPECT_EQ(flags(contacts.report(3, 0, 0, TouchContacts::BEGIN)), (std::vector<unsigned long>{kDownPrimary}));
}

TEST(TouchContacts, ALinuxTouchSequencePinchesThroughTheHandler)
{
    Scene scene;
    GestureHandlerWindows windows(&scene.sdk, GestureHandler::GESTURE_ALL);
    windows.getGestureHandler().addObject(scene.left, 0);
    TouchContacts contacts;
    // Does what a window would do with a touch message: turns hundredths back into pixels and
    // passes on each record with its position and the total count.
    auto feed = [&](const std::vector<TOUCHINPUT>& records) {
        for (size_t i = 0; i < records.size(); ++i) {
            // OnTouchInput takes a pointer to a record that is not const, so it gets a copy and
            // not the caller's record.
            TOUCHINPUT r = records[i];
            windows.OnTouchInput(CPoint(static_cast<int>(r.x / 100), static_cast<int>(r.y / 100)),
                                 static_cast<int>(i), static_cast<int>(records.size()), &r);
        }
    };
    // The contact ids 21 and 22 go through unchanged; the handler may not depend on particular id
    // values.
    feed(contacts.report(21, 40, 50, TouchContacts::BEGIN));
    feed(contacts.report(22, 60, 50, TouchContacts::BEGIN));
    // The distance grows from 20 to 40 pixels in steps of 2. A landing distance of 20 is enough
    // for a pinch, unlike the 6 pixels in the test of fingers that are too close.
    for (int x = 62; x <= 80; x += 2)
        feed(contacts.report(22, x, 50, TouchContacts::UPDATE));
    feed(contacts.report(22, 80, 50, TouchContacts::END));
    feed(contacts.report(21, 40, 50, TouchContacts::END));
    EXPECT_NEAR(scene.left->getScale().x, 2.0f, 1e-5);  // 20 to 40 pixels apart
    EXPECT_EQ(windows.getGestureHandler().getState(), EGS_NONE);
}

}  // namespace
}  // namespace trelvo

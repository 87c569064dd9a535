/*
 * Feeds poses through setTrackingValues and checks what comes out as scene nodes, engine matrices
 * and viewport positions. Poses go in right-handed and are kept in the engine mirrored in x, so
 * tests that read raw matrices expect a negated x, while points passed to and returned by the
 * renderer stay in the tracking frame. A system left out of the next set of values is hidden and
 * loses its pose, though its last rotation stays readable. The other tests cover the state those
 * conversions rest on: screen rotation, clipping limits and hand-eye calibration.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"

#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"

#include <cmath>
#include <map>

namespace trelvo {
namespace {

using namespace rendertest;

TEST(CoordinateSystemNodeIds, TwiceTheIdPlus124WrapsWithoutOverflow)
{
    // The id is 2 * id + 124 modulo 2^32. For 2147483645 the double is 4294967290, which wraps to
    // -6, and -6 + 124 = 118. The smallest int doubles to 0 and so shares 124 with system 0, which
    // means that node ids are not unique over the whole int range.
    const struct {
        int id;
        int nodeId;
    } cases[] = {{0, 124}, {1, 126}, {3, 130}, {-1, 122}, {-62, 0}, {2147483645, 118}, {2147483647, 122},
                 {-2147483647 - 1, 124}};
    for (const auto& c : cases)
        EXPECT_EQ(EngineRenderer::cosNodeId(c.id), c.nodeId) << c.id;
}

class CoordinateSystemNodesTest : public EngineRendererTest {
protected:
    // Builds one entry for setTrackingValues. The translation and rotation are filled in even when
    // tracking is false, so a test can show that the state alone decides whether the pose is used.
    static TrackingValues tracked(float x, float y, float z, const Rotation& rotation, bool tracking = true)
    {
        TrackingValues v;
        v.state = tracking ? ETS_TRACKING : ETS_NOT_TRACKING;
        v.translation = Vector3d(x, y, z);
        v.rotation = rotation;
        return v;
    }
};

TEST_F(CoordinateSystemNodesTest, NodesAreNamedPlacedAndShownWhileTracked)
{
    // System 0 hangs under node 120 and is visible before any tracking arrives. The others hang
    // under node 124 and stay hidden until they are tracked.
    const struct {
        int id;
        const char* name;
        int parentId;
        bool visible;
    } nodes[] = {{0, "COS 0", 120, true}, {3, "COS 3", 124, false}, {2147483645, "COS 2147483645 = GeometryRadar", 124, false}};
    for (const auto& n : nodes) {
        vela::scene::IDummyTransformationSceneNode* node = engine->getCOSNode(n.id);
        ASSERT_TRUE(node);
        EXPECT_STREQ(node->getName(), n.name);
        EXPECT_EQ(node->getParent()->getID(), n.parentId) << n.id;
        EXPECT_EQ(node->isVisible(), n.visible) << n.id;
        // Asking again must give the same node, so callers can keep the pointer and attach to it.
        EXPECT_EQ(engine->getCOSNode(n.id), node);
    }

    std::map<int32_t, TrackingValues> values;
    values[3] = tracked(10, 20, 30, Rotation());
    values[5] = tracked(1, 1, 1, Rotation(), false);
    renderer->setTrackingValues(values, true);
    EXPECT_TRUE(engine->getCOSNode(3)->isVisible());
    // The untracked system 5 gets neither a node nor a pose, which is why the pose count below is
    // 1 and not 2.
    EXPECT_EQ(engine->findCOSNode(5), nullptr);
    ASSERT_EQ(engine->getCOSPoses().size(), 1u);
    // Mirrored into the left-handed engine.
    const float* m = engine->getCOSPoses().at(3).pointer();
    // Elements 12 to 14 hold the translation. Only x changes sign: (10, 20, 30) becomes (-10, 20,
    // 30).
    EXPECT_FLOAT_EQ(m[12], -10.0f);
    EXPECT_FLOAT_EQ(m[13], 20.0f);
    EXPECT_FLOAT_EQ(m[14], 30.0f);

    // An empty set means that nothing is tracked any more: node 3 is hidden but not removed, and
    // the poses are emptied.
    renderer->setTrackingValues(std::map<int32_t, TrackingValues>(), true);
    EXPECT_FALSE(engine->getCOSNode(3)->isVisible());
    EXPECT_TRUE(engine->getCOSPoses().empty());
    float q[4];
    EXPECT_TRUE(engine->getCOSRotation(3, q));  // kept from frame to frame
    // System 5 was never tracked, so there is no earlier rotation to fall back on.
    EXPECT_FALSE(engine->getCOSRotation(5, q));
}

TEST_F(CoordinateSystemNodesTest, RotationsAreMirrored)
{
    // 90 degrees about y (right-handed) becomes -90 degrees about y in the engine.
    const float h = std::sqrt(0.5f);
    std::map<int32_t, TrackingValues> values;
    // The quaternion is ordered x, y, z, w. For 90 degrees about y both the y part and w are sin
    // 45 = cos 45 = h.
    values[1] = tracked(0, 0, 0, Rotation(Vector4d(0, h, 0, h)));
    renderer->setTrackingValues(values, true);
    // Both matrices turn the same unit vector and the results are compared, so the check does not
    // depend on how the elements are laid out.
    vela::core::vector3df x(1, 0, 0);
    engine->getCOSPoses().at(1).rotateVect(x);
    vela::core::vector3df expectedX(1, 0, 0);
    vela::core::CMatrix4 engineRotation;
    engineRotation.setRotationRadians(vela::core::vector3df(0, -1.5707963f, 0));
    engineRotation.rotateVect(expectedX);
    EXPECT_NEAR(x.X, expectedX.X, 1e-5f);
    EXPECT_NEAR(x.Y, expectedX.Y, 1e-5f);
    EXPECT_NEAR(x.Z, expectedX.Z, 1e-5f);
}

TEST_F(CoordinateSystemNodesTest, ScreenRotationMatricesAndCameraResolution)
{
    // Rotations 1 and 3 are quarter turns and swap the camera's width and height; 0 and 2 keep
    // them. Ending with 0 also checks that a turned screen goes back to the identity. The elements
    // are compared exactly, so zeros must be true zeros; a float cosine of 90 degrees would leave
    // about -4e-8.
    const struct {
        int rotation;
        float m0, m1, m4, m5;
        unsigned int resolutionW, resolutionH;
    } cases[] = {{1, 0, -1, 1, 0, H, W}, {2, -1, 0, 0, -1, W, H}, {3, 0, 1, -1, 0, H, W}, {0, 1, 0, 0, 1, W, H}};
    for (const auto& c : cases) {
        renderer->setScreenRotation(c.rotation);
        const float* m = engine->getScreenRotationNode()->getRelativeTransformationMatrix().pointer();
        EXPECT_EQ(m[0], c.m0) << c.rotation;
        EXPECT_EQ(m[1], c.m1) << c.rotation;
        EXPECT_EQ(m[4], c.m4) << c.rotation;
        EXPECT_EQ(m[5], c.m5) << c.rotation;
        EXPECT_EQ(m[10], 1.0f);
        EXPECT_EQ(renderer->getRenderingCamera().getWidth(), c.resolutionW) << c.rotation;
        EXPECT_EQ(renderer->getRenderingCamera().getHeight(), c.resolutionH) << c.rotation;
        // The centred projection keeps only the focal and depth terms.
        const float* p = engine->getCentredProjection().pointer();
        // Elements 8 and 9 would shift the image centre, and a zero in element 15 marks a
        // perspective projection.
        EXPECT_EQ(p[8], 0.0f);
        EXPECT_EQ(p[9], 0.0f);
        EXPECT_EQ(p[15], 0.0f);
        EXPECT_NE(p[0], 0.0f);
    }
}

TEST_F(CoordinateSystemNodesTest, ClippingAndHandEyeChecks)
{
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    renderer->setClippingPlaneLimits(10, 10);
    // Equal limits leave no depth range, so they are refused and the earlier 50 and 30000 stay in
    // force.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Invalid clipping plane limits: 10.000000, 10.000000\n");
    float n = 0, f = 0;
    renderer->getClippingPlaneLimits(n, f);
    EXPECT_EQ(n, 50.0f);
    EXPECT_EQ(f, 30000.0f);
    renderer->setClippingPlaneLimits(100, 10);
    renderer->getClippingPlaneLimits(n, f);
    EXPECT_EQ(n, 100.0f);
    EXPECT_EQ(f, 10.0f);

    // Camera types are bits, so one call can set several cameras. The right camera is not in the
    // mask and keeps its zero translation.
    renderer->setHandEyeCalibration(Vector3d(1, 2, 3), Rotation(), ECT_RENDERING_MONO | ECT_RENDERING_STEREO_LEFT);
    Vector3d t;
    renderer->getHandEyeCalibration(&t, nullptr, ECT_RENDERING_STEREO_LEFT);
    EXPECT_EQ(t.y, 2.0f);
    renderer->getHandEyeCalibration(&t, nullptr, ECT_RENDERING_STEREO_RIGHT);
    EXPECT_EQ(t.y, 0.0f);
    // The mono camera's pose is the hand-eye node, mirrored.
    const float* m = engine->getHandEyeNode()->getRelativeTransformationMatrix().pointer();
    EXPECT_FLOAT_EQ(m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[13], 2.0f);
    EXPECT_FLOAT_EQ(m[14], 3.0f);

    testing::internal::CaptureStderr();
    // Both messages are read from one capture, so their order is checked too: the setter only
    // warns, the getter reports an error.
    renderer->setHandEyeCalibration(Vector3d(), Rotation(), 16);
    renderer->getHandEyeCalibration(&t, nullptr, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: setHandEyeCalibration: Invalid camera type (16)\nERROR: getHandEyeCalibration: Invalid camera type (3)\n");
}

TEST_F(CoordinateSystemNodesTest, ProjectingIntoAnUnknownSystemGivesTheOrigin)
{
    // System 42 has no pose, so the given point is ignored and the result is the origin with w =
    // 1.
    const Vector4d p = engine->projectPointInCOS(42, Vector3d(1, 2, 3));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.w, 1.0f);
    std::map<int32_t, TrackingValues> values;
    values[2] = tracked(0, 0, -500, Rotation());
    renderer->setTrackingValues(values, true);
    // The system lies 500 along the viewing direction, so w must not be 0, or the division by w
    // would fail.
    const Vector4d q = engine->projectPointInCOS(2, Vector3d(0, 0, 0));
    EXPECT_NE(q.w, 0.0f);
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

TEST_F(CoordinateSystemNodesTest, ViewportAndCoordinateSystemPositionsConvertBothWays)
{
    EXPECT_EQ(renderer->getViewportCoordinatesFrom3DPosition(9, Vector3d(0, 0, 0), false).x, 0.0f);
    // A system 1000 in front of the camera on its axis.
    std::map<int32_t, TrackingValues> values;
    values[1] = tracked(0, 0, -1000, Rotation());
    renderer->setTrackingValues(values, true);
    frame();
    const Vector2d centre = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(0, 0, 0), false);
    const Vector2d centred = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(0, 0, 0), true);
    EXPECT_NEAR(centred.x, W / 2.0f, 1.0f);
    EXPECT_NEAR(centred.y, H / 2.0f, 1.0f);
    EXPECT_NEAR(centre.x, W / 2.0f, 2.0f);
    // Right-handed +x of the system shows to the right.
    EXPECT_GT(renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(100, 0, 0), true).x, centred.x);
    // Viewport rows count downwards from the top, so a point higher up has the smaller y.
    EXPECT_LT(renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(0, 100, 0), true).y, centred.y);

    // Back from the pixel onto the system's z = 0 plane.
    const Vector2d px = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(100, 50, 0), false);
    // The cast drops the fraction of a pixel, and at distance 1000 one pixel of this small view
    // spans many units. That explains the tolerance of 40 in x and y; z comes from the plane
    // itself and stays tight.
    const Vector3d back = renderer->get3DPositionFromViewportCoordinates(1, static_cast<int>(px.x),
                                                                       static_cast<int>(px.y), Vector3d(0, 0, 0),
                                                                       Vector3d(0, 0, 1));
    EXPECT_NEAR(back.x, 100.0f, 40.0f);
    EXPECT_NEAR(back.y, 50.0f, 40.0f);
    EXPECT_NEAR(back.z, 0.0f, 1e-2f);
    EXPECT_EQ(renderer->get3DPositionFromViewportCoordinates(9, 1, 1, Vector3d(), Vector3d(0, 0, 1)).x, 0.0f);

    // Planes given in the system's own (tracking) frame whatever their normal:
    // a system turned so that its x axis points at the camera, and its planes
    // x = 60 and x = -60.
    const float R[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    // Read by rows, R takes the x axis to +z, towards the camera. The point (60, 30, 40) lands at
    // (-40, 30, 60 - 1000), so the plane x = 60 lies at depth 940 and x = -60 at 1060.
    values[1] = tracked(0, 0, -1000, Rotation(R));
    renderer->setTrackingValues(values, true);
    frame();
    for (float x : {60.0f, -60.0f}) {
        SCOPED_TRACE(x);
        const Vector2d onPlane = renderer->getViewportCoordinatesFrom3DPosition(1, Vector3d(x, 30, 40), false);
        const Vector3d hit = renderer->get3DPositionFromViewportCoordinates(
            1, static_cast<int>(onPlane.x), static_cast<int>(onPlane.y), Vector3d(x, 0, 0), Vector3d(1, 0, 0));
        // The hit lies on the plane whichever pixel is used, so x is nearly exact; only y and z
        // carry the rounding to whole pixels.
        EXPECT_NEAR(hit.x, x, 1e-2f);
        EXPECT_NEAR(hit.y, 30.0f, 25.0f);  // pixels of a 64 x 48 view
        EXPECT_NEAR(hit.z, 40.0f, 25.0f);
    }
    // A degenerate plane gives the origin.
    EXPECT_EQ(renderer->get3DWorldPositionFromScreenCoordinates(W / 2, H / 2, Vector3d(), Vector3d(), Vector3d()).z,
              0.0f);
}

}  // namespace
}  // namespace trelvo

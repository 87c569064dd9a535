/*
 * Checks the path from a triangle mesh to a silhouette mask: triangles are clipped at the near
 * plane, projected to pixels and filled on the levels of an image pyramid. Clipping and projection
 * are tested through the point lists they return, the mask by reading single pixels. The camera
 * has an identity pose, so model coordinates can be read directly as camera coordinates and
 * expected pixels worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/EdgeBased/Model/SceneModel.h"

namespace trelvo {
namespace tracking {
namespace scene {
namespace {

using V = Eigen::Vector3f;

IntrusivePointer<IMesh> meshOf(std::vector<V> vertices, std::vector<uint32_t> indices)
{
    IntrusivePointer<MeshBuffer3D> buffer(new MeshBuffer3D(std::move(vertices), std::move(indices)));
    buffer->recalculateBoundingBox();
    IntrusivePointer<TriangleMesh> mesh(new TriangleMesh(buffer));
    mesh->recalculateBoundingBox();
    return IntrusivePointer<IMesh>(mesh.get());
}

// Identity pose: camera coordinates are model coordinates (looking along -z).
MobileCamera camera() { return MobileCamera(300.0f, 300.0f, 160.0f, 120.0f, 320, 240); }

// Rows are addressed by stride, since a row in memory may be longer than the image is wide.
uint8_t at(graphics::ImagePyramid& p, int level, int x, int y)
{
    const graphics::Image* l = p.getLevel(level);
    return l->getData()[static_cast<size_t>(y) * l->getStride() + x];
}

// Cutting off one corner leaves a quad, which becomes two triangles; cutting off two leaves one
// triangle, and with three behind nothing remains.
TEST(SilhouetteMask, TrianglesReachingBehindTheNearPlaneAreClipped)
{
    // Vertices behind the near plane (z = -0.1) sit at z = +1.
    struct Case {
        int behind;
        int triangles;
    } cases[] = {{0, 1}, {1, 2}, {2, 1}, {3, 0}};
    for (const Case& c : cases) {
        std::vector<V> v = {V(-1, -1, -5), V(1, -1, -5), V(0, 1, -5)};
        for (int k = 0; k < c.behind; ++k)
            v[static_cast<size_t>(k)].z() = 1.0f;
        TriangleModel model;
        model.setMesh(meshOf(v, {0, 1, 2}));
        std::vector<Eigen::Vector2f> points;
        std::vector<Eigen::Vector3f> clipped;
        EXPECT_EQ(model.projectModelTriangles(camera(), -0.1f, points, clipped), c.triangles) << c.behind;
        EXPECT_EQ(points.size(), static_cast<size_t>(3 * c.triangles));
        // The clipped vertices are filled in only if a triangle crosses or lies behind the plane;
        // otherwise the list stays empty and the points stand alone.
        EXPECT_EQ(clipped.size(), c.behind == 0 ? 0u : static_cast<size_t>(3 * c.triangles));
        for (const Eigen::Vector3f& p : clipped)
            EXPECT_LE(p.z(), -0.1f + 1e-5f);
        // Cut vertices lie on the near plane.
        int onPlane = 0;
        for (const Eigen::Vector3f& p : clipped)
            onPlane += std::abs(p.z() + 0.1f) < 1e-5f ? 1 : 0;
        if (c.behind == 1 || c.behind == 2) {
            // Two edges cross the plane, giving two cut points. The count can be higher because
            // the two triangles of a quad repeat shared corners.
            EXPECT_GE(onPlane, 2);
        }
    }
}

TEST(SilhouetteMask, AModelInFrontProjectsInStorageOrder)
{
    TriangleModel model;
    model.setMesh(meshOf({V(-1, -1, -5), V(1, -1, -5), V(0, 1, -5), V(2, 2, -10)}, {0, 1, 2, 1, 3, 2}));
    std::vector<Eigen::Vector2f> points;
    std::vector<Eigen::Vector3f> clipped;
    ASSERT_EQ(model.projectModelTriangles(camera(), -0.1f, points, clipped), 2);
    EXPECT_TRUE(clipped.empty());
    float u, v;
    const float X = 2, Y = 2, Z = -10;
    const float pose[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    ASSERT_TRUE(camera().projectWithPose(&u, &v, &X, &Y, &Z, pose));
    // The second triangle fills points 3 to 5 in index order 1, 3, 2, so points[4] is vertex 3 at
    // (2, 2, -10), 300 * 2 / 10 = 60 pixels off centre on each axis.
    EXPECT_NEAR(points[4].x(), u, 1e-3f);
    EXPECT_NEAR(points[4].y(), v, 1e-3f);
}

TEST(SilhouetteMask, TheMaskShowsTheModelOnEveryLevel)
{
    graphics::ImagePyramid mask(320, 240, 4, 1.5f, 0);
    // The filler 7 is neither mask value, so it tells an untouched level from one that was
    // cleared.
    for (int l = 0; l < 4; ++l)
        std::memset(mask.getLevel(l)->getData(), 7,
                    static_cast<size_t>(mask.getLevel(l)->getStride()) * mask.getLevel(l)->getHeight());
    TriangleModel empty;
    EXPECT_FALSE(empty.renderSilhouetteMask(camera(), &mask, -0.1f));
    EXPECT_EQ(at(mask, 0, 5, 5), 7);

    TriangleModel model;
    model.setMesh(meshOf({V(-1, -1, -5), V(1, -1, -5), V(1, 1, -5), V(-1, 1, -5)}, {0, 1, 2, 0, 2, 3}));
    EXPECT_FALSE(model.renderSilhouetteMask(camera(), nullptr, -0.1f));
    // The half width is 300 * 1 / 5 = 60 pixels around the centre (160, 120).
    ASSERT_TRUE(model.renderSilhouetteMask(camera(), &mask, -0.1f));
    // The square covers pixels 100 .. 220 by 60 .. 180 on level 0.
    EXPECT_EQ(at(mask, 0, 160, 120), 255);
    EXPECT_EQ(at(mask, 0, 105, 65), 255);
    // 0 instead of the old 7 shows that the background is cleared as well.
    EXPECT_EQ(at(mask, 0, 90, 120), 0);
    // Level 2 is smaller by 1.5 * 1.5 = 2.25, so the centre moves to about (71, 53). Column 30
    // corresponds to 67.5 on level 0, left of the square.
    EXPECT_EQ(at(mask, 2, 71, 53), 255);
    EXPECT_EQ(at(mask, 2, 30, 53), 0);

    TriangleModel away;
    away.setMesh(meshOf({V(-1, -1, 5), V(1, -1, 5), V(0, 1, 5)}, {0, 1, 2}));
    // A model entirely behind the camera still counts as rendered: the call returns true and must
    // erase the square drawn before on all four levels.
    ASSERT_TRUE(away.renderSilhouetteMask(camera(), &mask, -0.1f));
    for (int l = 0; l < 4; ++l)
        for (int y = 0; y < mask.getLevel(l)->getHeight(); ++y)
            for (int x = 0; x < mask.getLevel(l)->getWidth(); ++x)
                ASSERT_EQ(at(mask, l, x, y), 0);
}

}  // namespace
}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

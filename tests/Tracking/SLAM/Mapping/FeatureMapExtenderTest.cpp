/*
 * Checks extendMap, which casts rays from tracked 2D features onto a mesh and turns hits into map
 * points with matching correspondences. One small triangle serves as the scene, and the features
 * are chosen so that each is accepted or turned down for a different reason. The calls share the
 * map and correspondences, so the second one starts from what the first one added.
 */
#include "Tracking/SLAM/Mapping/FeatureMapExtender.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace tracking {
namespace {

using V = Eigen::Vector3f;

IntrusivePointer<scene::IModel> wall(float z)
{
    IntrusivePointer<scene::MeshBuffer3D> buffer(
        new scene::MeshBuffer3D({V(-0.5f, -0.5f, z), V(0.5f, -0.5f, z), V(0, 0.5f, z)}, {0, 1, 2}));
    buffer->recalculateBoundingBox();
    IntrusivePointer<scene::TriangleMesh> mesh(new scene::TriangleMesh(buffer));
    mesh->recalculateBoundingBox();
    IntrusivePointer<scene::TriangleModel> model(new scene::TriangleModel());
    // The count lives in the object, so building a second pointer from get() shares ownership, and
    // the mesh survives the local pointer.
    model->setMesh(IntrusivePointer<scene::IMesh>(mesh.get()));
    return IntrusivePointer<scene::IModel>(model.get());
}

Feature2D featureAt(float x, float y, int level)
{
    Feature2D f(3);
    f.x = x;
    f.y = y;
    f.level = level;
    // A marker that must turn up in the descriptor of the map point created from this feature.
    f.descriptor->data()[0] = 42;
    return f;
}

TEST(FeatureMapExtender, ARayHittingTheMeshBecomesAMapPointWithOneCorrespondence)
{
    FeatureMapExtender extender(wall(-2.0f));
    const MobileCamera camera(300.0f, 300.0f, 160.0f, 120.0f, 320, 240);
    extender.setCamera(camera);
    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.0f);
    TrackedFeatureMap tracked;
    const TrackedFeatureID centre, missing, skipped, matched;
    tracked.emplace(centre, featureAt(160.0f, 120.0f, 0));
    // At distance 2 this pixel's ray is at x = (2 - 160) / 300 * 2, about -1.05, outside the
    // triangle's half width of 0.5.
    tracked.emplace(missing, featureAt(2.0f, 2.0f, 0));
    tracked.emplace(skipped, featureAt(160.0f, 120.0f, 1));
    // Its ray would hit the wall, so only the existing correspondence keeps it from being added.
    tracked.emplace(matched, featureAt(161.0f, 121.0f, 0));
    FeatureMap3D map(3, 10);
    SLAMNavigationTracker::CorrespondenceSet correspondences;
    FeatureMap3D::iterator known = map.add();
    correspondences.addCorrespondence(tracked.at(matched), matched, known->second, known->first, 0.5f);
    // Indexed by feature level: the zero turns off level 1, the level of the skipped feature.
    const LevelFlags levels = {1, 0, 1, 1};

    extender.extendMap(tracked, pose, levels, correspondences, map, false);
    ASSERT_EQ(map.size(), 2);
    ASSERT_EQ(correspondences.size(), 2);
    // Index 0 is the correspondence entered by hand above; the new one is appended after it.
    const TrackedCorrespondence& c = correspondences.at(1);
    EXPECT_EQ(c.getTrackedPointID(), centre);
    EXPECT_EQ(c.getWeight(), 0.1f);
    EXPECT_NEAR(c.getX(), 0.0f, 1e-4f);
    EXPECT_NEAR(c.getY(), 0.0f, 1e-4f);
    EXPECT_NEAR(c.getZ(), -2.0f, 1e-4f);
    const Feature3D& added = map.find(c.getFeatureID())->second;
    EXPECT_EQ(added.descriptor->data()[0], 42);
    EXPECT_TRUE(extender.getPendingFeatures().empty());

    // Again with keepUnhit: the centre feature has its correspondence now;
    // the one whose ray misses waits under its key.
    extender.extendMap(tracked, pose, levels, correspondences, map, true);
    EXPECT_EQ(map.size(), 2);
    ASSERT_EQ(extender.getPendingFeatures().size(), 1u);
    EXPECT_EQ(extender.getPendingFeatures().begin()->first, missing);

    // A full map adds nothing.
    FeatureMap3D full(3, 0);
    // Starts empty, so the centre and matched features would both qualify here. Only the map's
    // capacity of zero stops them, and no correspondence may be left without its map point.
    SLAMNavigationTracker::CorrespondenceSet none;
    extender.extendMap(tracked, pose, levels, none, full, false);
    EXPECT_EQ(full.size(), 0);
    EXPECT_EQ(none.size(), 0);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo

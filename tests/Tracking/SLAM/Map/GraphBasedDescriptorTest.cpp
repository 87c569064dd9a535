/*
 * Descriptor matching against the references of a keyframe graph is tested here. DescriptorMap
 * builds a small graph with known visibility, signs and random descriptors, and its features
 * method offers exact copies as image features. The tests then query the store by neighbourhood,
 * over all references and by reprojection. A reference's index is encoded both in its X coordinate
 * and in the feature's pixel column, so a correspondence can be checked without further
 * bookkeeping.
 */
#include "Tracking/SLAM/Map/GraphBasedDescriptor.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/Tracking/SLAM/MapPointFixtures.h"

namespace trelvo {
namespace tracking {
namespace {

using namespace testsupport;

// Random bytes make unrelated descriptors differ in about half their bits, so an exact copy stands
// out clearly. The distribution draws int because the standard does not allow it for byte types.
std::unique_ptr<Descriptor> randomDescriptor(std::mt19937& rng)
{
    std::unique_ptr<Descriptor> d(new Descriptor36B());
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < d->length(); ++i)
        d->data()[i] = static_cast<uint8_t>(byte(rng));
    return d;
}

// Two keyframes and six references: r0..r3 seen by frame A, r2..r5 by frame
// B, each with its own random descriptor; r0, r2, r4 of sign 1.
struct DescriptorMap {
    LockedGraph map;
    MobileCamera camera = planeCamera();
    // Bound to map.graph, so map has to be declared, and thereby constructed, before it.
    GraphBasedDescriptor store{map.graph};
    int frameA, frameB;
    std::vector<int> references;
    // The feature groups receive raw pointers to these descriptors, so they must stay alive as
    // long as the groups are used. Growth of the vector moves the owners, not the descriptors.
    std::vector<std::unique_ptr<Descriptor>> own;
    std::mt19937 rng{11};

    DescriptorMap()
    {
        frameA = map.graph.addFrameWithPose(overheadPose(0, 0, 400).data(), camera, 0);
        frameB = map.graph.addFrameWithPose(overheadPose(10, 0, 400).data(), camera, 1);
        for (int i = 0; i < 6; ++i) {
            // X = 10 * i lies on a line, so a correspondence with X = 30 can only mean r3.
            const float X[3] = {float(10 * i), 0.f, 0.f};
            const int r = map.graph.addReference(X);
            references.push_back(r);
            const float n[2] = {0.f, 0.f};
            // The overlap is deliberate: r2 and r3 are seen by both frames, which lets a test
            // notice double counting.
            if (i < 4)
                map.graph.addObservation(frameA, r, n, 0);
            if (i >= 2)
                map.graph.addObservation(frameB, r, n, 1);
            own.push_back(randomDescriptor(rng));
            store.setDescriptor(r, *own.back(), i % 2 == 0 ? 1 : 0);
        }
    }

    // Image features: exact copies of the references' descriptors at pixel
    // (100 + i, 50), split by the given signs, with two distractors each.
    void features(const std::vector<int>& which, const std::vector<int>& signs, SignedFeatureGroup& one,
                  SignedFeatureGroup& zero)
    {
        // The pixel column is 100 plus the reference index, and signs runs parallel to which. The
        // distractors below sit at 300, outside that range.
        for (std::size_t k = 0; k < which.size(); ++k)
            (signs[k] ? one : zero).add(own[static_cast<std::size_t>(which[k])].get(), 100.f + which[k], 50.f, 0);
        for (int k = 0; k < 2; ++k) {
            own.push_back(randomDescriptor(rng));
            one.add(own.back().get(), 300.f, 300.f, 0);
            own.push_back(randomDescriptor(rng));
            zero.add(own.back().get(), 300.f, 300.f, 0);
        }
    }
};

TEST(GraphBasedDescriptor, NeighbourhoodCountsEachReferenceOnceAndMatchesWithinTheSign)
{
    DescriptorMap m;
    SignedFeatureGroup one, zero;
    m.features({0, 1, 2, 3, 4, 5}, {1, 0, 1, 0, 1, 0}, one, zero);
    const std::vector<int> frames = {m.frameA, m.frameB};
    const std::vector<DummyCorrespondence> c = m.store.matchNeighbourhood(one, zero, frames, 0, 2);
    // Frames A and B hold four observations each, but r2 and r3 are shared, so the result is six
    // and not eight.
    ASSERT_EQ(c.size(), 6u);
    for (const DummyCorrespondence& k : c) {
        // Column 103 gives i = 3 and expects X = 30. A matched distractor at 300 would give i =
        // 200, expect X = 2000 and fail.
        const int i = static_cast<int>(k.imageX) - 100;
        EXPECT_FLOAT_EQ(k.X, 10.f * i);
        // The copies are exact, so the expected weight is 0.
        EXPECT_FLOAT_EQ(k.weight, 0.f);
    }
    // Only frame B: r2..r5.
    EXPECT_EQ(m.store.matchNeighbourhood(one, zero, frames, 1, 2).size(), 4u);
}

TEST(GraphBasedDescriptor, SignOneFeaturesNeverMatchSignZeroReferences)
{
    DescriptorMap m;
    SignedFeatureGroup one, zero;
    // The descriptors of the sign-0 references r1, r3, r5 offered as sign 1.
    m.features({1, 3, 5}, {1, 1, 1}, one, zero);
    const std::vector<int> frames = {m.frameA, m.frameB};
    // Chance matches among the sign-1 references may happen; none with a sign-0 one.
    auto noSignZero = [](const std::vector<DummyCorrespondence>& c) {
        for (const DummyCorrespondence& k : c)
            if (k.X == 10.f || k.X == 30.f || k.X == 50.f)
                return false;
        return true;
    };
    EXPECT_TRUE(noSignZero(m.store.matchNeighbourhood(one, zero, frames, 0, 2)));
    FeatureContainer<Feature2D> container(3, 16);
    for (int i : {1, 3, 5}) {
        Feature2D& f = *container.add();
        // matchAll takes the sign from each feature's polarity, where true stands for sign 1,
        // instead of from two separate groups.
        f.descriptor->setData(m.own[static_cast<std::size_t>(i)]->data());
        f.polarity = true;
    }
    EXPECT_TRUE(noSignZero(m.store.matchAll(container)));
    // Offered with their own sign, they match.
    for (int i = 0; i < container.size(); ++i)
        container[i].polarity = false;
    // The same descriptors with the other polarity must now reach at least one sign-0 reference.
    // This shows that the sign, and not the descriptor, prevented the match before.
    EXPECT_FALSE(noSignZero(m.store.matchAll(container)));
}

TEST(GraphBasedDescriptor, ARemovedFrameIsReportedAndTheOthersStillCount)
{
    DescriptorMap m;
    SignedFeatureGroup one, zero;
    m.features({0, 1, 2, 3, 4, 5}, {1, 0, 1, 0, 1, 0}, one, zero);
    m.map.graph.removeFrame(m.frameA);
    // The id of the removed frame stays in the list on purpose. It must be reported and skipped,
    // leaving r2 to r5 from frame B.
    const std::vector<int> frames = {m.frameA, m.frameB};
    ::testing::internal::CaptureStderr();
    const std::vector<DummyCorrespondence> c = m.store.matchNeighbourhood(one, zero, frames, 0, 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: THIS SHOULD NOT BE HERE!!!!!!!!!"), std::string::npos) << err;
    EXPECT_EQ(c.size(), 4u);
}

TEST(GraphBasedDescriptor, ReprojectionWithoutAProjectingReferenceGivesNothing)
{
    DescriptorMap m;
    FeatureExtractor extractor(3, 0);
    // The extractor and the camera are handed to the store before matchReprojected, the one query
    // here that also takes an image pyramid and a pose.
    m.store.setFeatureExtractor(&extractor);
    m.store.setCamera(m.camera);
    SignedFeatureGroup one, zero;
    m.features({0, 1}, {1, 0}, one, zero);
    TexturedPlane plane;
    // The image is rendered from a normal overhead pose, so it is usable and the empty result has
    // to come from the pose passed to the query.
    const auto pyramid = makePyramid(plane.render(m.camera, overheadPose(0, 0, 400)));
    // Looking up, away from every reference.
    const Eigen::Matrix4f away = poseFrom(Eigen::Vector3f(0, 0, 400),
                                          Eigen::AngleAxisf(static_cast<float>(M_PI), Eigen::Vector3f::UnitX())
                                              .toRotationMatrix());
    const std::vector<int> frames = {m.frameA, m.frameB};
    EXPECT_TRUE(m.store.matchReprojected(one, zero, frames, 0, 2, *pyramid, away.data()).empty());
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo

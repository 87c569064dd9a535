// The head-pose forest and the forest estimator on synthetic forests and
// depth frames: parameter and tree files, the face rectangle, vote gating
// between frames, the angle average and the pose it becomes.
#include "Tracking/Face/ClassificationRegressionForest.h"
#include "Tracking/Face/ForestHeadPoseEstimator.h"

#include <trelvo/Rotation.h>

#include "Common/Types/Frame.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/FaceForestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::tracking::face;
namespace ts = trelvo::testsupport;

namespace {

// The trees add this offset to the 3D point of the pixel they vote from, so a flat frame at depth
// 800 gives a centre at depth 900. Mixed signs and sizes make a swapped axis show.
const float OFFSET[3] = {10.0f, -20.0f, 100.0f};
const float ANGLES[3] = {10.0f, -20.0f, 30.0f};
// On a 640 x 480 frame this covers columns 240 to 399 and rows 180 to 299, the bounds
// expectedCentre loops over, so both have to change together.
const Face::Bounds CENTRE_RECT = {0.375f, 0.375f, 0.25f, 0.25f};

struct ForestFixture {
    ts::ForestFolder folder;
    // Writes the same text for every tree, so each sampled position votes once per tree for the
    // same place and the vote counts scale with the number of trees.
    explicit ForestFixture(const float* angles = ANGLES, int trees = 2)
    {
        folder.writeForest(std::vector<std::string>(static_cast<size_t>(trees),
                                                    ts::treeText(ts::votingTree(20, 20, OFFSET, angles))),
                           20, 20);
    }
    Path path() const { return Path::fromUTF8(folder.path.c_str()); }
};

DepthFrame flatFrame(uint16_t depth)
{
    DepthFrame frame;
    EXPECT_TRUE(frame.update(ts::depthImage(640, 480, depth), 1500.0f));
    return frame;
}

// Centre of the votes of a flat frame over CENTRE_RECT: the mean pixel point plus the offset.
void expectedCentre(float depth, float* centre)
{
    // Samples every second row and column, 60 x 80 positions, each taken one pixel before the loop
    // position. At depth 800 the mean of c is 319, so x is (319 - 1 - 319.5) * 800 / 525 = -2.29,
    // and the offset 10 makes it 7.71. In the same way y is -22.29, and z is 900.
    double sx = 0, sy = 0;
    int n = 0;
    for (int r = 180; r < 300; r += 2)
        for (int c = 240; c < 400; c += 2) {
            sx += (c - 1 - 319.5) * depth / 525.0;
            sy += (r - 1 - 239.5) * depth / 525.0;
            ++n;
        }
    centre[0] = static_cast<float>(sx / n) + OFFSET[0];
    centre[1] = static_cast<float>(sy / n) + OFFSET[1];
    centre[2] = depth + OFFSET[2];
}

TEST(FaceForest, ParameterAndTreeFiles)
{
    ForestFixture good;
    ClassificationRegressionForest forest;
    ASSERT_TRUE(forest.load(good.path()));
    EXPECT_EQ(forest.getTreeCount(), 2u);
    EXPECT_EQ(forest.getName(), "synthetic");
    EXPECT_EQ(forest.getParameters().patchRows, 20);
    EXPECT_EQ(forest.getParameters().patchCols, 20);
    EXPECT_EQ(forest.getParameters().value12, 8u);
    // Two confident leaves with angle x 10: 1 / (1 + 2).
    EXPECT_FLOAT_EQ(forest.getAngleTable()[100], 1.0f / 3.0f);
    // The table has three blocks of 181 entries, one per axis, with an angle stored at its value
    // plus 90: x 10 at 100, y -20 at 181 + 70, z 30 at 362 + 120.
    EXPECT_FLOAT_EQ(forest.getAngleTable()[181 + 70], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(forest.getAngleTable()[362 + 120], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(forest.getAngleTable()[0], 1.0f);

    const std::string params = ts::forestParameters(1, 20, 20);
    auto withLine = [&](int line, const std::string& text) {
        std::istringstream in(params);
        std::string out, l;
        for (int i = 1; std::getline(in, l); ++i)
            out += (i == line ? text : l) + "\n";
        return out;
    };
    // Most texts spoil one line by leaving out values or using letters for numbers. The last one
    // stops after its second line, so the message names the 3rd.
    struct Case {
        std::string text;
        const char* ordinal;
    } cases[] = {
        {withLine(1, "1 10"), "1st"},     {withLine(2, "1"), "2nd"},         {withLine(3, "a b"), "3rd"},
        {withLine(4, ""), "4th"},         {withLine(5, "20"), "5th"},        {withLine(6, "0.1 0.2 0.3"), "6th"},
        {withLine(7, "0.7"), "7th"},      {"1 10 0.5\n1 2\n", "3rd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ts::ForestFolder folder;
        folder.write("train_params.par", c.text);
        folder.write("tree_1.crf", ts::treeText(ts::votingTree(20, 20, OFFSET, ANGLES)));
        ClassificationRegressionForest bad;
        bool loaded = true;
        const std::string log =
            codetest::capturedLog([&] { loaded = bad.load(Path::fromUTF8(folder.path.c_str())); });
        EXPECT_FALSE(loaded);
        EXPECT_EQ(log, std::string("ERROR: Unsuccessful file read. Please check ") + c.ordinal +
                           " line of parameter file: train_params.par!\n");
    }

    ts::ForestFolder empty;
    ClassificationRegressionForest none;
    std::string log = codetest::capturedLog([&] { EXPECT_FALSE(none.load(Path::fromUTF8(empty.path.c_str()))); });
    EXPECT_EQ(log, "ERROR: Unsuccessful file read. Could not open forest param file: train_params.par!\n");

    // The parameters promise a second tree that is not there.
    ts::ForestFolder missingTree;
    missingTree.write("train_params.par", ts::forestParameters(2, 20, 20));
    missingTree.write("tree_1.crf", ts::treeText(ts::votingTree(20, 20, OFFSET, ANGLES)));
    log = codetest::capturedLog([&] { EXPECT_FALSE(none.load(Path::fromUTF8(missingTree.path.c_str()))); });
    EXPECT_EQ(log, "ERROR: Could not open tree data file!\n");
    EXPECT_EQ(createForestHeadPoseEstimator(Path::fromUTF8(missingTree.path.c_str())), nullptr);
}

// A rejected rectangle returns confidence 0 and leaves centre and angles as they were. One forest
// serves every case and then the fitting rectangle, so a rejection must not disturb later calls.
TEST(FaceForest, RectanglesOutsideTheFrameGiveNothing)
{
    ForestFixture fixture;
    ClassificationRegressionForest forest;
    ASSERT_TRUE(forest.load(fixture.path()));
    MeanShift meanShift(forestMeanShiftParameters());
    const DepthFrame frame = flatFrame(800);
    // 0.75 * 640 + 0.25 * 640 is 640, one past the last column 639, and the second case does the
    // same with row 480. NaN makes every ordered comparison false, so a test for x < 0 alone would
    // let it through, and 1e30 * 640 is far beyond an int.
    const Face::Bounds cases[] = {
        {0.75f, 0.25f, 0.25f, 0.25f},  // x + width = 1: the last column is W
        {0.25f, 0.75f, 0.25f, 0.25f},  {-0.5f, 0.25f, 0.25f, 0.25f},
        {0.25f, -0.5f, 0.25f, 0.25f},  {NAN, 0.25f, 0.25f, 0.25f},
        {0.25f, 0.25f, 1e30f, 0.25f},
    };
    for (const Face::Bounds& rect : cases) {
        SCOPED_TRACE(testing::Message() << rect.x << " " << rect.y << " " << rect.width);
        float centre[3] = {1, 2, 3}, angles[3] = {4, 5, 6};
        EXPECT_EQ(forest.estimate(rect, frame, meanShift, centre, angles), 0.0f);
        EXPECT_EQ(centre[0], 1.0f);
        EXPECT_EQ(angles[2], 6.0f);
    }
    // A just-fitting rectangle works.
    float centre[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    EXPECT_EQ(forest.estimate(Face::Bounds{0.5f, 0.5f, 0.499f, 0.499f}, frame, meanShift, centre, angles), 1.0f);
}

// The forest keeps its last centre from one call to the next, so the steps depend on their order
// and on sharing one forest. A call that ends without a result drops that centre, and the next
// call takes every vote again.
TEST(FaceForest, VotesNearThePreviousCentreAreKeptFromFrameToFrame)
{
    ForestFixture fixture;
    ClassificationRegressionForest forest;
    ASSERT_TRUE(forest.load(fixture.path()));
    MeanShift meanShift(forestMeanShiftParameters());

    struct Step {
        uint16_t depth;
        float confidence;
        bool tracking;
    } steps[] = {
        {800, 1.0f, true},  // first frame: every vote
        {840, 1.0f, true},  // 40 units further: kept
        {900, 0.0f, false}, // 60 units: every vote is dropped
        {900, 1.0f, true},  // afresh
    };
    // The centre lies 100 behind the frame: 900, 940, then 1000. At depth 840 the votes are
    // already 40 units off, which leaves about sqrt(49^2 - 40^2) = 28 units sideways, so the outer
    // ones drop out. From 940 to 1000 the depth alone exceeds 49 and none remain.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.depth);
        const DepthFrame frame = flatFrame(s.depth);
        float centre[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
        EXPECT_EQ(forest.estimate(CENTRE_RECT, frame, meanShift, centre, angles), s.confidence);
        EXPECT_EQ(forest.isTracking(), s.tracking);
        if (s.confidence > 0.0f) {
            // Two trees, every second row and column of 120 x 160 pixels; after the first frame only
            // votes within 49 units of the last centre.
            if (s.depth != 840)
                EXPECT_EQ(forest.getLastVoteCount(), 2u * 60u * 80u);
            else
                EXPECT_LT(forest.getLastVoteCount(), 2u * 60u * 80u);
            float want[3];
            expectedCentre(s.depth, want);
            // The votes cover a plane evenly: the mode settles within the convergence distance of a
            // flat density, somewhere near the middle.
            EXPECT_NEAR(centre[0], want[0], 20.0f);
            EXPECT_NEAR(centre[1], want[1], 20.0f);
            EXPECT_NEAR(centre[2], want[2], 1.0f);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(angles[i], ANGLES[i], 1e-3f) << i;
        } else {
            // With no votes left the outputs are overwritten with the largest finite float, unlike
            // a rejected rectangle, which leaves them alone. The confidence has to be checked
            // before they are used.
            EXPECT_EQ(forest.getLastVoteCount(), 0u);
            EXPECT_EQ(centre[0], 3.4028234663852886e+38f);
            EXPECT_EQ(angles[2], 3.4028234663852886e+38f);
        }
    }

    // Too few votes (a tiny rectangle): no result.
    const DepthFrame frame = flatFrame(900);
    float centre[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    // 0.01 of the frame is 6.4 x 4.8 pixels, at most 4 x 3 sampled positions, so two trees give no
    // more than 24 votes. The depth equals that of the last step, so the small area is what makes
    // them few.
    EXPECT_EQ(forest.estimate(Face::Bounds{0.5f, 0.5f, 0.01f, 0.01f}, frame, meanShift, centre, angles), 0.0f);
    EXPECT_LT(forest.getLastVoteCount(), 50u);
    EXPECT_EQ(centre[1], 3.4028234663852886e+38f);
    EXPECT_FALSE(forest.isTracking());
}

// The limit goes by the size of an angle, whatever its sign: 89 and -89 are left out, 88.9 still
// counts. All leaves of a fixture carry the same angles, so one angle over the limit leaves
// nothing to average.
TEST(FaceForest, AnglesOfEightyNineDegreesAreNeverAveraged)
{
    struct Case {
        float angles[3];
        float confidence;
    } cases[] = {{{89.0f, 0, 0}, 0.0f}, {{0, -89.0f, 0}, 0.0f}, {{0, 0, 88.9f}, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles[0] << " " << c.angles[1] << " " << c.angles[2]);
        ForestFixture fixture(c.angles, 1);
        ClassificationRegressionForest forest;
        ASSERT_TRUE(forest.load(fixture.path()));
        MeanShift meanShift(forestMeanShiftParameters());
        float centre[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
        EXPECT_EQ(forest.estimate(CENTRE_RECT, flatFrame(800), meanShift, centre, angles), c.confidence);
        // When no angle passes, all three come back as 88888888, not as the largest float. Floats
        // of that size are 8 apart, so the small tolerance amounts to an exact match.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(angles[i], c.confidence > 0.0f ? c.angles[i] : 88888888.0f, 1e-3f);
    }
}

TEST(ForestHeadPoseEstimator, PoseFromCentreAndAnglesInTheCameraFrame)
{
    ForestFixture fixture;
    std::shared_ptr<IHeadPoseEstimator> estimator = createForestHeadPoseEstimator(fixture.path());
    ASSERT_NE(estimator, nullptr);

    // The same forest run by hand (the random sequence of a new mean shift is the same).
    ClassificationRegressionForest forest;
    ASSERT_TRUE(forest.load(fixture.path()));
    MeanShift meanShift(forestMeanShiftParameters());
    float centre[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    ASSERT_EQ(forest.estimate(CENTRE_RECT, flatFrame(800), meanShift, centre, angles), 1.0f);

    Frame frame;
    ASSERT_TRUE(frame.addConvertedImage(common::ECF_D16, 1, new graphics::Image(ts::depthImage(640, 480, 800))));
    HeadPoses poses;
    // A leftover entry under another key shows that estimate replaces the whole map and does not
    // add to it.
    poses[3] = math::FMatrix(4, 4);
    estimator->estimate(CENTRE_RECT, &frame, poses);
    ASSERT_EQ(poses.size(), 1u);
    ASSERT_EQ(poses.count(1), 1u);
    const math::FMatrix& pose = poses[1];

    const float k = 0.01745329238474369f;
    Rotation r;
    // Going from y down and z forward to y up and z backward is a half turn about x. That keeps
    // rotations about x and reverses those about y and z, so (10, -20, 30) degrees goes in as (10,
    // 20, -30). The translation changes sign on the same two axes.
    r.setFromEulerAngleRadians(Vector3d(angles[0] * k, -angles[1] * k, -angles[2] * k));
    float m[9];
    r.getRotationMatrix(m);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(pose(row, col), m[row * 3 + col]);
    EXPECT_EQ(pose(0, 3), centre[0]);
    EXPECT_EQ(pose(1, 3), -centre[1]);
    EXPECT_EQ(pose(2, 3), -centre[2]);
    EXPECT_EQ(pose(3, 0), 0.0f);
    EXPECT_EQ(pose(3, 3), 1.0f);
    frame.release();

    // No confidence: poses emptied.
    Frame again;
    ASSERT_TRUE(again.addConvertedImage(common::ECF_D16, 1, new graphics::Image(ts::depthImage(640, 480, 800))));
    estimator->estimate(Face::Bounds{0.75f, 0.25f, 0.25f, 0.25f}, &again, poses);
    EXPECT_TRUE(poses.empty());
    again.release();
}

// Without a usable depth image the old poses stay, whereas a depth image that yields no result
// empties them. A caller can therefore still hold a pose from an earlier frame.
TEST(ForestHeadPoseEstimator, FramesWithoutADepthImageLeaveThePoses)
{
    ForestFixture fixture;
    std::shared_ptr<IHeadPoseEstimator> estimator = createForestHeadPoseEstimator(fixture.path());
    ASSERT_NE(estimator, nullptr);
    HeadPoses poses;
    poses[1] = math::FMatrix(4, 4, 2.0f);

    Frame none;
    estimator->estimate(CENTRE_RECT, &none, poses);
    estimator->estimate(CENTRE_RECT, nullptr, poses);
    Frame grey;
    // A grey image stored under the depth format: the image's own format has to be checked, not
    // just the one it was stored under.
    ASSERT_TRUE(grey.addConvertedImage(common::ECF_D16, 1, new graphics::Image(640, 480, common::ECF_GRAY8)));
    estimator->estimate(CENTRE_RECT, &grey, poses);
    grey.release();
    Frame otherScale;
    ASSERT_TRUE(otherScale.addConvertedImage(common::ECF_D16, 2, new graphics::Image(ts::depthImage(64, 48, 800))));
    estimator->estimate(CENTRE_RECT, &otherScale, poses);
    otherScale.release();
    ASSERT_EQ(poses.size(), 1u);
    EXPECT_EQ(poses[1](0, 0), 2.0f);

    // The forest estimator has no frame-only estimate.
    Frame depth;
    ASSERT_TRUE(depth.addConvertedImage(common::ECF_D16, 1, new graphics::Image(ts::depthImage(640, 480, 800))));
    estimator->estimate(&depth, poses);
    EXPECT_EQ(poses.size(), 1u);
    depth.release();
}

TEST(ForestHeadPoseEstimator, DefaultFolderIsTheTrainingSetFolder)
{
    EXPECT_STREQ(DEFAULT_FOREST_PARAMETERS_PATH.asUTF8(),
                 "../FaceTrackingTrainingData/zup_db_seq_1_26_2p3n/train_param_01.par");
    // The folder is the parameter path without its file name, slash kept. Loading uses only this
    // folder: the file opened in it is train_params.par, not the train_param_01.par of the path.
    EXPECT_STREQ(getDefaultForestFolder().asUTF8(), "../FaceTrackingTrainingData/zup_db_seq_1_26_2p3n/");
    std::shared_ptr<IHeadPoseEstimator> estimator;
    const std::string log = codetest::capturedLog([&] { estimator = createDefaultForestHeadPoseEstimator(); });
    EXPECT_EQ(estimator, nullptr);
    EXPECT_EQ(log, "ERROR: Unsuccessful file read. Could not open forest param file: train_params.par!\n");
}

}  // namespace

// Mean-shift clustering of head-centre votes.
#include "Tracking/Face/MeanShift.h"

#include "Tracking/Face/ForestHeadPoseEstimator.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace trelvo::tracking::face;

namespace {

// Checks the vote matrix and the mean-shift clustering that reads from it. Votes go row by row
// into a FaceTrackingMatrix, are handed to MeanShift with their weights through setData, are
// clustered by run starting from a previous centre, and come back through getCentres, getScores
// and getValid. Those getters return null after a run with too few votes, so the centres pointer
// is checked before results are read. The helper scatters votes around a centre with Gaussian
// noise and takes the generator by reference, so two clouds drawn in turn continue one random
// sequence.
FaceTrackingMatrix<float> cloud(std::mt19937& rng, const float* centre, float spread, int count)
{
    std::normal_distribution<float> g(0.0f, spread);
    FaceTrackingMatrix<float> votes;
    for (int i = 0; i < count; ++i) {
        const float v[3] = {centre[0] + g(rng), centre[1] + g(rng), centre[2] + g(rng)};
        votes.appendRow(v, 3);
    }
    return votes;
}

TEST(FaceTrackingMatrix, RowsKeepTheFirstWidth)
{
    FaceTrackingMatrix<float> m;
    const float row[3] = {1, 2, 3};
    m.appendRow(row, 3);
    m.appendRow(row, 3);
    EXPECT_EQ(m.rows(), 2u);
    EXPECT_EQ(m.cols(), 3u);
    EXPECT_EQ(m(1, 2), 3.0f);
    EXPECT_THROW(m.appendRow(row, 2), std::invalid_argument);
    // Clearing forgets the width along with the rows, so the two-value row refused just before is
    // accepted afterwards and sets a new width.
    m.clear();
    EXPECT_EQ(m.rows(), 0u);
    EXPECT_EQ(m.cols(), 0u);
    m.appendRow(row, 2);
    EXPECT_EQ(m.cols(), 2u);
}

TEST(MeanShift, FewerThanTenVotesPerClusterGiveNoResult)
{
    MeanShift meanShift(forestMeanShiftParameters());
    FaceTrackingMatrix<float> votes;
    const float v[3] = {1, 2, 3};
    // Five clusters at ten votes each need 50 votes, so 49 is one short and the vote added later
    // reaches the limit exactly.
    for (int i = 0; i < 49; ++i)
        votes.appendRow(v, 3);
    meanShift.setData(votes, std::vector<float>(49, 1.0f));
    const float previous[3] = {0, 0, 0};
    meanShift.run(previous, true);
    EXPECT_EQ(meanShift.getCentres(), nullptr);
    EXPECT_EQ(meanShift.getScores(), nullptr);
    EXPECT_EQ(meanShift.getValid(), nullptr);

    votes.appendRow(v, 3);
    meanShift.setData(votes, std::vector<float>(50, 1.0f));
    meanShift.run(previous, true);
    EXPECT_NE(meanShift.getCentres(), nullptr);
}

TEST(MeanShift, VotesAtOnePointMergeIntoTheFirstCluster)
{
    MeanShift meanShift(forestMeanShiftParameters());
    FaceTrackingMatrix<float> votes;
    const float v[3] = {10, -20, 800};
    for (int i = 0; i < 80; ++i)
        votes.appendRow(v, 3);
    meanShift.setData(votes, std::vector<float>(80, 1.0f));
    const float previous[3] = {0, 0, 0};
    meanShift.run(previous, true);
    ASSERT_NE(meanShift.getCentres(), nullptr);
    const float* scores = meanShift.getScores();
    const unsigned char* valid = meanShift.getValid();
    EXPECT_EQ(valid[0], 1);
    EXPECT_EQ(scores[0], 1.0f);
    // With every vote at one point the other four clusters have nothing of their own: they end
    // invalid with score 0, and the first holds the whole share of 1.
    for (int k = 1; k < 5; ++k) {
        EXPECT_EQ(valid[k], 0) << k;
        EXPECT_EQ(scores[k], 0.0f) << k;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((*meanShift.getCentres())(0, static_cast<size_t>(i)), v[i], 1e-3f);
}

TEST(MeanShift, PreviousCentreSeedsTheFirstClusterInItsCloud)
{
    std::mt19937 rng(7);
    const float a[3] = {0, 0, 800}, b[3] = {400, 0, 800};
    FaceTrackingMatrix<float> votes = cloud(rng, a, 8.0f, 60);
    const FaceTrackingMatrix<float> other = cloud(rng, b, 8.0f, 240);
    for (size_t i = 0; i < other.rows(); ++i)
        votes.appendRow(other.row(i), 3);
    MeanShift meanShift(forestMeanShiftParameters());
    meanShift.setData(votes, std::vector<float>(votes.rows(), 1.0f));
    // About 7 units from the small cloud's centre and 395 from the large one's, so cluster 0 has
    // to settle in the small cloud although the other has four times the votes.
    const float previous[3] = {5, 0, 805};
    meanShift.run(previous, false);
    ASSERT_NE(meanShift.getCentres(), nullptr);
    const FaceTrackingMatrix<float>& centres = *meanShift.getCentres();
    EXPECT_EQ(meanShift.getValid()[0], 1);
    EXPECT_NEAR(centres(0, 0), 0.0f, 10.0f);
    EXPECT_NEAR(centres(0, 2), 800.0f, 10.0f);
    // Every vote counts once; the small cloud's share is its own.
    float total = 0.0f;
    for (int k = 0; k < 5; ++k)
        total += meanShift.getScores()[k];
    EXPECT_NEAR(total, 1.0f, 1e-5f);
    // 60 of the 300 equally weighted votes belong to the small cloud: 60 / 300 = 0.2.
    EXPECT_NEAR(meanShift.getScores()[0], 0.2f, 1e-5f);
}

TEST(MeanShift, WeightsShorterThanTheVotesAreRefused)
{
    MeanShift meanShift(forestMeanShiftParameters());
    FaceTrackingMatrix<float> votes;
    const float v[3] = {1, 2, 3};
    for (int i = 0; i < 60; ++i)
        votes.appendRow(v, 3);
    // Ten weights for 60 votes are accepted here; the mismatch has to surface as an exception from
    // run.
    meanShift.setData(votes, std::vector<float>(10, 1.0f));
    const float previous[3] = {0, 0, 0};
    EXPECT_THROW(meanShift.run(previous, true), std::out_of_range);
}

}  // namespace

/*
 * Exercises a tracker that refines a 3 x 3 homography, which maps a reference picture into a
 * camera frame, by comparing grey values on a grid. Small helpers build frames of known content
 * and simple starting matrices, so that expected results can be worked out by hand. Some tests go
 * through track, which updates the matrix and the similarity in place; others write the tracker's
 * public state, call a single step and read the arrays it leaves. The translation search belongs
 * to the same class and is switched on by a search radius.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Common/Math/FloatArray.h"
#include "Common/Math/RandomUtils.h"
#include "Tracking/Planar/HomographyTemplateTracker.h"
#include "tests/support/PlanarSequence.h"
#include "tests/support/SyntheticTexture.h"

namespace tr = trelvo::tracking;
namespace ts = trelvo::testsupport;
using trelvo::graphics::Image;

namespace {

Image uniformImage(int w, int h, unsigned char v)
{
    Image img(w, h, trelvo::common::ECF_GRAY8);
    img.fill(v);
    return img;
}

// The reference pasted into a w x h frame at (ox, oy), background 0.
Image pasted(const Image& ref, int w, int h, int ox, int oy)
{
    Image img = uniformImage(w, h, 0);
    for (int y = 0; y < ref.getHeight(); ++y)
        for (int x = 0; x < ref.getWidth(); ++x) {
            const int X = x + ox, Y = y + oy;
            // Pixels that land outside the frame are dropped, so an offset may be negative or push
            // the reference past an edge.
            if (X >= 0 && Y >= 0 && X < w && Y < h)
                img.getData()[Y * img.getStride() + X] = ref.getData()[y * ref.getStride() + x];
        }
    return img;
}

// Writes the row-major matrix that moves (x, y) to (x + dx, y + dy); H needs room for nine floats.
void translation(float dx, float dy, float* H)
{
    const float T[9] = {1, 0, dx, 0, 1, dy, 0, 0, 1};
    std::memcpy(H, T, sizeof T);
}

// Maps the four corner pixels through both matrices and returns the largest distance between the
// two results. Corners are pixel centres: a width of 64 gives x = 0 and x = 63. Both matrices must
// keep z away from zero there, as the results are divided by it.
double maxCornerShift(const float* H, const float* G, int w, int h)
{
    double worst = 0;
    const float c[8] = {0, 0, float(w - 1), 0, float(w - 1), float(h - 1), 0, float(h - 1)};
    for (int i = 0; i < 4; ++i) {
        float a[2], b[2];
        for (int k = 0; k < 2; ++k) {
            const float* M = k == 0 ? H : G;
            float* o = k == 0 ? a : b;
            const float z = M[6] * c[2 * i] + M[7] * c[2 * i + 1] + M[8];
            o[0] = (M[0] * c[2 * i] + M[1] * c[2 * i + 1] + M[2]) / z;
            o[1] = (M[3] * c[2 * i] + M[4] * c[2 * i + 1] + M[5]) / z;
        }
        worst = std::max(worst, std::hypot(double(a[0] - b[0]), double(a[1] - b[1])));
    }
    return worst;
}

}  // namespace

TEST(HomographyTemplateTracker, GridSizesRoundUpToMultiplesOfEight)
{
    const Image ref = ts::makeSyntheticTexture(64, 48, 3);
    const struct {
        int in, out;
    } cases[] = {{30, 32}, {64, 64}, {1, 8}, {33, 40}};
    for (const auto& c : cases) {
        tr::HomographyTemplateTracker t(ref, c.in, c.in);
        EXPECT_EQ(t.getGridWidth(), c.out) << c.in;
        EXPECT_EQ(t.getGridHeight(), c.out) << c.in;
    }
    tr::HomographyTemplateTracker t(ref, 32, 16);
    // 64 / 32 = 2 reference pixels per cell across and 48 / 16 = 3 down.
    EXPECT_FLOAT_EQ(t.scaleX, 2.f);
    EXPECT_FLOAT_EQ(t.scaleY, 3.f);
    // Cell 0 covers reference pixels 0 and 1, whose centre is 0.5; down the side it covers 0 to 2,
    // centre 1. In general the offset is (scale - 1) / 2.
    EXPECT_FLOAT_EQ(t.gridToReference[2], 0.5f);
    EXPECT_FLOAT_EQ(t.gridToReference[5], 1.f);
}

TEST(HomographyTemplateTracker, AreaResamplingAveragesBlocks)
{
    // 4 x 2 -> 2 x 1: each output is the mean of a 2 x 2 block.
    const float in[8] = {0, 2, 4, 6, 2, 4, 6, 8};
    float out[2];
    tr::resampleByArea(in, 4, 2, out, 2, 1);
    // (0 + 2 + 2 + 4) / 4 = 2, and the right block gives (4 + 6 + 6 + 8) / 4 = 6.
    EXPECT_FLOAT_EQ(out[0], 2.f);
    EXPECT_FLOAT_EQ(out[1], 6.f);
    // Upsampling repeats the nearest input.
    const float one[2] = {1, 3};
    float up[4];
    tr::resampleByArea(one, 2, 1, up, 4, 1);
    EXPECT_FLOAT_EQ(up[0], 1.f);
    EXPECT_FLOAT_EQ(up[3], 3.f);
}

TEST(HomographyTemplateTracker, PlausibilityRejectsSmallAndMirroredQuads)
{
    const Image ref = ts::makeSyntheticTexture(64, 64, 5);
    tr::HomographyTemplateTracker t(ref, 8, 8);  // corners at 0 and 7
    // x = (5 u + 70) / 7: the projected sides are exactly 5 pixels.
    const float side5[9] = {5, 0, 70, 0, 5, 70, 0, 0, 7};
    EXPECT_FALSE(t.isPlausible(side5));
    // The corners stay readable after a rejection: u = 0 gives 10 and u = 7 gives 15.
    EXPECT_FLOAT_EQ(t.projectedCorners[2] - t.projectedCorners[0], 5.f);
    // Sides of 6 pixels pass where 5 did not, so the limit lies between them.
    const float side6[9] = {6, 0, 70, 0, 6, 70, 0, 0, 7};
    EXPECT_TRUE(t.isPlausible(side6));
    // The sides are 6 pixels again, but x falls from 170 / 7 to 128 / 7 as u grows, so only the
    // reversed orientation can cause the refusal.
    const float mirrored[9] = {-6, 0, 170, 0, 6, 70, 0, 0, 7};
    EXPECT_FALSE(t.isPlausible(mirrored));
    const float nan[9] = {NAN, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FALSE(t.isPlausible(nan));
    // track refuses such a start: H unchanged, similarity -1.
    const Image frame = pasted(ref, 200, 200, 10, 10);
    // One cell spans 64 / 8 = 8 reference pixels, so the 7 cells between the corners span 56,
    // which this scale of 5 / 56 shrinks to 5 frame pixels.
    float H[9] = {5.f / 7.f / 8.f, 0, 0, 0, 5.f / 7.f / 8.f, 0, 0, 0, 1};
    const float before[9] = {H[0], H[1], H[2], H[3], H[4], H[5], H[6], H[7], H[8]};
    float sim = 0.5f;
    EXPECT_FALSE(t.track(frame, H, sim, 5));
    EXPECT_EQ(sim, -1.f);
    EXPECT_EQ(0, std::memcmp(H, before, sizeof H));
}

TEST(HomographyTemplateTracker, UniformReferenceScoresMinusOne)
{
    const Image ref = uniformImage(64, 64, 128);
    tr::HomographyTemplateTracker t(ref, 32, 32);
    const Image frame = ts::makeSyntheticTexture(160, 120, 9);
    float H[9];
    // The 64 x 64 target fits inside the 160 x 120 frame here, so the score of -1 comes from the
    // flat reference and not from missing samples.
    translation(20, 20, H);
    float sim = 0.f;
    // A return of true does not mean a match: the similarity has to be looked at as well.
    EXPECT_TRUE(t.track(frame, H, sim, 3));
    EXPECT_EQ(sim, -1.f);
}

TEST(HomographyTemplateTracker, SamplingBoundsIncludeLastColumnNotLastRow)
{
    const Image ref = ts::makeSyntheticTexture(16, 16, 11);
    tr::HomographyTemplateTracker t(ref, 8, 8);
    const Image frame = uniformImage(20, 20, 255);
    float H[9];
    translation(0, 0, H);
    float sim = 0.f;
    t.track(frame, H, sim, 0);  // fills the image copy
    // Cell (7, 7) lands on x = 19 = W - 1 (valid) and y = 12.
    const float toLastColumn[9] = {1, 0, 12, 0, 1, 5, 0, 0, 1};
    // sample reads this member as the map from grid cells straight to frame pixels, so the test
    // can place a cell on an exact pixel.
    std::memcpy(t.homography, toLastColumn, sizeof toLastColumn);
    ASSERT_TRUE(t.sample());
    EXPECT_EQ(t.valid[7 + 8 * 7], 1);
    // Grey 255 is sampled as 1, so values are scaled to the range 0 to 1.
    EXPECT_NEAR(t.sampledValues[7 + 8 * 7], 1.f, 1e-6f);
    // Now y = 19 = H - 1: invalid.
    const float toLastRow[9] = {1, 0, 5, 0, 1, 12, 0, 0, 1};
    std::memcpy(t.homography, toLastRow, sizeof toLastRow);
    ASSERT_TRUE(t.sample());
    EXPECT_EQ(t.valid[7 + 8 * 7], 0);
    // The row above lands on y = 18 and still counts.
    EXPECT_EQ(t.valid[7 + 8 * 6], 1);
}

TEST(HomographyTemplateTracker, ZeroIterationsReturnsTheStartNormalised)
{
    const Image ref = ts::makeSyntheticTexture(64, 64, 13);
    tr::HomographyTemplateTracker t(ref, 32, 32);
    const Image frame = pasted(ref, 128, 128, 30, 20);
    // The same mapping as a shift by (30, 20), scaled by 2: 60 / 2 = 30 and 40 / 2 = 20 once H[8]
    // is brought to 1.
    float H[9] = {2, 0, 60, 0, 2, 40, 0, 0, 2};
    float sim = 0.f;
    ASSERT_TRUE(t.track(frame, H, sim, 0));
    EXPECT_NEAR(H[0], 1.f, 1e-5f);
    EXPECT_NEAR(H[2], 30.f, 1e-4f);
    EXPECT_NEAR(H[5], 20.f, 1e-4f);
    EXPECT_EQ(H[8], 1.f);
    EXPECT_GT(sim, 0.95f);
}

TEST(HomographyTemplateTracker, RefinesAPerturbedHomography)
{
    ts::PlanarSequenceOptions o;
    o.noiseSigma = 1.f;
    const ts::PlanarSequence seq(o);
    const Image frame = seq.render(10);
    float truth[9];
    seq.homography(10, truth);
    tr::HomographyTemplateTracker t(seq.reference(), 64, 64);
    // Start 3 pixels off with a small scale error.
    const float P[9] = {1.01f, 0.005f, 3.f, -0.004f, 0.99f, -2.5f, 0, 0, 1};
    float H[9];
    trelvo::math::multiply3x3(P, truth, H);
    const int w = seq.reference().getWidth(), h = seq.reference().getHeight();
    // Makes sure the start is really off; otherwise the final check could pass without any
    // refinement.
    ASSERT_GT(maxCornerShift(H, truth, w, h), 2.5);
    float sim = 0.f;
    ASSERT_TRUE(t.track(frame, H, sim, 10));
    EXPECT_GT(sim, 0.9f);
    EXPECT_LT(maxCornerShift(H, truth, w, h), 0.6);
}

TEST(TemplateTranslationSearch, FindsAnEvenOffset)
{
    const Image ref = ts::makeSyntheticTexture(64, 64, 17);
    // Seeded before the tracker is built, because choosing the search cells may draw from the
    // shared generator.
    trelvo::seedSharedRandom(99);
    tr::HomographyTemplateTracker t(ref, 32, 32);
    t.setSearchRadius(5);
    // A radius of 5 gives 2 * 5 + 1 = 11 shifts per axis, and 11 * 11 = 121.
    EXPECT_EQ(t.sumImage.size(), 121u);
    const Image frame = pasted(ref, 160, 160, 48, 36);  // truth: shift (48, 36)
    float H[9];
    // Both errors exceed 5, so the radius counts search steps, not pixels.
    translation(40, 42, H);  // off by (+8, -6)
    float sim = 0.f;
    // With zero iterations the correction can only come from the translation search.
    ASSERT_TRUE(t.track(frame, H, sim, 0));
    EXPECT_NEAR(H[2], 48.f, 1e-4f);
    EXPECT_NEAR(H[5], 36.f, 1e-4f);
    EXPECT_GT(sim, 0.99f);
}

TEST(TemplateTranslationSearch, ProjectionOutsideTheImageKeepsTheHomography)
{
    const Image ref = ts::makeSyntheticTexture(64, 64, 19);
    tr::HomographyTemplateTracker t(ref, 32, 32);
    t.setSearchRadius(5);
    const Image frame = ts::makeSyntheticTexture(100, 100, 21);
    float H[9];
    translation(500, -400, H);
    const float before[9] = {H[0], H[1], H[2], H[3], H[4], H[5], H[6], H[7], H[8]};
    float sim = 0.f;
    ASSERT_TRUE(t.track(frame, H, sim, 2));
    // No shift has anything to compare, so all of them score alike and none is preferred to the
    // start.
    for (float s : t.score)
        EXPECT_EQ(s, 4.f);
    EXPECT_EQ(sim, -1.f);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(H[i], before[i]);
}

TEST(TemplateTranslationSearch, RadiusAtOrBelowZeroLeavesTheSearchOff)
{
    const Image ref = ts::makeSyntheticTexture(64, 64, 23);
    tr::HomographyTemplateTracker t(ref, 32, 32);
    for (int r : {0, -3}) {
        t.setSearchRadius(r);
        EXPECT_EQ(t.getSearchRadius(), 0);
        EXPECT_TRUE(t.score.empty());
    }
}

TEST(TemplateTranslationSearch, CellSelectionMeetsTheQuota)
{
    // Adding the entries counts the chosen cells, as each holds 0 or 1.
    auto selected = [](const tr::HomographyTemplateTracker& t) {
        int n = 0;
        for (int c : t.searchCells)
            n += c;
        return n;
    };
    // Textured: more candidates than the quota, exactly the quota stays.
    const Image textured = ts::makeSyntheticTexture(128, 128, 25);
    tr::HomographyTemplateTracker a(textured, 32, 32);
    // A quarter of the cells: 32 * 32 / 4 = 256, and below 64 * 64 / 4 = 1024.
    EXPECT_EQ(selected(a), 256);
    // Texture-less: random filling up to the quota.
    const Image flat = uniformImage(64, 64, 90);
    tr::HomographyTemplateTracker b(flat, 64, 64);
    EXPECT_EQ(selected(b), 1024);
    // Draws stay inside the grid whatever the generator yields.
    trelvo::seedSharedRandom(0xFFFFFFFFu);
    tr::HomographyTemplateTracker c(flat, 8, 8);
    // Here the quota is 8 * 8 / 4 = 16; fewer cells are accepted, but not none.
    EXPECT_LE(selected(c), 16);
    EXPECT_GT(selected(c), 0);
}

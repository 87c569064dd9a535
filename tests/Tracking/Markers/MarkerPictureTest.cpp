// Picture-marker templates and the binary and grey matchers.
#include "Tracking/Markers/MarkerTemplate.h"
#include "Tracking/Markers/PictureMatching.h"
#include "tests/support/MarkerFrameRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

// Bottom-up copy (row 0 = bottom of the picture), as references are stored after reading.
graphics::Image bottomUp(const graphics::Image& img)
{
    graphics::Image out;
    out.convertToGray(img, true);
    return out;
}

// Model -> image mapping that makes the n x n patch over +-1/(2d) the image's
// own pixels placed at (ox, oy).
void identityPatch(int n, int d, float ox, float oy, float H[9])
{
    // Scale n * d takes a model coordinate of 1/(2d) to n/2 pixels, and the offset moves the
    // centre to n/2 + ox. With n = 32, d = 1 and ox = 0, x = -0.5 lands on 0 and x = 0.5 on 32.
    const float s = static_cast<float>(n * d);
    const float h[9] = {s, 0, 0.5f * n + ox, 0, s, 0.5f * n + oy, 0, 0, 1};
    std::copy(h, h + 9, H);
}

// Mixes two grey images pixel by pixel: t = 0 gives a, t = 1 gives b. The loops run over the size
// of a, so b must be at least as large. The added 0.5 turns the truncating cast into rounding. The
// result is marked bottom-up, like the pictures from bottomUp that go into it.
graphics::Image blend(const graphics::const_Image& a, const graphics::const_Image& b, float t)
{
    graphics::Image out(a.getWidth(), a.getHeight(), common::ECF_GRAY8);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            out.getData()[y * out.getStride() + x] = static_cast<unsigned char>(
                (1 - t) * a.getData()[y * a.getStride() + x] + t * b.getData()[y * b.getStride() + x] + 0.5f);
    out.setOriginIsUpperLeft(false);
    return out;
}

}  // namespace

TEST(MarkerTemplates, MeanVarianceAndPreparation)
{
    struct Case {
        std::vector<unsigned char> bytes;
        int mean, variance;
    };
    // The variance divides by n - 1 and uses the mean already rounded to an integer: {10, 20, 30}
    // gives (100 + 0 + 100) / 2 = 100. A single byte has n - 1 = 0 and must still give variance 0.
    const Case cases[] = {
        {{200}, 200, 0},
        {{0, 1}, 1, 1},          // mean 0.5 + 0.5 -> 1; ((0-1)^2 + 0) / 1
        {{10, 20, 30}, 20, 100},
        {{0, 0, 0, 255}, 64, 16256},  // 63.75 + 0.5 -> 64; (3*64^2 + 191^2) / 3 + 0.5
    };
    for (const Case& c : cases) {
        int mean = -1, variance = -1;
        byteMeanVariance(c.bytes.data(), static_cast<int>(c.bytes.size()), mean, variance);
        EXPECT_EQ(c.mean, mean);
        EXPECT_EQ(c.variance, variance);
    }
    // The picture is deliberately not square: both kinds of template are resampled to a fixed
    // square, 32 x 32 for binary and 64 x 64 for grey.
    const graphics::Image picture = bottomUp(ts::makeTestPicture(90, 70, 3));
    std::unique_ptr<MarkerTemplate> b(prepareMarkerTemplate(picture, 0.7f, true, 120));
    std::unique_ptr<MarkerTemplate> g(prepareMarkerTemplate(picture, 0.7f, false, 120));
    ASSERT_TRUE(b && g);
    EXPECT_EQ(32, b->getWidth());
    EXPECT_EQ(32, b->getHeight());
    EXPECT_EQ(64, g->getWidth());
    ASSERT_NE(nullptr, b->getBits());
    EXPECT_EQ(nullptr, g->getBits());
    // The bit is set only for a pixel strictly above the threshold, so a pixel of exactly 120
    // gives 0.
    for (int i = 0; i < 32 * 32; ++i)
        EXPECT_EQ(b->getPixels()[i] > 120 ? 1 : 0, b->getBits()[i]);
    EXPECT_GT(g->getVariance(), 100);
    graphics::Image rgb(4, 4, common::ECF_RGB8);
    // A reference that is not grey is refused with a null pointer, which callers have to check.
    EXPECT_EQ(nullptr, prepareMarkerTemplate(rgb, 0.5f, true, 120));
}

TEST(MarkerPictureMatching, BinaryNeedsNinetyPercentInsideAndFindsTheOrientation)
{
    const graphics::Image picture = bottomUp(ts::makeTestPicture(32, 32, 4));
    std::unique_ptr<MarkerTemplate> t(prepareMarkerTemplate(picture, 0.8f, true, 120));
    graphics::Image binary(32, 32, common::ECF_GRAY8);
    // The image under test is built from the template's own bits, 0 or 1 per pixel, so an
    // unshifted patch agrees in all 1024 samples and scores exactly 1.
    for (int i = 0; i < 32 * 32; ++i)
        binary.getData()[(i / 32) * binary.getStride() + i % 32] = t->getBits()[i];
    TemplateMap templates = {{3, t.get()}};
    unsigned char samples[1024];

    struct Case {
        float offset;  // patch shift in pixels: columns beyond the image fall outside
        int expected;
    };
    // 3 of 32 columns outside: 90.6 % inside; 4 columns: 87.5 %.
    const Case cases[] = {{0.0f, 3}, {-3.0f, 3}, {-4.0f, 0}, {4.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        float H[9], M[9];
        identityPatch(32, 1, c.offset, 0.0f, H);
        patchToImageMapping(H, 32, 1, M);
        // The scores start empty for each case, so the perfect score of the first case cannot
        // influence the shifted ones.
        PictureScores scores;
        int rotation = -1;
        // The matcher returns the key of the matching template, here 3, and 0 for no match.
        EXPECT_EQ(c.expected, matchBinaryTemplates(binary, M, templates, scores, samples, rotation));
        if (c.offset == 0.0f) {
            EXPECT_EQ(1.0f, scores[3]);
            EXPECT_EQ(0, rotation);
        }
    }
    // The patch turned by two quarter turns matches in orientation 2.
    graphics::Image turned(32, 32, common::ECF_GRAY8);
    // Reversing both rows and columns is a half turn. The expected orientation 2 is therefore the
    // same whichever way quarter turns are counted.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            turned.getData()[y * turned.getStride() + x] = binary.getData()[(31 - y) * binary.getStride() + 31 - x];
    float H[9], M[9];
    identityPatch(32, 1, 0.0f, 0.0f, H);
    patchToImageMapping(H, 32, 1, M);
    PictureScores scores;
    int rotation = -1;
    EXPECT_EQ(3, matchBinaryTemplates(turned, M, templates, scores, samples, rotation));
    EXPECT_EQ(2, rotation);
}

TEST(MarkerPictureMatching, GreyThresholdUniformPatchAndSecondQuad)
{
    const graphics::Image picture = bottomUp(ts::makeTestPicture(64, 64, 5));
    const graphics::Image other = bottomUp(ts::makeTestPicture(64, 64, 99));
    // Threshold 0 lets the matcher accept the blends whose score is being measured. The stricter
    // thresholds are tested further down with templates of their own.
    std::unique_ptr<MarkerTemplate> t(prepareMarkerTemplate(picture, 0.0f, false, 120));
    graphics::Image patch(64, 64, common::ECF_GRAY8);
    float H[9], M[9];
    identityPatch(64, 1, 0.0f, 0.0f, H);
    patchToImageMapping(H, 64, 1, M);
    TemplateMap templates = {{1, t.get()}};

    // Score of a blend of the template picture and another one, found near 0.94.
    auto scoreOf = [&](const graphics::Image& img) {
        PictureScores scores;
        int rotation = 0;
        matchGreyTemplates(img, M, templates, scores, patch, rotation);
        // With no stored score the lambda gives -2, which is lower than the -1 of a uniform patch.
        // The search below then treats the blend as too far from the template.
        return scores.count(1) ? scores[1] : -2.0f;
    };
    float lo = 0.0f, hi = 1.0f, score = 0.0f;
    graphics::Image mixed;
    // Bisection on the blend weight: more of the other picture lowers the score. A score above
    // 0.942 moves the lower end up, one below 0.938 moves the upper end down, and anything between
    // ends the search. The image left in mixed is reused by the later checks.
    for (int i = 0; i < 30; ++i) {
        const float mid = 0.5f * (lo + hi);
        mixed = blend(picture, other, mid);
        score = scoreOf(mixed);
        if (score > 0.942f)
            lo = mid;
        else if (score < 0.938f)
            hi = mid;
        else
            break;
    }
    // The tolerance is a little wider than the 0.002 half width of the accepted band, so float
    // rounding at its edge does not fail the test.
    ASSERT_NEAR(0.94f, score, 0.0021f);
    struct Case {
        float threshold;
        int expected;
    };
    graphics::Image tplImg(64, 64, common::ECF_GRAY8);
    std::copy(t->getPixels(), t->getPixels() + 64 * 64, tplImg.getData());
    // Both templates hold the same pixels and see the same patch scoring about 0.94, so the
    // threshold alone decides: 0.95 refuses it and 0.93 accepts it.
    for (const Case& c : {Case{0.95f, 0}, Case{0.93f, 1}}) {
        MarkerTemplate strict(tplImg, c.threshold, false, 120);
        TemplateMap one = {{1, &strict}};
        PictureScores scores;
        int rotation = 0;
        EXPECT_EQ(c.expected, matchGreyTemplates(mixed, M, one, scores, patch, rotation)) << c.threshold;
    }

    // Uniform patch: -1 against every template, never a match, no score stored.
    graphics::Image flat(64, 64, common::ECF_GRAY8);
    flat.fill(128);
    flat.setOriginIsUpperLeft(false);
    // A threshold of -5 lies below the -1 of a uniform patch. A plain comparison with the
    // threshold would accept it, so the expected 0 has to come from a separate rule for uniform
    // patches.
    MarkerTemplate lenient(tplImg, -5.0f, false, 120);
    TemplateMap lenientMap = {{1, &lenient}};
    PictureScores scores;
    int rotation = 0;
    EXPECT_EQ(0, matchGreyTemplates(flat, M, lenientMap, scores, patch, rotation));
    EXPECT_TRUE(scores.empty());

    // Two quads of one frame: the second is taken only when it scores higher.
    PictureScores frameScores;
    // The three calls share frameScores, as the quads of one frame do, so their order matters. The
    // full picture sets the best score, then the blend loses to it, and last the same picture only
    // equals it.
    EXPECT_EQ(1, matchGreyTemplates(picture, M, templates, frameScores, patch, rotation));
    const float first = frameScores[1];
    EXPECT_EQ(0, matchGreyTemplates(mixed, M, templates, frameScores, patch, rotation));
    EXPECT_EQ(first, frameScores[1]);
    EXPECT_EQ(0, matchGreyTemplates(picture, M, templates, frameScores, patch, rotation));  // equal is not higher
}

TEST(MarkerPictureMatching, UpperLeftGreyFramesMatchLikeTheirBottomUpTwin)
{
    const graphics::Image picture = bottomUp(ts::makeTestPicture(64, 64, 6));
    std::unique_ptr<MarkerTemplate> t(prepareMarkerTemplate(picture, 0.5f, false, 120));
    TemplateMap templates = {{2, t.get()}};
    graphics::Image patch(64, 64, common::ECF_GRAY8);
    float H[9], M[9];
    identityPatch(64, 1, 0.0f, 0.0f, H);
    patchToImageMapping(H, 64, 1, M);
    // The same picture with its rows stored in reverse and the origin flag set to match. A matcher
    // that ignored the flag would see a mirrored picture, which no quarter turn can bring back.
    graphics::Image rows(64, 64, common::ECF_GRAY8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            rows.getData()[y * rows.getStride() + x] = picture.getData()[(63 - y) * picture.getStride() + x];
    rows.setOriginIsUpperLeft(true);
    for (const graphics::Image* img : std::initializer_list<const graphics::Image*>{&picture, &rows}) {
        PictureScores scores;
        int rotation = -1;
        EXPECT_EQ(2, matchGreyTemplates(*img, M, templates, scores, patch, rotation));
        EXPECT_EQ(0, rotation);
        EXPECT_GT(scores[2], 0.9f);
    }
}

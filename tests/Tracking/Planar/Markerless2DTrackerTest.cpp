#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Camera/CameraModel.h"
#include "Common/Math/FloatArray.h"
#include "Tracking/EdgeBased/Pose/PlanarPose.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Math/RandomUtils.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/Homography.h"
#include "Tracking/Planar/Markerless2DTracker.h"
#include "Tracking/Planar/PlanarTargetPose.h"
#include "tests/support/PlanarSequence.h"

namespace tr = trelvo::tracking;
namespace ts = trelvo::testsupport;
using trelvo::graphics::Image;

namespace {

// Corners of the target in the image from a pose (object corners projected).
void cornersFromPose(const trelvo::MobileCamera& cam, const float* pose, float w, float h, float* out)
{
    const float X[4] = {w / 2, -w / 2, -w / 2, w / 2};
    const float Y[4] = {h / 2, h / 2, -h / 2, -h / 2};
    for (int i = 0; i < 4; ++i) {
        const float Z = 0.f;
        ASSERT_TRUE(cam.projectWithPose(&out[2 * i], &out[2 * i + 1], &X[i], &Y[i], &Z, pose));
    }
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

struct Fixture {
    ts::PlanarSequence seq;
    tr::FeatureMatcher matcher;
    tr::RansacHomographyEstimator estimator{400};
    tr::FeatureExtractor extractor{3, 0};
    tr::FeatureContainer<tr::Feature2D> referenceFeatures{3, 2000};
    tr::FeatureContainer<tr::Feature2D> cameraFeatures{3, 2000};

    explicit Fixture(const ts::PlanarSequenceOptions& o = ts::PlanarSequenceOptions()) : seq(o)
    {
        extractor.extractMultiViewFeatures(seq.reference(), referenceFeatures, 300, 0, 0.f, nullptr, false);
    }
    std::unique_ptr<tr::Markerless2DTracker> makeTracker(float threshold)
    {
        std::unique_ptr<tr::Markerless2DTracker> t(
            new tr::Markerless2DTracker(&estimator, &matcher, threshold, 5, 5, 32, 64, 1));
        t->setCamera(seq.camera());
        t->setReference(seq.reference(), seq.options().targetWidth, seq.options().targetHeight, referenceFeatures);
        return t;
    }
    void extract(const Image& frame)
    {
        trelvo::graphics::ImagePyramid pyramid(frame.getWidth(), frame.getHeight(), 4, 1.5f, 1);
        pyramid.build(frame);
        extractor.extractFeaturesPerLevel(pyramid, cameraFeatures, 316, nullptr, 1.f, 1);
    }
};

}  // namespace

TEST(PlanarTargetPose, RecoversThePoseOfAKnownHomography)
{
    const ts::PlanarSequence seq;
    const auto& o = seq.options();
    tr::PlanarTargetPose p(o.targetWidth, o.targetHeight, o.referenceWidth, o.referenceHeight);
    EXPECT_FLOAT_EQ(p.pixelsPerUnit[0], 1.6f);
    EXPECT_FLOAT_EQ(p.center[0], 159.5f);
    EXPECT_FLOAT_EQ(p.imageCorners[0], 319.5f);
    EXPECT_FLOAT_EQ(p.objectCorners[1], 75.f);
    for (int k : {0, 40, 120}) {
        float H[9], truth[16], pose[16];
        seq.homographyFromBottom(k, H);
        seq.pose(k, truth);
        p.computePose(seq.camera(), H, pose);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(pose[4 * i + j], truth[4 * i + j], j == 3 ? 0.05f : 1e-4f) << k << " " << i << j;
        float c[8], g[8];
        p.getCorners(c);
        seq.cornersFromBottom(k, g);
        EXPECT_LT(ts::maxCornerError(c, g), 1e-3);
    }
}

// A pinhole model that cannot normalise pixels right of a column.
class RefusingModel : public trelvo::PinholeCameraModel {
public:
    float limit = 1e9f;
    bool imageToNormalized(const Eigen::Vector2f& pixel, Eigen::Vector2f& normalized) const override
    {
        return pixel.x() <= limit && PinholeCameraModel::imageToNormalized(pixel, normalized);
    }
    trelvo::ICameraModel* clone() const override { return new RefusingModel(*this); }
};

TEST(PlanarTargetPose, AnUnnormalisableCornerKeepsTheDecomposedPose)
{
    const ts::PlanarSequence seq;
    const auto& o = seq.options();
    float H[9], truth[9];
    seq.homography(30, truth);
    // A slightly non-rigid homography: the refinement moves the pose.
    const float skew[9] = {1.f, 0.01f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};
    trelvo::math::multiply3x3(truth, skew, H);
    float decomposed[16], M[9];
    tr::PlanarTargetPose reference(o.targetWidth, o.targetHeight, o.referenceWidth, o.referenceHeight);
    tr::homographyToCameraFrame(H, seq.camera(), reference.pixelsPerUnit, reference.center, M);
    tr::poseFromHomography(M, decomposed);

    trelvo::MobileCamera refusing = seq.camera();
    RefusingModel model;
    model.init(refusing.fx, refusing.fy, refusing.cx, refusing.cy);
    for (float limit : {1e9f, 0.f}) {
        model.limit = limit;
        refusing.setCameraModel(model);
        tr::PlanarTargetPose p(o.targetWidth, o.targetHeight, o.referenceWidth, o.referenceHeight);
        float pose[16];
        p.computePose(refusing, H, pose);
        bool same = true;
        for (int i = 0; i < 16; ++i)
            same = same && pose[i] == decomposed[i];
        EXPECT_EQ(same, limit == 0.f) << limit;  // refined only when every corner converts
        for (float v : pose)
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(PlanarTargetPose, CentreOnThePrincipalPointGivesAnAxialTranslation)
{
    const trelvo::MobileCamera cam(500.f, 500.f, 319.5f, 239.5f, 640, 480);
    tr::PlanarTargetPose p(100.f, 100.f, 101, 101);
    // A pure scale about the reference centre (50, 50) onto (319.5, 239.5).
    const float s = 2.f;
    const float H[9] = {s, 0, 319.5f - s * 50.f, 0, s, 239.5f - s * 50.f, 0, 0, 1};
    float pose[16];
    p.computePose(cam, H, pose);
    EXPECT_NEAR(pose[3], 0.f, 1e-3f);
    EXPECT_NEAR(pose[7], 0.f, 1e-3f);
    EXPECT_LT(pose[11], 0.f);  // in front of a camera looking along -z
}

TEST(Markerless2DTracker, DetectionNeedsMoreThanFourMatches)
{
    Fixture f;
    auto t = f.makeTracker(0.7f);
    trelvo::math::FMatrix pose(4, 4);
    // Four camera features copied from the reference: at most 4 matches.
    tr::FeatureContainer<tr::Feature2D> few(3, 2000);
    for (int i = 0; i < 4; ++i)
        few.features.push_back(f.referenceFeatures[i * 7]);
    const Image frame = f.seq.render(0);
    EXPECT_FALSE(t->detectAndTrack(frame, few, pose));
    EXPECT_EQ(t->getSimilarity(), -1.f);
    tr::FeatureContainer<tr::Feature2D> none(3, 2000);
    EXPECT_FALSE(t->detect(none));
}

TEST(Markerless2DTracker, SimilarityEqualToTheThresholdIsAccepted)
{
    Fixture f;
    const Image frame = f.seq.render(5);
    float truth[9];
    f.seq.homography(5, truth);
    truth[2] += 1.5f;
    auto run = [&](float threshold, float& similarity) {
        trelvo::seedSharedRandom(1234);  // same search cells every time
        auto t = f.makeTracker(threshold);
        t->setConfirmMargin(0.f);  // one refinement: its similarity is compared
        t->setHomography(truth);
        trelvo::math::FMatrix pose(4, 4);
        const bool ok = t->track(frame, pose);
        similarity = t->getSimilarity();
        return ok;
    };
    float s = 0.f;
    ASSERT_TRUE(run(-1.f, s));
    ASSERT_GT(s, 0.5f);
    float again = 0.f;
    EXPECT_TRUE(run(s, again));
    EXPECT_EQ(again, s);
    EXPECT_FALSE(run(std::nextafter(s, 2.f), again));
}

// A result just at the threshold is refined a second time; a second pass that
// ends a rounding step lower must not refuse what the first accepted, and the
// better correlated of the two passes is the one kept.
TEST(Markerless2DTracker, TheSecondRefinementKeepsTheBetterPass)
{
    Fixture f;
    const int k = 5;
    const Image frame = f.seq.render(k);
    const float starts[][2] = {{1.5f, 0.f}, {-2.f, 1.f}, {0.5f, -2.5f}, {3.f, 2.f}, {-1.f, -1.f}, {2.5f, -0.5f}};
    int lowerSecond = 0;
    for (const auto& start : starts) {
        float H[9];
        f.seq.homography(k, H);
        H[2] += start[0];
        H[5] += start[1];
        // The two passes on their own, without a threshold.
        trelvo::seedSharedRandom(1234);
        auto probe = f.makeTracker(-1.f);
        probe->setHomography(H);
        ASSERT_TRUE(probe->refine(frame));
        const float first = probe->getSimilarity();
        float firstH[9];
        std::memcpy(firstH, probe->getHomography().data, sizeof firstH);
        ASSERT_TRUE(probe->refine(frame));
        const float second = probe->getSimilarity();
        lowerSecond += second < first;
        // The threshold at the first pass's similarity: accepted with the better pass.
        trelvo::seedSharedRandom(1234);
        auto t = f.makeTracker(first);
        t->setHomography(H);
        trelvo::math::FMatrix pose(4, 4);
        ASSERT_TRUE(t->track(frame, pose)) << "start " << start[0] << ", " << start[1] << ": first " << first
                                          << ", second " << second;
        EXPECT_EQ(t->getSimilarity(), std::max(first, second));
        if (second < first) {
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(t->getHomography().data[i], firstH[i]);
        }
    }
    EXPECT_GT(lowerSecond, 0) << "no start whose second pass correlates lower";
}

// The reference drawn through H onto a grey frame (bilinear, rows from the top).
Image warpedReference(const Image& reference, const float* H, int width, int height)
{
    Image out(width, height, trelvo::common::ECF_GRAY8);
    out.fill(128);
    float Hi[9];
    trelvo::math::invert3x3(H, Hi);
    const int rw = reference.getWidth(), rh = reference.getHeight();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float u, v;
            tr::applyHomography(static_cast<float>(x), static_cast<float>(y), &u, &v, Hi);
            if (!(u >= 0.f && v >= 0.f && u < rw - 1 && v < rh - 1))
                continue;
            const int iu = static_cast<int>(u), iv = static_cast<int>(v);
            const float fu = u - iu, fv = v - iv;
            const unsigned char* r0 = reference.getData() + iv * reference.getStride() + iu;
            const unsigned char* r1 = r0 + reference.getStride();
            const float p = (1 - fv) * ((1 - fu) * r0[0] + fu * r0[1]) + fv * ((1 - fu) * r1[0] + fu * r1[1]);
            out.getData()[y * out.getStride() + x] = static_cast<unsigned char>(p + 0.5f);
        }
    return out;
}

// A picture that correlates perfectly under a homography no view of the flat
// target gives (one corner pulled out of the rectangle's perspective, as a
// repetitive picture matched with a neighbouring part of itself does) is not
// reported; the same picture drawn through a true view is. That holds as
// well where the pulled corner lands outside the picture, and a true view
// with a corner outside the picture is still compared and reported.
TEST(Markerless2DTracker, AHomographyNoViewOfTheTargetExplainsIsRefused)
{
    Fixture f;
    const int k = 12;
    const auto& o = f.seq.options();
    float truth[9], corners[8];
    f.seq.homography(k, truth);
    f.seq.corners(k, corners);
    const float w = static_cast<float>(o.referenceWidth), h = static_cast<float>(o.referenceHeight);
    const float box[8] = {w - 0.5f, h - 0.5f, -0.5f, h - 0.5f, -0.5f, -0.5f, w - 0.5f, -0.5f};
    struct Case {
        const char* name;
        float pull;    // pixels the first corner moves away from the centre
        bool outside;  // the view shifted so that its rightmost corner lies 15 px right of the picture
        bool reported;
    };
    const Case cases[] = {{"true view", 0.f, false, true},
                          {"corner pulled 25 px", 25.f, false, false},
                          {"corner pulled 40 px", 40.f, false, false},
                          {"true view, a corner outside the picture", 0.f, true, true},
                          {"corner pulled 40 px, outside the picture", 40.f, true, false},
                          {"corner pulled 200 px, outside the picture", 200.f, true, false}};
    for (const Case& c : cases) {
        float moved[8];
        std::memcpy(moved, corners, sizeof moved);
        if (c.outside) {
            const float right = std::max(std::max(corners[0], corners[2]), std::max(corners[4], corners[6]));
            for (int i = 0; i < 4; ++i)
                moved[2 * i] += static_cast<float>(o.width) + 14.5f - right;
        }
        const float cx = (moved[0] + moved[2] + moved[4] + moved[6]) / 4;
        const float cy = (moved[1] + moved[3] + moved[5] + moved[7]) / 4;
        const float dx = moved[0] - cx, dy = moved[1] - cy, d = std::hypot(dx, dy);
        moved[0] += c.pull * dx / d;
        moved[1] += c.pull * dy / d;
        float H[9];
        ASSERT_TRUE(tr::computeHomography(box, moved, 4, H));
        tr::normalizeHomography(H);
        const Image frame = warpedReference(f.seq.reference(), H, o.width, o.height);
        trelvo::seedSharedRandom(1234);
        auto t = f.makeTracker(0.7f);
        t->setHomography(H);
        trelvo::math::FMatrix pose(4, 4);
        const bool reported = t->track(frame, pose);
        EXPECT_GT(t->getSimilarity(), 0.9f) << c.name;
        EXPECT_EQ(reported, c.reported) << c.name << ": corner residual " << t->getCornerResidual() << " px";
        EXPECT_GE(t->getCornerResidual(), 0.f) << c.name << ": the corners were not compared";
        // (The shifted view is one only up to a few pixels.)
        if (c.reported && !c.outside) {
            EXPECT_LT(t->getCornerResidual(), 1.f) << c.name;
        }
    }
}

TEST(Markerless2DTracker, RejectedRefinementKeepsTheHomography)
{
    Fixture f;
    auto t = f.makeTracker(0.99999f);
    float H[9];
    f.seq.homography(3, H);
    t->setHomography(H);
    trelvo::math::FMatrix pose(4, 4);
    const Image blank = [] {
        Image i(640, 480, trelvo::common::ECF_GRAY8);
        i.fill(77);
        return i;
    }();
    EXPECT_FALSE(t->track(blank, pose));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t->getHomography().data[i], H[i]);
}

TEST(Markerless2DTracker, OddImageSizesTrack)
{
    ts::PlanarSequenceOptions o;
    o.width = 641;
    o.height = 481;
    Fixture f(o);
    auto t = f.makeTracker(0.7f);
    const Image frame = f.seq.render(20);
    f.extract(frame);
    trelvo::math::FMatrix pose(4, 4);
    ASSERT_TRUE(t->detectAndTrack(frame, f.cameraFeatures, pose));
    float c[8], g[8];
    t->getCorners(c);
    f.seq.corners(20, g);
    EXPECT_LT(ts::maxCornerError(c, g), 2.0);
}

// The whole sequence: detection from scratch, tracking through blur and a
// lighting change, loss while the target is away and re-detection.
TEST(Markerless2DTracker, TracksTheSyntheticSequence)
{
    Fixture f;
    auto t = f.makeTracker(0.7f);
    const auto& o = f.seq.options();
    bool tracked = false;
    int firstFound = -1, refound = -1;
    std::vector<double> errors, early, late;
    for (int k = 0; k < f.seq.size(); ++k) {
        const Image frame = f.seq.render(k);
        trelvo::math::FMatrix pose(4, 4);
        bool ok = tracked && t->track(frame, pose);
        if (!ok) {
            f.extract(frame);
            ok = t->detectAndTrack(frame, f.cameraFeatures, pose);
        }
        tracked = ok;
        if (!ok)
            continue;
        EXPECT_TRUE(f.seq.targetTouchesView(k)) << "pose while the target is away, frame " << k;
        if (firstFound < 0)
            firstFound = k;
        if (refound < 0 && k >= o.awayEnd)
            refound = k;
        if (!f.seq.targetInView(k))
            continue;
        float c[8], g[8];
        cornersFromPose(f.seq.camera(), pose.data, o.targetWidth, o.targetHeight, c);
        f.seq.cornersFromBottom(k, g);
        const double e = ts::maxCornerError(c, g);
        errors.push_back(e);
        (k < 100 ? early : late).push_back(e);
    }
    const double median = percentile(errors, 0.5), p95 = percentile(errors, 0.95);
    RecordProperty("median_px", std::to_string(median));
    RecordProperty("p95_px", std::to_string(p95));
    std::printf("corner error: median %.3f px, 95th %.3f px over %zu frames\n", median, p95, errors.size());
    EXPECT_EQ(firstFound, 0);
    int back = o.awayEnd;
    while (back < f.seq.size() && !f.seq.targetInView(back))
        ++back;
    EXPECT_GE(refound, o.awayEnd);
    EXPECT_LE(refound, back + 3);
    EXPECT_GT(errors.size(), size_t(0.75 * f.seq.size()));
    EXPECT_LT(median, 1.0);
    EXPECT_LT(p95, 3.0);
    // No drift: the late part is no worse than the early part.
    EXPECT_LT(percentile(late, 0.5), percentile(early, 0.5) + 0.5);
}

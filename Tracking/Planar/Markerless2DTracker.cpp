#include "Tracking/Planar/Markerless2DTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Math/FloatArray.h"
#include "Common/Images/ImageGeometry.h"
#include "Tracking/Features/Homography.h"

namespace trelvo {
namespace tracking {

namespace {

// Full image -> half-size image and back.
const float kToHalf[9] = {0.5f, 0.f, -0.25f, 0.f, 0.5f, 0.25f, 0.f, 0.f, 1.f};
const float kToFull[9] = {2.f, 0.f, 0.5f, 0.f, 2.f, -0.5f, 0.f, 0.f, 1.f};

// Least share of the fine template's cells inside the image for a refinement to count.
const float kLeastCoverage = 0.25f;

// A homography whose corners lie further than this from the target's corners
// projected with the pose made of it (pixels, or this share of the longest
// side of its quadrilateral when that is more) shows no view of the flat
// target: a correlation with the wrong part of a repetitive picture.
const float kLeastResidualLimit = 5.f;
const float kResidualShare = 0.03f;

// A second refinement that ends this little below the threshold differs from
// the first only by rounding; further below, it has moved off the target.
const float kConfirmTolerance = 1e-4f;

// A target partly outside the image is refined again from the result until a
// pass moves none of its corners (those outside the image included) further
// than this (pixels); after this many passes without that the result is
// refused. The cells inside the image hardly fix where the rest of the target
// lies: a refinement that stopped short (started from a detection of few
// matches, or after a fast move) correlates nearly as well as the settled one
// while its hidden corners, and the pose, are far off.
const float kSettledMove = 1.f;
const int32_t kSettlePasses = 3;

// Row r of an image of the given height <-> row height - 1 - r (its own inverse).
void rowReversal(int32_t height, float* F)
{
    const float f[9] = {1.f, 0.f, 0.f, 0.f, -1.f, static_cast<float>(height - 1), 0.f, 0.f, 1.f};
    for (int i = 0; i < 9; ++i)
        F[i] = f[i];
}

}  // namespace

Markerless2DTracker::Markerless2DTracker(RansacHomographyEstimator* homographyEstimator_,
                                         FeatureMatcher* featureMatcher_, float similarityThreshold_,
                                         int32_t maxIterations_, int32_t searchRadius_, int32_t coarseDiameter_,
                                         int32_t fineDiameter_, int32_t targetId_)
    : maxIterations(maxIterations_), searchRadius(searchRadius_), coarseDiameter(coarseDiameter_),
      fineDiameter(fineDiameter_), homography(3, 3), featureMatcher(featureMatcher_),
      homographyEstimator(homographyEstimator_), similarityThreshold(similarityThreshold_), similarity(-1.f),
      targetId(targetId_)
{
    homography.setDiagonal(1.f);
    for (float& c : corners)
        c = 0.f;
}

Markerless2DTracker::~Markerless2DTracker() = default;

void Markerless2DTracker::setCamera(const MobileCamera& camera_)
{
    camera = camera_;
}

void Markerless2DTracker::setReference(const graphics::const_Image& referenceImage, float widthUnits,
                                       float heightUnits, const FeatureContainer<Feature2D>& features)
{
    setReferenceFeatures(features);
    prepareTrackers(referenceImage, widthUnits, heightUnits);
}

void Markerless2DTracker::setReferenceFeatures(const FeatureContainer<Feature2D>& features)
{
    std::unique_ptr<FeatureContainer<Feature2D>> copy(new FeatureContainer<Feature2D>(features.descriptorType, 2000));
    copy->features = features.features;
    copy->capacity = features.capacity;
    copy->descriptorType = features.descriptorType;
    copy->fixCapacityToSize();
    referenceFeatures = std::move(copy);
}

void Markerless2DTracker::prepareTrackers(const graphics::const_Image& referenceImage, float widthUnits,
                                          float heightUnits)
{
    coarseTracker.reset();
    fineTracker.reset();
    coarseTracker.reset(new HomographyTemplateTracker(referenceImage, coarseDiameter, coarseDiameter));
    fineTracker.reset(new HomographyTemplateTracker(referenceImage, fineDiameter, fineDiameter));
    coarseTracker->setSearchRadius(searchRadius);
    pose.reset(new PlanarTargetPose(widthUnits, heightUnits, referenceImage.getWidth(), referenceImage.getHeight()));
}

bool Markerless2DTracker::detect(const FeatureContainer<Feature2D>& cameraFeatures)
{
    if (!referenceFeatures || !featureMatcher || !homographyEstimator)
        return false;
    featureMatcher->clear();
    featureMatcher->match(*referenceFeatures, cameraFeatures);
    if (featureMatcher->count <= 4)
        return false;
    correspondences.assign(featureMatcher->matches, featureMatcher->matches + featureMatcher->count);
    // A camera feature is one observation, however many reference features
    // (the copies of one corner from the foreshortened views and smaller
    // scales, or the many that resemble a strong background corner) picked
    // it: otherwise a homography that folds the target onto a few
    // background corners gathers the support of all their matches.
    keepBestMatchPerQueryFeature(correspondences);
    if (correspondences.size() <= 4)
        return false;
    float H[9];
    std::memcpy(H, homography.data, sizeof H);
    const bool found = homographyEstimator->estimate(correspondences, H, 16.f);
    homography.setFromArray(H);
    return found;
}

bool Markerless2DTracker::refine(const graphics::const_Image& image)
{
    if (!coarseTracker || !fineTracker)
        return false;
    const int32_t hw = image.getWidth() / 2;
    const int32_t hh = image.getHeight() / 2;
    if (!halfImage || halfImage->getWidth() != hw || halfImage->getHeight() != hh)
        halfImage.reset(new graphics::Image(hw, hh, common::ECF_GRAY8));
    graphics::resizeImage(image, *halfImage);

    float Hc[9];
    math::multiply3x3(kToHalf, homography.data, Hc);
    if (!coarseTracker->track(*halfImage, Hc, similarity, maxIterations))
        return false;
    float Hf[9];
    math::multiply3x3(kToFull, Hc, Hf);
    if (!fineTracker->track(image, Hf, similarity, maxIterations))
        return false;
    if (similarity < similarityThreshold)
        return false;
    // A correlation over a sliver of the target says nothing about the rest:
    // the homography, and the pose, of a target mostly outside the image are
    // not trusted.
    if (fineTracker->getCoverage() < kLeastCoverage)
        return false;
    homography.setFromArray(Hf);
    return true;
}

bool Markerless2DTracker::isRigidView() const
{
    if (cornerResidual < 0.f)
        return true;  // a corner outside the camera model: nothing to compare
    float longest = 0.f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const float side = std::hypot(corners[2 * j] - corners[2 * i], corners[2 * j + 1] - corners[2 * i + 1]);
        longest = std::max(longest, side);
    }
    return cornerResidual <= std::max(kLeastResidualLimit, kResidualShare * longest);
}

void Markerless2DTracker::computePose(int32_t imageHeight, math::FMatrix& poseOut)
{
    // The homography between the pictures with their rows counted from the
    // bottom: F(camera) H F(reference). The camera model's y axis points up
    // those rows, and so does the target's.
    float Fc[9], Fr[9], t[9], Hb[9];
    rowReversal(imageHeight, Fc);
    rowReversal(pose->imageHeight, Fr);
    math::multiply3x3(Fc, homography.data, t);
    math::multiply3x3(t, Fr, Hb);
    if (poseOut.rows != 4 || poseOut.cols != 4)
        poseOut.resize(4, 4);
    pose->computePose(camera, Hb, poseOut.data);
    cornerResidual = pose->cornerResidual(camera, poseOut.data);
    for (int i = 0; i < 4; ++i)
        applyHomography(pose->imageCorners[2 * i], pose->imageCorners[2 * i + 1], &corners[2 * i], &corners[2 * i + 1],
                        homography.data);
}

bool Markerless2DTracker::confirm(const graphics::const_Image& image)
{
    // A result that only just passes may have stopped short of the target
    // (a few pixels off at the corners, or degrees off after a fast move):
    // it is refined once more from where it stopped and must pass again. Of
    // the two passes the better correlated one is kept.
    if (similarity >= similarityThreshold + confirmMargin)
        return true;
    const float first = similarity;
    float firstHomography[9];
    std::memcpy(firstHomography, homography.data, sizeof firstHomography);
    const bool passed = refine(image);
    if (passed && similarity >= first)
        return true;
    const bool diverged = !passed && !(similarity >= similarityThreshold - kConfirmTolerance &&
                                       fineTracker->getCoverage() >= kLeastCoverage);
    homography.setFromArray(firstHomography);
    similarity = first;
    return !diverged;
}

float Markerless2DTracker::largestCornerMove(const float* from, const float* to) const
{
    float largest = 0.f;
    for (int i = 0; i < 4; ++i) {
        float ax, ay, bx, by;
        applyHomography(pose->imageCorners[2 * i], pose->imageCorners[2 * i + 1], &ax, &ay, from);
        applyHomography(pose->imageCorners[2 * i], pose->imageCorners[2 * i + 1], &bx, &by, to);
        const float d = std::hypot(ax - bx, ay - by);
        if (!(d <= largest))
            largest = d;  // a distance that is not finite stays
    }
    return largest;
}

bool Markerless2DTracker::settle(const graphics::const_Image& image)
{
    if (!fineTracker || !pose || fineTracker->getCoverage() >= 1.f)
        return true;
    for (int32_t pass = 0; pass < kSettlePasses; ++pass) {
        const float before = similarity;
        float previous[9];
        std::memcpy(previous, homography.data, sizeof previous);
        if (!refine(image)) {
            // From the result the refinement leaves the target.
            similarity = before;
            return false;
        }
        const float move = largestCornerMove(previous, homography.data);
        if (move <= kSettledMove) {
            if (similarity < before) {
                homography.setFromArray(previous);
                similarity = before;
            }
            return true;
        }
        if (!(similarity > before)) {
            // A long step without a better correlation: no minimum nearby.
            homography.setFromArray(previous);
            similarity = before;
            return false;
        }
    }
    return false;
}

bool Markerless2DTracker::track(const graphics::const_Image& image, math::FMatrix& poseOut)
{
    if (!refine(image) || !confirm(image) || !settle(image))
        return false;
    computePose(image.getHeight(), poseOut);
    return isRigidView();
}

bool Markerless2DTracker::detectAndTrack(const graphics::const_Image& image,
                                         const FeatureContainer<Feature2D>& cameraFeatures, math::FMatrix& poseOut)
{
    if (!detect(cameraFeatures) || !refine(image) || !confirm(image) || !settle(image))
        return false;
    computePose(image.getHeight(), poseOut);
    return isRigidView();
}

void Markerless2DTracker::getCorners(float* out) const
{
    for (int i = 0; i < 8; ++i)
        out[i] = corners[i];
}

}  // namespace tracking
}  // namespace trelvo

/*
 * Turns images into described point features. The extract calls build a 1.5-step pyramid, split
 * the requested count over its levels, detect FAST corners per level as keypoints in
 * full-resolution coordinates, and then describe those keypoints into a container. Other entry
 * points add features from squeezed views or reduced scales, describe one given feature again, or
 * drop features without support on a neighbouring level. The calls share the orientation mode,
 * which some replace for their duration, and the per-level model sizes, which they clear before
 * detecting, so one extractor should not run two extractions at once.
 */
#include "Tracking/Features/FeatureExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Common/Images/BoxFilter.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Features/OrientationTable.h"
#include "Tracking/Features/RepresentativeFeatureSetFinder.h"

namespace trelvo {
namespace tracking {

namespace {

// Level l has scale 1.5^l: level 2 has scale 2.25, inverse about 0.4444 and squared scale 5.0625.
struct LevelScales {
    float scale[8];
    float inverse[8];
    float squared[8];
};

// The table is built on the first call, so the constants below can be initialised from it whatever
// the order of static initialisation.
const LevelScales& levelScales()
{
    static const LevelScales s = [] {
        LevelScales t{};
        for (int l = 0; l < 8; ++l) {
            t.scale[l] = l == 0 ? 1.0f : l == 1 ? 1.5f : std::pow(1.5f, static_cast<float>(l));
            t.inverse[l] = l == 0 ? 1.0f : l == 1 ? 0.6666667f : std::pow(0.6666667f, static_cast<float>(l));
            t.squared[l] = t.scale[l] * t.scale[l];
        }
        return t;
    }();
    return s;
}

// Must not exceed the eight entries of the scale tables, since levels below this limit index them
// directly.
constexpr int kMaxLevels = 8;

// The two overloads hide how the containers store their entries, so the templates below can add to
// either one. A full container gives null, which callers have to check.
Feature2D* addFeature(FeatureContainer<Feature2D>& c)
{
    auto it = c.add();
    return it == c.end() ? nullptr : &*it;
}

Feature3D* addFeature(UniqueFeatureContainer<Feature3D>& c)
{
    auto it = c.add();
    return it == c.end() ? nullptr : &it->second;
}

// Together with the overload for map entries this lets a range loop over either container reach
// the feature itself.
Feature2D& featureOf(Feature2D& f)
{
    return f;
}

Feature3D& featureOf(std::pair<const UniqueFeatureContainer<Feature3D>::Key, Feature3D>& entry)
{
    return entry.second;
}

// Only ever raises the limit, leaving room for about 30 percent more features than requested.
template <class Container>
void raiseCapacity(Container& container, int32_t requested)
{
    // The product is cut to an integer, and 1.3f lies slightly below 1.3, so a request of 1000
    // gives 1299.
    const int32_t cap = static_cast<int32_t>(static_cast<double>(requested) * static_cast<double>(1.3f));
    if (cap > container.capacity)
        container.setCapacity(cap);
}

// Closes the gaps in one pass and keeps the order of the survivors. With alive = 1, 0, 1 the
// feature at index 2 goes to index 1 and the tail from index 2 is erased. alive must have one
// entry per feature.
void eraseDead(FeatureContainer<Feature2D>& container, const std::vector<char>& alive)
{
    std::size_t w = 0;
    for (std::size_t i = 0; i < alive.size(); ++i)
        if (alive[i]) {
            // Feature2D has no move assignment, so this copies: a descriptor of the same type
            // keeps its place and receives the bytes.
            if (w != i)
                container.features[w] = std::move(container.features[i]);
            ++w;
        }
    container.features.erase(container.features.begin() + static_cast<std::ptrdiff_t>(w), container.features.end());
}

// i advances with the iterator, so alive must follow the map's order by id. erase returns the next
// entry, which keeps the iteration valid after a removal.
void eraseDead(UniqueFeatureContainer<Feature3D>& container, const std::vector<char>& alive)
{
    std::size_t i = 0;
    for (auto it = container.features.begin(); it != container.features.end(); ++i)
        it = alive[i] ? std::next(it) : container.features.erase(it);
}

}  // namespace

const float kLevelScale[8] = {levelScales().scale[0], levelScales().scale[1], levelScales().scale[2],
                              levelScales().scale[3], levelScales().scale[4], levelScales().scale[5],
                              levelScales().scale[6], levelScales().scale[7]};
const float kInverseLevelScale[8] = {
    levelScales().inverse[0], levelScales().inverse[1], levelScales().inverse[2], levelScales().inverse[3],
    levelScales().inverse[4], levelScales().inverse[5], levelScales().inverse[6], levelScales().inverse[7]};
const float kSquaredLevelScale[8] = {
    levelScales().squared[0], levelScales().squared[1], levelScales().squared[2], levelScales().squared[3],
    levelScales().squared[4], levelScales().squared[5], levelScales().squared[6], levelScales().squared[7]};

// An unknown type falls back to the default one. descriptorType is changed along with it, because
// later calls create containers and descriptors from that field and they have to match the
// extractor object.
FeatureExtractor::FeatureExtractor(int32_t type, int32_t orientationMode)
    : patchSize(15),
      patchRadius(7),
      patchRadiusF(7.0f),
      histogram(),
      descriptorType(type),
      featureOrientationAssignment(orientationMode),
      gravity(0.0f, 0.0f, 0.0f),
      table(nullptr)
{
    (void)patchRadiusF;
    descriptorExtractor.reset(createDescriptorExtractor(type));
    if (!descriptorExtractor) {
        logError("Trying to use an invalid descriptor type. Using default type instead.");
        descriptorType = kDefaultDescriptorType;
        descriptorExtractor.reset(createDescriptorExtractor(descriptorType));
    }
    buildOrientationKernels();
    // Paired with releaseOrientationTable in the destructor.
    table = buildOrientationTable(36);
}

FeatureExtractor::~FeatureExtractor()
{
    releaseOrientationTable();
}

// Replaces the contents of keypoints with the corners of the levels that have a non-zero count, in
// ascending level order. Positions come out in full-resolution pixels, while detection and
// orientation work on the pixels of the level.
void FeatureExtractor::detectPerLevel(const graphics::ImagePyramid& pyramid, const LevelCounts& levelCounts,
                                      std::vector<FeatureKeypoint>& keypoints, float tolerance,
                                      const graphics::ImagePyramid* maskPyramid)
{
    keypoints.clear();
    const int32_t levels = std::min(pyramid.getNumberOfLevels(), kMaxLevels);
    for (int32_t l = 0; l < levels; ++l) {
        // A level without an entry is treated like one with count 0 and is not scanned.
        const auto it = levelCounts.find(l);
        const int32_t c = it == levelCounts.end() ? 0 : it->second;
        if (c == 0)
            continue;
        const graphics::const_Image* image = pyramid.getLevel(l);
        const graphics::const_Image* mask = maskPyramid ? maskPyramid->getLevel(l) : nullptr;
        const FastCorner* corners = nullptr;
        int32_t count = 0;
        detectWithAdaptiveThreshold(*image, mask, c, l, corners, count, tolerance);
        // Fast keeps its records only until its next detect, so the corners are turned into
        // keypoints before the next level is processed.
        for (int32_t i = 0; i < count; ++i) {
            FeatureKeypoint kp;
            computeOrientation(*image, corners[i].x, corners[i].y, corners[i].vx, corners[i].vy, l, kp.orientation,
                               &featureOrientationAssignment);
            // Column 100 on level 2 becomes 225. describeKeypoints reverses this step with the
            // inverse scale.
            kp.x = static_cast<float>(corners[i].x) * kLevelScale[l];
            kp.y = static_cast<float>(corners[i].y) * kLevelScale[l];
            kp.level = l;
            kp.polarity = corners[i].polarity;
            keypoints.push_back(kp);
        }
    }
}

// Works in three passes: group the keypoints by level in level pixels, compute the descriptors of
// a level in one call, then add the features in the original keypoint order. Keypoints with a
// level outside the pyramid are left out. The container is not cleared, so features are appended.
template <class Container>
void FeatureExtractor::describeKeypoints(const graphics::ImagePyramid& pyramid,
                                         const std::vector<FeatureKeypoint>& keypoints, Container& container)
{
    const int32_t levels = std::min(pyramid.getNumberOfLevels(), kMaxLevels);
    std::vector<std::vector<FeatureKeypoint>> perLevel(static_cast<std::size_t>(std::max(levels, 0)));
    for (const FeatureKeypoint& kp : keypoints) {
        if (kp.level < 0 || kp.level >= levels)
            continue;
        FeatureKeypoint c = kp;
        // Adding 0.5 before the cut rounds to the nearest pixel, which absorbs the float error of
        // scaling up and down. A plain cut could turn 99.99999 into 99 instead of 100.
        c.x = static_cast<float>(static_cast<int32_t>(kp.x * kInverseLevelScale[kp.level] + 0.5f));
        c.y = static_cast<float>(static_cast<int32_t>(kp.y * kInverseLevelScale[kp.level] + 0.5f));
        perLevel[kp.level].push_back(c);
    }

    std::vector<std::vector<std::unique_ptr<Descriptor>>> descriptors(perLevel.size());
    for (std::size_t l = 0; l < perLevel.size(); ++l) {
        if (perLevel[l].empty())
            continue;
        // Such a level gets no descriptors, but its features are still added below; the size check
        // on j then skips their descriptor data.
        if (descriptorLength(container.descriptorType) < 0) {
            logError("Trying to use an invalid descriptor type");
            continue;
        }
        // raw only borrows the pointers; the unique_ptrs in descriptors own the objects until the
        // function returns.
        std::vector<Descriptor*> raw;
        for (std::size_t i = 0; i < perLevel[l].size(); ++i) {
            descriptors[l].emplace_back(createDescriptor(container.descriptorType));
            raw.push_back(descriptors[l].back().get());
        }
        descriptorExtractor->computeDescriptors(*pyramid.getLevel(static_cast<int32_t>(l)), perLevel[l],
                                                raw.data());
    }

    // Counts the keypoints already seen per level. Since the grouping pass kept their order, this
    // count is the index of a keypoint's descriptor within its level: keypoints on levels 0, 1, 0
    // take indices 0, 0, 1. Both loops must therefore skip the same keypoints.
    std::vector<std::size_t> taken(perLevel.size(), 0);
    for (const FeatureKeypoint& kp : keypoints) {
        if (kp.level < 0 || kp.level >= levels)
            continue;
        Feature2D* f = addFeature(container);
        // Advanced before the test for a full container, so the index stays in step even when a
        // feature is refused.
        const std::size_t j = taken[kp.level]++;
        if (!f)
            continue;
        f->x = kp.x;
        f->y = kp.y;
        f->orientation = kp.orientation;
        f->polarity = kp.polarity == 1;
        f->level = kp.level;
        if (f->descriptor && j < descriptors[kp.level].size())
            f->descriptor->setData(descriptors[kp.level][j]->data());
    }
}

// The template is defined in this source file, so these instantiations are what other translation
// units link against.
template void FeatureExtractor::describeKeypoints(const graphics::ImagePyramid&, const std::vector<FeatureKeypoint>&,
                                                  FeatureContainer<Feature2D>&);
template void FeatureExtractor::describeKeypoints(const graphics::ImagePyramid&, const std::vector<FeatureKeypoint>&,
                                                  UniqueFeatureContainer<Feature3D>&);

// Earlier contents are discarded but the capacity stays, and keypoints beyond it are dropped.
// Because keypoints come in level order, the coarser levels lose out first.
void FeatureExtractor::detectAndDescribe(const graphics::ImagePyramid& pyramid, FeatureContainer<Feature2D>& container,
                                         const LevelCounts& levelCounts, const graphics::ImagePyramid* maskPyramid,
                                         float tolerance)
{
    container.clear();
    std::vector<FeatureKeypoint> keypoints;
    detectPerLevel(pyramid, levelCounts, keypoints, tolerance, maskPyramid);
    describeKeypoints(pyramid, keypoints, container);
}

void FeatureExtractor::detectAndDescribe(const graphics::ImagePyramid& pyramid,
                                         UniqueFeatureContainer<Feature3D>& container, const LevelCounts& levelCounts,
                                         const graphics::ImagePyramid* maskPyramid, float tolerance)
{
    container.clear();
    std::vector<FeatureKeypoint> keypoints;
    detectPerLevel(pyramid, levelCounts, keypoints, tolerance, maskPyramid);
    describeKeypoints(pyramid, keypoints, container);
}

void FeatureExtractor::extractFeaturesPerLevel(const graphics::ImagePyramid& pyramid,
                                               FeatureContainer<Feature2D>& container, int32_t requestedCount,
                                               const graphics::ImagePyramid* maskPyramid, float tolerance,
                                               int32_t distributionMode)
{
    container.clear();
    detectAndDescribe(pyramid, container,
                      distributeFeatureCount(requestedCount, pyramid.getNumberOfLevels(), distributionMode),
                      maskPyramid, tolerance);
}

void FeatureExtractor::extractFeaturesPerLevel(const graphics::ImagePyramid& pyramid,
                                               UniqueFeatureContainer<Feature3D>& container, int32_t requestedCount,
                                               const graphics::ImagePyramid* maskPyramid, float tolerance,
                                               int32_t distributionMode)
{
    container.clear();
    detectAndDescribe(pyramid, container,
                      distributeFeatureCount(requestedCount, pyramid.getNumberOfLevels(), distributionMode),
                      maskPyramid, tolerance);
}

namespace {

// The orientation mode of the reference-extraction calls, restored on exit.
class ReferenceModeScope {
public:
    // The three gravity or relative modes are replaced by ORIENTATION_UPRIGHT; other modes stay.
    // The parameter is a reference, so the assignment changes the extractor's own field, while
    // saved has already taken the old value.
    explicit ReferenceModeScope(int32_t& mode) : mode(mode), saved(mode)
    {
        if (mode == ORIENTATION_GRAVITY || mode == ORIENTATION_UPRIGHT_RELATIVE ||
            mode == ORIENTATION_GRAVITY_RELATIVE)
            mode = ORIENTATION_UPRIGHT;
    }
    // Runs on early returns and exceptions too, so the caller's mode comes back on those paths as
    // well.
    ~ReferenceModeScope() { mode = saved; }

private:
    int32_t& mode;
    int32_t saved;
};

}  // namespace

// The container is emptied and refilled, with its capacity raised first if the request needs it.
// The pyramid has four levels with the same factor 1.5 as the scale tables, which is what makes
// the conversion to full resolution correct.
void FeatureExtractor::extractFeatures(const graphics::const_Image& image, FeatureContainer<Feature2D>& container,
                                       int32_t requestedCount, int32_t distributionMode, float tolerance,
                                       const graphics::ImagePyramid* maskPyramid, bool keepScaleConsistent)
{
    ReferenceModeScope scope(featureOrientationAssignment);
    raiseCapacity(container, requestedCount);
    graphics::ImagePyramid pyramid(image.getWidth(), image.getHeight(), 4, 1.5f,
                                   graphics::ImagePyramid::BUILD_SMOOTHED);
    pyramid.build(image);
    modelWidth.clear();
    modelHeight.clear();
    extractFeaturesPerLevel(pyramid, container, requestedCount, maskPyramid, tolerance, distributionMode);
    // Has to wait until the features of the whole pyramid are present, because a feature is
    // confirmed by one on a neighbouring level.
    if (keepScaleConsistent)
        keepScaleConsistentFeatures(container);
}

// Appends features from the coarser levels, starting at firstLevel, without clearing the container
// or raising its capacity. Each level is framed with a border and handled as a picture of its own,
// so corners near its edge can be found as well. Unusable arguments or an image without data leave
// the container as it is.
void FeatureExtractor::extractReducedScaleFeatures(const graphics::const_Image& image,
                                                   FeatureContainer<Feature2D>& container, int32_t countPerLevel,
                                                   int32_t firstLevel, int32_t smallestSize)
{
    const int32_t w = image.getWidth(), h = image.getHeight();
    if (countPerLevel <= 0 || firstLevel < 1 || firstLevel >= kMaxLevels || w <= 0 || h <= 0 || !image.getData())
        return;
    // Finds the coarsest level whose shorter side, rounded, still reaches smallestSize. For a 640
    // x 480 image, firstLevel 1 and smallestSize 100 the sides are 320, 213, 142 and 95, so last
    // becomes 3. If even firstLevel is too small, last stays below it and nothing is extracted.
    int32_t last = firstLevel - 1;
    while (last + 1 < kMaxLevels && std::min(w, h) * kInverseLevelScale[last + 1] + 0.5f >= smallestSize)
        ++last;
    if (last < firstLevel)
        return;
    ReferenceModeScope scope(featureOrientationAssignment);
    graphics::ImagePyramid pyramid(w, h, last + 1, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
    pyramid.build(image);
    // The detector skips 18 pixels along the border; corners within 3 pixels
    // of the picture's edge are left out, their surroundings are not the
    // picture's.
    const int32_t pad = 18;
    const float edge = 3.f;
    FeatureContainer<Feature2D> found(descriptorType, countPerLevel * 2);
    for (int32_t level = firstLevel; level <= last; ++level) {
        const graphics::const_Image* small = pyramid.getLevel(level);
        if (!small || !small->getData())
            break;
        const int32_t sw = small->getWidth(), sh = small->getHeight();
        const int32_t pw = sw + 2 * pad, ph = sh + 2 * pad;
        graphics::Image framed(pw, ph, common::ECF_GRAY8);
        if (!framed.getData())
            break;
        // Copies the level into the middle of the frame and repeats its nearest edge pixel
        // outwards. Level pixel (0, 0) lands on (18, 18), the first position the detector
        // considers.
        for (int32_t y = 0; y < ph; ++y) {
            const unsigned char* row = small->getData() + std::min(std::max(y - pad, 0), sh - 1) * small->getStride();
            unsigned char* out = framed.getData() + y * framed.getStride();
            for (int32_t x = 0; x < pw; ++x)
                out[x] = row[std::min(std::max(x - pad, 0), sw - 1)];
        }
        graphics::ImagePyramid one(pw, ph, 1, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
        one.build(framed);
        graphics::ImagePyramid mask(pw, ph, 1, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
        const float x0 = static_cast<float>(pad), y0 = static_cast<float>(pad);
        const float x1 = static_cast<float>(pad + sw - 1), y1 = static_cast<float>(pad + sh - 1);
        // Four x values followed by four y values, outlining the level inside the frame. A level
        // 200 pixels wide covers columns 18 to 217.
        const float quad[8] = {x0, x0, x1, x1, y0, y1, y1, y0};
        mask.fillQuad(quad, 255, 0, edge);
        // Each framed picture is level 0 of its own pyramid but differs in size, so the level 0
        // entries are dropped before and after detection to keep one pass from affecting the next.
        modelWidth.erase(0);
        modelHeight.erase(0);
        found.clear();
        detectAndDescribe(one, found, LevelCounts{{0, countPerLevel}}, &mask, 0.f);
        modelWidth.erase(0);
        modelHeight.erase(0);
        const float scale = kLevelScale[level];
        for (const Feature2D& f : found) {
            // A full container ends the whole extraction; the features added so far remain.
            Feature2D* dst = addFeature(container);
            if (!dst)
                return;
            *dst = f;
            // Removes the frame, then scales to the full image: framed column 118 on level 2 gives
            // (118 - 18) * 2.25 = 225. This and the level must be set after the copy, which brings
            // in frame coordinates and level 0.
            dst->x = (f.x - pad) * scale;
            dst->y = (f.y - pad) * scale;
            dst->level = level;
        }
    }
}

// Extracts a third of the request from each of three views: the image itself, one squeezed to two
// thirds in x and one squeezed in y. This adds descriptors of the scene as it looks when
// foreshortened along either axis. Positions from the squeezed views are stretched back, so the
// container holds a single coordinate system.
template <class Container>
void FeatureExtractor::extractMultiView(const graphics::const_Image& image, Container& container,
                                        int32_t requestedCount, int32_t distributionMode, float tolerance,
                                        const graphics::ImagePyramid* maskPyramid, bool keepScaleConsistent)
{
    ReferenceModeScope scope(featureOrientationAssignment);
    raiseCapacity(container, requestedCount);
    modelWidth.clear();
    modelHeight.clear();
    const int32_t w = image.getWidth();
    const int32_t h = image.getHeight();
    graphics::ImagePyramid p0(w, h, 4, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
    p0.build(image);

    // The squeezed views are sampled from this box-filtered copy, while p0 is built from the image
    // as given.
    graphics::Image smoothed(w, h, common::ECF_GRAY8);
    boxFilter(image, smoothed, 1);
    math::FMatrix squeezeX(3, 3);
    squeezeX.setDiagonal(1.0f);
    squeezeX(0, 0) = 2.0f / 3.0f;
    math::FMatrix squeezeY(3, 3);
    squeezeY.setDiagonal(1.0f);
    squeezeY(1, 1) = 2.0f / 3.0f;
    // Cut to whole pixels: a width of 640 gives a view 426 wide, matching the factor 2/3 in the
    // matrix.
    graphics::Image viewX(static_cast<int32_t>(w / 1.5), h, common::ECF_GRAY8);
    graphics::Image viewY(w, static_cast<int32_t>(h / 1.5), common::ECF_GRAY8);
    graphics::warpImage(viewX, smoothed, squeezeX, false, 0, 4);
    graphics::warpImage(viewY, smoothed, squeezeY, false, 0, 4);
    graphics::ImagePyramid px(viewX.getWidth(), viewX.getHeight(), 4, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
    px.build(viewX);
    graphics::ImagePyramid py(viewY.getWidth(), viewY.getHeight(), 4, 1.5f, graphics::ImagePyramid::BUILD_SMOOTHED);
    py.build(viewY);

    // Integer division, so a request of 1000 asks for 333 per view and a request below 3 asks for
    // none.
    const int32_t n = requestedCount / 3;
    // Must come first and may write straight into container, because extractFeaturesPerLevel
    // clears its target. The squeezed views go through temporary, or they would erase these
    // features.
    extractFeaturesPerLevel(p0, container, n, maskPyramid, tolerance, distributionMode);

    // Room for 1.2 times the share of a view, 399 for n = 333. The product is formed in 64 bits
    // and then limited, so a large n cannot overflow.
    Container temporary(descriptorType, static_cast<int32_t>(std::min<int64_t>(12LL * n / 10, INT32_MAX)));
    // Only the squeezed axis is multiplied by 1.5; the other coordinate already fits the full
    // image. The level stays the one within the view's pyramid. Features that no longer fit into
    // container are dropped.
    const auto addViewFeatures = [&](bool scaleX) {
        for (auto& entry : temporary) {
            const auto& src = featureOf(entry);
            auto* dst = addFeature(container);
            if (!dst)
                continue;
            *dst = src;
            if (scaleX)
                dst->x = src.x * 1.5f;
            else
                dst->y = src.y * 1.5f;
        }
    };
    extractFeaturesPerLevel(px, temporary, n, maskPyramid, tolerance, distributionMode);
    addViewFeatures(true);
    temporary.clear();
    extractFeaturesPerLevel(py, temporary, n, maskPyramid, tolerance, distributionMode);
    addViewFeatures(false);

    if (keepScaleConsistent)
        keepScaleConsistentFeatures(container);
}

void FeatureExtractor::extractMultiViewFeatures(const graphics::const_Image& image,
                                                FeatureContainer<Feature2D>& container, int32_t requestedCount,
                                                int32_t distributionMode, float tolerance,
                                                const graphics::ImagePyramid* maskPyramid, bool keepScaleConsistent)
{
    extractMultiView(image, container, requestedCount, distributionMode, tolerance, maskPyramid, keepScaleConsistent);
}

void FeatureExtractor::extractMultiViewFeatures(const graphics::const_Image& image,
                                                UniqueFeatureContainer<Feature3D>& container, int32_t requestedCount,
                                                int32_t distributionMode, float tolerance,
                                                const graphics::ImagePyramid* maskPyramid, bool keepScaleConsistent)
{
    extractMultiView(image, container, requestedCount, distributionMode, tolerance, maskPyramid, keepScaleConsistent);
}

// Recomputes descriptor, orientation and polarity at the feature's present position and level; the
// position itself does not change. Every false return comes before the first write, so a rejected
// feature keeps its old values. Its descriptor must be of the extractor's type.
bool FeatureExtractor::computeDescriptor(const graphics::ImagePyramid& pyramid, Feature2D& feature)
{
    const int32_t l = feature.level;
    if (l < 0 || l >= std::min(pyramid.getNumberOfLevels(), kMaxLevels) || !feature.descriptor ||
        feature.descriptor->getType() != descriptorType)
        return false;
    const graphics::const_Image& image = *pyramid.getLevel(l);
    // The same rounding as in describeKeypoints, so a feature found by detection returns to its
    // own level pixel.
    const int32_t xi = static_cast<int32_t>(feature.x * kInverseLevelScale[l] + 0.5f);
    const int32_t yi = static_cast<int32_t>(feature.y * kInverseLevelScale[l] + 0.5f);
    // Keeps 14 pixels of room on all sides: on a level 640 wide, columns 14 to 625 are accepted.
    if (xi < 14 || yi < 14 || xi >= image.getWidth() - 14 || yi >= image.getHeight() - 14)
        return false;

    FeatureKeypoint kp;
    kp.x = static_cast<float>(xi);
    kp.y = static_cast<float>(yi);
    kp.level = l;
    // There is no corner record here, so zeros are passed for the centroid vector, and the
    // polarity is taken from the circle in the image instead.
    computeOrientation(image, xi, yi, 0, 0, l, kp.orientation, &featureOrientationAssignment);
    kp.polarity = fastDetector.polarityAt(image, xi, yi);
    feature.polarity = kp.polarity == 1;

    const std::vector<FeatureKeypoint> one(1, kp);
    std::unique_ptr<Descriptor> desc(createDescriptor(descriptorType));
    Descriptor* raw = desc.get();
    descriptorExtractor->computeDescriptors(image, one, &raw);
    feature.descriptor->setData(desc->data());
    feature.orientation = kp.orientation;
    return true;
}

// Keeps a feature only when another one on the level directly above or below lies close to it.
// Features on the same level do not count, so a container filled from a single level ends up
// empty. The comparison is between pairs, so the cost grows with the square of the number of
// features.
template <class Container>
void FeatureExtractor::keepScaleConsistent(Container& container)
{
    // The pointers stay valid because nothing is erased until eraseDead, and their order is the
    // container's order, which alive relies on.
    std::vector<Feature2D*> features;
    for (auto& entry : container)
        features.push_back(&featureOf(entry));
    std::vector<char> alive(features.size(), 1);
    for (std::size_t i = 0; i < features.size(); ++i) {
        const Feature2D& p = *features[i];
        bool confirmed = false;
        for (std::size_t j = 0; j < features.size() && !confirmed; ++j) {
            // Skipping dropped features does not change the result. The test is symmetric, so a
            // feature is dropped only if it has no partner at all and could not have confirmed a
            // later one either.
            if (j == i || !alive[j])
                continue;
            const Feature2D& q = *features[j];
            if (std::abs(q.level - p.level) != 1)
                continue;
            // The coarser of the two levels sets the tolerance, as its pixels are larger. Between
            // levels 0 and 1 the squared distance must be below 2 * 2.25 = 4.5: an offset of (2,
            // 0) passes with 4, while (2, 1) fails with 5.
            const int32_t m = std::min(std::max(q.level, p.level), kMaxLevels - 1);
            const float dx = q.x - p.x;
            const float dy = q.y - p.y;
            confirmed = dx * dx + dy * dy < 2.0f * kSquaredLevelScale[m];
        }
        if (!confirmed)
            alive[i] = 0;
    }
    eraseDead(container, alive);
}

void FeatureExtractor::keepScaleConsistentFeatures(FeatureContainer<Feature2D>& container)
{
    keepScaleConsistent(container);
}

void FeatureExtractor::keepScaleConsistentFeatures(UniqueFeatureContainer<Feature3D>& container)
{
    keepScaleConsistent(container);
}

// Unlike extractFeatures, this does not replace the orientation mode itself; the finder receives
// the extractor as it is configured.
void FeatureExtractor::selectRepresentativeFeatures(const graphics::const_Image& image,
                                                    FeatureContainer<Feature2D>& container, int32_t count,
                                                    const std::atomic<bool>* stopRequested)
{
    RepresentativeFeatureSetFinder finder;
    finder.findRepresentativeFeatures(image, *this, count, container, stopRequested);
}

}  // namespace tracking
}  // namespace trelvo

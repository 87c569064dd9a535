/*
 * Turns taught images or feature sets into a labelled search tree and names the object whose
 * features best match a camera picture. A session runs startLearningMode, the learnFrom calls and
 * then stopLearningMode, which builds the tree and creates the feature container that image
 * detection needs. Detection on an image extracts features, drops those outside the region of
 * interest and hands the rest to classify, which chains computeScores and decideClass and applies
 * the run-length rule. Class ids tie the steps together: they label features, key the thresholds
 * and counts, and fix each class's position in the score list.
 */
#include "Tracking/Classification/LearningModeDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Planar/UprightGrey.h"

namespace trelvo {
namespace tracking {

LearningModeDetector::LearningModeDetector(int32_t, int32_t minDetectionsInARow_, int32_t descriptorType_,
                                           float defaultSensitivity_)
    : searchTree(new BBFTree(100)), minDetectionsInARow(minDetectionsInARow_), minimumMatches(10),
      normalizeScores(false), featureOrientation(0), descriptorType(descriptorType_), lastClass(-1),
      consecutiveDetections(0), learningModeActive(false)
{
    // Assigned in the body because a base class member cannot appear in this initializer list.
    defaultSensitivity = defaultSensitivity_;
}

LearningModeDetector::~LearningModeDetector() = default;

void LearningModeDetector::setFeatureOrientation(int32_t mode)
{
    // The extractor receives the orientation when it is constructed, at the start and at the stop
    // of learning. A change in between would describe taught objects and camera pictures
    // differently.
    if (learningModeActive) {
        logError("Feature orientation can only be set before starting the learning phase");
        return;
    }
    featureOrientation = mode;
}

void LearningModeDetector::setCamera(const MobileCamera& camera_)
{
    // The copy is kept because starting and stopping learning each create a new extractor, which
    // must be given the camera again.
    camera = camera_;
    if (featureExtractor)
        featureExtractor->setCamera(camera);
}

int32_t LearningModeDetector::loadClassificationBytes(const uint8_t* data, std::size_t length)
{
    int32_t classes = 0;
    const int32_t type = searchTree->load(data, length, classes);
    if (type == 0) {
        // Rejected: nothing precomputed, so objects are learned online.
        classFeatureCounts.clear();
        precomputedDataLoaded = false;
        return 0;
    }
    searchTree->countFeaturesPerClass(classFeatureCounts);
    precomputedDataLoaded = true;
    // The loaded data dictates the descriptor type. An extractor that already exists keeps its old
    // type until learning is started or stopped again.
    descriptorType = type;
    return classes;
}

int32_t LearningModeDetector::loadClassificationData(xml::IXml& xml, const std::string& xpath)
{
    const std::string text = xml.getString(xpath.c_str());
    if (text.empty())
        return 0;
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r')
            clean.push_back(c);
    std::string bytes;
    // Text that cannot be decoded goes on as zero bytes, whereas empty text returns above without
    // touching the tree.
    if (!common::base64Decode(clean, bytes))
        return loadClassificationBytes(nullptr, 0);
    return loadClassificationBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int32_t LearningModeDetector::loadClassificationDataFromFile(const Path& path)
{
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(path);
    if (!reader || !reader->isOpen())
        return 0;
    const int64_t size = reader->getSize();
    // The upper bound keeps the casts to uint32_t below exact. Up to the complete read, each
    // failure returns before the current tree is touched.
    if (size <= 0 || size > static_cast<int64_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (reader->read(buffer.data(), static_cast<uint32_t>(size)) < static_cast<uint32_t>(size))
        return 0;
    return loadClassificationBytes(buffer.data(), buffer.size());
}

bool LearningModeDetector::startLearningMode()
{
    featureExtractor.reset(new FeatureExtractor(descriptorType, featureOrientation));
    featureExtractor->setCamera(camera);
    learningModeActive = true;
    return true;
}

float LearningModeDetector::thresholdFor(float sensitivity) const
{
    // A negative sensitivity selects the default. The result is the limit for runner-up score
    // divided by best score, so a higher sensitivity is stricter: 1.25 gives 0.8, and the
    // runner-up must stay below 80 percent of the winner.
    return sensitivity < 0.f ? 1.f / defaultSensitivity : 1.f / sensitivity;
}

void LearningModeDetector::addLearnedFeatures(int32_t id, const FeatureContainer<Feature2D>& features)
{
    for (const Feature2D& f : features) {
        learnedFeatures.push_back(f);
        // Only the stored copy is relabelled; the caller's container stays as it was.
        learnedFeatures.back().id = id;
    }
    // Teaching a name again adds to its count, which computeScores uses as the divisor when scores
    // are normalized.
    classFeatureCounts[id] += features.size();
}

void LearningModeDetector::rememberThreshold(int32_t id, float sensitivity)
{
    classThresholds[id] = thresholdFor(sensitivity);
}

bool LearningModeDetector::learnFromImage(const std::string& name, const graphics::const_Image* image,
                                          float sensitivity, float)
{
    if (!learningModeActive) {
        logError("Learning mode was not started");
        return false;
    }
    if (!image) {
        logError("No valid image");
        return false;
    }
    try {
        // A known name returns its old id, so several images can teach one object; the sensitivity
        // given last sets its threshold.
        const int32_t id = getClassId(name);
        graphics::Image stored, scratch;
        stored.convertToGray(*image, false);
        const graphics::Image& grey = uprightGrey(stored, scratch);
        FeatureContainer<Feature2D> features(descriptorType, 2000);
        featureExtractor->extractMultiViewFeatures(grey, features, 300, 0, 0.f, nullptr, false);
        addLearnedFeatures(id, features);
        rememberThreshold(id, sensitivity);
        return true;
    } catch (const std::bad_alloc& e) {
        logError("Memory full. Could not learn object. %s\n", e.what());
        return false;
    }
}

bool LearningModeDetector::learnFromFeatureSet(const std::string& name, const FeatureContainer<Feature2D>& features,
                                               float sensitivity, float)
{
    if (!learningModeActive) {
        logError("Learning mode was not started");
        return false;
    }
    if (features.empty()) {
        logError("No valid FeatureSet");
        return false;
    }
    try {
        const int32_t id = getClassId(name);
        addLearnedFeatures(id, features);
        rememberThreshold(id, sensitivity);
        return true;
    } catch (const std::bad_alloc& e) {
        logError("Memory full. Could not learn object. %s\n", e.what());
        return false;
    }
}

bool LearningModeDetector::learnFromPrecomputedData(const std::string& name, float sensitivity)
{
    if (!learningModeActive) {
        logError("Learning mode was not started");
        return false;
    }
    if (!precomputedDataLoaded) {
        logError("There is no precomputed data available for this object");
        return false;
    }
    // Ids follow the order in which names are first registered, so names must be registered in the
    // class order of the loaded data: the first name takes class 1, the second class 2.
    const int32_t id = getClassId(name);
    if (classFeatureCounts.find(id) == classFeatureCounts.end()) {
        logError("Data inconsistency, there is less precomputed data than necessary");
        return false;
    }
    rememberThreshold(id, sensitivity);
    return true;
}

bool LearningModeDetector::stopLearningMode()
{
    if (!learningModeActive) {
        logError("Learning mode was and is not active!");
        return true;
    }
    try {
        // With nothing taught online the tree is left alone, which preserves one loaded from
        // classification data. Otherwise it is built from the whole list, including features of
        // earlier sessions, since starting a session does not clear them.
        if (!learnedFeatures.empty())
            searchTree->build(learnedFeatures);
        cameraFeatures.reset(new FeatureContainer<Feature2D>(descriptorType, 2000));
        featureExtractor.reset(new FeatureExtractor(descriptorType, featureOrientation));
        featureExtractor->setCamera(camera);
    } catch (const std::bad_alloc& e) {
        logError("Memory full. Could not set up Classifier. %s\n", e.what());
        return false;
    }
    // Cleared last, so that running out of memory above leaves learning mode active and classify
    // keeps refusing.
    learningModeActive = false;
    return true;
}

bool LearningModeDetector::computeScores(const FeatureContainer<Feature2D>& features, std::vector<float>& scores)
{
    scores.clear();
    std::vector<BBFMatch> matches;
    searchTree->findMatches(features, matches);
    // Too few matches leave the score list empty; at the default minimum of 10, exactly 10 matches
    // are enough.
    if (static_cast<int64_t>(matches.size()) < minimumMatches)
        return false;
    std::map<int32_t, float> votes;
    for (const BBFMatch& m : matches) {
        const float d = m.distance;
        const float q = d * d;
        // The floor avoids a division by zero on an exact match and caps a single vote at about
        // 1e11. A distance of 2 adds 2500 and a distance of 10 adds 100, so close matches
        // dominate.
        votes[m.reference->id] += 10000.f / (q > 0.0000001f ? q : 0.0000001f);
    }
    const int32_t classes = static_cast<int32_t>(idToName.size());
    for (int32_t id = 1; id <= classes; ++id) {
        // Indexing the map yields 0 for a class without votes. The list therefore has one entry
        // per registered id, with entry i belonging to id i + 1.
        float s = votes[id];
        if (normalizeScores) {
            // Dividing by the feature count stops richly textured objects from winning by sheer
            // number: 5000 over 500 features gives 10, while 3000 over 200 gives 15.
            std::map<int32_t, int32_t>::const_iterator c = classFeatureCounts.find(id);
            // A class without a feature count can never be accepted.
            s = c == classFeatureCounts.end() ? std::numeric_limits<float>::quiet_NaN()
                                              : s / static_cast<float>(c->second);
        }
        scores.push_back(s);
    }
    return true;
}

// Finds the best and second-best score in one pass. Scores 200, 900 and 450 give best 900 at index
// 1 and second 450, so class 2 has the ratio 0.5 and passes a threshold of 0.8. NaN scores fail
// both comparisons and are skipped.
int32_t LearningModeDetector::decideClass(const std::vector<float>& scores)
{
    float best = 0.f, second = 0.f;
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const float v = scores[i];
        if (v > best) {
            second = best;
            best = v;
            bestIndex = i;
        } else if (v > second) {
            second = v;
        }
    }
    const int32_t c = static_cast<int32_t>(bestIndex) + 1;
    // A class without a stored threshold reads as 0 and is refused, since no ratio is below 0. If
    // no score is positive, 0 / 0 gives NaN, the comparison fails and the result is 0.
    const float t = classThresholds[c];
    return t > second / best ? c : 0;
}

std::set<std::string> LearningModeDetector::classify(const FeatureContainer<Feature2D>& features)
{
    std::set<std::string> found;
    if (learningModeActive) {
        logError("%s", "Classifier in learning mode.! Call stopLearningMode() first.");
        return found;
    }
    std::vector<float> scores;
    if (!computeScores(features, scores))
        return found;
    lastScores = scores;
    const int32_t c = decideClass(scores);
    if (c > 0) {
        ++consecutiveDetections;
        // The first frame of a new class sets the count to 0, so with a minimum of 2 the name is
        // first reported on the third such frame.
        if (c != lastClass) {
            lastClass = c;
            consecutiveDetections = 0;
        }
        if (consecutiveDetections >= minDetectionsInARow) {
            found.insert(idToName[c]);
            // Holding the count at the minimum keeps it from growing during a long run.
            consecutiveDetections = minDetectionsInARow;
        }
    }
    return found;
}

std::set<std::string> LearningModeDetector::detect(const graphics::const_Image& picture, const Vector3d*)
{
    // Picture coordinates from the top row, as in learnFromImage.
    graphics::Image stored;
    stored.convertToGray(picture, false);
    const graphics::const_Image& image = uprightGrey(stored, uprightScratch);
    if (learningModeActive) {
        logError("%s", "Classifier in learning mode! Call stopLearningMode() first.");
        return std::set<std::string>();
    }
    // The feature container is created by stopLearningMode, so even with loaded classification
    // data a learning session must have been completed first.
    if (!featureExtractor || !cameraFeatures || image.getWidth() <= 0 || image.getHeight() <= 0)
        return std::set<std::string>();
    if (imagePyramid) {
        // The pyramid is reused from frame to frame and replaced only when the picture size
        // changes.
        const graphics::const_Image* level0 = imagePyramid->getLevel(0);
        if (!level0 || level0->getWidth() != image.getWidth() || level0->getHeight() != image.getHeight())
            imagePyramid.reset();
    }
    if (!imagePyramid) {
        imagePyramid.reset(new graphics::ImagePyramid(image.getWidth(), image.getHeight(), 4, 1.5f, 0));
        if (roiRect)
            computeRegionOfInterest(image, regionOfInterest, *roiRect);
    }
    imagePyramid->build(image);
    featureExtractor->extractFeaturesPerLevel(*imagePyramid, *cameraFeatures, 600, nullptr, 1.f, 1);
    if (roiRect) {
        const PixelRect& r = *roiRect;
        const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
        const float x1 = static_cast<float>(r.x + r.width), y1 = static_cast<float>(r.y + r.height);
        std::vector<Feature2D>& list = cameraFeatures->features;
        // Edges count as inside: with x 10 and width 20, features at 10 and at 30 both stay.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Feature2D& f) { return f.x < x0 || f.x > x1 || f.y < y0 || f.y > y1; }),
                   list.end());
    }
    return classify(*cameraFeatures);
}

// Works on the raw scores alone: no threshold is applied, and the last scores and the run of
// detections stay untouched.
LearningModeDetector::Ranking LearningModeDetector::detect(const FeatureContainer<Feature2D>& features)
{
    Ranking ranking;
    std::vector<float> scores;
    if (!computeScores(features, scores))
        return ranking;
    for (std::size_t i = 0; i < scores.size(); ++i)
        ranking.emplace_back(idToName[static_cast<int32_t>(i) + 1], scores[i]);
    // NaN would break the strict ordering that sorting requires, so it is ranked as minus
    // infinity, while the returned score remains NaN. Equal scores keep their id order.
    auto key = [](float s) { return std::isnan(s) ? -std::numeric_limits<float>::infinity() : s; };
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](const std::pair<std::string, float>& a, const std::pair<std::string, float>& b) {
                         return key(a.second) > key(b.second);
                     });
    return ranking;
}

}  // namespace tracking
}  // namespace trelvo

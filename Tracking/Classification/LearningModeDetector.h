#ifndef TRELVO_TRACKING_CLASSIFICATION_LEARNINGMODEDETECTOR_H
#define TRELVO_TRACKING_CLASSIFICATION_LEARNINGMODEDETECTOR_H

// Recognises which taught object a camera image shows. In learning mode each
// object contributes its features labelled with its class id; stopping puts
// them into a best-bin-first tree. Each camera feature then votes for the
// class of its nearest learned feature with weight 10000 / d^2, and the best
// class wins when the runner-up's share stays below its ratio threshold.
// Classification data (a serialized tree) can replace the teaching.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <trelvo/Path.h>

#include "Common/Images/ImagePyramid.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Classification/BBFTree.h"
#include "Tracking/Classification/Classifier.h"
#include "Tracking/Features/FeatureExtractor.h"

namespace trelvo {
namespace tracking {

class LearningModeDetector : public Classifier {
public:
    using Ranking = std::vector<std::pair<std::string, float>>;

    // mode is not used.
    LearningModeDetector(int32_t mode, int32_t minDetectionsInARow, int32_t descriptorType, float defaultSensitivity);
    ~LearningModeDetector() override;

    bool startLearningMode() override;
    bool learnFromPrecomputedData(const std::string& name, float sensitivity) override;
    bool learnFromImage(const std::string& name, const graphics::const_Image* image, float sensitivity,
                        float gravityAngle) override;
    bool learnFromFeatureSet(const std::string& name, const FeatureContainer<Feature2D>& features, float sensitivity,
                             float gravityAngle);
    bool stopLearningMode() override;

    // At most one name, after the run-length rule.
    std::set<std::string> detect(const graphics::const_Image& image, const Vector3d* gravity) override;
    // Every registered object with its score, best first.
    Ranking detect(const FeatureContainer<Feature2D>& features);
    std::set<std::string> classify(const FeatureContainer<Feature2D>& features);
    bool computeScores(const FeatureContainer<Feature2D>& features, std::vector<float>& scores);
    int32_t decideClass(const std::vector<float>& scores);

    void setCamera(const MobileCamera& camera) override;

    // Classification data: base64 text at the XPath, or a file. The class
    // count on success, 0 (nothing changed but an emptied tree) otherwise.
    int32_t loadClassificationData(xml::IXml& xml, const std::string& xpath);
    int32_t loadClassificationDataFromFile(const Path& path);
    int32_t loadClassificationBytes(const uint8_t* data, std::size_t length);

    void setMinDetectionsInARow(int32_t n) { minDetectionsInARow = n; }
    void setMinimumMatches(int32_t n) { minimumMatches = n; }
    void setNormalizeScores(bool on) { normalizeScores = on; }
    void setFeatureOrientation(int32_t mode);

    int32_t getDescriptorType() const { return descriptorType; }
    int32_t getMinDetectionsInARow() const { return minDetectionsInARow; }
    int32_t getMinimumMatches() const { return minimumMatches; }
    bool getNormalizeScores() const { return normalizeScores; }
    int32_t getFeatureOrientation() const { return featureOrientation; }
    bool isLearning() const { return learningModeActive; }
    const std::map<int32_t, int32_t>& getClassFeatureCounts() const { return classFeatureCounts; }
    const std::map<int32_t, float>& getClassThresholds() const { return classThresholds; }
    std::size_t getLearnedFeatureCount() const { return learnedFeatures.size(); }
    const BBFTree& getSearchTree() const { return *searchTree; }
    int32_t getLastClass() const { return lastClass; }

private:
    float thresholdFor(float sensitivity) const;
    // Learned features of a class, labelled with its id.
    void addLearnedFeatures(int32_t id, const FeatureContainer<Feature2D>& features);
    void rememberThreshold(int32_t id, float sensitivity);

    std::unique_ptr<FeatureExtractor> featureExtractor;
    std::unique_ptr<BBFTree> searchTree;
    int32_t minDetectionsInARow;
    int32_t minimumMatches;
    bool normalizeScores;
    int32_t featureOrientation;
    int32_t descriptorType;
    int32_t lastClass;
    int32_t consecutiveDetections;
    bool learningModeActive;
    std::list<Feature2D> learnedFeatures;
    std::map<int32_t, float> classThresholds;
    std::map<int32_t, int32_t> classFeatureCounts;
    std::unique_ptr<FeatureContainer<Feature2D>> cameraFeatures;
    std::unique_ptr<graphics::ImagePyramid> imagePyramid;
    MobileCamera camera;
    graphics::Image uprightScratch;
};

}  // namespace tracking
}  // namespace trelvo

#endif

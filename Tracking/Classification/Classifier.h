#ifndef TRELVO_TRACKING_CLASSIFICATION_CLASSIFIER_H
#define TRELVO_TRACKING_CLASSIFICATION_CLASSIFIER_H

// A trainable recogniser of named objects with a learning mode. The base
// keeps the object names (dense 1-based class ids in registration order),
// the region of interest and the default sensitivity; its learning and
// detection operations refuse.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <trelvo/Vectors.h>

#include "Common/Images/Image.h"
#include "Common/Camera/MobileCamera.h"

namespace trelvo {
namespace tracking {

class Classifier {
public:
    struct PixelRect {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    Classifier();
    virtual ~Classifier();

    virtual bool startLearningMode();
    virtual bool learnFromPrecomputedData(const std::string& name, float sensitivity);
    virtual bool learnFromReferenceString(const std::string& name, const std::string& text);
    virtual bool learnFromImage(const std::string& name, const graphics::const_Image* image, float sensitivity,
                                float gravityAngle);
    virtual bool stopLearningMode();
    virtual std::set<std::string> detect(const graphics::const_Image& image, const Vector3d* gravity);
    virtual void setCamera(const MobileCamera& camera);
    virtual void setDefaultSensitivity(float value);
    // Fractions of the image, clamped; the pixel rectangle follows on the
    // next pyramid set-up.
    virtual void setRegionOfInterest(float x, float y, float width, float height);
    virtual bool hasPrecomputedData();
    virtual void computeRegionOfInterest(const graphics::const_Image& image, const float* roi, PixelRect& rect);
    virtual void setGravity(const Vector3d* gravity);

    // The id of a registered name; an unknown name is registered as the next id.
    int32_t getClassId(const std::string& name);
    std::set<std::string> getObjectNames() const;

    const float* getRegionOfInterest() const { return regionOfInterest; }
    const PixelRect* getPixelRect() const { return roiRect.get(); }
    float getDefaultSensitivity() const { return defaultSensitivity; }
    const std::vector<float>& getLastScores() const { return lastScores; }

protected:
    std::map<int32_t, std::string> idToName;
    std::map<std::string, int32_t> nameToId;
    std::vector<float> lastScores;
    bool precomputedDataLoaded;
    float defaultSensitivity;
    float regionOfInterest[4];
    std::unique_ptr<PixelRect> roiRect;
};

}  // namespace tracking
}  // namespace trelvo

#endif

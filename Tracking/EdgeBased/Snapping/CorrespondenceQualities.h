#ifndef TRELVO_TRACKING_EDGEBASED_CORRESPONDENCEQUALITIES_H
#define TRELVO_TRACKING_EDGEBASED_CORRESPONDENCEQUALITIES_H

// Side data of edge correspondences: per model point its model segment and
// indices, per 2D candidate its unit image-gradient direction.

#include <cstdint>

namespace trelvo {
namespace tracking {

struct Point3DQuality {
    float start[3];
    float end[3];
    int32_t lineIndex;
    int32_t controlPointIndex;
};

struct Point2DQuality {
    float gx;
    float gy;
};

template <class Point3DQualityT, class Point2DQualityT>
class CorrespondenceQualities {
public:
    virtual ~CorrespondenceQualities() = default;
    void setQualities(const Point3DQualityT* points, const Point2DQualityT* candidates) {
        pointQualities = points;
        candidateQualities = candidates;
    }
    void getQualities(const Point3DQualityT*& points, const Point2DQualityT*& candidates) const {
        points = pointQualities;
        candidates = candidateQualities;
    }

protected:
    const Point3DQualityT* pointQualities = nullptr;
    const Point2DQualityT* candidateQualities = nullptr;
};

}  // namespace tracking
}  // namespace trelvo

#endif

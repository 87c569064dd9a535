#ifndef TRELVO_TRACKING_SLAM_TRACKEDCORRESPONDENCE_H
#define TRELVO_TRACKING_SLAM_TRACKEDCORRESPONDENCE_H

// One 2D-3D correspondence of the current frame as the navigation tracker
// finds it: a map point (world coordinates), its pixel position in the image,
// the pyramid level and weight of the match, and the tracked point and map
// feature it belongs to. Feeds pose estimation through ICorrespondence.

#include <cstdint>

#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/Features/UniqueID.h"

namespace trelvo {
namespace tracking {

class TrackedCorrespondence : public ICorrespondence
{
public:
    using TrackedPointID = UniqueID<UNIQUE_ID_TRACKED_POINT>;
    using FeatureID = UniqueID<UNIQUE_ID_MAP_FEATURE>;

    TrackedCorrespondence(float x, float y, float z, float imageX, float imageY, int32_t level, float weight,
                          const TrackedPointID& trackedPointId, const FeatureID& featureId)
        : m_x(x), m_y(y), m_z(z), m_imageX(imageX), m_imageY(imageY), m_level(level), m_weight(weight),
          m_trackedPointId(trackedPointId), m_featureId(featureId)
    {
    }
    TrackedCorrespondence(const TrackedCorrespondence&) = default;
    TrackedCorrespondence& operator=(const TrackedCorrespondence&) = default;

    float getX() const override { return m_x; }
    float getY() const override { return m_y; }
    float getZ() const override { return m_z; }
    float getImageX() const override { return m_imageX; }
    float getImageY() const override { return m_imageY; }
    float getWeight() const override { return m_weight; }
    int32_t getLevel() const override { return m_level; }

    FeatureID getFeatureID() const { return m_featureId; }
    // The map point and the image point of the current frame.
    void setPoint(float x, float y, float z)
    {
        m_x = x;
        m_y = y;
        m_z = z;
    }
    // The tracked feature's position; the image point lies the correction
    // away from it.
    void setImagePoint(float x, float y)
    {
        m_imageX = x + m_correctionX;
        m_imageY = y + m_correctionY;
    }
    // Where the map point is seen relative to the tracked feature (level-0
    // pixels), when an owner measures it; it stays with the correspondence
    // until measured again.
    void setCorrection(float dx, float dy)
    {
        m_imageX += dx - m_correctionX;
        m_imageY += dy - m_correctionY;
        m_correctionX = dx;
        m_correctionY = dy;
        m_corrected = true;
    }
    bool isCorrected() const { return m_corrected; }
    float getCorrectionX() const { return m_correctionX; }
    float getCorrectionY() const { return m_correctionY; }
    TrackedPointID getTrackedPointID() const { return m_trackedPointId; }

private:
    float m_x;
    float m_y;
    float m_z;
    float m_imageX;
    float m_imageY;
    int32_t m_level;
    float m_weight;
    TrackedPointID m_trackedPointId;
    FeatureID m_featureId;
    float m_correctionX = 0.0f;
    float m_correctionY = 0.0f;
    bool m_corrected = false;
};

}  // namespace tracking
}  // namespace trelvo

#endif

#ifndef TRELVO_TRACKING_EDGEBASED_HOMOGRAPHYPOSEESTIMATOR_H
#define TRELVO_TRACKING_EDGEBASED_HOMOGRAPHYPOSEESTIMATOR_H

// Pose of a planar target from image-to-reference point pairs: a normalised
// least-squares homography, its decomposition with the camera's intrinsics,
// and a refinement on the target's four corners (the first four pairs).

#include <cstdint>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/EdgeBased/Pose/PlanarPose.h"
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"
#include "Tracking/EdgeBased/Pose/PoseRefiner.h"

namespace trelvo {
namespace tracking {

class HomographyPoseEstimator {
public:
    static const int32_t INITIAL_CAPACITY = 128;

    HomographyPoseEstimator();

    // Appends a pair and returns its index; full arrays double their capacity.
    int32_t addCorrespondence(float imageX, float imageY, float refX, float refY);
    void clear() { m_count = 0; }

    // H (image -> reference) and its inverse from all pairs; returns H. With
    // fewer than four pairs, a failed solve or a non-finite result the
    // previous H and H^-1 stay and hasValidHomography() is false.
    const float* estimateHomography();
    bool hasValidHomography() const { return m_valid; }

    // Pose of the target of the given size from H^-1, refined on the first
    // four pairs when refinement is on, written into the camera's pose. A
    // camera is left as it is when the last estimate failed.
    void computePose(MobileCamera& camera, float size, bool referenceIsScaledModel);

    // n reference points through H^-1 into the image.
    void transformPoints(int32_t n, const float* xs, const float* ys, float* outXs, float* outYs) const;

    // Pose from n >= 4 normalised image points of planar model points (z = 0):
    // the linear estimate refined by the robust optimiser. Fewer points or a
    // failed linear estimate leave the pose unchanged.
    void estimatePlanarPose(const float* imagePoints, const float* modelPoints, int32_t n, float* pose,
                            uint32_t maxIterations);

    void setRefinement(bool refine) { m_refine = refine; }
    bool getRefinement() const { return m_refine; }
    int32_t getCount() const { return m_count; }
    int32_t getCapacity() const { return m_capacity; }
    const float* getHomography() const { return m_H; }
    const float* getInverseHomography() const { return m_Hinv; }
    float getImageX(int32_t i) const { return m_imageX[size_t(i)]; }
    float getImageY(int32_t i) const { return m_imageY[size_t(i)]; }
    float getRefX(int32_t i) const { return m_refX[size_t(i)]; }
    float getRefY(int32_t i) const { return m_refY[size_t(i)]; }
    const optimization::PoseRefiner& getRefiner() const { return m_refiner; }
    // Normalisation of the last estimate.
    float getImageScale() const { return m_imageScale; }
    float getRefScale() const { return m_refScale; }
    const float* getImageCentroid() const { return m_imageCentroid; }
    const float* getRefCentroid() const { return m_refCentroid; }

private:
    void grow();

    std::vector<float> m_imageX;
    std::vector<float> m_imageY;
    std::vector<float> m_refX;
    std::vector<float> m_refY;
    int32_t m_count;
    int32_t m_capacity;
    float m_imageCentroid[2];
    float m_refCentroid[2];
    float m_imageScale;
    float m_refScale;
    float m_Timg[9];
    float m_Tref[9];
    float m_H[9];
    float m_Hinv[9];
    bool m_refine;
    bool m_valid;
    optimization::PlanarPoseInitializer m_initializer;
    optimization::PoseRefiner m_refiner;
    optimization::PoseOptimizer m_optimizer;
    MobileCamera m_camera;
    // Work buffers, reused between frames.
    std::vector<float> m_normImage;
    std::vector<float> m_normRef;
    float m_cornerImage[8];
    float m_cornerModel[12];
};

}  // namespace tracking
}  // namespace trelvo

#endif

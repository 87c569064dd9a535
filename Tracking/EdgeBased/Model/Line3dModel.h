#ifndef TRELVO_TRACKING_EDGEBASED_LINE3DMODEL_H
#define TRELVO_TRACKING_EDGEBASED_LINE3DMODEL_H

// The 3D line model of an object (segments in model millimetres), read from a
// 3D-lines text file or an OBJ file of two-point lines, and its projection
// into the camera image. Poses are row-major (16 floats, or the first 12 as
// [R | t]) mapping model into camera coordinates; visible points have z < 0.

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <trelvo/Path.h>
#include <trelvo/Vectors.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Common/Types/VisualizationLines.h"
#include "Tracking/EdgeBased/Model/BoundingBox.h"

namespace trelvo {
namespace tracking {

class Line3dModel {
public:
    static const char* const TEXT_HEADER;  // "# trelvo 3D lines version 0.1\n"

    Line3dModel();
    virtual ~Line3dModel() = default;

    bool loadText(const Path& path);
    bool loadObj(const Path& path);

    void setCamera(const MobileCamera& camera);
    const MobileCamera& getCamera() const { return camera; }

    // Projects every segment, clipping at the plane z = -1 where one end lies
    // behind the camera.
    void projectLines(const float* pose);
    // Clips the projected segments to the image; visibleCount receives the
    // number left.
    void clipToImage(int32_t* visibleCount);
    void computeSegmentNormals();
    // Share of the projected length that lies inside the image (0 when
    // nothing is visible or nothing has length).
    float computeVisibleLength(const float* pose);
    // Mean image distance of the vertices seen with the two poses; -1 before
    // any load, FLT_MAX when no vertex could be compared.
    float computeMeanReprojectionError(const float* poseA, const float* poseB) const;
    scene::BoundingBox getBoundingBox() const;
    void visualize(const float* pose, VisualizationLines& lines, const Vector4d& colour) const;
    // Image points moved onto the segment's 3D line along their viewing rays
    // (cameraToModel: 16 floats). Returns the number written.
    int32_t backProjectPoints(const float* points, int32_t count, const float* cameraToModel, const float* segment,
                              float* out2D, float* out3D) const;

    int32_t getSegmentCount() const { return segmentCount; }
    const float* getSegments3D() const { return segments3D.data(); }
    float* getProjectedSegments() { return projected.data(); }
    const float* getProjectedSegments() const { return projected.data(); }
    const float* getSegmentLengths() const { return lengths.data(); }
    const float* getSegmentNormals() const { return normals.data(); }
    const std::vector<Eigen::Vector3f>& getVertices() const { return vertices; }
    bool hasVertices() const { return verticesSet; }
    const math::FMatrix& getK() const { return K; }
    const math::FMatrix& getK4() const { return K4; }
    const math::FMatrix& getKInverse() const { return Kinv; }

private:
    void freeArrays();
    void setSegments(const std::vector<float>& segments);
    // Projects a camera point (z < 0); false otherwise.
    bool projectPoint(const float* pose, const Eigen::Vector3f& p, float& u, float& v) const;

    std::vector<Eigen::Vector3f> vertices;
    bool verticesSet = false;
    int32_t segmentCount = 0;
    std::vector<float> segments3D;  // 6 per segment
    std::vector<float> projected;   // 4 per segment: x, y, dx, dy
    std::vector<float> lengths;
    std::vector<float> normals;  // 2 per segment
    MobileCamera camera;
    math::FMatrix K;
    math::FMatrix K4;
    math::FMatrix Kinv;
};

}  // namespace tracking
}  // namespace trelvo

#endif

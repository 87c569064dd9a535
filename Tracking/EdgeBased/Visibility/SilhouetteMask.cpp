// The model's silhouette in the camera image: which pixels show the model.

#include <cstring>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/EdgeBased/Model/SceneModel.h"
#include "Tracking/EdgeBased/Visibility/TriangleClipping.h"

namespace trelvo {
namespace tracking {
namespace scene {

namespace {

// Points in front of the camera have negative depth here; only a depth below this value is used as
// a divisor.
const float kInFront = -0.00001f;

}  // namespace

// Looks at counts only: one buffer with a vertex and three indices is enough, even if those
// indices turn out to be out of range later.
bool TriangleModel::hasGeometry() const
{
    if (!mesh)
        return false;
    for (const IntrusivePointer<MeshBuffer3D>& buffer : mesh->getMeshBuffers()) {
        if (buffer && buffer->getIndexCount() >= 3 && buffer->getVertexCount() > 0)
            return true;
    }
    return false;
}

// Writes three image points per triangle to points2D: first the triangles wholly in front of the
// camera, then the pieces of those that had to be clipped. clipped3D receives those pieces in
// camera coordinates. Both outputs are cleared first, and the result is the number of 2D
// triangles.
int TriangleModel::projectModelTriangles(const MobileCamera& camera, float nearZ,
                                         std::vector<Eigen::Vector2f>& points2D,
                                         std::vector<Eigen::Vector3f>& clipped3D) const
{
    points2D.clear();
    clipped3D.clear();
    if (!mesh)
        return 0;
    const float* pose = camera.getPose().data;
    float P[12];
    buildProjectionMatrix(P, camera, pose);
    for (const IntrusivePointer<MeshBuffer3D>& buffer : mesh->getMeshBuffers()) {
        if (!buffer)
            continue;
        const Eigen::Vector3f* vertices = buffer->getVertices();
        const uint32_t* indices = buffer->getIndices();
        const uint32_t vertexCount = buffer->getVertexCount();
        const uint32_t indexCount = buffer->getIndexCount() / 3 * 3;
        for (uint32_t t = 0; t < indexCount; t += 3) {
            if (indices[t] >= vertexCount || indices[t + 1] >= vertexCount || indices[t + 2] >= vertexCount)
                continue;
            Eigen::Vector2f image[3];
            bool all = true;
            for (int k = 0; k < 3; ++k) {
                const Eigen::Vector3f& v = vertices[indices[t + static_cast<uint32_t>(k)]];
                const float depth = P[8] * v.x() + P[9] * v.y() + P[10] * v.z() + P[11];
                // Written as a negation so that a NaN depth also leaves the direct path.
                if (!(depth < kInFront)) {
                    all = false;
                    break;
                }
                image[k] = Eigen::Vector2f((P[0] * v.x() + P[1] * v.y() + P[2] * v.z() + P[3]) / depth,
                                           (P[4] * v.x() + P[5] * v.y() + P[6] * v.z() + P[7]) / depth);
            }
            if (all) {
                // The corners are appended only after all three have passed, so a triangle given
                // up halfway leaves no stray points that would shift the grouping by three.
                points2D.insert(points2D.end(), image, image + 3);
                continue;
            }
            Eigen::Vector3f c[3];
            for (int k = 0; k < 3; ++k) {
                const Eigen::Vector3f& v = vertices[indices[t + static_cast<uint32_t>(k)]];
                for (int r = 0; r < 3; ++r)
                    c[k][r] = pose[4 * r] * v.x() + pose[4 * r + 1] * v.y() + pose[4 * r + 2] * v.z() + pose[4 * r + 3];
            }
            // Clipping needs the corners in camera space, because a corner at or behind the camera
            // has no usable projection.
            clipTriangleAtDepth(clipped3D, &c[0], &c[1], &c[2], nearZ);
        }
    }
    // The clipped points already have the pose applied, so an identity pose is used to keep it
    // from being applied twice. With K[0] = 500 and K[2] = 320, the point x = -0.1, z = -1 lands
    // at 500 * 0.1 + 320 = 370.
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    float K[12];
    buildProjectionMatrix(K, camera, identity);
    for (const Eigen::Vector3f& p : clipped3D)
        points2D.emplace_back((K[0] * p.x() + K[2] * p.z()) / p.z(), (K[5] * p.y() + K[6] * p.z()) / p.z());
    return static_cast<int>(points2D.size() / 3);
}

bool TriangleModel::renderSilhouetteMask(const MobileCamera& camera, graphics::ImagePyramid* mask, float nearZ) const
{
    // Checked before anything is cleared, so a false return leaves the mask as it was.
    if (!mask || !hasGeometry())
        return false;
    std::vector<Eigen::Vector2f> points;
    std::vector<Eigen::Vector3f> clipped;
    projectModelTriangles(camera, nearZ, points, clipped);
    for (int l = 0; l < mask->getNumberOfLevels(); ++l) {
        graphics::Image* level = mask->getLevel(l);
        if (level && level->getData())
            std::memset(level->getData(), 0, static_cast<size_t>(level->getStride()) * level->getHeight());
    }
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
        // fillTriangle takes the three x values first and then the three y values, not point by
        // point.
        const float corners[6] = {points[i].x(), points[i + 1].x(), points[i + 2].x(),
                                  points[i].y(), points[i + 1].y(), points[i + 2].y()};
        mask->fillTriangle(corners, 255, -1, 0.0f);
    }
    return true;
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

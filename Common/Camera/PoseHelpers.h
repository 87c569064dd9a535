#ifndef TRELVO_COMMON_POSEHELPERS_H
#define TRELVO_COMMON_POSEHELPERS_H

#include <trelvo/Rotation.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include "Common/Math/Matrix.h"

namespace trelvo {
namespace math {

// 3x4 poses are 12 floats [R t] row by row; 4x4 ones FMatrix [R t; 0 0 0 1].

// -transpose(R) t.
void getCameraCenter(const float* pose, float* out);
Vector3d getCameraCenter(const float* pose);
void copyPose(float* destination, const float* source);

// Quaternion (x, y, z, w) of the upper-left 3x3 of m.
void quaternionFromMatrix(Vector4d& out, const FMatrix& m);
void quaternionFromMatrix(float* out, const FMatrix& m);
// out (already 4x4) = [R(q) t; 0 0 0 1].
void poseToMatrix(FMatrix& out, const Vector4d& quaternion, const float* translation);
void poseToMatrix(FMatrix& out, const float* quaternion, const float* translation);
// The pose of tracking values as a 4x4 matrix (trackingValuesToMatrix).
void poseToMatrix(const TrackingValues& pose, FMatrix& out);
void rotationTranslationToMatrix(FMatrix& out, const Rotation& rotation, const Vector3d& translation);
// out becomes 4x4 with R from Euler angles in radians.
void poseFromEulerRadians(FMatrix& out, float angleX, float angleY, float angleZ, float tx, float ty, float tz);
// The 4x4 identity.
FMatrix identityPose();
// [transpose(R), -transpose(R) t; 0 0 0 1] of a 4x4 rigid transform.
void invertRigidTransform(FMatrix& out, const FMatrix& in);

// Turns the pose so that its z axis follows gravity g and its x axis is the
// pose's x axis in the plane normal to g. With tilt the pose is first tilted
// by -2.5 degrees about x and the result keeps the pose's heading about z.
void alignPoseToGravity(FMatrix& out, const FMatrix& pose, const Vector3d& gravity, bool tilt);
// The same on 16-float column-major matrices.
void alignPoseToGravity(float* out, const float* pose, const float* gravity, bool tilt);
// m becomes 4x4, the transposed copy of 16 column-major floats.
void setFromColumnMajor(FMatrix& m, const float* columnMajor);

// Strictly inside the quad of four corners (8 floats); the quad's winding
// decides which side counts as inside.
bool pointInQuad(const float* quad, float x, float y);
// Per segment (x, y, dx, dy): length |(dx, dy)| and normal (dy, -dx) / length,
// (0, 0) for a zero length.
void segmentNormals(const float* segments, int count, float* normals, float* lengths);

}  // namespace math
}  // namespace trelvo

#endif

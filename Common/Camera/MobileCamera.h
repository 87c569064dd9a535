#ifndef TRELVO_COMMON_MOBILECAMERA_H
#define TRELVO_COMMON_MOBILECAMERA_H

// The tracking camera: intrinsics at the calibration size, the same intrinsics
// scaled to the size in use ("working" values, focal lengths stored negative
// because the camera looks along -z), four distortion coefficients, a 4x4
// pose and an owned camera model that does the projection.
//
// A value-like class: copies are deep (the model is cloned). A camera is used
// by one thread at a time.

#include <cstdint>

#include <Eigen/Core>

#include <trelvo/Rotation.h>
#include <trelvo/Vectors.h>

#include "Common/Camera/CameraModel.h"
#include "Common/Math/Matrix.h"

namespace trelvo {

class MobileCamera {
public:
    // Intrinsics as given to setIntrinsics, valid at the calibration size.
    float calibFx;
    float calibFy;
    float calibCx;
    float calibCy;
    // Working intrinsics at the current size.
    float fx;
    float fy;
    float cx;
    float cy;
    float invFx;
    float invFy;
    float offsetX;
    float offsetY;
    float skew;
    uint32_t calibWidth;
    uint32_t calibHeight;
    uint32_t width;
    uint32_t height;
    // 4x4, row-major; the first three rows are the world-to-camera [R t].
    math::FMatrix pose;
    // k1, k2, p1, p2 in x, y, z, w.
    Vector4d distortion;

    MobileCamera();
    MobileCamera(float fx, float fy, float cx, float cy, int width, int height);
    MobileCamera(const MobileCamera& other);
    MobileCamera& operator=(const MobileCamera& other);
    virtual ~MobileCamera();

    virtual MobileCamera* clone() const;

    // The system's start camera: 306.1, 306.1, (160, 120), 320 x 240.
    void setDefault();

    // Keeps the values as calibration intrinsics; the working focal lengths
    // are both negated when fx > 0.
    void setIntrinsics(float fx, float fy, float cx, float cy);
    // Calibration size, current size and the model's size; intrinsics stay.
    void setImageSize(int width, int height);
    // Rescales the working intrinsics from the calibration values. False,
    // nothing changed, for the current size, a zero size or a camera without
    // a calibration size.
    bool setResolution(uint32_t width, uint32_t height);
    // K(0,0), K(1,1), K(0,2), K(1,2) as intrinsics and K(0,1) as skew; a
    // matrix smaller than 3x3 is ignored.
    void setIntrinsicMatrix(const math::FMatrix& K);
    // 3x3 matrix of the working values (fx, skew, cx / 0, fy, cy / 0, 0, 1).
    void getIntrinsicMatrix(math::FMatrix& K) const;

    void setDistortion(const Vector4d& coefficients) { distortion = coefficients; }
    Vector4d getDistortion() const { return distortion; }

    float getCalibFx() const { return calibFx; }
    float getCalibFy() const { return calibFy; }
    float getCalibCx() const { return calibCx; }
    float getCalibCy() const { return calibCy; }
    uint32_t getCalibWidth() const { return calibWidth; }
    uint32_t getCalibHeight() const { return calibHeight; }
    float getFx() const { return fx; }
    float getFy() const { return fy; }
    float getCx() const { return cx; }
    float getCy() const { return cy; }
    float getSkew() const { return skew; }
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }

    // The camera keeps a clone of the model.
    void setCameraModel(const ICameraModel& cameraModel);
    // Owned by the camera; never null.
    ICameraModel* getCameraModel() const { return m_model; }

    // The pose stays 4x4: a matrix of another shape fills the overlapping
    // part of the identity.
    void setPose(const math::FMatrix& matrix);
    void setPose(const float* rowMajor16);
    const math::FMatrix& getPose() const { return pose; }
    void setTranslation(const Vector3d& translation);
    Vector3d getTranslation() const;
    void setRotation(const Rotation& rotation);
    Rotation getRotation() const;

    bool project(const Eigen::Vector3f& point, Eigen::Vector2f& pixel) const;
    // Point R (X, Y, Z) + t for a row-major 3x4 [R t], then project; u and v
    // are written only on success.
    bool projectWithPose(float* u, float* v, const float* X, const float* Y, const float* Z,
                         const float* pose12) const;
    // Outputs written only on success; they may be the inputs themselves.
    bool imageToNormalized(const float* u, const float* v, float* x, float* y) const;
    bool normalizedToImage(float x, float y, float* u, float* v) const;
    // Unit ray through the pixel; (0, 0, 0) for a pixel the model rejects.
    void imageToRay(float* ray, float u, float v) const;
    // R^T ray with the upper-left 3x3 of R (a world-to-camera rotation); false,
    // out untouched, when the model rejects the pixel or R is smaller than 3x3.
    bool pixelToRay(Vector3d& out, float u, float v, const math::FMatrix& R) const;

    // Column-major OpenGL projection for the clipping planes and the screen
    // rotation (0 to 3). flip true gives the usual right-handed frustum
    // (w = -z); false changes the sign of the third column (w = +z).
    void getProjectionMatrix(float nearPlane, float farPlane, float* out, int screenRotation, bool flip) const;

private:
    void updateInverseTerms();
    void initPinholeModel();

    ICameraModel* m_model;
};

}  // namespace trelvo

#endif

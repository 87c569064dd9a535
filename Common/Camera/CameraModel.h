#ifndef TRELVO_COMMON_CAMERAMODEL_H
#define TRELVO_COMMON_CAMERAMODEL_H

// Camera models: mappings between image pixels and directions in the camera
// frame. The camera looks along -z (points in front have z < 0); pixel centres
// lie at whole numbers and the image covers (-0.5, width - 0.5) x
// (-0.5, height - 0.5), bounds excluded.

#include <vector>

#include <Eigen/Core>

namespace trelvo {

class ICameraModel {
public:
    enum { TYPE_PINHOLE = 2, TYPE_SCARAMUZZA = 3 };

    virtual ~ICameraModel() {}

    virtual bool imageToNormalized(const Eigen::Vector2f& pixel, Eigen::Vector2f& normalized) const = 0;
    virtual bool normalizedToImage(const Eigen::Vector2f& normalized, Eigen::Vector2f& pixel) const = 0;
    // Unit direction through the pixel.
    virtual bool imageToRay(const Eigen::Vector2f& pixel, Eigen::Vector3f& ray) const = 0;
    virtual bool project(const Eigen::Vector3f& point, Eigen::Vector2f& pixel) const = 0;
    virtual bool isInImage(const Eigen::Vector2f& pixel) const = 0;
    // project, plus a 2x3 derivative of the pixel with respect to the point
    // (see the models for its sign). The derivative is untouched on false.
    virtual bool projectWithJacobian(const Eigen::Vector3f& point, Eigen::Vector2f& pixel,
                                     Eigen::Matrix<float, 2, 3>& jacobian) const = 0;
    // A new model of the same kind and content; the caller owns it.
    virtual ICameraModel* clone() const = 0;
    virtual int getType() const = 0;
    virtual void setImageSize(int width, int height) = 0;
};

// Focal lengths and principal point without distortion. The focal lengths are
// stored as used, normally negative, so u = fx X/Z + cx.
class PinholeCameraModel : public ICameraModel {
public:
    float fx;
    float fy;
    float cx;
    float cy;
    float invFx;
    float invFy;
    float offsetX;
    float offsetY;
    int width;
    int height;

    PinholeCameraModel();

    // False, nothing changed, when |fx| or |fy| is below float epsilon.
    bool init(float fx, float fy, float cx, float cy);

    bool imageToNormalized(const Eigen::Vector2f& pixel, Eigen::Vector2f& normalized) const override;
    bool normalizedToImage(const Eigen::Vector2f& normalized, Eigen::Vector2f& pixel) const override;
    bool imageToRay(const Eigen::Vector2f& pixel, Eigen::Vector3f& ray) const override;
    // False, pixel untouched, for points not in front (z > -1e-6); a point in
    // front that falls outside the image still gets its pixel, with false.
    bool project(const Eigen::Vector3f& point, Eigen::Vector2f& pixel) const override;
    bool isInImage(const Eigen::Vector2f& pixel) const override;
    // The derivative written is the negated derivative of (u, v).
    bool projectWithJacobian(const Eigen::Vector3f& point, Eigen::Vector2f& pixel,
                             Eigen::Matrix<float, 2, 3>& jacobian) const override;
    ICameraModel* clone() const override;
    int getType() const override { return TYPE_PINHOLE; }
    void setImageSize(int width, int height) override;
};

// Omnidirectional polynomial model for wide-angle and fisheye lenses: an
// affine term M = [[1, E], [D, C]], a centre of distortion (cx, cy), the
// back-projection polynomial cam2world and the projection polynomial
// world2cam (ascending powers).
//
// project keeps intermediate values for projectWithJacobian, so one model is
// not used from two threads at once, not even for reading.
class ScaramuzzaCameraModel : public ICameraModel {
public:
    EIGEN_MAKE_ALIGNED_OPERATOR_NEW

    Eigen::Matrix2f M;
    float C;
    float D;
    float E;
    float cx;
    float cy;
    std::vector<float> cam2world;
    std::vector<float> world2cam;
    int width;
    int height;
    float maxDistanceSquared;

    ScaramuzzaCameraModel();

    // False, nothing changed, when a polynomial is empty.
    bool setParameters(float C, float D, float E, float cx, float cy, const std::vector<float>& cam2world,
                       const std::vector<float>& world2cam, float maxDistance);

    // Not normalised direction (M^-1 (u - cx, v - cy), cam2world(|.|)).
    Eigen::Vector3f backProject(const Eigen::Vector2f& pixel) const;

    bool imageToNormalized(const Eigen::Vector2f& pixel, Eigen::Vector2f& normalized) const override;
    bool normalizedToImage(const Eigen::Vector2f& normalized, Eigen::Vector2f& pixel) const override;
    bool imageToRay(const Eigen::Vector2f& pixel, Eigen::Vector3f& ray) const override;
    // Pixel written only when it is accepted by isInImage.
    bool project(const Eigen::Vector3f& point, Eigen::Vector2f& pixel) const override;
    // Inside the tolerated distance from the centre, inside the image, and a
    // finite direction within 75 degrees of the optical axis.
    bool isInImage(const Eigen::Vector2f& pixel) const override;
    // The derivative written is the derivative of (u, v) itself.
    bool projectWithJacobian(const Eigen::Vector3f& point, Eigen::Vector2f& pixel,
                             Eigen::Matrix<float, 2, 3>& jacobian) const override;
    ICameraModel* clone() const override;
    int getType() const override { return TYPE_SCARAMUZZA; }
    void setImageSize(int width, int height) override;

    // P(x) and P'(x) of a coefficient list in ascending powers.
    static float evaluatePolynomial(const std::vector<float>& coefficients, float x);
    static float evaluatePolynomialDerivative(const std::vector<float>& coefficients, float x);

private:
    // Values of the last project call.
    struct Scratch {
        float normSquared;
        float norm;
        float invNorm;
        Eigen::Vector3f n;
        float rhoSquared;
        float rho;
        float invRho;
        bool smoothedRho;
        float theta;
        float r;
        Eigen::Vector2f q;
    };
    mutable Scratch m_scratch;
};

}  // namespace trelvo

#endif

#ifndef TRELVO_TRACKING_EDGEBASED_CORRESPONDENCECOSTESTIMATORS_H
#define TRELVO_TRACKING_EDGEBASED_CORRESPONDENCECOSTESTIMATORS_H

// For a pose, the best edge candidate of every model point, the residual
// rows the edge cost functions minimise and their robust weights. All 2D
// values are normalised camera coordinates.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tracking/EdgeBased/Snapping/CorrespondenceQualities.h"
#include "Tracking/EdgeBased/Snapping/WeightFunctions.h"

namespace trelvo {
namespace tracking {

class CorrespondenceCostEstimator {
public:
    // rowsPerPoint: 2 for the kinds that write two rows per model point.
    CorrespondenceCostEstimator(int32_t capacity, int32_t residualDimension, int32_t matchedModelStride,
                                int32_t matchedImageStride, int32_t rowsPerPoint);
    virtual ~CorrespondenceCostEstimator();

    virtual void setData(const float* points, const float* candidates, int32_t count);
    virtual void getData(const float*& points, const float*& candidates, int32_t& count) const;
    // Mean cost; residuals points at the residual buffer.
    virtual float computeCost(const float* pose, float** residuals) = 0;
    virtual void computeWeights(IWeightFunction& weightFunction, float** weights) = 0;
    virtual void getMatchedData(const float*& model, const float*& image, const float*& residuals) const;
    virtual void getMatches(const float*& model, const float*& image, const float*& residuals) const;
    virtual int32_t getResidualCount() const { return rows; }
    // The candidates of all points lie consecutively; perPoint null: one each.
    virtual void setCandidateCounts(int32_t total, const int32_t* perPoint);
    virtual void getCandidateCounts(int32_t& total, const int32_t*& perPoint) const;
    virtual void allocateBuffers(int32_t capacity);
    virtual void freeBuffers();

    float* getResidualBuffer() { return residuals.data(); }
    float* getWeightBuffer() { return weights.data(); }
    int32_t getCapacity() const { return capacity; }
    int32_t getResidualDimension() const { return residualDimension; }

protected:
    int32_t candidatesOf(int32_t point) const { return perPointCounts ? perPointCounts[point] : 1; }
    // Camera point of a model point and its projection (undivided at z = 0).
    static void transform(const float* pose, const float* P, float* c) {
        const float x = P[0], y = P[1], z = P[2];
        for (int r = 0; r < 3; ++r) c[r] = pose[4 * r] * x + pose[4 * r + 1] * y + pose[4 * r + 2] * z + pose[4 * r + 3];
    }
    static void project(const float* c, float* p) {
        if (c[2] != 0.f) {
            p[0] = c[0] / c[2];
            p[1] = c[1] / c[2];
        } else {
            p[0] = c[0];
            p[1] = c[1];
        }
    }
    void projectModelPoint(const float* pose, int32_t i, float* p) const {
        float c[3];
        transform(pose, points + pointStride * i, c);
        project(c, p);
    }
    // Matched model point i and the candidate in the given row.
    void writePointMatch(int32_t row, int32_t i, const float* candidate) {
        const float* from = points + pointStride * i;
        float* to = matchedModel.data() + std::size_t(matchedModelStride * row);
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        float* image = matchedImage.data() + 2 * std::size_t(row);
        image[0] = candidate[0];
        image[1] = candidate[1];
    }

    const float* points = nullptr;
    const float* candidates = nullptr;
    int32_t count = 0;
    int32_t pointStride = 3;
    int32_t candidateStride = 2;
    int32_t matchedModelStride;
    int32_t matchedImageStride;
    int32_t residualDimension;
    int32_t rowsPerPoint;
    int32_t capacity = 0;
    std::vector<float> residuals;
    std::vector<float> weights;
    std::vector<float> weightInput;
    std::vector<float> matchedModel;
    std::vector<float> matchedImage;
    int32_t totalCandidates = 0;
    const int32_t* perPointCounts = nullptr;
    // Rows written by the last computeCost.
    int32_t rows = 0;
};

// Nearest candidate by image distance; two residual components per row.
class CorrespondenceCostEstimatorSingle3dMultiple2d : public CorrespondenceCostEstimator,
                                                      public CorrespondenceQualities<Point3DQuality, Point2DQuality> {
public:
    CorrespondenceCostEstimatorSingle3dMultiple2d(int32_t capacity, int32_t residualDimension = 2,
                                                  int32_t matchedModelStride = 0, int32_t matchedImageStride = 0,
                                                  int32_t rowsPerPoint = 1);
    float computeCost(const float* pose, float** residuals) override;
    // One weight per row from the length of its residual, stored for both
    // components: the robust scale is taken over the lengths, since the
    // components of edges along an image axis are zero on one axis.
    void computeWeights(IWeightFunction& weightFunction, float** weights) override;

protected:
    float rowLength(int32_t row) const;
};

// "p2p": the point's displacement to the candidate's edge line.
class CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine : public CorrespondenceCostEstimatorSingle3dMultiple2d {
public:
    explicit CorrespondenceCostEstimatorSingle3dMultiple2dPntTo2dLine(int32_t capacity);
    float computeCost(const float* pose, float** residuals) override;
};

// "p2p_bdir": displacements along the model-line normal (rows 0 .. n-1) and
// along the candidate gradient (rows n .. 2n-1).
class CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir : public CorrespondenceCostEstimatorSingle3dMultiple2d {
public:
    explicit CorrespondenceCostEstimatorSingle3dMultiple2dPntToLineBDir(int32_t capacity);
    float computeCost(const float* pose, float** residuals) override;
    // The point's weight is the product of the weights of its two
    // displacement lengths, all 2n lengths sharing one scale.
    void computeWeights(IWeightFunction& weightFunction, float** weights) override;
};

// "p23dl_*": signed distances to the projected model line (or of the model
// point to the candidate's edge line), with the line's 2D equation and its
// 3D plane as matched model data (7 floats) and one residual per row.
class CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane : public CorrespondenceCostEstimatorSingle3dMultiple2d {
public:
    CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane(int32_t capacity, int32_t mode);
    void setData(const float* points, const float* candidates, int32_t count) override;
    float computeCost(const float* pose, float** residuals) override;
    // One weight per row from the distance its mode measures (magnitudes,
    // with the weight function's constant on their scale).
    void computeWeights(IWeightFunction& weightFunction, float** weights) override;
    int32_t getMode() const { return mode; }
    int32_t getLineCount() const { return lineCount; }

private:
    int32_t mode;
    int32_t lineCount = 0;
    std::vector<float> line2D;  // nx, ny, c per line
    std::vector<float> plane;   // Nx, Ny, Nz, d per line
    std::vector<float> secondModel;
    std::vector<float> secondImage;
    std::vector<float> secondResidual;
    std::vector<float> secondInput;
};

}  // namespace tracking
}  // namespace trelvo

#endif

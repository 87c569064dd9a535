#ifndef TRELVO_TRACKING_CALIBRATION_GRAVITYINCOSCALIBRATOR_H
#define TRELVO_TRACKING_CALIBRATION_GRAVITYINCOSCALIBRATOR_H

// Learns the direction of gravity in a coordinate system's own frame from
// device gravity readings and the tracked camera rotation: each row collects
// up to 20 samples, and the estimate (their normalised sum) freezes once the
// row is full.

#include <trelvo/Rotation.h>
#include <trelvo/Vectors.h>

#include <memory>
#include <vector>

namespace trelvo {
namespace tracking {

class GravityInCosCalibrator {
public:
    static const int SAMPLES_PER_ROW = 20;

    // Rows 0 to rows.
    explicit GravityInCosCalibrator(int rows);
    virtual ~GravityInCosCalibrator();

    // False for a row outside 0..rows, a full row, or a gravity whose squared
    // length is more than 0.1 away from 1.
    bool addSample(int row, const Vector3d& gravity, const Rotation& cameraRotation);
    // False, out unchanged, for a row without samples.
    bool getGravity(int row, Vector3d& out);

    int getSampleCount(int row) const;

private:
    struct Row {
        std::unique_ptr<Vector3d[]> samples;
        int count = 0;
        std::unique_ptr<Vector3d> frozen;
    };
    bool validRow(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }

    std::vector<Row> rows;
};

}  // namespace tracking
}  // namespace trelvo

#endif

#ifndef TRELVO_TRACKING_FACE_CLASSIFICATIONREGRESSIONFOREST_H
#define TRELVO_TRACKING_FACE_CLASSIFICATIONREGRESSIONFOREST_H

// The head-pose regression forest: every second pixel of a face rectangle of
// a depth frame runs through every tree; the votes are clustered by mean
// shift, one cluster becomes the head centre and the angle votes near it are
// averaged with weights that favour rare angles. Between frames only votes
// near the last head centre count.
//
// A forest folder holds train_params.par and the trees tree_1.crf ..
// tree_<n>.crf. train_params.par has seven lines:
//   treeCount value value1     (unsigned, unsigned, float)
//   value2 value3              (unsigned each, lines 2 to 4)
//   value4 value5
//   value6 value7
//   patchRows patchCols        (patch size in pixels at depth 1000)
//   value8 value9 value10 name (floats and one word)
//   value11 value12            (float, unsigned)

#include "Common/Types/Face.h"
#include "Tracking/Face/DepthFrame.h"
#include "Tracking/Face/FaceTrackingMatrix.h"
#include "Tracking/Face/MeanShift.h"
#include "Tracking/Face/Tree.h"

#include <trelvo/Path.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

struct ForestParameters {
    float value1 = 0.0f;
    unsigned value2 = 0, value3 = 0, value4 = 0, value5 = 0, value6 = 0, value7 = 0;
    int patchRows = 0;
    int patchCols = 0;
    float value8 = 0.0f, value9 = 0.0f, value10 = 0.0f;
    float value11 = 0.0f;
    unsigned value12 = 0;
};

// What the forest writes for a missing centre (FLT_MAX) and missing angles.
const float FOREST_NO_RESULT = 3.4028234663852886e+38f;
const float FOREST_NO_ANGLES = 88888888.0f;

class ClassificationRegressionForest {
public:
    ClassificationRegressionForest();
    virtual ~ClassificationRegressionForest();

    // Reads the parameters and every tree of the folder; false with an error line otherwise.
    bool load(const Path& folder);
    // Parses the parameter text (as load does for train_params.par).
    bool readParameters(const std::string& text);

    // Confidence 1 with the head centre (depth units, x right, y down, z the
    // depth) and Euler angles (degrees), or 0. The caller zeroes both first.
    float estimate(const Face::Bounds& face, const DepthFrame& frame, MeanShift& meanShift, float* centre,
                   float* angles);

    unsigned getTreeCount() const { return treeCount; }
    const ForestParameters& getParameters() const { return parameters; }
    const std::string& getName() const { return name; }
    float getConfidence() const { return confidence; }
    const std::vector<float>& getAngleTable() const { return angleTable; }
    bool isTracking() const { return !first; }
    const float* getPreviousCentre() const { return previousCentre; }
    // Votes accepted in the last estimate.
    size_t getLastVoteCount() const { return lastVoteCount; }

private:
    unsigned treeCount;
    unsigned treeCount2;
    std::vector<std::unique_ptr<Tree>> trees;
    ForestParameters parameters;
    std::string name;
    float confidence;
    TreeVote vote;
    FaceTrackingMatrix<float> centreVotes;
    FaceTrackingMatrix<float> angleVotes;
    std::vector<float> weights;
    std::vector<float> angleTable;
    float previousCentre[3];
    float lastAngles[3];
    bool first;
    int rowStep;
    int colStep;
    size_t lastVoteCount;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif

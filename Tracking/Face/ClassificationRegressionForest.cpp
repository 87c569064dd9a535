/*
 * Estimates the centre and angles of a head from a depth frame by letting regression trees vote.
 * load reads the parameters and trees and has to succeed before estimate can gather votes.
 * estimate samples the pixels of the face box, clusters the centre votes with mean shift, picks
 * one cluster and averages the angles of the votes around it. previousCentre and first link one
 * frame to the next: while first is false, votes and clusters are judged by their distance from
 * the last centre.
 */
#include "Tracking/Face/ClassificationRegressionForest.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <sstream>

namespace trelvo {
namespace tracking {
namespace face {

namespace {

const char* const ORDINALS[] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th"};

float squaredLength(const float* v)
{
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// trunc(value) as an index within 0 .. limit, or -1.
long indexWithin(double value, long limit)
{
    const double t = std::trunc(value);
    // The negated test sends NaN to -1 before the cast, which would be undefined for it. With
    // limit 639, a value of 639.9 gives 639, 640 gives -1, and -0.4 truncates to zero and passes
    // as 0.
    if (!(t >= 0.0 && t <= static_cast<double>(limit)))
        return -1;
    return static_cast<long>(t);
}

}  // namespace

ClassificationRegressionForest::ClassificationRegressionForest()
    : treeCount(0),
      treeCount2(0),
      confidence(0.0f),
      previousCentre{0.0f, 0.0f, 0.0f},
      lastAngles{0.0f, 0.0f, 0.0f},
      first(true),
      rowStep(2),
      colStep(2),
      lastVoteCount(0)
{
}

ClassificationRegressionForest::~ClassificationRegressionForest() {}

// Parses everything into locals and stores it only when all seven lines match, so a failed read
// leaves the earlier parameters, counts and name as they were. A missing line is treated as empty
// and fails its field count.
bool ClassificationRegressionForest::readParameters(const std::string& text)
{
    std::istringstream in(text);
    std::string lines[7];
    for (std::string& line : lines) {
        if (!std::getline(in, line))
            line.clear();
    }
    ForestParameters p;
    unsigned count = 0, count2 = 0;
    char word[100] = {0};
    int patchRows = 0, patchCols = 0;
    unsigned rows = 0, cols = 0;
    const bool ok[7] = {
        std::sscanf(lines[0].c_str(), "%u %u %f", &count, &count2, &p.value1) == 3,
        std::sscanf(lines[1].c_str(), "%u %u", &p.value2, &p.value3) == 2,
        std::sscanf(lines[2].c_str(), "%u %u", &p.value4, &p.value5) == 2,
        std::sscanf(lines[3].c_str(), "%u %u", &p.value6, &p.value7) == 2,
        std::sscanf(lines[4].c_str(), "%u %u", &rows, &cols) == 2,
        std::sscanf(lines[5].c_str(), "%f %f %f %99s", &p.value8, &p.value9, &p.value10, word) == 4,
        std::sscanf(lines[6].c_str(), "%f %u", &p.value11, &p.value12) == 2,
    };
    for (int i = 0; i < 7; ++i) {
        if (!ok[i]) {
            logError("Unsuccessful file read. Please check %s line of parameter file: train_params.par!", ORDINALS[i]);
            return false;
        }
    }
    // Sizes above 65535 become 0, which keeps the cast to int in range; a "-1" in the file is read
    // by %u as a huge value and ends up as 0 too.
    patchRows = rows > 65535u ? 0 : static_cast<int>(rows);
    patchCols = cols > 65535u ? 0 : static_cast<int>(cols);
    p.patchRows = patchRows;
    p.patchCols = patchCols;
    parameters = p;
    treeCount = count;
    treeCount2 = count2;
    name = word;
    return true;
}

bool ClassificationRegressionForest::load(const Path& folder)
{
    // Cleared before anything can fail, so every failing path leaves the forest without trees,
    // even if one was loaded before.
    trees.clear();
    FILE* file = common::openFile(folder.joinUTF8("train_params.par"), "r");
    if (!file) {
        logError("Unsuccessful file read. Could not open forest param file: train_params.par!");
        return false;
    }
    // Seven short lines: the first few kilobytes are plenty.
    std::string text;
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof(buffer), file);
    std::fclose(file);
    text.assign(buffer, n);
    if (!readParameters(text))
        return false;

    rowStep = 2;
    colStep = 2;
    // No centre is known for the new forest, so the next estimate runs without the distance gate.
    first = true;
    try {
        // Each entry starts at 1, so one that the trees leave alone inverts to 1 and not to
        // infinity.
        angleTable.assign(ANGLE_TABLE_SIZE, 1.0f);
        // Tree files are numbered from 1, so a count of 3 loads tree_1.crf to tree_3.crf.
        for (unsigned i = 1; i <= treeCount; ++i) {
            std::unique_ptr<Tree> tree(new Tree());
            tree->init(parameters.patchRows, parameters.patchCols);
            if (!tree->load(folder.joinUTF8Format("tree_%u.crf", i), angleTable)) {
                trees.clear();
                return false;
            }
            trees.push_back(std::move(tree));
        }
    } catch (const std::bad_alloc&) {
        trees.clear();
        logError("Not enough memory for the head-pose forest");
        return false;
    }
    // Inverted only after the last tree, because all trees are handed the same table. An entry of
    // 4 becomes a weight of 0.25.
    for (float& t : angleTable)
        t = 1.0f / t;
    return true;
}

// Returns the confidence, 1 or 0. The early returns leave centre, angles and the tracking state
// untouched; later paths write both outputs.
float ClassificationRegressionForest::estimate(const Face::Bounds& face, const DepthFrame& frame,
                                               MeanShift& meanShift, float* centre, float* angles)
{
    confidence = 0.0f;
    lastVoteCount = 0;
    const int H = frame.rows();
    const int W = frame.cols();
    if (H <= 0 || W <= 0)
        return 0.0f;
    // The box is given in fractions of the frame: with W = 640, x = 0.25 and width 0.5 give
    // columns 160 to 480. A corner outside the frame ends the call.
    const long c0 = indexWithin(static_cast<double>(face.x * static_cast<float>(W)), W - 1);
    const long c1 = indexWithin(static_cast<double>(static_cast<float>(W) * (face.width + face.x)), W - 1);
    const long r0 = indexWithin(static_cast<double>(static_cast<float>(H) * face.y), H - 1);
    const long r1 = indexWithin(static_cast<double>(static_cast<float>(H) * (face.y + face.height)), H - 1);
    if (c0 < 0 || c1 < 0 || r0 < 0 || r1 < 0)
        return 0.0f;

    const FloatMatrix& depth = frame.getDepth();
    const FloatMatrix& depthIntegral = frame.getDepthIntegral();
    const FloatMatrix& invalidIntegral = frame.getInvalidIntegral();
    centreVotes.clear();
    angleVotes.clear();
    weights.clear();
    for (long r = r0; r < r1; r += rowStep) {
        for (long c = c0; c < c1; c += colStep) {
            if (!(depth(r, c) > 50.0f))
                continue;
            for (const std::unique_ptr<Tree>& tree : trees) {
                tree->regress(depth, depthIntegral, invalidIntegral, static_cast<int>(r), static_cast<int>(c), vote);
                if (!vote.valid)
                    continue;
                if (!first) {
                    const float d[3] = {0.1f * (vote.centre[0] - previousCentre[0]),
                                        0.1f * (vote.centre[1] - previousCentre[1]),
                                        0.1f * (vote.centre[2] - previousCentre[2])};
                    // The factor 0.1 is squared here, so the gate lies at about 49 units from the
                    // last centre: a vote 40 away gives 16 and stays, one 50 away gives 25 and is
                    // dropped.
                    if (!(squaredLength(d) < 24.0f))
                        continue;
                }
                // The three lists grow together, so row i of the angle votes belongs to row i of
                // the centre votes; the angle step below relies on it.
                centreVotes.appendRow(vote.centre, 3);
                angleVotes.appendRow(vote.angles, 3);
                weights.push_back(1.0f);
            }
        }
    }
    lastVoteCount = centreVotes.rows();

    meanShift.setData(centreVotes, weights);
    meanShift.run(previousCentre, first);
    const FaceTrackingMatrix<float>* clusters = meanShift.getCentres();
    const float* scores = meanShift.getScores();
    const unsigned char* valid = meanShift.getValid();

    if (!clusters || !scores || !valid) {
        for (int k = 0; k < 3; ++k)
            centre[k] = angles[k] = FOREST_NO_RESULT;
        confidence = 0.0f;
        // Without clusters the track is lost, so the next frame accepts votes at any distance.
        first = true;
    } else {
        confidence = 1.0f;
        const int K = meanShift.getClusterCount();
        int chosen = 0;
        if (first) {
            for (int k = 1; k < K; ++k) {
                // The strict comparison keeps the lower index when scores are equal.
                if (scores[k] > scores[chosen])
                    chosen = k;
            }
            for (int i = 0; i < 3; ++i)
                centre[i] = previousCentre[i] = (*clusters)(static_cast<size_t>(chosen), static_cast<size_t>(i));
            first = false;
        } else {
            float best = 0.0f;
            for (int k = 0; k < K; ++k) {
                float distance = FOREST_NO_RESULT;
                if (valid[k]) {
                    const float d[3] = {(*clusters)(static_cast<size_t>(k), 0) - previousCentre[0],
                                        (*clusters)(static_cast<size_t>(k), 1) - previousCentre[1],
                                        (*clusters)(static_cast<size_t>(k), 2) - previousCentre[2]};
                    distance = 0.01f * squaredLength(d);
                }
                // Cluster 0 seeds best; later ones must be strictly nearer to replace it.
                if (k == 0 || distance < best) {
                    best = distance;
                    chosen = k;
                }
            }
            // The distance is scaled by 0.01 after squaring, so the limit is 50 units: a cluster
            // 30 away gives 9 and is followed, one 60 away gives 36 and counts as a jump.
            if (best > 25.0f) {
                // A jump: back to the last centre, and the next frame starts afresh.
                for (int i = 0; i < 3; ++i)
                    centre[i] = previousCentre[i];
                first = true;
                confidence = 0.0f;
            } else {
                for (int i = 0; i < 3; ++i)
                    centre[i] = previousCentre[i] = (*clusters)(static_cast<size_t>(chosen), static_cast<size_t>(i));
                first = false;
            }
        }

        // Angles of the votes near the centre, weighted by the inverse frequency of each angle.
        float sums[3] = {0.0f, 0.0f, 0.0f};
        float weightSums[3] = {0.0f, 0.0f, 0.0f};
        int counted = 0;
        for (size_t i = 0; i < centreVotes.rows(); ++i) {
            const float* v = centreVotes.row(i);
            const float d[3] = {v[0] - centre[0], v[1] - centre[1], v[2] - centre[2]};
            // Keeps votes within 15 units of the reported centre, which after a jump is the
            // previous one.
            if (!(squaredLength(d) <= 225.0f))
                continue;
            const float* a = angleVotes.row(i);
            // This bound also keeps the table index inside its axis: each axis owns 181 entries,
            // and a + 90 stays between 1 and 179. For k = 1 and an angle of -30.5, the index is
            // 181 + 59 = 240.
            if (!(std::fabs(a[0]) < 89.0f && std::fabs(a[1]) < 89.0f && std::fabs(a[2]) < 89.0f))
                continue;
            for (int k = 0; k < 3; ++k) {
                const float w =
                    angleTable.size() >= static_cast<size_t>(ANGLE_TABLE_SIZE)
                        ? angleTable[static_cast<size_t>(181 * k + static_cast<int>(a[k] + 90.0f))]
                        : 1.0f;
                // Each axis has its own weights: angles 10 and 40 with weights 1 and 0.5 average
                // to 30 / 1.5 = 20.
                sums[k] += a[k] * w;
                weightSums[k] += w;
            }
            ++counted;
        }
        // Avoids dividing by zero weight sums; the centre stays reported, but with confidence 0.
        if (counted == 0) {
            confidence = 0.0f;
            for (int k = 0; k < 3; ++k)
                angles[k] = FOREST_NO_ANGLES;
        } else {
            for (int k = 0; k < 3; ++k)
                angles[k] = sums[k] / weightSums[k];
        }
        for (int k = 0; k < 3; ++k)
            lastAngles[k] = angles[k];
    }

    // Only the votes are dropped here; lastVoteCount keeps their number.
    centreVotes.clear();
    angleVotes.clear();
    weights.clear();
    return confidence;
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

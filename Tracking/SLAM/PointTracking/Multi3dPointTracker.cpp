/*
 * Keeps the last camera placement (camera to world) between frames and turns it back into a
 * world-to-camera pose when the next frame is tracked. That pose ranks the keyframes, their
 * references become the candidates, and the locator finds those in the image and refines the pose
 * in place. Relocalisation reaches the same tracking step from descriptor matches and, on success,
 * replaces the placement and zeroes the motion. A graph and a locator must be set before tracking,
 * and relocalisation also needs the descriptor store that setGraph creates.
 */
#include "Tracking/SLAM/PointTracking/Multi3dPointTracker.h"

#include <cmath>
#include <cstring>
#include <set>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "Common/Camera/PoseHelpers.h"
#include "Tracking/SLAM/Map/PoseDistance.h"

namespace trelvo {
namespace tracking {

namespace {

constexpr float kNearestKeyframeAngle = 0.5235988f;

// Inverts a column-major rigid transform without a general matrix inverse: the rotation is
// transposed and the translation becomes minus the transposed rotation times the old one. This
// holds only for an orthonormal rotation without scale. With an identity rotation, translation (1,
// 2, 3) becomes (-1, -2, -3).
void rigidInverse(const float* in, float* out)
{
    // Results are built in a local buffer, so in and out may be the same array.
    float r[16];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[col * 4 + row] = in[row * 4 + col];
    for (int i = 0; i < 3; ++i)
        r[12 + i] = -(in[4 * i] * in[12] + in[4 * i + 1] * in[13] + in[4 * i + 2] * in[14]);
    r[3] = r[7] = r[11] = 0.f;
    r[15] = 1.f;
    std::memcpy(out, r, sizeof(r));
}

}  // namespace

// --- Motion state ------------------------------------------------------------------------

PointTrackerMotionState::PointTrackerMotionState() : motion{0.f, 0.f, 0.f, 0.f, 0.f, 0.f}, decay(0.9f), alpha(0.5f)
{
    Eigen::Map<Eigen::Matrix4f>(reference).setIdentity();
}

// Takes the motion relative to the reference, splits it into translation and axis x angle, and
// blends it into the stored motion.
void PointTrackerMotionState::update(const float* placement)
{
    const Eigen::Matrix4f D = Eigen::Map<const Eigen::Matrix4f>(placement) *
                              Eigen::Map<const Eigen::Matrix4f>(reference).inverse();
    const Eigen::Quaternionf q(Eigen::Matrix3f(D.topLeftCorner<3, 3>()));
    const Eigen::Vector3f axis = q.vec();
    float v[6] = {D(0, 3), D(1, 3), D(2, 3), 0.f, 0.f, 0.f};
    // The vector part has length sin(angle / 2), so this threshold treats rotations below about
    // 0.00002 rad as none. Normalising such a tiny axis would give an unreliable direction.
    if (axis.squaredNorm() >= 1e-10f) {
        // Rounding can push w slightly past 1, where acos would return NaN; the clamp prevents
        // that.
        const float angle = 2.f * std::acos(std::max(-1.f, std::min(1.f, q.w())));
        const Eigen::Vector3f r = axis.normalized() * angle;
        v[3] = r.x();
        v[4] = r.y();
        v[5] = r.z();
    }
    // With decay 0.9 and alpha 0.5, a component at rest that sees v = 2 becomes 0.9 x (1 + 0) =
    // 0.9, and with v = 2 again 0.9 x (1 + 0.45) = 1.305.
    for (int i = 0; i < 6; ++i)
        motion[i] = decay * ((1.f - alpha) * v[i] + alpha * motion[i]);
}

// --- Tracker --------------------------------------------------------------------------------

Multi3dPointTracker::Multi3dPointTracker()
    : graph(nullptr), minLocated(30), lastCandidateCount(0), minLocatedRatio(0.25f), alignWithGravity(false),
      gravity{0.f, 0.f, 0.f}, hasGravity(false), m_extractor(nullptr)
{
    poseEstimator.init(400, std::sqrt(9.f));
    // All zeros is not a valid pose: setPose or a successful relocalisation has to supply a
    // placement before trackFromMotion can start from it.
    std::memset(lastPlacement, 0, sizeof(lastPlacement));
}

Multi3dPointTracker::~Multi3dPointTracker() = default;

// Replaces the descriptor store along with the graph; null leaves the tracker without either. The
// locator holds its own graph pointer, which is not changed here.
void Multi3dPointTracker::setGraph(const SharedObservationGraph* newGraph)
{
    graph = newGraph;
    descriptors.reset();
    if (!newGraph)
        return;
    {
        // Registering the property changes the graph's observer list.
        auto lock = newGraph->lockForWriting();
        descriptors.reset(new GraphBasedDescriptor(lock.graph()));
    }
    // The extractor and camera are remembered by the tracker and handed to each new store, so they
    // may be set before or after the graph.
    descriptors->setFeatureExtractor(m_extractor);
    if (m_camera)
        descriptors->setCamera(*m_camera);
}

// Takes ownership. Setters such as setMinCorrelation write straight into the locator held at the
// time, so they have no effect without one and belong after this call.
void Multi3dPointTracker::setLocator(std::unique_ptr<MultiPointLocator> newLocator) { locator = std::move(newLocator); }

void Multi3dPointTracker::setMotionModel(std::unique_ptr<PointTrackerMotionState> state)
{
    motionState = std::move(state);
}

void Multi3dPointTracker::referenceAdded(int observation, const graphics::const_Image& level, int levelIndex, int x,
                                         int y, int patchWidth, int patchHeight)
{
    if (locator)
        locator->referenceAdded(observation, level, levelIndex, x, y, patchWidth, patchHeight);
}

// Passing the shared pyramid on lets the cache entry keep the pixels alive, unlike referenceAdded,
// which has only an image view.
void Multi3dPointTracker::referenceAddedWithPyramid(int observation,
                                                    const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                                    int levelIndex, int x, int y, int patchWidth, int patchHeight)
{
    addPatch(observation, pyramid, levelIndex, x, y, patchWidth, patchHeight);
}

bool Multi3dPointTracker::addPatch(int observation, const std::shared_ptr<const graphics::ImagePyramid>& pyramid,
                                   int level, int x, int y, int width, int height)
{
    return locator && locator->addPatch(observation, pyramid, level, x, y, width, height);
}

void Multi3dPointTracker::removeReference(const ObservationGraph::Reference& reference)
{
    if (locator)
        locator->removeReference(reference);
}

void Multi3dPointTracker::setCamera(const MobileCamera& camera)
{
    m_camera.reset(new MobileCamera(camera));
    // The model may be null: the tracker then drops its own clone, while the locator ignores null
    // and keeps its previous camera.
    const ICameraModel* model = camera.getCameraModel();
    cameraModel.reset(model ? model->clone() : nullptr);
    poseEstimator.setCamera(camera);
    if (locator)
        locator->setCamera(model);
    if (descriptors)
        descriptors->setCamera(camera);
}

// Expects a world-to-camera pose and stores its inverse, which is the form getLastPlacement
// returns.
void Multi3dPointTracker::setPose(const float* pose) { rigidInverse(pose, lastPlacement); }

// Overwrites all six motion values directly, without the smoothing of update; ignored when no
// motion model is set.
void Multi3dPointTracker::setMotionState(const float* motion)
{
    if (motionState)
        std::memcpy(motionState->motion, motion, sizeof(motionState->motion));
}

void Multi3dPointTracker::setFeatureExtractor(FeatureExtractor* extractor)
{
    m_extractor = extractor;
    if (descriptors)
        descriptors->setFeatureExtractor(extractor);
}

void Multi3dPointTracker::setMinCorrelation(float value)
{
    if (locator)
        locator->minCorrelation = value;
}

void Multi3dPointTracker::setMaxReprojectionError(float value)
{
    if (locator)
        locator->maxReprojectionFactor = value;
}

void Multi3dPointTracker::setMaxNumberOfPoints(int value)
{
    if (locator)
        locator->maxPoints = value;
}

const Descriptor* Multi3dPointTracker::setReferenceDescriptor(int reference, const Descriptor& descriptor, int sign)
{
    return descriptors ? descriptors->setDescriptor(reference, descriptor, sign) : nullptr;
}

void Multi3dPointTracker::setReferenceDescriptor(int reference, const Feature2D& feature)
{
    if (feature.descriptor)
        setReferenceDescriptor(reference, *feature.descriptor, feature.polarity ? 1 : 0);
}

// Returns a new object owned by the caller, or null when there is no store or no descriptor for
// the reference.
std::unique_ptr<SignedDescriptor> Multi3dPointTracker::getReferenceDescriptor(int reference)
{
    if (!descriptors)
        return nullptr;
    const SignedDescriptor* stored = descriptors->getDescriptor(reference);
    if (!stored || !stored->descriptor)
        return nullptr;
    return std::unique_ptr<SignedDescriptor>(new SignedDescriptor(*stored));
}

void Multi3dPointTracker::removeFrame(int frameIndex)
{
    if (locator)
        locator->removeFrame(frameIndex);
}

// Returns whether enough points were found, but pose and points may have been changed by the
// locator even when the answer is false.
bool Multi3dPointTracker::trackPoints(const graphics::ImagePyramid& pyramid, float* pose,
                                      std::vector<LocatedPoint>& points)
{
    points.clear();
    if (!graph || !locator)
        return false;
    int k = 0;
    {
        // The lock covers only the count and is released before the ranking, which receives the
        // shared graph rather than a locked one.
        auto lock = graph->lockForReading();
        k = lock->getNumberOfFrames();
    }
    // The map may have gained keyframes since: the ranking writes at most k ids.
    std::vector<FrameID> order(static_cast<std::size_t>(k), FrameID::fromValue(0));
    const PoseDistanceEuclideanWeightedByProjectedCosine distance(kNearestKeyframeAngle);
    const int ranked = distance.sortKeyframes(pose, *graph, order.data(), k);

    // A set, because several keyframes can observe the same reference and it must count as one
    // candidate.
    std::set<ObservationGraph::Reference> candidateSet;
    {
        auto lock = graph->lockForReading();
        const ObservationGraph& g = lock.graph();
        // The limit is tested between keyframes, not inside one, so the last keyframe is added
        // whole. With maxPoints 1000 and 990 gathered, a keyframe with 80 new references gives
        // 1070 candidates.
        for (int i = 0; i < ranked && static_cast<int>(candidateSet.size()) < locator->maxPoints; ++i) {
            // Ids are resolved again under this second lock because the map may have changed since
            // the ranking; a keyframe that is gone yields -1 and is skipped.
            const int f = g.findFrameIndex(order[static_cast<std::size_t>(i)]);
            if (f == -1)
                continue;
            for (int h = g.firstObservationOf(f); h != -1; h = g.nextObservationOf(h))
                candidateSet.insert(g.getObservationReference(h));
        }
    }
    const std::vector<ObservationGraph::Reference> candidates(candidateSet.begin(), candidateSet.end());
    int c = 0;
    const int n = locator->locateCandidates(candidates, pyramid, pose, points, c);
    lastCandidateCount = c;
    // Both limits must hold. With the defaults, 30 of 120 passes (0.25), 30 of 130 fails on the
    // share and 20 of 40 fails on the number. Testing c first avoids a division by zero.
    return c != 0 && n >= minLocated && static_cast<float>(n) / static_cast<float>(c) >= minLocatedRatio;
}

// Starts from the last placement itself; the motion state is updated after a success but not read
// here. On failure the caller still receives the pose as the attempt left it, while the placement
// and motion stay unchanged for the next frame.
bool Multi3dPointTracker::trackFromMotion(const graphics::ImagePyramid& pyramid, float* pose,
                                          std::vector<LocatedPoint>& points)
{
    float T[16];
    rigidInverse(lastPlacement, T);
    if (!trackPoints(pyramid, T, points)) {
        std::memcpy(pose, T, sizeof(T));
        return false;
    }
    if (alignWithGravity && hasGravity) {
        const float direction[3] = {-gravity[0], -gravity[1], -gravity[2]};
        float aligned[16];
        std::memcpy(aligned, T, sizeof(T));
        math::alignPoseToGravity(aligned, T, direction, false);
        std::memcpy(T, aligned, sizeof(T));
    }
    std::memcpy(pose, T, sizeof(T));
    // Stored after the gravity alignment, so both the next frame's start and the motion update use
    // the aligned pose.
    rigidInverse(T, lastPlacement);
    if (motionState)
        motionState->update(lastPlacement);
    return true;
}

bool Multi3dPointTracker::relocalizeFrom(const std::vector<DummyCorrespondence>& correspondences,
                                         const graphics::ImagePyramid& pyramid, float* pose,
                                         std::vector<LocatedPoint>& points)
{
    // The estimator is reused between calls, so matches from an earlier attempt must be dropped
    // first.
    poseEstimator.clear();
    for (const DummyCorrespondence& c : correspondences)
        poseEstimator.addCorrespondence(c);
    float rowMajor[16];
    Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(rowMajor).setIdentity();
    const float score = poseEstimator.estimatePose(rowMajor);
    float T[16];
    // The estimator fills a row-major matrix; this transposes it to the column-major layout used
    // elsewhere, moving for instance the x translation from index 3 to index 12.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            T[c * 4 + r] = rowMajor[r * 4 + c];
    std::memcpy(pose, T, sizeof(T));
    // The pose has already been written, so a failed attempt changes it too. A score below the
    // minimum skips tracking altogether.
    if (score < kMinRelocalizationScore || !trackPoints(pyramid, pose, points))
        return false;
    setPose(pose);
    // A relocalised pose can lie far from the previous one, so the old motion no longer applies.
    const float zeros[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    setMotionState(zeros);
    return true;
}

template <class Match>
bool Multi3dPointTracker::relocalizeWith(const Match& match, const graphics::ImagePyramid& pyramid, float* pose,
                                         std::vector<LocatedPoint>& points)
{
    points.clear();
    if (!graph || !descriptors)
        return false;
    std::vector<DummyCorrespondence> correspondences;
    {
        // Only the matching runs under this lock. It ends before relocalizeFrom, whose tracking
        // step takes the read lock itself.
        auto lock = graph->lockForReading();
        correspondences = match(*descriptors);
    }
    return relocalizeFrom(correspondences, pyramid, pose, points);
}

bool Multi3dPointTracker::relocalizeInKeyframes(const SignedFeatureGroup& signOne, const SignedFeatureGroup& signZero,
                                                const std::vector<int>& keyframeOrder, int start, int count,
                                                int mode, const float* priorPose,
                                                const graphics::ImagePyramid& pyramid, float* pose,
                                                std::vector<LocatedPoint>& points)
{
    return relocalizeWith(
        [&](GraphBasedDescriptor& store) {
            // The store takes an end position instead of a count: start 5 and count 3 are passed
            // as 5 and 8.
            return mode != 0 ? store.matchReprojected(signOne, signZero, keyframeOrder, start, start + count, pyramid,
                                                      priorPose)
                             : store.matchNeighbourhood(signOne, signZero, keyframeOrder, start, start + count);
        },
        pyramid, pose, points);
}

bool Multi3dPointTracker::relocalizeAll(const graphics::ImagePyramid& pyramid,
                                        const FeatureContainer<Feature2D>& features, float* pose,
                                        std::vector<LocatedPoint>& points)
{
    return relocalizeWith([&](GraphBasedDescriptor& store) { return store.matchAll(features); }, pyramid, pose,
                          points);
}

void Multi3dPointTracker::setLocatedPoints(const std::vector<LocatedPoint>& points)
{
    if (!locator)
        return;
    // A negative maxPoints is raised to 0 first, since converting it to size_t would give a huge
    // limit. With maxPoints 500, only the first 500 of 700 points are kept.
    const std::size_t limit = static_cast<std::size_t>(std::max(locator->maxPoints, 0));
    locator->previousPoints.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min(points.size(), limit)));
}

void Multi3dPointTracker::getLocatedPoints(std::vector<LocatedPoint>& points) const
{
    if (locator)
        points = locator->previousPoints;
    else
        points.clear();
}

// Copies three floats; null turns the alignment in trackFromMotion off until a new vector is
// given.
void Multi3dPointTracker::setGravity(const float* g)
{
    if (!g) {
        hasGravity = false;
        return;
    }
    std::memcpy(gravity, g, sizeof(gravity));
    hasGravity = true;
}

}  // namespace tracking
}  // namespace trelvo

/*
 * Builds random but repeatable bundle-adjustment problems and loads them into an observation
 * graph. makeBundleProblem places cameras with lookAtPose, scatters points, and measures them
 * through the true poses, while the start state is a disturbed copy of the truth.
 * fillObservationGraph then passes on only the start state and the measurements, so a test can
 * compare the solved graph with the truth kept in the problem.
 */
#include "tests/support/BundleProblem.h"

#include <cmath>
#include <random>

#include <Eigen/Geometry>

namespace trelvo {
namespace testsupport {

// Builds the rotation from camera axes given in world coordinates, one per row. Centre and target
// must differ, and the view must not run along the world y axis, or a zero vector gets normalised.
Eigen::Matrix4d lookAtPose(const Eigen::Vector3d& centre, const Eigen::Vector3d& target)
{
    // The camera's z axis points away from what it looks at.
    const Eigen::Vector3d z = (centre - target).normalized();
    const Eigen::Vector3d x = Eigen::Vector3d::UnitY().cross(z).normalized();
    const Eigen::Vector3d y = z.cross(x);
    Eigen::Matrix3d R;
    R.row(0) = x.transpose();
    R.row(1) = y.transpose();
    R.row(2) = z.transpose();
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose.topLeftCorner<3, 3>() = R;
    // Sends the camera centre to the origin: R * centre - R * centre = 0.
    pose.topRightCorner<3, 1>() = -R * centre;
    return pose;
}

BundleProblem makeBundleProblem(unsigned seed, const BundleProblemOptions& o)
{
    // One generator feeds every draw, so the order of the draws is part of what a seed means.
    // Adding or moving one changes everything after it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> cube(-o.cloudHalfSize, o.cloudHalfSize);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    BundleProblem p;

    const double pi = std::acos(-1.0);
    for (int k = 0; k < o.frames; ++k) {
        // Runs from -0.5 to 0.5, so an arc of 60 degrees spans -30 to 30. A single frame sits in
        // the middle, which also avoids dividing by zero.
        const double t = o.frames > 1 ? static_cast<double>(k) / (o.frames - 1) - 0.5 : 0.0;
        const double angle = t * o.arcDegrees * pi / 180.0;
        const Eigen::Vector3d centre(o.radius * std::sin(angle), 0.03 * o.radius, o.radius * std::cos(angle));
        const Eigen::Matrix4d truth = lookAtPose(centre, Eigen::Vector3d::Zero());
        p.truePoses.push_back(truth);
        Eigen::Matrix4d start = truth;
        // The first keyframe starts at its true pose, giving the start state an exact reference.
        if (k > 0) {
            const Eigen::Vector3d axis = Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)).normalized();
            const Eigen::Matrix3d dR = Eigen::AngleAxisd(o.rotationPerturbation, axis).toRotationMatrix();
            start.topLeftCorner<3, 3>() = dR * truth.topLeftCorner<3, 3>();
            // The old translation is turned by dR as well, so the rotation error alone leaves the
            // camera centre where it was; the random offset then moves it.
            start.topRightCorner<3, 1>() =
                dR * truth.topRightCorner<3, 1>() +
                o.translationPerturbation * Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng));
        }
        p.startPoses.push_back(start);
    }
    for (int i = 0; i < o.points; ++i) {
        const Eigen::Vector3d X(cube(rng), cube(rng), cube(rng));
        p.truePoints.push_back(X);
        p.startPoints.push_back(X + o.pointPerturbation * Eigen::Vector3d(gauss(rng), gauss(rng), gauss(rng)));
    }
    // A window of 0, or one not shorter than the frame count, means that all frames see the point.
    const bool windowed = o.viewsPerPoint > 0 && o.viewsPerPoint < o.frames;
    for (int i = 0; i < o.points; ++i) {
        int firstView = 0;
        int views = o.frames;
        if (windowed) {
            views = o.viewsPerPoint;
            // Both bounds are inclusive. With 10 frames and 3 views the first view is 0 to 7, so
            // the last window covers frames 7 to 9.
            firstView = std::uniform_int_distribution<int>(0, o.frames - views)(rng);
        }
        for (int k = firstView; k < firstView + views; ++k) {
            const Eigen::Matrix4d& pose = p.truePoses[static_cast<std::size_t>(k)];
            const Eigen::Vector3d Xc =
                pose.topLeftCorner<3, 3>() * p.truePoints[static_cast<std::size_t>(i)] + pose.topRightCorner<3, 1>();
            BundleProblem::Observation ob;
            ob.frame = k;
            ob.point = i;
            // Depth is negative in front of the camera, so the signs flip: (1, 0, -5) is measured
            // at x = -0.2.
            ob.measurement = Eigen::Vector2d(Xc.x() / Xc.z(), Xc.y() / Xc.z());
            // The short circuit skips the draw when outliers are off, so enabling them also
            // changes the noise that follows.
            ob.outlier = o.outlierFraction > 0.0 && unit(rng) < o.outlierFraction;
            if (ob.outlier) {
                const double a = 2.0 * pi * unit(rng);
                // Outliers are shifted in a random direction by half to all of the magnitude,
                // 0.025 to 0.05 by default, and get no Gaussian noise on top.
                const double m = o.outlierMagnitude * (0.5 + 0.5 * unit(rng));
                ob.measurement += m * Eigen::Vector2d(std::cos(a), std::sin(a));
            } else if (o.measurementNoise > 0.0) {
                ob.measurement += o.measurementNoise * Eigen::Vector2d(gauss(rng), gauss(rng));
            }
            p.observations.push_back(ob);
        }
    }
    return p;
}

// Frames and references go in first because each observation needs their returned indices. The
// returned vectors run parallel to those of the problem.
BundleGraphNodes fillObservationGraph(const BundleProblem& problem, tracking::ObservationGraph& graph)
{
    BundleGraphNodes nodes;
    const MobileCamera camera;
    for (std::size_t k = 0; k < problem.startPoses.size(); ++k)
        nodes.frames.push_back(graph.addFrameWithPose(problem.startPoses[k], camera, static_cast<double>(k + 1)));
    for (const Eigen::Vector3d& X : problem.startPoints)
        nodes.references.push_back(graph.addReference(X));
    for (const BundleProblem::Observation& ob : problem.observations)
        nodes.observations.push_back(graph.addObservation(nodes.frames[static_cast<std::size_t>(ob.frame)],
                                                          nodes.references[static_cast<std::size_t>(ob.point)],
                                                          ob.measurement, 0));
    return nodes;
}

}  // namespace testsupport
}  // namespace trelvo

// Where the robust planar sensor sees its map points: for every
// correspondence of a tracked poster (640 x 480 frame that OpenCV warps from
// a real photo at a tilted pose), a 9 x 9 patch of the reference is warped
// through the pose onto the feature's pyramid level and searched within 2
// pixels by normalised cross-correlation with a sub-pixel peak. Ours is
// ReferencePatchAligner; the peer does the same with OpenCV (warpAffine of
// the reference level, matchTemplate TM_CCOEFF_NORMED, minMaxLoc, the same
// parabola) on the same points. Counters: points per second, the share found
// and the median distance of the found points from where the frame's
// homography puts them (pixels).
#include <benchmark/benchmark.h>

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Planar/ReferencePatchAligner.h"
#include "Tracking/Planar/Robust2DSensor.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/OpenCvPlanarFrames.h"

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

// X and Y are the map position on the poster in its own units; x and y are the feature's position
// in the full-size frame, with rows counted from the bottom. trueU and trueV use that same frame
// convention.
struct Point {
    float X, Y, x, y;
    int32_t level;
    double trueU, trueV;  // where the frame shows the map point
};

// The rows from the bottom, as the sensor keeps its pictures.
graphics::Image bottomUp(const graphics::Image& top)
{
    // Row y takes source row height - 1 - y, so row 0 of a 480-row picture is the old row 479.
    // Only the width is copied, since the strides may differ.
    graphics::Image out(top.getWidth(), top.getHeight(), common::ECF_GRAY8);
    for (int y = 0; y < top.getHeight(); ++y)
        std::copy(top.getData() + static_cast<ptrdiff_t>(top.getHeight() - 1 - y) * top.getStride(),
                  top.getData() + static_cast<ptrdiff_t>(top.getHeight() - 1 - y) * top.getStride() + top.getWidth(),
                  out.getData() + static_cast<ptrdiff_t>(y) * out.getStride());
    return out;
}

// The input both benchmarks share. ok stays false whenever the constructor returns early, so the
// other members may be read only after checking it.
struct Data {
    bool ok = false;
    std::unique_ptr<ts::PosterScene> scene;
    MobileCamera camera;
    math::FMatrix pose{4, 4};
    graphics::Image reference;
    std::unique_ptr<graphics::ImagePyramid> frame;
    std::unique_ptr<graphics::ImagePyramid> referencePyramid;
    std::vector<Point> points;
    float sx = 1, sy = 1, ox = 0, oy = 0;

    Data()
    {
        const std::string dir = ts::openCvSampleDirectory();
        if (dir.empty())
            return;
        scene.reset(new ts::PosterScene(dir + "/graf1.png", dir + "/home.jpg", 320));
        if (!scene->valid())
            return;
        // 319.5 and 239.5 are the centre of the pixel grid, so turning the rows over leaves the
        // principal point where it is: 479 - 239.5 = 239.5.
        camera = MobileCamera(scene->focal(), scene->focal(), 319.5f, 239.5f, 640, 480);
        const double a = 0.12, b = -0.1;
        // A turn by a about x followed by one by b about y, roughly 7 and -6 degrees.
        const double R[9] = {std::cos(b), std::sin(a) * std::sin(b), std::cos(a) * std::sin(b), 0, std::cos(a),
                             -std::sin(a), -std::sin(b), std::sin(a) * std::cos(b), std::cos(a) * std::cos(b)};
        const double t[3] = {10, -5, 1000};
        const ts::PosterFrame shot = scene->renderAt(R, t, ts::PosterShot(), 7u);
        // The sensor's own pose and correspondences after a few frames.
        Robust2DSensor sensor;
        const std::string cos = ts::planarCos(
            "Poster", ts::embeddedReference(scene->reference(), "WidthMM=\"" + std::to_string(scene->widthMM()) +
                                                                    "\" HeightMM=\"" +
                                                                    std::to_string(scene->heightMM()) + "\""));
        const std::string text = ts::planarSensor("", cos, "Robust");
        std::unique_ptr<xml::IXml> xml(xml::createXml(true));
        if (!xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true) ||
            !sensor.readConfiguration(*xml, "/Sensor", Path()))
            return;
        sensor.setCamera(camera);
        // The same picture is shown three times with times 1/30 apart, so the sensor can go from
        // finding the poster to tracking it.
        for (int k = 0; k < 3; ++k) {
            ts::PictureFrame f(shot.image, 1.0 + k / 30.0);
            sensor.processFrame(&f.frame);
        }
        const Robust2DSensor::TargetSpecificInformation& target = sensor.getTargets()[0];
        if (!target.tracked)
            return;
        // This is the sensor's estimate, not the R and t used for rendering. Both aligners warp
        // with it, while the true positions come from the rendering homography.
        pose = target.pose;
        reference = bottomUp(scene->reference());
        const graphics::Image image = bottomUp(shot.image);
        // The 4 levels and the factor 1.5 are repeated as constants in alignWithOpenCv; the two
        // places must change together.
        frame.reset(new graphics::ImagePyramid(640, 480, 4, 1.5f, graphics::ImagePyramid::BUILD_DOWNSCALE));
        frame->build(image);
        referencePyramid.reset(new graphics::ImagePyramid(reference.getWidth(), reference.getHeight(), 4, 1.5f,
                                                          graphics::ImagePyramid::BUILD_DOWNSCALE));
        referencePyramid->build(reference);
        const double rw = reference.getWidth(), rh = reference.getHeight();
        // Scale and offset from reference pixels to map units, with the origin at the poster's
        // centre. For a width of 320, ox is -159.5 * sx, so pixel 159.5 lands on 0.
        sx = static_cast<float>(scene->widthMM() / rw);
        sy = static_cast<float>(scene->heightMM() / rh);
        ox = static_cast<float>(-sx * (rw - 1) / 2);
        oy = static_cast<float>(-sy * (rh - 1) / 2);
        for (const TrackedCorrespondence& c : target.tracker->getCorrespondences()) {
            // The correction is subtracted from the image position, so the measurement starts from
            // the feature without it.
            Point p{c.getX(), c.getY(), c.getImageX() - c.getCorrectionX(), c.getImageY() - c.getCorrectionY(),
                    c.getLevel(), 0, 0};
            // The homography works on pictures with rows from the top. The map point is therefore
            // turned into a reference pixel with y flipped, projected with the division by w, and
            // its row flipped back by 479 - v.
            const double x = (p.X - ox) / sx, y = rh - 1 - (p.Y - oy) / sy;
            const double* H = shot.H;
            const double w = H[6] * x + H[7] * y + H[8];
            p.trueU = (H[0] * x + H[1] * y + H[2]) / w;
            p.trueV = 479.0 - (H[3] * x + H[4] * y + H[5]) / w;
            points.push_back(p);
        }
        ok = !points.empty();
    }
};

const Data& data()
{
    static const Data d;
    return d;
}

// Sorts a copy and takes the element at size / 2, which for an even count is the upper of the two
// middle ones. With nothing found the median is -1, which no distance can be.
void report(benchmark::State& state, const std::vector<double>& errors, size_t points)
{
    std::vector<double> e = errors;
    std::sort(e.begin(), e.end());
    state.counters["points"] = static_cast<double>(points);
    state.counters["found"] = points ? static_cast<double>(e.size()) / static_cast<double>(points) : 0.0;
    state.counters["median_px"] = e.empty() ? -1.0 : e[e.size() / 2];
    state.counters["points_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * points),
                                                        benchmark::Counter::kIsRate);
}

void BM_ReferencePatchAligner(benchmark::State& state)
{
    const Data& d = data();
    if (!d.ok) {
        state.SkipWithError("OpenCV's sample pictures (opencv-doc) are not installed");
        return;
    }
    ReferencePatchAligner aligner;
    // The reference is set once before the loop, just as the peer's reference pyramid is built
    // beforehand, so only the work per point is timed.
    aligner.setReference(d.reference, d.sx, d.sy, d.ox, d.oy);
    std::vector<double> errors;
    for (auto _ : state) {
        errors.clear();
        for (const Point& p : d.points) {
            float dx, dy;
            // dx and dy are offsets from the feature in full-size pixels. The error list is
            // cleared on each pass, so the report describes the last one.
            if (aligner.align(*d.frame, d.camera, d.pose, p.X, p.Y, p.x, p.y, p.level, dx, dy))
                errors.push_back(std::hypot(p.x + dx - p.trueU, p.y + dy - p.trueV));
        }
        benchmark::DoNotOptimize(errors.data());
    }
    report(state, errors, d.points.size());
}
BENCHMARK(BM_ReferencePatchAligner);

// Offset of the vertex of the parabola through the scores at -1, 0 and 1. For 0.8, 0.9 and 0.86,
// den is -0.14 and the offset is 0.5 * -0.06 / -0.14 = 0.21. Without a proper maximum, or with
// NaN, the negated test gives 0.
float peak(float l, float c, float r)
{
    const float den = l - 2.f * c + r;
    if (!(den < 0.f))
        return 0.f;
    return std::max(-0.5f, std::min(0.5f, 0.5f * (l - r) / den));
}

// Wraps the pixels without copying them, so the image must outlive the view. The cast only
// satisfies the constructor; the callers just read.
cv::Mat view(const graphics::const_Image& image)
{
    return cv::Mat(image.getHeight(), image.getWidth(), CV_8UC1, const_cast<uint8_t*>(image.getData()),
                   static_cast<size_t>(image.getStride()));
}

// The same measurement with OpenCV: the local affine map of the pose, the
// template by warpAffine from the matching reference level, the scores by
// matchTemplate.
bool alignWithOpenCv(const Data& d, const Point& p, float& dx, float& dy)
{
    // One reference pixel in map units is the step for the finite differences. The point and its
    // two neighbours on the plane Z = 0 are projected, and the point is given up if one projection
    // fails.
    const float h = std::max(std::fabs(d.sx), std::fabs(d.sy)), Z = 0.f;
    const float Xs[3] = {p.X, p.X + h, p.X}, Ys[3] = {p.Y, p.Y, p.Y + h};
    float u[3], v[3];
    for (int i = 0; i < 3; ++i)
        if (!d.camera.projectWithPose(&u[i], &v[i], &Xs[i], &Ys[i], &Z, d.pose.data))
            return false;
    // The differences form the Jacobian from map to image. Its inverse, times the level's scale s
    // and divided by sx or sy, tells how many reference pixels one pixel step on the feature's
    // level covers.
    const double j00 = (u[1] - u[0]) / h, j01 = (u[2] - u[0]) / h, j10 = (v[1] - v[0]) / h, j11 = (v[2] - v[0]) / h;
    const double det = j00 * j11 - j01 * j10;
    const double s = std::pow(1.5, p.level);
    const double r00 = j11 / det * s / d.sx, r01 = -j01 / det * s / d.sx, r10 = -j10 / det * s / d.sy,
                 r11 = j00 / det * s / d.sy;
    // Picks the reference level whose scale is nearest to that step, so the template is not
    // undersampled. A step of 2 gives log(2) / log(1.5) = 1.71, rounded to level 2; the result is
    // clamped to the existing levels 0 to 3.
    const int m = std::max(0, std::min(3, static_cast<int>(std::floor(
                                              std::log(std::sqrt(std::fabs(r00 * r11 - r01 * r10))) / std::log(1.5) +
                                              0.5))));
    const double down = std::pow(1.5, -m);
    const double rx = (p.X - d.ox) / d.sx, ry = (p.Y - d.oy) / d.sy;
    // The translation makes template pixel (4, 4), the middle of the 9 x 9 patch, fall on (rx,
    // ry). WARP_INVERSE_MAP is needed because this matrix already leads from template to
    // reference.
    const cv::Matx23d toReference(r00 * down, r01 * down, (rx - 4 * r00 - 4 * r01) * down, r10 * down, r11 * down,
                                  (ry - 4 * r10 - 4 * r11) * down);
    cv::Mat templ;
    cv::warpAffine(view(*d.referencePyramid->getLevel(m)), templ, toReference, cv::Size(9, 9),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
    const int cx = static_cast<int>(std::floor(p.x / s + 0.5)), cy = static_cast<int>(std::floor(p.y / s + 0.5));
    const cv::Mat level = view(*d.frame->getLevel(p.level));
    // 15 pixels are the 9 of the template plus 3 on each side: 2 to search and 1 so that a peak at
    // the edge of the search still has neighbours. Points whose window leaves the level are not
    // found.
    const cv::Rect window(cx - 7, cy - 7, 15, 15);
    if ((window & cv::Rect(0, 0, level.cols, level.rows)) != window)
        return false;
    cv::Mat scores;
    cv::matchTemplate(level(window), templ, scores, cv::TM_CCOEFF_NORMED);
    double best;
    cv::Point at;
    // The scores are 7 x 7, and only the inner 5 x 5 are searched. The position is relative to
    // that part, so 1 is added to get back to the full grid.
    cv::minMaxLoc(scores(cv::Rect(1, 1, 5, 5)), nullptr, &best, nullptr, &at);
    at += cv::Point(1, 1);
    if (best < 0.75)
        return false;
    const float fx = peak(scores.at<float>(at.y, at.x - 1), scores.at<float>(at.y, at.x), scores.at<float>(at.y, at.x + 1));
    const float fy = peak(scores.at<float>(at.y - 1, at.x), scores.at<float>(at.y, at.x), scores.at<float>(at.y + 1, at.x));
    // Index 3 means no shift, and the result returns to full-size pixels. With s = 1.5 and p.x =
    // 100, cx is 67, so an unshifted peak gives 67 * 1.5 - 100 = 0.5, which makes up for the
    // rounding of cx.
    dx = static_cast<float>((cx + at.x - 3 + fx) * s - p.x);
    dy = static_cast<float>((cy + at.y - 3 + fy) * s - p.y);
    return true;
}

// Same points, error measure and skip condition as the benchmark of ReferencePatchAligner, so the
// counters can be compared directly.
void BM_OpenCV_WarpAffineMatchTemplate(benchmark::State& state)
{
    const Data& d = data();
    if (!d.ok) {
        state.SkipWithError("OpenCV's sample pictures (opencv-doc) are not installed");
        return;
    }
    std::vector<double> errors;
    for (auto _ : state) {
        errors.clear();
        for (const Point& p : d.points) {
            float dx, dy;
            if (alignWithOpenCv(d, p, dx, dy))
                errors.push_back(std::hypot(p.x + dx - p.trueU, p.y + dy - p.trueV));
        }
        benchmark::DoNotOptimize(errors.data());
    }
    report(state, errors, d.points.size());
}
BENCHMARK(BM_OpenCV_WarpAffineMatchTemplate);

}  // namespace

#endif

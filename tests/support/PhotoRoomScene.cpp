/*
 * Casts one ray per pixel against a short list of textured rectangles and filters the texture at
 * the nearest hit. The constructor loads the photos into mip chains, lays out the planes and keeps
 * an 8-bit copy of the poster; m_ready turns true only if all of that worked. After that the scene
 * is only read, which lets render() share it between threads without locks. A typical run takes a
 * pose from pathPose(), casts it with render() and passes the result to withNoise(). Poses go from
 * world to camera, except posterToWorld().
 */
#include "tests/support/PhotoRoomScene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <thread>

#include <Eigen/Geometry>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace trelvo {
namespace testsupport {

namespace {

const char* const kPhotoFolders[] = {"/usr/share/doc/opencv-doc/examples/data", "/usr/share/opencv4/samples/data"};

// Searches per file, so the photos may come from different folders; the first folder that has the
// name wins. Empty when neither has it.
std::string findPhoto(const char* name)
{
    for (const char* folder : kPhotoFolders) {
        const std::string path = std::string(folder) + "/" + name;
        if (std::filesystem::exists(path))
            return path;
    }
    return std::string();
}

// Poster: 600 x 480 mm, centred on the back wall 1 mm in front of it.
const double kPosterWidth = 600.0;
const double kPosterHeight = 480.0;
const double kPosterCentreX = -250.0;
const double kPosterCentreZ = 950.0;

}  // namespace

// The texture indices in the planes below refer to the order of this file list, and the poster
// must stay at index 3, where its picture is taken from. On a missing photo the constructor stops
// with m_error set, no planes and m_ready still false.
PhotoRoomScene::PhotoRoomScene(const PhotoRoomOptions& options) : m_options(options)
{
    const char* files[] = {"building.jpg", "starry_night.jpg", "stuff.jpg", "graf1.png"};
    m_textures.resize(4);
    for (int i = 0; i < 4; ++i)
        if (!loadTexture(files[i], m_textures[static_cast<size_t>(i)], i == 3 ? 800 : 1024)) {
            m_error = std::string("photo ") + files[i] + " of opencv-doc not found or not readable";
            return;
        }
    // These limits make the back wall 2600 x 1800 mm and the floor 2600 x 2400 mm. The planes
    // share their edges at the corner, so no gap shows between them.
    const double wallLeft = kSideWallX, wallRight = 1500.0, wallTop = 1800.0, floorNear = -600.0;
    // Back wall, seen from the room (-y): right is +x, down is -z.
    m_planes.push_back({{wallLeft, kBackWallY, wallTop}, {1, 0, 0}, {0, 0, -1}, wallRight - wallLeft, wallTop, 0, {}});
    // Side wall, seen from +x: right is +y.
    m_planes.push_back({{kSideWallX, floorNear, wallTop}, {0, 1, 0}, {0, 0, -1}, kBackWallY - floorNear, wallTop, 1, {}});
    // Floor, seen from above: right is +x, down is -y.
    m_planes.push_back({{wallLeft, kBackWallY, 0.0}, {1, 0, 0}, {0, -1, 0}, wallRight - wallLeft,
                        kBackWallY - floorNear, 2, {}});
    // Poster, 1 mm in front of the back wall.
    m_planes.push_back({{kPosterCentreX - 0.5 * kPosterWidth, kBackWallY - 1.0, kPosterCentreZ + 0.5 * kPosterHeight},
                        {1, 0, 0},
                        {0, 0, -1},
                        kPosterWidth,
                        kPosterHeight,
                        3,
                        {}});
    // Filled in here because the initialisers above leave the normal empty. For the back wall, (1,
    // 0, 0) x (0, 0, -1) = (0, 1, 0), which points away from the room; shade() therefore may not
    // rely on the sign.
    for (Plane& p : m_planes)
        p.normal = p.right.cross(p.down);
    // Taken from level 0, after any reduction in loadTexture(), so the exported picture has the
    // same pixels that the rays sample. Its first row is the top edge, unlike the rendered frames,
    // which start at the bottom.
    const Texture& poster = m_textures[3];
    m_posterPicture = graphics::Image(poster.widths[0], poster.heights[0], common::ECF_GRAY8);
    for (int y = 0; y < poster.heights[0]; ++y)
        for (int x = 0; x < poster.widths[0]; ++x)
            m_posterPicture.getData()[y * m_posterPicture.getStride() + x] = static_cast<unsigned char>(
                std::clamp(std::lround(poster.levels[0][static_cast<size_t>(y * poster.widths[0] + x)]), 0L, 255L));
    m_ready = true;
}

bool PhotoRoomScene::loadTexture(const char* file, Texture& out, int maxSide)
{
    const std::string path = findPhoto(file);
    if (path.empty())
        return false;
    cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (grey.empty())
        return false;
    // Only shrinks: a 1600 x 1200 photo with maxSide 1024 is scaled by 0.64 to 1024 x 768, while a
    // smaller one keeps its size.
    if (std::max(grey.cols, grey.rows) > maxSide) {
        const double s = static_cast<double>(maxSide) / std::max(grey.cols, grey.rows);
        cv::resize(grey, grey, cv::Size(), s, s, cv::INTER_AREA);
    }
    cv::Mat level;
    grey.convertTo(level, CV_32F);
    // Each level is stored before the size test, so the chain has at least one level and ends with
    // the first that is under 8 on a side: 1024 x 768 ends at 8 x 6, the eighth level. Halving
    // only from 8 or more keeps the reduced sides at 4 or above, and sample() needs at least 2.
    while (true) {
        out.widths.push_back(level.cols);
        out.heights.push_back(level.rows);
        out.levels.emplace_back(level.begin<float>(), level.end<float>());
        if (level.cols < 8 || level.rows < 8)
            break;
        cv::Mat half;
        cv::resize(level, half, cv::Size(level.cols / 2, level.rows / 2), 0, 0, cv::INTER_AREA);
        level = half;
    }
    return true;
}

MobileCamera PhotoRoomScene::camera() const
{
    return MobileCamera(m_options.focal, m_options.focal, 0.5f * static_cast<float>(m_options.width - 1),
                        0.5f * static_cast<float>(m_options.height - 1), m_options.width, m_options.height);
}

Eigen::Matrix4d PhotoRoomScene::pathPose(int frame) const
{
    // Runs from 0 at the first frame to 1 at the last; a path of one frame stays at the start
    // instead of dividing by zero.
    const double a = m_options.frames > 1 ? static_cast<double>(frame) / (m_options.frames - 1) : 0.0;
    const double x = m_options.startX + a * (m_options.endX - m_options.startX);
    // The path bows towards the wall and back once while the height swings up and then down.
    // Halfway along the default path the centre is (0, 370, 1250) and the target (-300, 1800,
    // 550).
    const Eigen::Vector3d c(x, 250.0 + 120.0 * std::sin(3.14159265358979 * a), 1250.0 + 60.0 * std::sin(6.2831853 * a));
    const Eigen::Vector3d target(-300.0 + 0.5 * x, kBackWallY, 550.0);
    // Camera axes in the world: -z towards the target, y up-ish.
    const Eigen::Vector3d back = (c - target).normalized();
    // World up is z here. On the path the target lies at least 1430 mm further along y than the
    // camera, so the view is never vertical and this product cannot vanish.
    const Eigen::Vector3d right = Eigen::Vector3d::UnitZ().cross(back).normalized();
    const Eigen::Vector3d up = back.cross(right);
    Eigen::Matrix3d R;
    R.row(0) = right.transpose();
    R.row(1) = up.transpose();
    R.row(2) = back.transpose();
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose.topLeftCorner<3, 3>() = R;
    pose.topRightCorner<3, 1>() = -R * c;
    return pose;
}

Eigen::Vector3d PhotoRoomScene::centre(const Eigen::Matrix4d& pose)
{
    // Solves R * c + t = 0 for c. The transpose stands in for the inverse, so the upper-left block
    // must be a pure rotation.
    return -pose.topLeftCorner<3, 3>().transpose() * pose.topRightCorner<3, 1>();
}

float PhotoRoomScene::sample(const Texture& texture, int level, double s, double t) const
{
    const int w = texture.widths[static_cast<size_t>(level)];
    const int h = texture.heights[static_cast<size_t>(level)];
    const std::vector<float>& data = texture.levels[static_cast<size_t>(level)];
    // Texel centres lie at half-integers, hence the 0.5. The clamp repeats the border texel: for w
    // = 8, s = 0 gives -0.5 and becomes 0, and s close to 1 gives almost 7.5 and becomes 7.
    const double x = std::clamp(s * w - 0.5, 0.0, w - 1.0);
    const double y = std::clamp(t * h - 0.5, 0.0, h - 1.0);
    // Stops one short of the last texel so that the neighbours read below exist. For x = 7 and w =
    // 8, x0 is 6 and fx is 1, which still returns the last column.
    const int x0 = std::min(static_cast<int>(x), w - 2), y0 = std::min(static_cast<int>(y), h - 2);
    const double fx = x - x0, fy = y - y0;
    const float* row0 = &data[static_cast<size_t>(y0 * w + x0)];
    const float* row1 = row0 + w;
    return static_cast<float>((1 - fy) * ((1 - fx) * row0[0] + fx * row0[1]) + fy * ((1 - fx) * row1[0] + fx * row1[1]));
}

float PhotoRoomScene::shade(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction, double pixelAngle) const
{
    // direction is a unit vector.
    double best = std::numeric_limits<double>::infinity();
    const Plane* hit = nullptr;
    double hitS = 0, hitT = 0, hitCos = 1;
    for (const Plane& p : m_planes) {
        const double denom = p.normal.dot(direction);
        if (std::fabs(denom) < 1e-12)
            continue;
        // A distance in millimetres because direction has unit length. The sign of the normal
        // cancels in the quotient.
        const double distance = p.normal.dot(p.origin - origin) / denom;
        // Drops planes behind the origin and keeps the nearest hit. This is how the poster, 1 mm
        // in front, covers the back wall whatever the order of the list.
        if (distance <= 0.0 || distance >= best)
            continue;
        const Eigen::Vector3d q = origin + distance * direction - p.origin;
        const double s = q.dot(p.right), t = q.dot(p.down);
        if (s < 0.0 || s >= p.width || t < 0.0 || t >= p.height)
            continue;
        best = distance;
        hit = &p;
        hitS = s / p.width;
        hitT = t / p.height;
        hitCos = std::fabs(denom);
    }
    // Rays that pass beside or above the planes get a flat mid-dark grey.
    if (!hit)
        return 90.f;
    // Trilinear: the two texture levels around the ray's footprint.
    const Texture& texture = m_textures[static_cast<size_t>(hit->texture)];
    const double texel = hit->width / texture.widths[0];
    // The width in millimetres that one pixel covers on the plane: 1500 mm away at focal 525 it is
    // about 2.9 mm head-on. Slant enlarges it, by five times at most because of the 0.2 floor,
    // which limits the blur on grazing views.
    const double footprint = best * pixelAngle / std::max(hitCos, 0.2);
    const int top = static_cast<int>(texture.levels.size()) - 1;
    // Every doubling of the footprint moves one level up. A 6 mm footprint on 2 mm texels gives
    // log2(3) = 1.58, so level 1 and level 2 are mixed with weights 0.42 and 0.58. A footprint no
    // larger than a texel uses level 0 alone.
    const double lod = footprint > texel ? std::min(std::log2(footprint / texel), static_cast<double>(top)) : 0.0;
    const int level = std::min(static_cast<int>(lod), top);
    const double blend = lod - level;
    const float fine = sample(texture, level, hitS, hitT);
    // Must return before the blend when level is top, as there is no level above it to read.
    if (blend <= 0.0 || level == top)
        return fine;
    return static_cast<float>((1.0 - blend) * fine + blend * sample(texture, level + 1, hitS, hitT));
}

graphics::Image PhotoRoomScene::render(const Eigen::Matrix4d& pose) const
{
    const int w = m_options.width, h = m_options.height;
    graphics::Image out(w, h, common::ECF_GRAY8);
    // Turns camera directions into world directions, the inverse of the pose's rotation.
    const Eigen::Matrix3d Rt = pose.topLeftCorner<3, 3>().transpose();
    const Eigen::Vector3d c = centre(pose);
    const double f = m_options.focal;
    const double cx = 0.5 * (w - 1), cy = 0.5 * (h - 1);
    const double pixelAngle = 1.0 / f;
    // One ray through each pixel centre; rows split over a few threads.
    auto renderRows = [&](int first, int last) {
        for (int row = first; row < last; ++row) {
            unsigned char* line = out.getData() + row * out.getStride();
            for (int col = 0; col < w; ++col) {
                const Eigen::Vector3d d = (Rt * Eigen::Vector3d((col - cx) / f, (row - cy) / f, -1.0)).normalized();
                line[col] = static_cast<unsigned char>(std::clamp(std::lround(shade(c, d, pixelAngle)), 0L, 255L));
            }
        }
    };
    const int kThreads = 4;
    std::vector<std::thread> threads;
    // Each band ends where the next begins, so no row is lost or done twice when h is not a
    // multiple of four: h = 482 gives the bounds 0, 120, 241, 361 and 482.
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back(renderRows, h * k / kThreads, h * (k + 1) / kThreads);
    // All threads must finish before the return, as they hold references to out and to other
    // locals.
    for (std::thread& t : threads)
        t.join();
    return out;
}

graphics::Image PhotoRoomScene::withNoise(const graphics::const_Image& clean, float sigma, uint32_t seed)
{
    // Gaussian samples drawn once; each pixel takes one at a position from
    // a fast generator seeded per frame.
    static const std::vector<float> table = [] {
        std::mt19937 rng(12345);
        std::normal_distribution<float> unit(0.f, 1.f);
        std::vector<float> t(1u << 16);
        for (float& v : t)
            v = unit(rng);
        return t;
    }();
    std::mt19937 seeder(seed);
    // The final | 1 keeps the state from being zero, a value that the shifts and xors below could
    // never leave.
    uint64_t state = (static_cast<uint64_t>(seeder()) << 32 | seeder()) | 1u;
    graphics::Image out(clean.getWidth(), clean.getHeight(), common::ECF_GRAY8);
    for (int y = 0; y < clean.getHeight(); ++y) {
        const unsigned char* in = clean.getData() + y * clean.getStride();
        unsigned char* line = out.getData() + y * out.getStride();
        for (int x = 0; x < clean.getWidth(); ++x) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // The top 16 bits give 0 to 65535, exactly the valid indices of the table; changing
            // its size means changing this shift.
            const float n = sigma * table[static_cast<size_t>(state >> 48)];
            line[x] = static_cast<unsigned char>(std::clamp(std::lround(in[x] + n), 0L, 255L));
        }
    }
    return out;
}

bool PhotoRoomScene::writePoster(const std::string& path) const
{
    const cv::Mat view(m_posterPicture.getHeight(), m_posterPicture.getWidth(), CV_8UC1,
                       const_cast<unsigned char*>(m_posterPicture.getData()),
                       static_cast<size_t>(m_posterPicture.getStride()));
    // OpenCV throws for an extension it has no encoder for; the catch turns that into false, so
    // callers have one kind of failure to handle.
    try {
        return cv::imwrite(path, view);
    } catch (const cv::Exception&) {
        return false;
    }
}

double PhotoRoomScene::posterWidth() const { return kPosterWidth; }

double PhotoRoomScene::posterHeight() const { return kPosterHeight; }

Eigen::Matrix4d PhotoRoomScene::posterToWorld() const
{
    // x along +x, y along +z (up the wall), z out of the wall (-y).
    Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
    T.block<3, 1>(0, 0) = Eigen::Vector3d::UnitX();
    T.block<3, 1>(0, 1) = Eigen::Vector3d::UnitZ();
    T.block<3, 1>(0, 2) = -Eigen::Vector3d::UnitY();
    // Same centre and 1 mm offset as the poster's plane in the constructor, so the two must change
    // together. The poster's top-right corner (300, 240, 0) maps to (50, 1799, 1190).
    T.block<3, 1>(0, 3) = Eigen::Vector3d(kPosterCentreX, kBackWallY - 1.0, kPosterCentreZ);
    return T;
}

}  // namespace testsupport
}  // namespace trelvo

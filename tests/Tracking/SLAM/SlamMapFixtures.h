#ifndef TRELVO_TESTS_TRACKING_SLAM_SLAMMAPFIXTURES_H
#define TRELVO_TESTS_TRACKING_SLAM_SLAMMAPFIXTURES_H

// Small maps for the SLAM map tests: a pinhole camera, grey pictures, frames
// carrying a 16-bit depth image, a linked pair of raw maps, and a comparison
// of two graphs by identifier.

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Types/Frame.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"

namespace trelvo {
namespace tracking {
namespace testsupport {

inline MobileCamera testCamera() { return MobileCamera(300.f, 300.f, 160.f, 120.f, 320, 240); }

inline graphics::Image greyPicture(int width, int height, unsigned char seed)
{
    graphics::Image image(width, height, common::ECF_GRAY8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.getData()[y * image.getStride() + x] = static_cast<unsigned char>(seed + x + 3 * y);
    return image;
}

inline std::shared_ptr<graphics::ImagePyramid> pyramidOf(const graphics::Image& picture)
{
    auto pyramid = std::make_shared<graphics::ImagePyramid>(picture.getWidth(), picture.getHeight(), 4, 1.5f,
                                                            graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid->build(picture);
    return pyramid;
}

// A frame whose 16-bit depth image holds base + x / 16 (millimetres); the
// frame owns the image and frees it with the holder.
class DepthFrame
{
public:
    DepthFrame(int width, int height, uint16_t base)
    {
        auto* depth = new graphics::Image(width, height, common::ECF_D16);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint16_t v = static_cast<uint16_t>(base + x / 16);
                std::memcpy(depth->getData() + y * depth->getStride() + 2 * x, &v, 2);
            }
        frame.addConvertedImage(common::ECF_D16, 1, depth);
    }
    ~DepthFrame() { frame.release(); }
    Frame frame;
};

inline Eigen::Matrix4f poseAt(float x, float y, float z)
{
    Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
    pose(0, 3) = x;
    pose(1, 3) = y;
    pose(2, 3) = z;
    return pose;
}

// The tracking map and the mapper map of one target, each the other's source.
struct LinkedMaps {
    SLAMRawMap tracking{SLAMRawMap::TRACKING_MAP};
    SLAMRawMap mapper{SLAMRawMap::MAPPER_MAP};
    LinkedMaps()
    {
        tracking.setSynchronizationSource(&mapper);
        mapper.setSynchronizationSource(&tracking);
    }
};

// Everything a map copy must share with its partner, keyed by identifier:
// frames with poses, cameras' sizes and timestamps, references with
// positions, observations with measurements, levels and depths. Empty when
// the two agree, else the first difference.
inline std::string describeGraph(const ObservationGraph& g, const SLAMRawMap::DepthMap* depth)
{
    std::ostringstream out;
    out.precision(17);
    std::map<FrameID, int> frames;
    for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f))
        frames[g.getFrameID(f)] = f;
    for (const auto& e : frames) {
        out << "F" << e.first.getValue() << " t=" << g.getFrameTimestamp(e.second) << " p=";
        const double* p = g.getFramePose(e.second).data();
        for (int i = 0; i < 16; ++i)
            out << p[i] << ",";
        out << "\n";
    }
    std::map<ReferenceID, int> refs;
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
        refs[g.getReferenceID(r)] = r;
    for (const auto& e : refs) {
        const auto& x = g.getReferencePosition(e.second);
        out << "R" << e.first.getValue() << " " << x.x() << "," << x.y() << "," << x.z() << "\n";
        std::map<FrameID, int> obs;
        for (int h = g.firstObservationOf(e.second); h != -1; h = g.nextObservationOf(h))
            obs[g.getObservationFrame(h).id] = h;
        for (const auto& o : obs) {
            const auto& m = g.getObservationMeasurement(o.second);
            out << "  O" << o.first.getValue() << " " << m.x() << "," << m.y() << " L"
                << g.getObservationLevel(o.second);
            if (depth)
                out << " d" << (*depth)[o.second / 2];
            out << "\n";
        }
    }
    return out.str();
}

}  // namespace testsupport
}  // namespace tracking
}  // namespace trelvo

#endif

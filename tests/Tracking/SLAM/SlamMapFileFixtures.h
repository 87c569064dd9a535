/*
 * Supplies the sample map, the file helpers and the text descriptions with which map files can be
 * written, altered, loaded and compared. buildSampleMap fills a MapWithTables, whose save and load
 * pass its graph and tables through SLAMSerializer. describeMapInOrder and describeTarget turn a
 * map into text, so two maps are equal when their strings are. For refusals, hostileMapEdits
 * changes a decoded message that writeMessage then puts back into a file.
 */
#ifndef TRELVO_TESTS_TRACKING_SLAM_SLAMMAPFILEFIXTURES_H
#define TRELVO_TESTS_TRACKING_SLAM_SLAMMAPFILEFIXTURES_H

// A small SLAM map for the map-file tests: keyframes with pictures, points
// observed at several pyramid levels, descriptors of two kinds with signs,
// fixed flags; and a description of a map in graph order that two maps must
// share after a save and a load.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Files/RC4Cipher.h"
#include "Tracking/Features/Descriptor.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Map/SLAMSerializer.h"
#include "Tracking/SLAM/Sensors/SLAMTarget.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"

namespace trelvo {
namespace tracking {
namespace testsupport {

// A raw map with the three tables of a saved map.
struct MapWithTables {
    // Must stay the first member: the three tables below are constructed on this map's graph, and
    // members are initialised in the order of declaration.
    SLAMRawMap map;
    std::vector<SLAMRawMap::KeyframeRecord> keyframes;
    // Holds plain pointers, null for references without a descriptor. The records belong to owned,
    // so replacing an entry here frees nothing.
    SLAMSerializer::DescriptorMap descriptors{map.graph().graph(), nullptr};
    SLAMSerializer::FixedReferenceMap fixedReferences{map.graph().graph(), false};
    SLAMSerializer::FixedFrameMap fixedFrames{map.graph().graph(), false};

    // Every descriptor record the map held or a load created.
    std::vector<std::unique_ptr<SignedDescriptor>> owned;

    // Takes ownership of the records in the table that owned does not have yet. The search keeps a
    // record from being adopted twice, which would delete it twice. Records are kept until the
    // struct is destroyed, so an address cannot be reused by a new record in the meantime. Calling
    // it repeatedly is harmless.
    void adoptDescriptors()
    {
        const ObservationGraph& g = map.graph();
        for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
            SignedDescriptor* d = descriptors[r];
            bool known = false;
            for (const auto& o : owned)
                known = known || o.get() == d;
            if (d && !known)
                owned.emplace_back(d);
        }
    }

    bool save(const std::string& path)
    {
        SLAMSerializer serializer;
        serializer.setPath(Path::fromUTF8(path.c_str()));
        return serializer.serialize(map.sharedGraph(), keyframes, descriptors, fixedReferences, fixedFrames);
    }

    bool load(const std::string& path)
    {
        // Called before the load because deserialize may replace the pointers in the table, and
        // again afterwards for the records it created. The second call comes before the result is
        // returned, so records left by a failed load are freed as well.
        adoptDescriptors();
        SLAMSerializer serializer;
        serializer.setPath(Path::fromUTF8(path.c_str()));
        const bool ok = serializer.deserialize(map.sharedGraph(), keyframes, descriptors, fixedReferences, fixedFrames);
        adoptDescriptors();
        return ok;
    }
};

// Three keyframes of a 320 x 240 camera and six points; point r is seen by
// frames r % 3 and (r + 1) % 3 at level r % 4. Points 0, 2, 4 carry a kind 3
// descriptor, point 1 a kind 4 one, the others none. Frame 1 and points 2
// and 5 are fixed.
inline void buildSampleMap(MapWithTables& m)
{
    // Expects an empty map, as the indices and the keyframe list start from nothing. Two
    // observations for each of 6 points make 12, four per frame.
    ObservationGraph& g = m.map.graph();
    const MobileCamera camera = testCamera();
    int frames[3];
    for (int f = 0; f < 3; ++f) {
        Eigen::Matrix4f pose = poseAt(0.1f * f, -0.05f * f, 0.0f);
        pose(0, 1) = 0.01f * f;
        // Steps of 0.25 are exact in binary, so the timestamps can be compared digit by digit
        // after a load.
        frames[f] = g.addFrameWithPose(pose.data(), camera, 10.0 + 0.25 * f);
        // Each keyframe has its own grey level, 0, 40 or 80, so swapped pictures can be told
        // apart.
        const graphics::Image picture = greyPicture(320, 240, static_cast<unsigned char>(40 * f));
        m.keyframes.push_back({g.getFrameID(frames[f]), pyramidOf(picture)});
    }
    for (int r = 0; r < 6; ++r) {
        const float position[3] = {0.3f * r - 0.7f, 0.1f * r, -4.0f - 0.37f * r};
        const int ref = g.addReference(position);
        for (int k = 0; k < 2; ++k) {
            // Point 5, for example, is seen by frame 5 % 3 = 2 and by frame 6 % 3 = 0, at level 5
            // % 4 = 1.
            const int f = frames[(r + k) % 3];
            // The largest values, for r = 5 and k = 1, are u = 40 + 185 + 3 = 228 and v = 30 + 105
            // = 135, inside the 320 x 240 picture.
            const float u = 40.0f + 37.0f * r + 3.0f * k;
            const float v = 30.0f + 21.0f * r;
            float x = 0.0f, y = 0.0f;
            camera.imageToNormalized(&u, &v, &x, &y);
            const float measurement[2] = {x, y};
            g.addObservation(f, ref, measurement, r % 4);
        }
        if (r % 2 == 0 || r == 1) {
            const int type = r == 1 ? Descriptor64::kType : Descriptor36B::kType;
            Descriptor* d = createDescriptor(type);
            for (int i = 0; i < d->length(); ++i)
                d->data()[i] = static_cast<std::uint8_t>(7 * r + 3 * i);
            // Sign 1 for points 0 and 4, sign 0 for points 1 and 2, so both values occur in the
            // file.
            m.descriptors[ref] = new SignedDescriptor(d, static_cast<std::int8_t>(r % 4 == 0 ? 1 : 0));
            // Adopted at once, so a later adoptDescriptors finds the record already known.
            m.owned.emplace_back(m.descriptors[ref]);
        }
        m.fixedReferences[ref] = r == 2 || r == 5;
    }
    m.fixedFrames[frames[1]] = true;
}

// The map in graph order with full precision: what a load must give back.
// Measurements are rounded to 1e-6 (they pass through single precision and
// the camera).
inline std::string describeMapInOrder(MapWithTables& m)
{
    const ObservationGraph& g = m.map.graph();
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart, so equal text means equal
    // values.
    out.precision(17);
    // Graph indices may differ between the saved and the loaded map, so a frame is named in the
    // text by its position in this list.
    std::vector<int> frameOrder;
    for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f))
        frameOrder.push_back(f);
    for (int f : frameOrder) {
        const MobileCamera& c = g.getFrameCamera(f);
        out << "F t=" << g.getFrameTimestamp(f) << " K=" << c.getFx() << "," << c.getFy() << "," << c.getCx() << ","
            << c.getCy() << "," << c.getSkew() << " " << c.getWidth() << "x" << c.getHeight() << " fixed="
            << m.fixedFrames[f] << " p=";
        for (int i = 0; i < 16; ++i)
            out << g.getFramePose(f).data()[i] << ",";
        out << "\n";
    }
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
        const auto& p = g.getReferencePosition(r);
        out << "R " << p.x() << "," << p.y() << "," << p.z() << " fixed=" << m.fixedReferences[r];
        const SignedDescriptor* d = m.descriptors[r];
        if (d && d->descriptor) {
            out << " d" << d->descriptor->getType() << " s" << int(d->sign) << " ";
            for (int i = 0; i < d->descriptor->length(); ++i)
                out << int(d->descriptor->data()[i]) << ".";
        }
        out << "\n";
        std::vector<std::string> observations;
        for (int h = g.firstObservationOf(r); h != -1; h = g.nextObservationOf(h)) {
            // Finds the frame's rank by a linear search. It has no end check, since every frame in
            // the graph was put in the list above.
            int frameRank = 0;
            while (frameOrder[frameRank] != g.observationFrameIndex(h))
                ++frameRank;
            const auto& x = g.getObservationMeasurement(h);
            char text[128];
            std::snprintf(text, sizeof text, "  O f%d %.6f,%.6f L%d\n", frameRank, x.x(), x.y(),
                          g.getObservationLevel(h));
            observations.push_back(text);
        }
        // The order of a point's observations is not part of the comparison, unlike the order of
        // frames and points.
        std::sort(observations.begin(), observations.end());
        for (const std::string& o : observations)
            out << o;
    }
    return out.str();
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content, so a shorter version leaves no tail of the old file behind.
inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The deciphered protobuf bytes of a map file.
inline std::vector<unsigned char> plaintextOf(const std::string& path)
{
    std::vector<unsigned char> bytes = readBytes(path);
    // Works in place on the copy in memory; the file stays as it is. An empty vector is skipped
    // because it has no data to point at.
    if (!bytes.empty())
        cryptMapFileData(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// Encodes the message directly, without a map behind it, so files can hold content that a save of
// a real map would not give.
inline void writeMessage(const std::string& path, const proto::SLAM& message)
{
    std::vector<unsigned char> bytes;
    encodeMapFile(message, bytes);
    writeBytes(path, bytes);
}

// What two targets' maps must share after a save and a load.
inline std::string describeTarget(SLAMTarget& target)
{
    std::ostringstream out;
    out.precision(17);
    const ObservationGraph& g = target.trackingMap.graph();
    const std::vector<int> fixedRefs = target.refinementContext.getFixedReferences();
    const std::vector<int> fixedFrames = target.refinementContext.getFixedFrames();
    std::vector<std::string> lines;
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
        std::ostringstream line;
        line.precision(17);
        const auto& p = g.getReferencePosition(r);
        line << "R " << p.x() << "," << p.y() << "," << p.z()
             << " fixed=" << (std::find(fixedRefs.begin(), fixedRefs.end(), r) != fixedRefs.end());
        std::unique_ptr<SignedDescriptor> d = target.trackingState.getPointTracker()->getReferenceDescriptor(r);
        if (d && d->descriptor) {
            line << " d" << d->descriptor->getType() << " s" << int(d->sign) << " ";
            for (int i = 0; i < d->descriptor->length(); ++i)
                line << int(d->descriptor->data()[i]) << ".";
        }
        lines.push_back(line.str());
    }
    for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f)) {
        std::ostringstream line;
        line.precision(17);
        line << "F " << g.getFrameTimestamp(f)
             << " fixed=" << (std::find(fixedFrames.begin(), fixedFrames.end(), f) != fixedFrames.end());
        for (int i = 0; i < 16; ++i)
            line << " " << g.getFramePose(f).data()[i];
        lines.push_back(line.str());
    }
    // Sorting makes the text independent of the order in which the graph hands out points and
    // frames.
    std::sort(lines.begin(), lines.end());
    for (const std::string& l : lines)
        out << l << "\n";
    out << "keyframes " << target.trackingMap.getNumKeyframes();
    return out.str();
}

// Map files whose content is unusable although their structure is sound, one
// per field kind: each edit of the sample map's message, and the words the
// refusal names it by.
struct HostileMapEdit {
    // Label for the case in test output; named below is the text to look for in the refusal.
    const char* name;
    std::function<void(proto::SLAM&)> edit;
    const char* named;
};

// The edits address fixed positions, such as frame 1, reference 2 and camera model 2, and protobuf
// setters by index do not add elements. The message must therefore be that of a map at least as
// large as the sample map.
inline std::vector<HostileMapEdit> hostileMapEdits()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto pose = [](proto::SLAM& s, int i, double v) { s.mutable_graph()->mutable_frame(1)->set_camera_extrinsic_element(i, v); };
    const auto point = [](proto::SLAM& s, int i, double v) { s.mutable_graph()->mutable_reference(2)->set_world_pos_3d_element(i, v); };
    const auto pixel = [](proto::SLAM& s, int i, double v) {
        s.mutable_graph()->mutable_observation(3)->set_unnormalized_position_onto_original_pyramid_level(i, v);
    };
    // The keyframe picture keeps its header: cut short, or its coded data overwritten.
    const auto damage = [](proto::SLAM& s, bool cut) {
        // Keyframe 1, first picture of its pyramid; the change is made in the message's own
        // string.
        std::string* jpeg = s.mutable_keyframepyramid(1)->mutable_image(0)->mutable_pixels();
        if (cut)
            jpeg->resize(jpeg->size() / 2);
        else
            for (std::size_t i = jpeg->size() / 3; i < jpeg->size() * 2 / 3; i += 7)
                (*jpeg)[i] = static_cast<char>(0xFF);
    };
    // The lambdas capture by value because they are called after this function has returned;
    // references to nan, pose or damage would then dangle. The value 1e300 is finite as a double
    // but beyond the float range, and 1e9 is finite in both, so it has to be caught by a range
    // check instead.
    return {
        {"pose NaN", [=](proto::SLAM& s) { pose(s, 5, nan); }, "pose value that is not a finite number"},
        {"pose infinite", [=](proto::SLAM& s) { pose(s, 13, -inf); }, "pose value that is not a finite number"},
        {"pose beyond float", [=](proto::SLAM& s) { pose(s, 12, 1e300); }, "pose value that is not a finite number"},
        {"point NaN", [=](proto::SLAM& s) { point(s, 0, nan); }, "position that is not a finite number"},
        {"point infinite", [=](proto::SLAM& s) { point(s, 2, inf); }, "position that is not a finite number"},
        {"focal length 0", [](proto::SLAM& s) { s.mutable_keyframecameramodel(0)->set_fx(0.0f); }, "focal length"},
        {"focal length NaN", [](proto::SLAM& s) { s.mutable_keyframecameramodel(2)->set_fy(std::nanf("")); }, "focal length"},
        {"principal point infinite", [](proto::SLAM& s) { s.mutable_keyframecameramodel(1)->set_u0(HUGE_VALF); }, "principal point"},
        {"observation NaN", [=](proto::SLAM& s) { pixel(s, 2, nan); }, "position that is not a finite number"},
        {"observation far outside", [=](proto::SLAM& s) { pixel(s, 3, 1e9); }, "lies outside any picture"},
        {"keyframe JPEG cut short", [=](proto::SLAM& s) { damage(s, true); }, "does not decode"},
        {"keyframe JPEG damaged", [=](proto::SLAM& s) { damage(s, false); }, "does not decode"},
    };
}

}  // namespace testsupport
}  // namespace tracking
}  // namespace trelvo

#endif

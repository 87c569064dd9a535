/*
 * Pins down the wire behaviour of the protobuf messages exchanged with Unity: which camera
 * messages parse, and which are refused for a missing or out-of-range value. A fully filled camera
 * is the starting point, and the failing cases each damage one part of it or of its bytes.
 */
#include "Unity/UnityCommunication.pb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pb = trelvo::unitycommunication;

namespace {

pb::Camera completeCamera()
{
    pb::Camera c;
    c.set_index(-3);
    // Six bytes: three letters, a zero byte and the two UTF-8 bytes of the last letter.
    c.set_friendlyname(std::string("Cam\0é", 6));
    c.mutable_resolution()->set_x(640);
    c.mutable_resolution()->set_y(480);
    c.mutable_fps()->set_x(15.25f);
    c.mutable_fps()->set_y(30.0f);
    c.set_downsample(2);
    c.set_yuvpipeline(true);
    c.set_facing(pb::Camera::FACE_FRONT);
    c.set_flip(pb::Camera::FLIP_BOTH);
    return c;
}

std::string startCameraBytes(const pb::Camera& camera)
{
    pb::StartCameraProtocol m;
    *m.mutable_camera() = camera;
    std::string bytes;
    // The partial variant skips the check for required fields, so a camera with a gap can be
    // written and the refusal is left to the parser.
    m.SerializePartialToString(&bytes);
    return bytes;
}

bool parses(const std::string& bytes)
{
    pb::StartCameraProtocol m;
    return m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

TEST(UnityMessages, AnEmptyCameraListIsZeroBytesAndZeroBytesAreAnEmptyList)
{
    pb::ListCamerasProtocol list;
    std::string bytes;
    ASSERT_TRUE(list.SerializeToString(&bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(list.ParseFromString(""));
    EXPECT_EQ(list.cameras_size(), 0);
    EXPECT_EQ(pb::Camera().GetTypeName(), "trelvo.unitycommunication.Camera");
}

TEST(UnityMessages, ACompleteCameraRoundTripsExactly)
{
    pb::StartCameraProtocol m;
    ASSERT_TRUE(m.ParseFromString(startCameraBytes(completeCamera())));
    EXPECT_EQ(m.camera().index(), -3);
    EXPECT_EQ(m.camera().friendlyname(), std::string("Cam\0é", 6));
    EXPECT_EQ(m.camera().fps().x(), 15.25f);
    EXPECT_EQ(m.camera().facing(), pb::Camera::FACE_FRONT);
    EXPECT_EQ(m.camera().flip(), pb::Camera::FLIP_BOTH);
}

TEST(UnityMessages, AStartCameraLackingAnyRequiredValueFailsToParse)
{
    // Zero bytes fail here because the camera itself is required, whereas the camera list accepts
    // them as an empty list.
    EXPECT_FALSE(parses(""));
    using Strip = void (*)(pb::Camera&);
    // The last two cases clear a value inside a nested message, since the check for required
    // fields also descends into resolution and fps.
    const Strip strips[] = {
        [](pb::Camera& c) { c.clear_index(); },       [](pb::Camera& c) { c.clear_friendlyname(); },
        [](pb::Camera& c) { c.clear_resolution(); },  [](pb::Camera& c) { c.clear_fps(); },
        [](pb::Camera& c) { c.clear_downsample(); },  [](pb::Camera& c) { c.clear_yuvpipeline(); },
        [](pb::Camera& c) { c.clear_facing(); },      [](pb::Camera& c) { c.clear_flip(); },
        [](pb::Camera& c) { c.mutable_resolution()->clear_y(); },
        [](pb::Camera& c) { c.mutable_fps()->clear_x(); },
    };
    for (size_t i = 0; i < sizeof(strips) / sizeof(strips[0]); ++i) {
        pb::Camera c = completeCamera();
        strips[i](c);
        EXPECT_FALSE(parses(startCameraBytes(c))) << "case " << i;
    }
}

TEST(UnityMessages, EnumValuesOutsideTheirRangeFailTheParse)
{
    std::string bytes = startCameraBytes(completeCamera());
    // facing (field 7, varint) and flip (field 8) are the camera's last bytes.
    std::string facing3 = bytes, flip4 = bytes;
    // The message ends in four bytes: tag 7 << 3 = 56, the facing value, the tag of flip, the flip
    // value. This assertion guards the offsets used below, which would hit other bytes if a field
    // were added behind flip.
    ASSERT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 4]), 7u << 3);
    facing3[bytes.size() - 3] = 3;
    flip4[bytes.size() - 1] = 4;
    // A proto2 parser puts an unknown enum number among the unknown fields, so the required field
    // counts as missing and the parse fails.
    EXPECT_FALSE(parses(facing3));
    EXPECT_FALSE(parses(flip4));
    EXPECT_TRUE(parses(bytes));
}

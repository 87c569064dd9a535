/*
 * Calls the plug-in's C exports directly, first with no SDK instance and then with an adopted
 * HostSDK, and compares both the answers and the log texts. Log lines arrive as queued events,
 * with id 3 for errors, and are read by draining the queue. Draining also empties it, so each
 * check sees just what was logged since the previous drain. Camera requests and camera lists cross
 * the boundary as serialized protobuf bytes.
 */
#include "tests/Unity/UnityPluginFixture.h"

#include "Unity/UnityCommunication.pb.h"

#include <cstring>
#include <functional>

namespace trelvo {
namespace unitytest {

namespace pb = trelvo::unitycommunication;

using PluginExports = UnityPluginTest;

namespace {

// Makes the bytes a caller would pass to startCameraInternal(). The fixed values, such as index 1
// and the name "back", are what the parsing test later looks for in HostSDK::started.
std::string startCameraBytes(int width, int height, bool yuv)
{
    pb::StartCameraProtocol m;
    pb::Camera* c = m.mutable_camera();
    c->set_index(1);
    c->set_friendlyname("back");
    c->mutable_resolution()->set_x(width);
    c->mutable_resolution()->set_y(height);
    c->mutable_fps()->set_x(30);
    c->mutable_fps()->set_y(30);
    c->set_downsample(1);
    c->set_yuvpipeline(yuv);
    c->set_facing(pb::Camera::FACE_BACK);
    c->set_flip(pb::Camera::FLIP_HORIZONTAL);
    std::string bytes;
    m.SerializeToString(&bytes);
    return bytes;
}

// Views the string's own bytes without copying, so the string has to outlive the call and stay
// unchanged.
const unsigned char* data(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

TEST_F(PluginExports, WithoutAnInstanceExportsAnswerNeutrallyAndLogTheirTexts)
{
    // The nines are markers: they show whether an export left the array alone or wrote to it.
    float out7[7] = {9, 9, 9, 9, 9, 9, 9};
    float point[3] = {1, 2, 3};
    float out2[2] = {0, 0};
    const std::string camera = startCameraBytes(640, 480, false);
    // One row per check: the text expected in the log and a call that returns true if the answer
    // was neutral. Some rows capture the locals above by reference, so the table can't outlive
    // them.
    struct Case {
        const char* text;  // "" logs nothing
        std::function<bool()> neutral;
    };
    const Case cases[] = {
        {"startInstantTracking: Trelvo SDK is not yet created or null",
         [] { return startInstantTrackingInternal("INSTANT_2D", "/tmp/x") == 0; }},
        {"setCameraParameters: Trelvo SDK is not yet created or null",
         [] { return setCameraParametersFromFileNative("/tmp/c.xml") == 0; }},
        {"getCameraParameters: Trelvo SDK is not yet created or null",
         [] { return getCameraParametersNative() == nullptr; }},
        {"setHandEyeCalibrationByDeviceNative: Trelvo SDK is not yet created or null",
         [] { return setHandEyeCalibrationByDeviceNative() == 0; }},
        {"setHandEyeCalibrationFromFile: Trelvo SDK is not yet created or null",
         [] { return setHandEyeCalibrationFromFileNative("/x") == 0; }},
        {"getRenderingDuration: Trelvo SDK is not yet created or null", [] { return getRenderingDuration() == 0; }},
        {"getCameraFrameRate: Trelvo SDK is not yet created or null", [] { return getCameraFrameRate() == 0; }},
        {"createGeometryFromMovie: trelvo SDK instance is null",
         [] { return createGeometryFromMovie("/m.mp4") == nullptr; }},
        {"sensorCommand: Trelvo SDK is not yet created or null",
         [] { return std::strcmp(sensorCommandNative("a", "b"), "") == 0; }},
        {"getCoordinateSystemName: Trelvo SDK is not yet created or null",
         [] { return getCoordinateSystemID("cos") == -1; }},
        {"startCamera: Trelvo SDK is not yet created or null",
         [&] { return startCameraInternal(data(camera), static_cast<int>(camera.size())) == 0; }},
        {"setImage: Trelvo SDK is not yet created or null",
         [] {
             unsigned char px[12] = {};
             setImageInternal(px, 2, 2, 2, 1, 0);
             // The image call is judged through another export: with no image taken, the required
             // texture size has to be 0.
             return getRequiredTextureSize() == 0;
         }},
        {"getCameraImageCoordinatesFrom3DPosition: Trelvo SDK is not yet created or null",
         [&] {
             getCameraImageCoordinatesFrom3DPositionNative(1, point, out2);
             return out2[0] == 0;
         }},
        {"", [] { return getScreenRotation() == 0 && getRunningSensors() == 0; }},
        {"", [&] { return getTrackingValues(1, out7) == 0 && out7[0] == 9; }},
        {"",
         [&] {
             // Here the array is written even without an instance: zeros and a final 1, the
             // identity rotation as a quaternion after a zero translation.
             getHandEyeCalibrationInternal(out7, 1);
             return out7[0] == 0 && out7[2] == 0 && out7[6] == 1;
         }},
    };
    for (const Case& c : cases) {
        drainEvents();
        EXPECT_TRUE(c.neutral()) << c.text;
        std::vector<Event> events = drainEvents();
        if (*c.text) {
            // Looks for the text anywhere among the events, so further log lines don't fail a row;
            // a row with an empty text accepts no event at all.
            EXPECT_TRUE(hasEvent(events, 3, c.text)) << c.text;
        } else {
            // The message is evaluated only on failure, when there is at least one event for
            // front() to return.
            EXPECT_TRUE(events.empty()) << events.front().value;
        }
    }
    // There is still no instance, yet the error is about the null path: the parameter is checked
    // first.
    EXPECT_EQ(setCameraParametersFromFileNative(nullptr), 0);
    EXPECT_EQ(drainEvents().front().value,
              "setCameraParameters: Camera calibration file parameter is NULL, did you call "
              "AssetsManager.getAssetPath with a non-existing path?");
}

TEST_F(PluginExports, ListingCamerasWithoutAnInstanceGivesAOneByteEmptyList)
{
    int length = -1;
    unsigned char* buffer = listCamerasInternal(&length);
    ASSERT_NE(buffer, nullptr);
    // Length 0 still comes with a real buffer holding one zero byte, which the caller has to free
    // like any other; freeing null is accepted as well.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], 0);
    freeReturnedMemory(buffer);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "listCamerasInternal: Trelvo SDK is not yet created or null"));
    freeReturnedMemory(nullptr);
}

TEST_F(PluginExports, VersionNeedsNoInstance)
{
    EXPECT_STREQ(getVersionNative(), "trelvo SDK v6.0.1");
}

TEST_F(PluginExports, StartCameraInternalParsesStartsAndAnswersThePackedSize)
{
    HostSDK* sdk = adopt();
    // The null check comes before parsing and reports the length it was given. A valid pointer
    // with length 0 gets past it and fails as a message instead.
    EXPECT_EQ(startCameraInternal(nullptr, 12), 0);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "startCamera: Received NULL pointer (out of memory?, length=12)"));
    const unsigned char none = 0;
    EXPECT_EQ(startCameraInternal(&none, 0), 0);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "startCamera: Failed to unserialize communication"));

    const std::string bytes = startCameraBytes(640, 480, true);
    EXPECT_EQ(startCameraInternal(data(bytes), static_cast<int>(bytes.size())), 2061584302720LL);
    // The height sits in the upper 32 bits and the width in the lower: 480 * 4294967296 + 640 =
    // 2061584302720.
    EXPECT_EQ(2061584302720LL, (480LL << 32) | 640);
    // The YUV request only logs a notice, with id 2; the camera starts and the flag still reaches
    // the SDK.
    EXPECT_TRUE(hasEvent(drainEvents(), 2, "YUV pipeline currently not implemented for Unity"));
    // 1024 is the first power of two that holds the 640 pixel width.
    EXPECT_EQ(getRequiredTextureSize(), 1024);
    EXPECT_EQ(sdk->started.index, 1);
    EXPECT_STREQ(sdk->started.friendlyName.c_str(), "back");
    // The protocol's enums arrive as the SDK's numbers: FACE_BACK as 1 and FLIP_HORIZONTAL as 2.
    EXPECT_EQ(sdk->started.facing, 1);
    EXPECT_EQ(sdk->started.flip, 2);
    EXPECT_TRUE(sdk->started.yuvPipeline);

    // Makes HostSDK refuse the same bytes. The size left by the successful start must not survive
    // the failure, so it goes from 1024 back to 0.
    sdk->startResult = false;
    EXPECT_EQ(startCameraInternal(data(bytes), static_cast<int>(bytes.size())), 0);
    EXPECT_EQ(getRequiredTextureSize(), 0);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "startCamera: Failed to start camera, see previous errors"));
}

TEST_F(PluginExports, SharedResultTextsAndTheCameraListWithAnInstance)
{
    adopt();
    const char* name = getCoordinateSystemNameNative(5);
    EXPECT_STREQ(name, "");
    // Copied into a string at once, so the later export call can't change what is compared.
    const std::string command = sensorCommandNative("nothing", "");
    EXPECT_FALSE(command.empty());
    // Asked again after a non-empty command answer: the empty name must not show leftover text.
    EXPECT_STREQ(getCoordinateSystemNameNative(1), "");

    int length = -1;
    unsigned char* buffer = listCamerasInternal(&length);
    ASSERT_NE(buffer, nullptr);
    pb::ListCamerasProtocol list;
    EXPECT_TRUE(list.ParseFromArray(buffer, length));
    // The buffer holds one byte more than the reported length, a closing zero.
    EXPECT_EQ(buffer[length], 0);
    freeReturnedMemory(buffer);
}

TEST_F(PluginExports, CreatingOrDeletingTheInstanceEmptiesTheQueueButKeepsTheRegistration)
{
    // Each text is logged just before a step that should discard it, adoption and then deletion;
    // an event id of 0 means an empty queue. The last text still arrives, though nothing
    // registered the callback again.
    trelvo::logError("queued before");
    adopt();
    EXPECT_EQ(getUnityCallbackEventID(), 0);
    trelvo::logError("queued after");
    deleteTrelvoSDKUnity();
    EXPECT_EQ(getUnityCallbackEventID(), 0);
    trelvo::logError("still registered");
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "still registered"));
}

TEST_F(PluginExports, WithoutAJavaVMCreationFailsWithItsMessage)
{
    // Failure is reported as 1, and no half-made instance may remain in the plug-in.
    EXPECT_EQ(createTrelvoSDKUnity(), 1);
    EXPECT_TRUE(hasEvent(drainEvents(), 3, "Error creating trelvo SDK instance"));
    EXPECT_EQ(unity::plugin().instance, nullptr);
}

}  // namespace unitytest
}  // namespace trelvo

// The FACE configuration through the facade on a real photo: OpenCV's sample
// photo of a football player (Debian's opencv-doc) slides through the camera
// image; coordinate system 1 is on his face while it is in view, and has no
// pose once the picture has left.

#include "FacadeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "Common/Images/ImageIO.h"

namespace trelvo {
namespace facadetest {
namespace {

const char PHOTO[] = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
const char CASCADE[] = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";

bool exists(const char* path)
{
    struct stat info;
    return ::stat(path, &info) == 0;
}

// The photo pasted at (dx, dy) into a grey 640 x 480 camera image, top row first.
graphics::Image cameraImage(const graphics::Image& photo, int dx, int dy)
{
    graphics::Image out(640, 480, common::ECF_GRAY8);
    out.fill(128);
    out.setOriginIsUpperLeft(true);
    for (int y = 0; y < photo.getHeight(); ++y)
        for (int x = 0; x < photo.getWidth(); ++x) {
            const int tx = x + dx, ty = y + dy;
            if (tx >= 0 && ty >= 0 && tx < 640 && ty < 480)
                out.getData()[ty * out.getStride() + tx] = photo.getData()[y * photo.getStride() + x];
        }
    return out;
}

TEST(FacadeFaceTracking, FaceOfAPhotoPlacesCoordinateSystemOne)
{
    if (!exists(PHOTO))
        GTEST_SKIP() << "OpenCV's sample photos (Debian's opencv-doc) are not installed";
    if (!exists(CASCADE))
        GTEST_SKIP() << "OpenCV's face cascades (Debian's opencv-data) are not installed";
    std::unique_ptr<graphics::Image> photo(ImageIO::loadImage(Path::fromUTF8(PHOTO), common::ECF_GRAY8));
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->getWidth(), 548);

    TestSDK sdk;
    ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String("FACE"), false));
    EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "FaceTrackingSensor");

    // The face is at about (245, 113) of the photo, 40 pixels wide.
    struct Step {
        int dx;
        bool inView;  // the whole face
        bool gone;    // the whole photo out of view
    } steps[] = {{46, true, false}, {46, true, false}, {106, true, false}, {-20, true, false},
                 {-200, true, false}, {-400, false, false}, {-600, false, true}, {-700, false, true}};
    double t = 1.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dx);
        const graphics::Image image = cameraImage(*photo, s.dx, 69);
        sdk.setImage(ImageStruct(const_cast<unsigned char*>(image.getData()), 640, 480, common::ECF_GRAY8, true, t,
                                 nullptr, image.getStride()),
                     true);
        t += 1.0 / 30.0;
        sdk.render();
        const TrackingValues v = sdk.getTrackingValues(1);
        if (s.inView) {
            ASSERT_TRUE(v.isTrackingState());
            EXPECT_EQ(v.quality, 1.0f);
            EXPECT_EQ(std::string(v.cosName.c_str()), "FaceTracker");
            // In front of the camera, in the direction of the face (right of the centre for dx 106,
            // left of it otherwise; above the centre), about 1.6 m away for a face of 40 pixels.
            const float faceX = static_cast<float>(245 + s.dx) - 320.0f;
            EXPECT_LT(v.translation.z, -1000.0f);
            EXPECT_GT(v.translation.x * faceX, 0.0f);
            EXPECT_GT(v.translation.y, 0.0f);
        }
        if (s.gone) {
            EXPECT_FALSE(v.isTrackingState());
            EXPECT_EQ(v.quality, 0.0f);
        }
    }
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo

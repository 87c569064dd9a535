// The kit face detector driven through a scripted face kit: engine set-up,
// engine order, image orientation and how kit objects become face records.
#include "Tracking/Face/FaceDetectorWin32.h"

#include "Common/Images/Image.h"
#include "Common/Types/Frame.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/Tracking/Face/ScriptedFaceKit.h"

#include <gtest/gtest.h>

#include <memory>

using namespace trelvo;
using namespace trelvo::tracking::face;
using trelvo::facetest::ScriptedFaceKit;
using trelvo::facetest::faceObject;

namespace {

// Width and height differ, so a coordinate divided by the wrong one shows up as a wrong fraction.
const int W = 200;
const int H = 100;

// One byte per pixel and no padding between rows, the layout detectInImage is given here. The even
// grey contains nothing to find.
std::vector<unsigned char> blankImage()
{
    return std::vector<unsigned char>(W * H, 90);
}

// Runs one detection on the blank image; what is found comes from the scripts alone. An empty
// script is not installed, so that engine then finds nothing.
std::vector<Face> detectWith(ScriptedFaceKit& kit, const ScriptedFaceKit::Script& front,
                             const ScriptedFaceKit::Script& profile = ScriptedFaceKit::Script())
{
    if (front)
        kit.scripts["Face.Front"] = front;
    if (profile)
        kit.scripts["Face.Profile"] = profile;
    // The constructor creates the engines, so the kit must exist before it. The detector is gone
    // again when the function returns, ahead of the caller's kit.
    FaceDetectorWin32 detector;
    std::vector<Face> faces;
    const std::vector<unsigned char> image = blankImage();
    detector.detectInImage(image.data(), W, H, faces);
    return faces;
}

TEST(FaceDetectorKit, EnginesAreSetUpWithTheFaceEngineCallAndReleased)
{
    ScriptedFaceKit kit;
    {
        FaceDetectorWin32 detector;
        EXPECT_TRUE(detector.hasFrontEngine());
        EXPECT_TRUE(detector.hasProfileEngine());
        // Both engines are created by the constructor and live as long as the detector; after the
        // inner block the count is back at 0.
        EXPECT_EQ(kit.alive, 2);
        // The two set-up calls share all arguments but the model name. Front is created first,
        // although profile is the first to run.
        const std::string tail = ",true,'Off',true,true,true,false,false,false,false,false,false,false,false)";
        ASSERT_EQ(kit.calls.size(), 2u);
        EXPECT_EQ(kit.calls[0], "CreateFaceEngine(0.04,true,1,'Face.Front',1,100,16,180,'Spatial'" + tail);
        EXPECT_EQ(kit.calls[1], "CreateFaceEngine(0.04,true,1,'Face.Profile',1,100,16,180,'Spatial'" + tail);
    }
    EXPECT_EQ(kit.alive, 0);

    // Calls the kit does not take create no engine.
    const std::string script = "function CreateFaceEngine(...) end";
    for (const char* call : {"CreateFaceEngine(1,2)", "CreateEngine()", "",
                             "CreateFaceEngine(0.04,true,1,Face.Front,1,100,16,180,'Spatial',true,'Off',true,true,"
                             "true,false,false,false,false,false,false,false,false)"})
        EXPECT_EQ(Shore::CreateEngine(script, call), nullptr) << call;
    // A well-formed call is not enough: without a script there is no engine either.
    EXPECT_EQ(Shore::CreateEngine("", FaceDetectorWin32::setupCall("Face.Front")), nullptr);
    EXPECT_FALSE(Shore::RegisterModel("", "data"));
}

TEST(FaceDetectorKit, ProfileEngineRunsFirstAndFrontOnlyWhileNothingWasFound)
{
    // The scripts find different numbers of faces, so the size of the result tells which engine
    // supplied it.
    auto one = [](const unsigned char*, int, int, Shore::Content& c) { c.AddObject(faceObject(10, 10, 50, 50)); };
    auto two = [](const unsigned char*, int, int, Shore::Content& c) {
        c.AddObject(faceObject(10, 10, 50, 50));
        c.AddObject(faceObject(100, 10, 140, 50));
    };
    {
        ScriptedFaceKit kit;
        EXPECT_EQ(detectWith(kit, two, one).size(), 1u);  // the profile engine found one: front not run
        EXPECT_EQ(kit.runs, (std::vector<std::string>{"Face.Profile"}));
    }
    {
        ScriptedFaceKit kit;
        // The profile engine has no script and finds nothing, so the front engine runs and its two
        // faces are returned.
        EXPECT_EQ(detectWith(kit, two).size(), 2u);
        EXPECT_EQ(kit.runs, (std::vector<std::string>{"Face.Profile", "Face.Front"}));
    }
    {
        // A list that already holds faces keeps the front engine from running; the list is appended to.
        ScriptedFaceKit kit;
        kit.scripts["Face.Front"] = two;
        FaceDetectorWin32 detector;
        // The list starts with one empty record. The profile engine adds nothing to it, yet the
        // front engine is held back because the list is not empty.
        std::vector<Face> faces(1);
        const std::vector<unsigned char> image = blankImage();
        detector.detectInImage(image.data(), W, H, faces);
        EXPECT_EQ(faces.size(), 1u);
        EXPECT_EQ(kit.runs, (std::vector<std::string>{"Face.Profile"}));
    }
}

TEST(FaceDetectorKit, ObjectsBecomeFaceRecords)
{
    ScriptedFaceKit kit;
    const std::vector<Face> faces = detectWith(kit, [](const unsigned char*, int, int, Shore::Content& c) {
        c.AddObject(nullptr);  // skipped
        Shore::Object* face = c.AddObject(faceObject(20.4f, 10.5f, 120.5f, 90.4f));
        // Eyes: the marker (31, -0.5) rounds to (31, -1); the part from 20.4 to 40.6 gives corners 25 and 36.
        const Shore::Part leftEye("LeftEye.Front", Shore::Region(20.4f, 10.0f, 40.6f, 20.0f));
        const Shore::Marker leftMarker(31.0f, -0.5f);
        face->AddMarker("LeftEye", &leftMarker, &leftEye);
        // Corners are integer midpoints between the part's edges and the marker. The marker rounds
        // to x = 11, so (60 + 11) / 2 = 35 and (80 + 11) / 2 = 45, with the halves cut off.
        const Shore::Part rightEye("RightEye.Front", Shore::Region(60.0f, 10.0f, 80.0f, 21.0f));
        const Shore::Marker rightMarker(10.5f, 15.0f);
        face->AddMarker("RightEye", &rightMarker, &rightEye);
        // The part's middle row is (30 + 50) / 2 = 40. With the marker at (50, 44), the corners
        // are at x = (40 + 50) / 2 = 45 and (60 + 50) / 2 = 55, both at y = (40 + 44) / 2 = 42.
        const Shore::Part nose("Nose.Front", Shore::Region(40.0f, 30.0f, 60.0f, 50.0f));
        const Shore::Marker noseMarker(50.0f, 44.0f);
        face->AddMarker("NoseTip", &noseMarker, &nose);
        const Shore::Part mouth("Mouth.Front", Shore::Region(40.0f, 60.0f, 80.0f, 80.0f));
        // Mouth corners are the markers themselves, with no midpoint taken, and the right one
        // needs no part of its own.
        const Shore::Marker mouthLeft(42.0f, 70.0f), mouthRight(78.0f, 71.0f);
        face->AddMarker("LeftMouthCorner", &mouthLeft, &mouth);
        face->AddMarker("RightMouthCorner", &mouthRight);
        face->AddMarker("LeftEye", nullptr);  // no marker: skipped
        // Leading digits are read and the rest is ignored, giving 17. A text without digits gives
        // 0, but the record still counts as having an id.
        face->SetAttribute("Id", "17abc");

        // Eyes whose parts have other keys, a single mouth corner, no region, an Id without digits.
        Shore::Object* other = c.AddObject(std::unique_ptr<Shore::Object>(new Shore::Object()));
        const Shore::Part wrong("Nose.Front", Shore::Region(0, 0, 10, 10));
        const Shore::Marker m(5.0f, 5.0f);
        other->AddMarker("LeftEye", &m, &wrong);
        other->AddMarker("RightEye", &m, &wrong);
        // A nose marker without a part is dropped, just like an eye marker whose part has another
        // key.
        other->AddMarker("NoseTip", &m);
        other->AddMarker("LeftMouthCorner", &m, &wrong);
        other->AddMarker("RightMouthCorner", &m);
        other->SetAttribute("Id", "abc");
    });
    // The null object leaves no gap in the result, while the object without a region is still a
    // record, just one without bounds.
    ASSERT_EQ(faces.size(), 2u);

    const Face& a = faces[0];
    ASSERT_TRUE(a.hasBounds);
    // Region rounded half away from zero: 20, 11, 121, 90.
    EXPECT_FLOAT_EQ(a.bounds.x, 20.0f / W);
    EXPECT_FLOAT_EQ(a.bounds.y, 11.0f / H);
    // Both edges are rounded before the subtraction: 121 - 20 = 101 pixels, not the 100.1 of the
    // unrounded region.
    EXPECT_FLOAT_EQ(a.bounds.width, 121.0f / W - 20.0f / W);
    EXPECT_FLOAT_EQ(a.bounds.height, 90.0f / H - 11.0f / H);
    EXPECT_TRUE(a.hasId);
    EXPECT_EQ(a.id, 17u);
    struct Point {
        const char* name;
        bool has;
        Vector2d point;
        float x, y;  // pixels
    } points[] = {
        // vc of the left eye (10 + 20) / 2 = 15: corners ((20 + 31) / 2, (15 - 1) / 2), ((41 + 31) / 2, 7).
        {"left eye", a.hasLeftEyeCenter, a.leftEyeCenter, 31, -1},
        {"left eye left", a.hasLeftEyeLeftCorner, a.leftEyeLeftCorner, 25, 7},
        {"left eye right", a.hasLeftEyeRightCorner, a.leftEyeRightCorner, 36, 7},
        // (10.5, 15) rounds to (11, 15); vc (10 + 21) / 2 = 15.
        {"right eye", a.hasRightEyeCenter, a.rightEyeCenter, 11, 15},
        {"right eye left", a.hasRightEyeLeftCorner, a.rightEyeLeftCorner, 35, 15},
        {"right eye right", a.hasRightEyeRightCorner, a.rightEyeRightCorner, 45, 15},
        {"nose", a.hasNoseTipCenter, a.noseTipCenter, 50, 44},
        {"nose left", a.hasNoseTipLeftCorner, a.noseTipLeftCorner, 45, 42},
        {"nose right", a.hasNoseTipRightCorner, a.noseTipRightCorner, 55, 42},
        {"mouth left", a.hasMouthLeftCorner, a.mouthLeftCorner, 42, 70},
        {"mouth right", a.hasMouthRightCorner, a.mouthRightCorner, 78, 71},
    };
    // Points are not clamped to the image: the left eye's y of -1 becomes -0.01.
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(p.has);
        EXPECT_FLOAT_EQ(p.point.x, p.x / W);
        EXPECT_FLOAT_EQ(p.point.y, p.y / H);
    }
    // The centre of the mouth stays unset, even with both corners known.
    EXPECT_FALSE(a.hasMouthCenter);

    const Face& b = faces[1];
    EXPECT_FALSE(b.hasBounds);
    EXPECT_TRUE(b.hasId);
    EXPECT_EQ(b.id, 0u);
    EXPECT_FALSE(b.hasLeftEyeCenter);
    EXPECT_FALSE(b.hasRightEyeCenter);
    EXPECT_FALSE(b.hasNoseTipCenter);
    EXPECT_FALSE(b.hasMouthLeftCorner);
    EXPECT_FALSE(b.hasMouthRightCorner);
}

TEST(FaceDetectorKit, MarkerRoundingTable)
{
    // Halves go away from zero. Adding 0.5 and rounding down would turn -0.5 into 0, and rounding
    // halves to even would turn 2.5 into 2, so these rows tell the three methods apart.
    struct Case {
        float x, y;
        float wantX, wantY;
    } cases[] = {{10.5f, -0.5f, 11, -1}, {10.49f, 0.5f, 10, 1}, {-1.5f, 2.5f, -2, 3}};
    for (const Case& c : cases) {
        ScriptedFaceKit kit;
        // The script captures the case by reference, which is enough because it runs before
        // detectWith returns.
        const std::vector<Face> faces = detectWith(kit, [&](const unsigned char*, int, int, Shore::Content& content) {
            Shore::Object* face = content.AddObject(faceObject(0, 0, 10, 10));
            const Shore::Marker a(1.0f, 1.0f), b(c.x, c.y);
            const Shore::Part mouth("Mouth.Front", Shore::Region(0, 0, 1, 1));
            face->AddMarker("LeftMouthCorner", &a, &mouth);
            face->AddMarker("MouthRight", &b);  // any other key is the right corner
        });
        ASSERT_EQ(faces.size(), 1u);
        ASSERT_TRUE(faces[0].hasMouthRightCorner);
        EXPECT_FLOAT_EQ(faces[0].mouthRightCorner.x, c.wantX / W) << c.x;
        EXPECT_FLOAT_EQ(faces[0].mouthRightCorner.y, c.wantY / H) << c.y;
    }
}

TEST(FaceDetectorKit, FramesStoredBottomUpAreTurnedUprightFirst)
{
    // Top half dark, bottom half bright as the picture is seen.
    graphics::Image picture(W, H, common::ECF_GRAY8);
    picture.setOriginIsUpperLeft(true);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            picture.getData()[y * picture.getStride() + x] = y < H / 2 ? 10 : 240;
    // The same picture in both row orders; after turning, the kit must receive identical pixels
    // for the two.
    const graphics::Image stored[] = {picture, codetest::bottomUp(picture)};
    for (const graphics::Image& image : stored) {
        ScriptedFaceKit kit;
        kit.scripts["Face.Front"] = [](const unsigned char* pixels, int width, int height, Shore::Content& c) {
            // A face wherever the picture is dark.
            int top = height, bottom = 0;
            for (int y = 0; y < height; ++y)
                if (pixels[y * width] < 128) {
                    top = std::min(top, y);
                    bottom = y + 1;
                }
            c.AddObject(faceObject(0, static_cast<float>(top), static_cast<float>(width), static_cast<float>(bottom)));
        };
        FaceDetectorWin32 detector;
        codetest::CodeFrame frame(image);
        std::vector<Face> faces;
        detector.detect(&frame.frame, faces);
        ASSERT_EQ(faces.size(), 1u) << image.isOriginUpperLeft();
        // The dark half begins at 0 and is 50 / 100 = 0.5 high. If the stored rows were passed on
        // unturned, the face would begin at 0.5.
        EXPECT_FLOAT_EQ(faces[0].bounds.y, 0.0f);
        EXPECT_FLOAT_EQ(faces[0].bounds.height, 0.5f);
        // The kit gets a packed copy of W * H bytes, so the first pixel of the last row is at (H -
        // 1) * W.
        ASSERT_EQ(kit.lastImage.size(), static_cast<size_t>(W * H));
        EXPECT_EQ(kit.lastImage[0], 10);
        EXPECT_EQ(kit.lastImage[(H - 1) * W], 240);
    }

    // A frame without an image finds nothing.
    ScriptedFaceKit kit;
    FaceDetectorWin32 detector;
    Frame empty;
    std::vector<Face> faces;
    detector.detect(&empty, faces);
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(kit.runs.empty());
}

TEST(FaceDetectorKit, FailedEnginesFindNothing)
{
    // The factory refuses the profile engine: front only; refusing the front engine leaves both null.
    {
        // The factory is set directly, without a scripted kit, and must be in place before the
        // detector's constructor asks for its engines. Each engine may fail by itself, leaving the
        // other usable.
        Shore::SetFaceFinderFactory([](const std::string& model, const std::string&) {
            return model == "Face.Front" ? Shore::CreateCascadeFaceFinder("Face.Front")
                                         : std::unique_ptr<Shore::FaceFinder>();
        });
        FaceDetectorWin32 detector;
        EXPECT_TRUE(detector.hasFrontEngine());
        EXPECT_FALSE(detector.hasProfileEngine());
    }
    {
        Shore::SetFaceFinderFactory(
            [](const std::string&, const std::string&) { return std::unique_ptr<Shore::FaceFinder>(); });
        FaceDetectorWin32 detector;
        EXPECT_FALSE(detector.hasFrontEngine());
        EXPECT_FALSE(detector.hasProfileEngine());
        std::vector<Face> faces;
        const std::vector<unsigned char> image = blankImage();
        // With neither engine present the call returns quietly and leaves the list as it was.
        detector.detectInImage(image.data(), W, H, faces);
        EXPECT_TRUE(faces.empty());
    }
    // The factory is shared by the whole process, so it is set to an empty one at the end;
    // otherwise the refusing one would still be in place for later detectors.
    Shore::SetFaceFinderFactory(Shore::FaceFinderFactory());
    EXPECT_EQ(Shore::CreateCascadeFaceFinder("Face.Side"), nullptr);
}

TEST(FaceDetectorKit, EngineTakesOnlyPackedGreyImages)
{
    // The engine takes ownership of the finder it is given.
    std::unique_ptr<Shore::Engine> engine(new Shore::Engine(Shore::CreateCascadeFaceFinder("Face.Front")));
    const std::vector<unsigned char> image = blankImage();
    // An accepted image gives a result object even when it holds no faces, while null means the
    // image was refused.
    EXPECT_NE(engine->Process(image.data(), W, H, 1, 1, W, 0, "GRAYSCALE"), nullptr);
    // Each call changes one argument of the accepted one: the colour format, a 3 in place of the
    // first 1, a row step shorter than the width, and no pixels at all.
    EXPECT_EQ(engine->Process(image.data(), W, H, 1, 1, W, 0, "RGB"), nullptr);
    EXPECT_EQ(engine->Process(image.data(), W, H, 3, 1, W, 0, "GRAYSCALE"), nullptr);
    EXPECT_EQ(engine->Process(image.data(), W, H, 1, 1, W - 1, 0, "GRAYSCALE"), nullptr);
    EXPECT_EQ(engine->Process(nullptr, W, H, 1, 1, W, 0, "GRAYSCALE"), nullptr);
    // A blank picture holds no face.
    EXPECT_EQ(engine->Process(image.data(), W, H, 1, 1, W, 0, "GRAYSCALE")->GetObjectCount(), 0u);
}

}  // namespace

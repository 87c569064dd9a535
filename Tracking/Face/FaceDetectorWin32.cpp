/*
 * Runs the face kit's engines over a grey image and turns the objects they report into Face
 * records in image fractions. The constructor registers the models and creates both engines from
 * one script; detect brings the frame's image into upright, tightly packed form and detectInImage
 * chooses the engine. convert then reads rectangle, landmarks and id, and appends to the caller's
 * list, which is not cleared here. createFaceDetector is the way in for other code and can be
 * redirected with setFaceDetectorFactory.
 */
#include "Tracking/Face/FaceDetectorWin32.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageGeometry.h"
#include "Common/Types/Frame.h"
#include "platform/facekit/Shore.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace trelvo {
namespace tracking {
namespace face {

namespace {

const char* const MODEL_NAMES[] = {
    "Face_24x24_2009_09_02_185611_48",       "FaceFront_24x24_2008_08_29_161712_7",
    "FaceFrontId_36x44_2009_08_07_122105",   "LeftEyeFront_16x16_2008_10_20_190938_4",
    "RightEyeFront_16x16_2008_10_20_190953_4", "NoseFront_16x16_2008_10_17_134731_4",
    "MouthFront_16x14_2008_10_20_190419_4",  "Tracking_36x36_2008_08_21_110315",
};

// The engine script, kept in four blocks and joined before each creation.
const char* const SCRIPT_BLOCKS[] = {
    "-- Face engine set-up for the trelvo face kit.\n",
    "function CreateFaceEngine(timeBase, updateTimeBase, threadCount, model, minFaceSize,\n",
    "    maxFaceSize, maxFaceCount, maxAngle, searchMode, ...)\n",
    "  return Engine(model, searchMode, ...)\nend\n",
};

// The joined text defines CreateFaceEngine, the function that the string from setupCall invokes.
std::string setupScript()
{
    std::string script;
    for (const char* block : SCRIPT_BLOCKS)
        script += block;
    return script;
}

// Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int roundHalfAway(float value)
{
    return static_cast<int>(std::lround(value));
}

struct Point {
    int x;
    int y;
};

// Centre and the two corners of an eye or the nose from its marker and part region.
struct Feature {
    bool found = false;
    Point centre{0, 0};
    Point left{0, 0};
    Point right{0, 0};
};

// Reads the part stored at the same index as the marker and leaves feature untouched when its key
// or region does not fit. Each corner lies halfway between the marker and the middle of the
// region's left or right edge. A region from (10, 20) to (30, 30) with its marker at (22, 24) has
// vc 25, which gives the corners (16, 24) and (26, 24) in integer division.
bool featureFromPart(const Shore::Object& object, unsigned long index, const char* partKey, Point marker,
                     Feature& feature)
{
    const Shore::Part* part = object.GetPart(index);
    if (!part || !part->GetKey() || std::strcmp(part->GetKey(), partKey) != 0)
        return false;
    const Shore::Region* region = part->GetRegion();
    if (!region)
        return false;
    const int left = roundHalfAway(region->GetLeft());
    const int top = roundHalfAway(region->GetTop());
    const int right = roundHalfAway(region->GetRight());
    const int bottom = roundHalfAway(region->GetBottom());
    const int vc = (top + bottom) / 2;
    feature.found = true;
    feature.centre = marker;
    feature.left = Point{(left + marker.x) / 2, (vc + marker.y) / 2};
    feature.right = Point{(right + marker.x) / 2, (vc + marker.y) / 2};
    return true;
}

}  // namespace

// The first model that fails to register ends the set-up with both engines null. The profile
// engine is created only after the front engine, so it never exists alone.
FaceDetectorWin32::FaceDetectorWin32() : frontEngine(nullptr), profileEngine(nullptr)
{
    for (const char* name : MODEL_NAMES) {
        if (!Shore::RegisterModel(name, ""))
            return;
    }
    const std::string script = setupScript();
    frontEngine = Shore::CreateEngine(script, setupCall("Face.Front"));
    if (frontEngine)
        profileEngine = Shore::CreateEngine(script, setupCall("Face.Profile"));
}

// Both engines belong to this object, which is why the class forbids copying: a copy would delete
// them a second time.
FaceDetectorWin32::~FaceDetectorWin32()
{
    Shore::DeleteEngine(profileEngine);
    Shore::DeleteEngine(frontEngine);
}

// Argument order must follow the parameter list in SCRIPT_BLOCKS: the first nine values fill the
// named parameters and the rest pass through the script's "...". The text begins
// CreateFaceEngine(0.04,true,1,'Face.Front',1,100,16,180,'Spatial',true,'Off' for the front model.
std::string FaceDetectorWin32::setupCall(const char* modelName)
{
    std::ostringstream call;
    // Without boolalpha the flags would be written as 1 and 0, which the script would read as
    // numbers.
    call << std::boolalpha;
    call << "CreateFaceEngine(" << 0.04f << ',' << true << ',' << 1ul << ",'" << modelName << "'," << 1.0f << ','
         << 100.0f << ',' << 16l << ',' << 180.0f << ",'Spatial'," << true << ",'Off'";
    // The loop counters are argument positions: 12 to 14 are true, 15 to 22 false, 22 arguments in
    // all.
    for (int i = 12; i <= 14; ++i)
        call << ',' << true;
    for (int i = 15; i <= 22; ++i)
        call << ',' << false;
    call << ')';
    return call.str();
}

void FaceDetectorWin32::detect(Frame* frame, std::vector<Face>& faces)
{
    if (!frame)
        return;
    graphics::Image* grey = frame->getGrayImage();
    if (!grey || !grey->getData() || grey->getColorFormat() != common::ECF_GRAY8 || grey->getWidth() <= 0 ||
        grey->getHeight() <= 0)
        return;
    // The frame's grey image is shared with other users: a bottom-up one is
    // turned upright in a copy of our own.
    graphics::Image upright;
    const graphics::Image* image = grey;
    if (!grey->isOriginUpperLeft()) {
        upright = grey->clone();
        if (!upright.getData())
            return;
        graphics::flipVertically(upright);
        image = &upright;
    }
    const int width = image->getWidth();
    const int height = image->getHeight();
    // convert passes the width as the row step, so an image with row padding cannot go to the
    // engine directly.
    if (image->getStride() == width) {
        detectInImage(image->getData(), width, height, faces);
        return;
    }
    // The clone is used only if its rows turn out tightly packed; otherwise no face is added.
    graphics::Image packed = image->clone();
    if (packed.getData() && packed.getStride() == width)
        detectInImage(packed.getData(), width, height, faces);
}

void FaceDetectorWin32::detectInImage(const unsigned char* grey, int width, int height, std::vector<Face>& faces)
{
    if (!grey || width <= 0 || height <= 0)
        return;
    if (profileEngine)
        convert(profileEngine, grey, width, height, faces);
    // The test looks at the whole list, so faces the caller had already put in it also keep the
    // front engine from running.
    if (faces.empty() && frontEngine)
        convert(frontEngine, grey, width, height, faces);
}

void FaceDetectorWin32::convert(Shore::Engine* engine, const unsigned char* grey, int width, int height,
                                std::vector<Face>& faces)
{
    const Shore::Content* content = engine->Process(grey, static_cast<unsigned long>(width),
                                                    static_cast<unsigned long>(height), 1, 1, width, 0, "GRAYSCALE");
    if (!content)
        return;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    for (unsigned long i = 0; i < content->GetObjectCount(); ++i) {
        const Shore::Object* object = content->GetObject(i);
        if (!object)
            continue;
        Face face;
        if (const Shore::Region* region = object->GetRegion()) {
            // Edges are rounded to whole pixels before the division. In an image 640 wide, edges
            // at 159.6 and 320.2 become 160 and 320, which gives x 0.25 and width 0.25.
            const float left = static_cast<float>(roundHalfAway(region->GetLeft()));
            const float top = static_cast<float>(roundHalfAway(region->GetTop()));
            const float right = static_cast<float>(roundHalfAway(region->GetRight()));
            const float bottom = static_cast<float>(roundHalfAway(region->GetBottom()));
            face.bounds.x = left / W;
            face.bounds.y = top / H;
            face.bounds.width = right / W - left / W;
            face.bounds.height = bottom / H - top / H;
            face.hasBounds = true;
        }

        // Declared per object, so that landmarks of one face cannot carry over to the next.
        Feature leftEye, rightEye, nose;
        bool hasMouthLeft = false, hasMouthRight = false;
        Point mouthLeft{0, 0}, mouthRight{0, 0};
        for (unsigned long j = 0; j < object->GetMarkerCount(); ++j) {
            const Shore::Marker* marker = object->GetMarker(j);
            if (!marker)
                continue;
            const Point m{roundHalfAway(marker->GetX()), roundHalfAway(marker->GetY())};
            const char* keyText = object->GetMarkerKey(j);
            const std::string key = keyText ? keyText : "";
            if (key == "LeftEye" || key == "RightEye") {
                const bool isLeft = key == "LeftEye";
                Feature found;
                // A marker whose part does not fit leaves the eye as it was, so an earlier good
                // match is kept.
                if (featureFromPart(*object, j, isLeft ? "LeftEye.Front" : "RightEye.Front", m, found))
                    (isLeft ? leftEye : rightEye) = found;
            } else if (key == "NoseTip") {
                Feature found;
                if (featureFromPart(*object, j, "Nose.Front", m, found))
                    nose = found;
            } else if (key == "LeftMouthCorner") {
                const Shore::Part* part = object->GetPart(j);
                if (!part || !part->GetKey() || std::strcmp(part->GetKey(), "Mouth.Front") != 0)
                    continue;
                hasMouthLeft = true;
                mouthLeft = m;
            } else {
                hasMouthRight = true;
                mouthRight = m;
            }
        }

        if (const char* id = object->GetAttributeOf("Id")) {
            face.id = static_cast<uint32_t>(std::strtoul(id, nullptr, 10));
            face.hasId = true;
        }

        // Landmarks use the same scale as the bounds, with y down: pixel (320, 120) of a 640 x 480
        // image becomes (0.5, 0.25).
        auto normalised = [W, H](Point p) { return Vector2d(static_cast<float>(p.x) / W, static_cast<float>(p.y) / H); };
        if (leftEye.found) {
            face.hasLeftEyeCenter = face.hasLeftEyeLeftCorner = face.hasLeftEyeRightCorner = true;
            face.leftEyeCenter = normalised(leftEye.centre);
            face.leftEyeLeftCorner = normalised(leftEye.left);
            face.leftEyeRightCorner = normalised(leftEye.right);
        }
        if (rightEye.found) {
            face.hasRightEyeCenter = face.hasRightEyeLeftCorner = face.hasRightEyeRightCorner = true;
            face.rightEyeCenter = normalised(rightEye.centre);
            face.rightEyeLeftCorner = normalised(rightEye.left);
            face.rightEyeRightCorner = normalised(rightEye.right);
        }
        // The mouth corners are reported as a pair or not at all.
        if (hasMouthLeft && hasMouthRight) {
            face.hasMouthLeftCorner = face.hasMouthRightCorner = true;
            face.mouthLeftCorner = normalised(mouthLeft);
            face.mouthRightCorner = normalised(mouthRight);
        }
        if (nose.found) {
            face.hasNoseTipCenter = face.hasNoseTipLeftCorner = face.hasNoseTipRightCorner = true;
            face.noseTipCenter = normalised(nose.centre);
            face.noseTipLeftCorner = normalised(nose.left);
            face.noseTipRightCorner = normalised(nose.right);
        }
        faces.push_back(face);
    }
}

namespace {
// Atomic, so that one thread may set the factory while another creates a detector.
std::atomic<IFaceDetector* (*)()> g_factory{nullptr};
}

// Affects later createFaceDetector calls only; null brings back the built-in detector.
void setFaceDetectorFactory(IFaceDetector* (*factory)()) { g_factory.store(factory); }

// The caller owns the result and must expect null. Exceptions from the built-in detector's
// construction become null, while those from an installed factory pass through, since it is called
// outside the try block.
IFaceDetector* createFaceDetector()
{
    if (IFaceDetector* (*factory)() = g_factory.load())
        return factory();
    try {
        return new FaceDetectorWin32();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

/*
 * Sets up an empty face record and draws a face into a frame's visualization as lines and points.
 * Values are paired with a flag telling whether they were set, and drawing looks at the flags of
 * the bounds and the landmarks. Coordinates are fractions of the image with y pointing up, and
 * they become pixels only while drawing. The id, score, angles and eye measurements are not drawn.
 */
#include "Common/Types/Face.h"

#include "Common/Types/Frame.h"

namespace trelvo {

// The zeros are mere placeholders: a value counts only once its flag is true.
Face::Face()
    : bounds{0, 0, 0, 0}, hasBounds(false),
      id(0), hasId(false),
      score(0), hasScore(false),
      yawAngle(0), hasYawAngle(false),
      pitchAngle(0), hasPitchAngle(false),
      rollAngle(0), hasRollAngle(false),
      eyesDistance(0), hasEyesDistance(false),
      eyesMidPoint(0), hasEyesMidPoint(false),
      hasLeftEyeCenter(false), leftEyeCenter(0, 0),
      hasLeftEyeLeftCorner(false), leftEyeLeftCorner(0, 0),
      hasLeftEyeRightCorner(false), leftEyeRightCorner(0, 0),
      hasRightEyeCenter(false), rightEyeCenter(0, 0),
      hasRightEyeLeftCorner(false), rightEyeLeftCorner(0, 0),
      hasRightEyeRightCorner(false), rightEyeRightCorner(0, 0),
      hasMouthCenter(false), mouthCenter(0, 0),
      hasMouthLeftCorner(false), mouthLeftCorner(0, 0),
      hasMouthRightCorner(false), mouthRightCorner(0, 0),
      hasNoseTipCenter(false), noseTipCenter(0, 0),
      hasNoseTipLeftCorner(false), noseTipLeftCorner(0, 0),
      hasNoseTipRightCorner(false), noseTipRightCorner(0, 0)
{
}

Face::~Face() = default;

// Mind the argument order: both x edges come first, then both y edges. No order of the edges is
// enforced, so a top of 0.75 and a bottom of 0.25 store a height of -0.5.
void Face::setBounds(float left, float right, float top, float bottom)
{
    bounds.x = left;
    bounds.y = top;
    bounds.width = right - left;
    bounds.height = bottom - top;
    hasBounds = true;
}

void drawFace(const Face& face, float w, float h, const Vector4d& colour, Frame& frame)
{
    VisualizationLines& lines = frame.getVisualization();
    const float r = colour.x, g = colour.y, b = colour.z, a = colour.w;
    auto px = [w](float x) { return w * x; };
    // Flips the axis as well as scaling: with h = 480, y = 0.75 lands at 120 and y = 0.25 at 360.
    auto py = [h](float y) { return h * (1.0f - y); };

    if (face.hasBounds) {
        const Face::Bounds& box = face.bounds;
        const float x0 = px(box.x), x1 = px(box.x + box.width);
        // Adding the height, negative or not, gives back the bottom edge passed to setBounds.
        const float y0 = py(box.y), y1 = py(box.y + box.height);
        lines.addLine(x0, y0, x1, y0, r, g, b, a, 0, 0.0f);  // top
        lines.addLine(x0, y0, x0, y1, r, g, b, a, 0, 0.0f);  // left
        lines.addLine(x0, y1, x1, y1, r, g, b, a, 0, 0.0f);  // bottom
        lines.addLine(x1, y0, x1, y1, r, g, b, a, 0, 0.0f);  // right
    }

    // Pairs each flag with its point, so another landmark needs just one more row to be drawn.
    const struct {
        bool present;
        const Vector2d& point;
    } landmarks[] = {
        {face.hasLeftEyeCenter, face.leftEyeCenter},
        {face.hasLeftEyeLeftCorner, face.leftEyeLeftCorner},
        {face.hasLeftEyeRightCorner, face.leftEyeRightCorner},
        {face.hasRightEyeCenter, face.rightEyeCenter},
        {face.hasRightEyeLeftCorner, face.rightEyeLeftCorner},
        {face.hasRightEyeRightCorner, face.rightEyeRightCorner},
        {face.hasMouthCenter, face.mouthCenter},
        {face.hasMouthLeftCorner, face.mouthLeftCorner},
        {face.hasMouthRightCorner, face.mouthRightCorner},
        {face.hasNoseTipCenter, face.noseTipCenter},
        {face.hasNoseTipLeftCorner, face.noseTipLeftCorner},
        {face.hasNoseTipRightCorner, face.noseTipRightCorner},
    };
    for (const auto& landmark : landmarks) {
        // Landmarks do not depend on the bounds; a face without a box still shows its points.
        if (landmark.present)
            lines.addPoint(px(landmark.point.x), py(landmark.point.y), r, g, b, a);
    }
}

}  // namespace trelvo

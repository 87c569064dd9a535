#ifndef TRELVO_COMMON_FACE_H
#define TRELVO_COMMON_FACE_H

// A face found by face detection. Coordinates are normalised to the image
// (0 to 1): x and width in image widths, y and height in image heights, y
// counted from the first row of the picture the detector saw (its top row).
// A value means something only while its flag is set.

#include <trelvo/Vectors.h>

#include <cstdint>

namespace trelvo {

class Frame;

struct Face {
    struct Bounds {
        float x;
        float y;
        float width;
        float height;
    };

    Bounds bounds;
    bool hasBounds;

    uint32_t id;
    bool hasId;

    uint32_t score;
    bool hasScore;

    float yawAngle;
    bool hasYawAngle;
    float pitchAngle;
    bool hasPitchAngle;
    float rollAngle;
    bool hasRollAngle;

    float eyesDistance;
    bool hasEyesDistance;

    float eyesMidPoint;
    bool hasEyesMidPoint;

    bool hasLeftEyeCenter;
    Vector2d leftEyeCenter;
    bool hasLeftEyeLeftCorner;
    Vector2d leftEyeLeftCorner;
    bool hasLeftEyeRightCorner;
    Vector2d leftEyeRightCorner;
    bool hasRightEyeCenter;
    Vector2d rightEyeCenter;
    bool hasRightEyeLeftCorner;
    Vector2d rightEyeLeftCorner;
    bool hasRightEyeRightCorner;
    Vector2d rightEyeRightCorner;
    bool hasMouthCenter;
    Vector2d mouthCenter;
    bool hasMouthLeftCorner;
    Vector2d mouthLeftCorner;
    bool hasMouthRightCorner;
    Vector2d mouthRightCorner;
    bool hasNoseTipCenter;
    Vector2d noseTipCenter;
    bool hasNoseTipLeftCorner;
    Vector2d noseTipLeftCorner;
    bool hasNoseTipRightCorner;
    Vector2d noseTipRightCorner;

    Face();
    virtual ~Face();

    // x = left, y = top, width = right - left, height = bottom - top; any
    // order of the values is taken as it is (a negative size stays).
    void setBounds(float left, float right, float top, float bottom);
};

// Appends the face's outline (when it has bounds) and each present landmark,
// in landmark order, to the frame's visualisation lines; (x, y) of the record
// is drawn at (width * x, height * (1 - y)). colour: red, green, blue, alpha.
void drawFace(const Face& face, float width, float height, const Vector4d& colour, Frame& frame);

}  // namespace trelvo

#endif

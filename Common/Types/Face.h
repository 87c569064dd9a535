#ifndef TRELVO_COMMON_FACE_H
#define TRELVO_COMMON_FACE_H

// A face found by face detection. Coordinates are normalised to the image
// (0 to 1), y counted upwards from the bottom edge. Values other than the
// bounds and the landmark points mean something only while their flag is set.

#include <trelvo/Vectors.h>

#include <cstdint>

namespace trelvo {

class Frame;

struct Face {
    float x;
    float y;
    float width;
    float height;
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

    // x = xMin, y = yMin, width = xMax - xMin, height = yMax - yMin.
    void setBounds(float xMin, float xMax, float yMin, float yMax);
};

// Appends the face's outline (when it has bounds) and each present landmark,
// in landmark order, to the frame's visualisation lines; (x, y) of the record
// is drawn at (width * x, height * (1 - y)). colour: red, green, blue, alpha.
void drawFace(const Face& face, float width, float height, const Vector4d& colour, Frame& frame);

}  // namespace trelvo

#endif

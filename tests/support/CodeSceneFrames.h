#ifndef TRELVO_TESTS_SUPPORT_CODESCENEFRAMES_H
#define TRELVO_TESTS_SUPPORT_CODESCENEFRAMES_H

// Camera-like 640 x 480 grey frames of printed codes, made without the
// SDK's own code: zint draws the symbol, OpenCV puts the printed label into
// a cluttered scene (perspective warp with in-plane rotation, tilt and
// scale, supersampled), then blurs it and adds noise. Every frame follows
// from its kind, its degradation and a seed.

#include "Common/Images/Image.h"

#include <string>
#include <vector>

namespace trelvo {
namespace testsupport {

enum class SceneCode { Ean13, Ean8, UpcA, Code128, Itf14, Qr };

// "EAN-13", "EAN-8", "UPC-A", "Code 128", "ITF-14", "QR".
const char* sceneCodeName(SceneCode kind);

struct CodeDegradation {
    float angleDeg = 0.0f;    // in-plane rotation of the label
    float modulePx = 2.0f;    // module (narrow bar, QR cell) size at the label's centre
    float tiltDeg = 0.0f;     // out-of-plane tilt about a random in-plane axis
    float blurSigma = 0.5f;   // Gaussian blur of the whole frame
    float noiseSigma = 3.0f;  // Gaussian pixel noise
};

struct CodeSceneFrame {
    graphics::Image image;  // ECF_GRAY8, rows top-down
    std::string format;     // the decoder's format name: "EAN_13", "UPC_A", "ITF", "QR_CODE", ...
    std::string content;    // the text a reader must give
};

// False only when zint refuses the content (never for the contents made here).
bool makeCodeSceneFrame(SceneCode kind, const CodeDegradation& degradation, unsigned seed, CodeSceneFrame& out);
// The same label on a photo instead of the clutter: background is 640 x 480
// 8-bit grey (false for any other picture).
bool makeCodePhotoFrame(SceneCode kind, const CodeDegradation& degradation, const graphics::const_Image& background,
                        unsigned seed, CodeSceneFrame& out);
// A frame of the same clutter without a code.
graphics::Image makeCodeFreeScene(unsigned seed);
// A photo (640 x 480 grey) blurred and noised like the code frames, without a code.
graphics::Image finishedPhoto(const graphics::const_Image& background, float blurSigma, float noiseSigma,
                              unsigned seed);

// One level of a one-factor sweep: the factor's name, its value and the
// degradation with every other factor at its base (angle jittered by up to
// 3 degrees around 0 or 180).
struct CodeLevel {
    std::string factor;  // "angle", "module", "tilt", "blur", "noise"
    float value = 0.0f;
    CodeDegradation degradation;
};
// angle 0 .. 165 in steps of 15; module 1, 1.25, 1.5, 2, 2.5, 3 px; tilt 0 ..
// 50 in steps of 10; blur sigma 0 .. 2.5; noise sigma 0 .. 25.
std::vector<CodeLevel> codeSweepLevels();
// The level with the base angle jitter drawn for one frame.
CodeDegradation jitteredLevel(const CodeLevel& level, unsigned seed);

}  // namespace testsupport
}  // namespace trelvo

#endif

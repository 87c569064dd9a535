/*
 * Synthesizes 640 x 480 grey camera frames that show one barcode at a chosen size, angle, tilt,
 * blur and noise, along with the text a decoder should report. makeFrame draws the symbol with
 * zint, projects it as a flat label onto clutter or a photo, and leaves blur and noise to finish.
 * Other functions make frames without a code and list the degradation levels of a sweep. Scenes
 * stay in float until finish converts them, and all randomness comes from the seed.
 */
#include "tests/support/CodeSceneFrames.h"

#include <opencv2/core.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trelvo {
namespace testsupport {

namespace {

const int WIDTH = 640;
const int HEIGHT = 480;
const double FOCAL = 600.0;
const int SUPERSAMPLE = 4;

// Spreads neighbouring seeds over the generator's state.
uint64_t mix(uint64_t x)
{
    // Unsigned overflow is intended here: the products wrap modulo 2^64.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The upper bound of an integer cv::RNG::uniform is exclusive, so 10 is needed to get a 9. The
// same holds for the other integer ranges below.
std::string digits(cv::RNG& rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>('0' + rng.uniform(0, 10)));
    return s;
}

std::string printable(cv::RNG& rng, int n)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./+";
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(alphabet[rng.uniform(0, static_cast<int>(sizeof(alphabet) - 1))]);
    return s;
}

// Takes the digits without their check digit. "1234567" sums to 60, and the outer remainder turns
// 10 - 0 into '0'.
char gs1Check(const std::string& d)
{
    int sum = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        const int weight = ((d.size() - i) % 2 == 1) ? 3 : 1;
        sum += weight * (d[i] - '0');
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The symbol as a grey picture (0 ink, 255 paper) with its own quiet zones
// and a few modules of paper around; modules are `pixelsPerModule` wide.
bool drawSymbol(SceneCode kind, const std::string& data, cv::Mat& picture, double& pixelsPerModule)
{
    zint_symbol* s = ZBarcode_Create();
    if (!s)
        return false;
    // Indexed by the value of SceneCode, as are the names in sceneCodeName, so a change to the
    // enumeration's order must be made in both.
    const int symbologies[] = {BARCODE_EANX, BARCODE_EANX, BARCODE_UPCA, BARCODE_CODE128, BARCODE_ITF14, BARCODE_QRCODE};
    s->symbology = symbologies[static_cast<int>(kind)];
    s->scale = 4.0f;  // 8 pixels per module
    // Without the readable text the picture holds nothing but the symbol and its paper.
    s->show_hrt = 0;
    const bool qr = kind == SceneCode::Qr;
    s->whitespace_width = qr ? 4 : 6;
    s->whitespace_height = qr ? 4 : 6;
    // EAN, UPC and ITF-14 data arrive without the check digit, which zint adds itself; the caller
    // works it out separately for the expected content.
    const int r = ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char*>(data.data()),
                                             static_cast<int>(data.size()), 0);
    // Codes below ZINT_ERROR are warnings and still come with a picture. The symbol has to be
    // deleted on this path as well as at the end.
    if (r >= ZINT_ERROR || !s->bitmap) {
        ZBarcode_Delete(s);
        return false;
    }
    picture.create(s->bitmap_height, s->bitmap_width, CV_8UC1);
    // The bitmap has three bytes per pixel; as the print is black on white, the first channel is
    // enough.
    for (int y = 0; y < s->bitmap_height; ++y)
        for (int x = 0; x < s->bitmap_width; ++x)
            picture.at<uint8_t>(y, x) = s->bitmap[(static_cast<size_t>(y) * s->bitmap_width + x) * 3];
    // Tied to the scale set above: the two must change together, or the code is projected at the
    // wrong module size.
    pixelsPerModule = 8.0;
    ZBarcode_Delete(s);
    return true;
}

// A cluttered, unevenly lit scene: gradient, boxes, lines and printed words.
cv::Mat clutter(cv::RNG& rng)
{
    // Float pixels let the gradient, blur and noise add up without rounding or clipping at each
    // step.
    cv::Mat bg(HEIGHT, WIDTH, CV_32FC1);
    const double base = rng.uniform(90.0, 170.0);
    // Slope in grey levels per pixel: 0.08 makes the left and right edges differ from the centre
    // by about 26 levels.
    const double gx = rng.uniform(-0.08, 0.08), gy = rng.uniform(-0.08, 0.08);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            bg.at<float>(y, x) = static_cast<float>(base + gx * (x - WIDTH / 2) + gy * (y - HEIGHT / 2));
    for (int i = 0; i < 10; ++i) {
        const cv::Point a(rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT));
        const cv::Point b(a.x + rng.uniform(-200, 200), a.y + rng.uniform(-150, 150));
        cv::rectangle(bg, a, b, cv::Scalar(rng.uniform(40.0, 220.0)), cv::FILLED);
    }
    for (int i = 0; i < 8; ++i)
        cv::line(bg, cv::Point(rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT)),
                 cv::Point(rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT)), cv::Scalar(rng.uniform(20.0, 240.0)),
                 rng.uniform(1, 4), cv::LINE_AA);
    for (int i = 0; i < 6; ++i)
        cv::putText(bg, printable(rng, rng.uniform(4, 10)), cv::Point(rng.uniform(0, WIDTH - 100), rng.uniform(20, HEIGHT)),
                    cv::FONT_HERSHEY_SIMPLEX, rng.uniform(0.5, 1.2), cv::Scalar(rng.uniform(10.0, 250.0)),
                    rng.uniform(1, 3), cv::LINE_AA);
    return bg;
}

// Blur comes before noise, as in a camera, where the lens acts before the sensor. The other way
// round the blur would smooth the noise away. A sigma of 0 skips its step.
void finish(cv::Mat& scene, float blurSigma, float noiseSigma, cv::RNG& rng, graphics::Image& out)
{
    if (blurSigma > 0.0f)
        cv::GaussianBlur(scene, scene, cv::Size(0, 0), blurSigma, blurSigma, cv::BORDER_REFLECT);
    if (noiseSigma > 0.0f) {
        cv::Mat noise(scene.size(), CV_32FC1);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
        scene += noise;
    }
    cv::Mat grey;
    // Rounds and clamps to 0 .. 255, so overshoot from noise or gradient does not wrap.
    scene.convertTo(grey, CV_8UC1);
    out = graphics::Image(WIDTH, HEIGHT, common::ECF_GRAY8);
    // Copied row by row because the image's stride may be larger than its width.
    for (int y = 0; y < HEIGHT; ++y)
        std::memcpy(out.getData() + static_cast<std::ptrdiff_t>(y) * out.getStride(), grey.ptr<uint8_t>(y), WIDTH);
    out.setOriginIsUpperLeft(true);
}

// A grey 640 x 480 picture as the float scene (rows top-down).
void toScene(const graphics::const_Image& background, cv::Mat& scene)
{
    scene.create(HEIGHT, WIDTH, CV_32FC1);
    // For a picture stored bottom-up, scene row 0 is read from row 479.
    const bool topDown = background.isOriginUpperLeft();
    for (int y = 0; y < HEIGHT; ++y) {
        const unsigned char* row =
            background.getData() + static_cast<std::ptrdiff_t>(topDown ? y : HEIGHT - 1 - y) * background.getStride();
        for (int x = 0; x < WIDTH; ++x)
            scene.at<float>(y, x) = static_cast<float>(row[x]);
    }
}

}  // namespace

const char* sceneCodeName(SceneCode kind)
{
    static const char* const names[] = {"EAN-13", "EAN-8", "UPC-A", "Code 128", "ITF-14", "QR"};
    return names[static_cast<int>(kind)];
}

namespace {

// The label of one code put into the scene; background: a 640 x 480 grey
// picture, or empty for the drawn clutter.
bool makeFrame(SceneCode kind, const CodeDegradation& d, unsigned seed, const graphics::const_Image* background,
               CodeSceneFrame& out)
{
    // Eight slots per seed keep the kinds apart: seed 3 with kind 5 gives 29, while seed 4 starts
    // at 32. The random steps below share this generator, so their order is part of the result.
    cv::RNG rng(mix(seed * 8u + static_cast<unsigned>(kind)));
    std::string data;
    switch (kind) {
    case SceneCode::Ean13:
        // A leading 0 would make it a UPC-A symbol.
        data = std::string(1, static_cast<char>('1' + rng.uniform(0, 9))) + digits(rng, 11);
        out.format = "EAN_13";
        out.content = data + gs1Check(data);
        break;
    case SceneCode::Ean8:
        data = digits(rng, 7);
        out.format = "EAN_8";
        out.content = data + gs1Check(data);
        break;
    case SceneCode::UpcA:
        data = digits(rng, 11);
        out.format = "UPC_A";
        out.content = data + gs1Check(data);
        break;
    case SceneCode::Code128:
        // Gives 6 to 10 characters; the QR text below has 12 to 39.
        data = printable(rng, rng.uniform(6, 11));
        out.format = "CODE_128";
        out.content = data;
        break;
    case SceneCode::Itf14:
        data = digits(rng, 13);
        out.format = "ITF";
        out.content = data + gs1Check(data);
        break;
    case SceneCode::Qr:
        data = printable(rng, rng.uniform(12, 40));
        out.format = "QR_CODE";
        out.content = data;
        break;
    }
    cv::Mat symbol;
    // The expected format and content are already in the output at this point, so they only count
    // if the function returns true.
    double ppm = 0.0;
    if (!drawSymbol(kind, data, symbol, ppm))
        return false;

    // Printed ink and paper.
    const double ink = rng.uniform(15.0, 60.0);
    const double paper = rng.uniform(185.0, 240.0);
    cv::Mat label;
    // Maps 0 to ink and 255 to paper: with ink 20 and paper 220, a mid grey of 127.5 becomes 120.
    symbol.convertTo(label, CV_32FC1, (paper - ink) / 255.0, ink);

    // The label plane: label pixels -> plane units of one module, centred.
    const double sx = 1.0 / ppm;
    // For a picture 800 pixels wide at 8 pixels per module, columns 0, 400 and 800 land at -50, 0
    // and 50 modules.
    const cv::Matx33d toPlane(sx, 0, -0.5 * symbol.cols * sx, 0, sx, -0.5 * symbol.rows * sx, 0, 0, 1);
    // Tilt about a random in-plane axis, then the in-plane rotation.
    const double axis = rng.uniform(0.0, CV_PI);
    const double tilt = d.tiltDeg * CV_PI / 180.0;
    const cv::Vec3d ax(std::cos(axis), std::sin(axis), 0.0);
    cv::Matx33d tiltR;
    cv::Rodrigues(ax * tilt, tiltR);
    const double a = d.angleDeg * CV_PI / 180.0;
    const cv::Matx33d roll(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
    // The tilt acts first, so its axis turns along with the label.
    const cv::Matx33d R = roll * tiltR;
    // Chosen so that a module at the label's centre is modulePx pixels wide: 2 pixels need a depth
    // of 300, and 600 / 300 = 2. With a tilt the nearer side comes out larger and the farther side
    // smaller.
    const double depth = FOCAL / d.modulePx;
    const double cx = WIDTH / 2.0 + rng.uniform(-20.0, 20.0);
    const double cy = HEIGHT / 2.0 + rng.uniform(-15.0, 15.0);
    const cv::Matx33d K(FOCAL, 0, cx, 0, FOCAL, cy, 0, 0, 1);
    // The label lies in the plane Z = 0, so the third column of the rotation drops out and the
    // translation takes its place.
    const cv::Matx33d Rt(R(0, 0), R(0, 1), 0, R(1, 0), R(1, 1), 0, R(2, 0), R(2, 1), depth);
    const cv::Matx33d H = K * Rt * toPlane;

    // The label's outline in the frame, and the region that it covers.
    std::vector<cv::Point2f> corners = {{0, 0},
                                        {static_cast<float>(symbol.cols), 0},
                                        {static_cast<float>(symbol.cols), static_cast<float>(symbol.rows)},
                                        {0, static_cast<float>(symbol.rows)}};
    std::vector<cv::Point2f> projected;
    cv::perspectiveTransform(corners, projected, cv::Mat(H));
    cv::Rect box = cv::boundingRect(projected);
    // Two spare pixels on each side leave room for the soft edge. The clip to the frame can leave
    // an empty box, in which case the background is used without a label.
    box.x -= 2;
    box.y -= 2;
    box.width += 4;
    box.height += 4;
    box &= cv::Rect(0, 0, WIDTH, HEIGHT);

    cv::Mat scene;
    // Clutter draws from the generator and a photo does not, so the same seed gives different
    // noise in the two cases.
    if (background)
        toScene(*background, scene);
    else
        scene = clutter(rng);
    if (box.area() > 0) {
        // Warp supersampled into the region, then average down to the frame.
        const cv::Matx33d toRegion(SUPERSAMPLE, 0, -SUPERSAMPLE * box.x, 0, SUPERSAMPLE, -SUPERSAMPLE * box.y, 0, 0, 1);
        // The region is rendered at four times the frame's resolution: with box.x = 100, frame
        // column 101 falls on column 4.
        const cv::Size big(box.width * SUPERSAMPLE, box.height * SUPERSAMPLE);
        cv::Mat warped, mask;
        cv::warpPerspective(label, warped, cv::Mat(toRegion * H), big, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        // Warping a picture of ones in the same way gives the share of each pixel that the label
        // covers. Both pictures must go through the same steps to stay aligned.
        cv::Mat ones(label.size(), CV_32FC1, cv::Scalar(1.0));
        cv::warpPerspective(ones, mask, cv::Mat(toRegion * H), big, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        cv::resize(warped, warped, box.size(), 0, 0, cv::INTER_AREA);
        cv::resize(mask, mask, box.size(), 0, 0, cv::INTER_AREA);
        // A view into the scene rather than a copy, so the loop writes straight into the frame.
        cv::Mat region = scene(box);
        for (int y = 0; y < box.height; ++y)
            for (int x = 0; x < box.width; ++x) {
                const float m = mask.at<float>(y, x);
                float& p = region.at<float>(y, x);
                // The warped label was blended with 0 outside its edge and so is already weighted
                // by m; multiplying again would darken the rim. With m = 0.25, background 100 and
                // label 200, the result is 75 + 50 = 125.
                p = p * (1.0f - m) + warped.at<float>(y, x);
            }
    }
    finish(scene, d.blurSigma, d.noiseSigma, rng, out.image);
    return true;
}

}  // namespace

bool makeCodeSceneFrame(SceneCode kind, const CodeDegradation& d, unsigned seed, CodeSceneFrame& out)
{
    return makeFrame(kind, d, seed, nullptr, out);
}

bool makeCodePhotoFrame(SceneCode kind, const CodeDegradation& d, const graphics::const_Image& background,
                        unsigned seed, CodeSceneFrame& out)
{
    // toScene reads a fixed 640 x 480 bytes, so other sizes and formats are turned away first.
    if (background.getWidth() != WIDTH || background.getHeight() != HEIGHT ||
        background.getColorFormat() != common::ECF_GRAY8)
        return false;
    return makeFrame(kind, d, seed, &background, out);
}

// Gives a photo the same blur and noise as a code frame but no label. The background must be 640 x
// 480 and 8-bit grey. The constant mixed into the seed starts a random sequence separate from that
// of the code frames.
graphics::Image finishedPhoto(const graphics::const_Image& background, float blurSigma, float noiseSigma,
                              unsigned seed)
{
    cv::RNG rng(mix(seed ^ 0x7f4a7c15u));
    cv::Mat scene;
    toScene(background, scene);
    graphics::Image out;
    finish(scene, blurSigma, noiseSigma, rng, out);
    return out;
}

graphics::Image makeCodeFreeScene(unsigned seed)
{
    cv::RNG rng(mix(seed ^ 0x51ed270bu));
    cv::Mat scene = clutter(rng);
    // Stripes and a grid: bar-like texture that is not a code.
    for (int i = 0; i < 12; ++i) {
        // The stripes fall around the middle of the frame, where makeFrame puts its label.
        const int x = rng.uniform(150, 450);
        cv::rectangle(scene, cv::Point(x, 180), cv::Point(x + rng.uniform(1, 8), 300),
                      cv::Scalar(rng.uniform(10.0, 80.0)), cv::FILLED);
    }
    graphics::Image out;
    // Blur and noise follow from the seed: 23 gives 0.5 + 0.3 = 0.8 and 2 + 2 * 3 = 8. The periods
    // 10 and 7 share no factor, so a pairing repeats only after 70 seeds.
    finish(scene, 0.5f + 0.1f * static_cast<float>(seed % 10), 2.0f + static_cast<float>(seed % 7) * 3.0f, rng, out);
    return out;
}

// Varies one factor at a time and leaves the others at their defaults, 36 levels in all. The value
// field repeats the setting for use as a label.
std::vector<CodeLevel> codeSweepLevels()
{
    std::vector<CodeLevel> levels;
    const CodeDegradation base;
    // Stops at 165 degrees because jitteredLevel adds the half turn that covers the rest of the
    // circle.
    for (int a = 0; a < 180; a += 15) {
        CodeLevel l{"angle", static_cast<float>(a), base};
        l.degradation.angleDeg = static_cast<float>(a);
        levels.push_back(l);
    }
    for (float m : {1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f}) {
        CodeLevel l{"module", m, base};
        l.degradation.modulePx = m;
        levels.push_back(l);
    }
    for (float t : {0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f}) {
        CodeLevel l{"tilt", t, base};
        l.degradation.tiltDeg = t;
        levels.push_back(l);
    }
    for (float b : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}) {
        CodeLevel l{"blur", b, base};
        l.degradation.blurSigma = b;
        levels.push_back(l);
    }
    for (float n : {0.0f, 5.0f, 10.0f, 15.0f, 20.0f, 25.0f}) {
        CodeLevel l{"noise", n, base};
        l.degradation.noiseSigma = n;
        levels.push_back(l);
    }
    return levels;
}

// Turns a level into one sample's settings, repeatable for a given seed.
CodeDegradation jitteredLevel(const CodeLevel& level, unsigned seed)
{
    cv::RNG rng(mix(seed ^ 0x2545f491u));
    CodeDegradation d = level.degradation;
    // The draw is 0 or 1, so about half the samples are upside down.
    const double flip = rng.uniform(0, 2) ? 180.0 : 0.0;
    // An angle level keeps its exact value, so 30 becomes 30 or 210. The other factors get a small
    // random roll of up to 3 degrees, so they are not measured on perfectly aligned codes alone.
    // The name must match the one in codeSweepLevels.
    if (level.factor == "angle")
        d.angleDeg = static_cast<float>(level.value + flip);
    else
        d.angleDeg = static_cast<float>(rng.uniform(-3.0, 3.0) + flip);
    return d;
}

}  // namespace testsupport
}  // namespace trelvo

/*
 * Builds the GLSL sources of the full-screen passes as strings, joining fixed text with pieces
 * that depend on a sample count or a flag. The sources work in pairs that must agree on their
 * varyings: the box average needs a blur vertex source made with the same n, while the other
 * fragment sources go with the plain quad. The motion vector source writes a map that the
 * directional blur source reads back, so both must be built with the same packed flag.
 */
#include "Rendering/Effects/PostEffectShaders.h"

#include "Rendering/Shaders/GlslHeader.h"

namespace trelvo {
namespace posteffects {

namespace {

// Goes in front of every source, because GLSL ES fragment shaders have no default float precision
// and would not compile without one.
std::string header()
{
    return kGlslKeywordHeader + glslDefaultPrecision("mediump");
}

const char* const kQuadBody =
    "attribute vec4 inVertex;\n"
    "attribute vec2 inTexCoord;\n"
    "varying vec2 vTexCoord;\n";

}  // namespace

// Passes positions through untouched, so the vertices must already be in clip space. Flipping v
// makes vTexCoord grow with y: the corner (-1, -1) carrying v = 1 ends up at 0. The motion vector
// pass depends on this when it turns vTexCoord back into a clip position.
std::string quadVertex()
{
    return header() + kQuadBody +
           "void main()\n{\n    gl_Position = inVertex;\n    vTexCoord = vec2(inTexCoord.x, 1.0 - inTexCoord.y);\n}\n";
}

std::string blurVertex(int n, bool vertical)
{
    const std::string count = std::to_string(2 * n);
    std::string s = header() + kQuadBody + "uniform vec2 uPixelSize;\nvarying vec2 vSamples[" + count +
                    "];\nvoid main()\n{\n    gl_Position = inVertex;\n"
                    "    vTexCoord = vec2(inTexCoord.x, 1.0 - inTexCoord.y);\n";
    const std::string step = vertical ? "vec2(0.0, uPixelSize.y)" : "vec2(uPixelSize.x, 0.0)";
    // Step i fills entries 2(i - 1) and 2(i - 1) + 1, one on each side of the centre; with n = 3
    // the last step writes entries 4 and 5 of 6. The ".0" is needed because GLSL ES does not
    // convert integers to floats implicitly.
    for (int i = 1; i <= n; ++i) {
        s += "    vSamples[" + std::to_string(2 * (i - 1)) + "] = vTexCoord + " + std::to_string(i) + ".0 * " + step +
             ";\n";
        s += "    vSamples[" + std::to_string(2 * (i - 1) + 1) + "] = vTexCoord - " + std::to_string(i) + ".0 * " +
             step + ";\n";
    }
    return s + "}\n";
}

// n must equal the one given to blurVertex, or the vSamples arrays differ in size and the program
// fails to link. With n = 3, six samples plus the centre are divided by 7.0, which keeps the
// brightness unchanged.
std::string boxFragment(int n)
{
    const std::string count = std::to_string(2 * n);
    std::string s = header() + "uniform sampler2D uCoCMap;\nvarying vec2 vTexCoord;\nvarying vec2 vSamples[" +
                    count + "];\nvoid main()\n{\n    vec4 sum = texture2D(uCoCMap, vTexCoord);\n";
    s += "    for (int i = 0; i < " + count + "; ++i)\n        sum += texture2D(uCoCMap, vSamples[i]);\n";
    s += "    gl_FragColor = sum / " + std::to_string(2 * n + 1) + ".0;\n}\n";
    return s;
}

std::string copyFragment(const char* sampler)
{
    return header() + "uniform sampler2D " + sampler + ";\nvarying vec2 vTexCoord;\n" +
           "void main()\n{\n    gl_FragColor = texture2D(" + sampler + ", vTexCoord);\n}\n";
}

// Blur grows as a point gets nearer than the focal distance and stays 0 beyond it. The lower bound
// on d avoids a division by zero. With focal length 0.1, focal distance 0.6, aperture 0.2 and d =
// 0.5, coc is 0.2 * 0.1 / 0.5 * 0.1 / 0.5 = 0.008, written as about 0.33.
std::string cocFragment()
{
    return header() +
           "uniform sampler2D uDepthMap;\n"
           "uniform float uFocalLength;\n"
           "uniform float uFocalDistance;\n"
           "uniform float uAperture;\n"
           "varying vec2 vTexCoord;\n"
           "void main()\n"
           "{\n"
           "    float d = max(texture2D(uDepthMap, vTexCoord).x, 0.000001);\n"
           "    float fl = uFocalLength;\n"
           "    float fd = uFocalDistance;\n"
           "    float coc = 0.0;\n"
           "    if (d <= fd)\n"
           "        coc = uAperture * abs(d - fd) / d * fl / (fd - fl);\n"
           "    gl_FragColor = vec4(vec3(min(coc / 0.024, 1.0)), 1.0);\n"
           "}\n";
}

// Takes each pixel back through the inverse of the current matrix, then forward through last
// frame's matrix; v is the offset from the present position to the previous one. With equal
// matrices the two cancel and v is close to zero.
std::string motionVectorsFragment(bool rotated, bool packed)
{
    std::string s = header() +
                    "uniform sampler2D uDepthMap;\n"
                    "uniform mat4 uInverseMvpMatrix;\n"
                    "uniform mat4 uLastMvpMatrix;\n"
                    "uniform float uNearClippingPlane;\n"
                    "uniform float uFarClippingPlane;\n"
                    "uniform float uMotionBlurFactor;\n"
                    "varying vec2 vTexCoord;\n"
                    "void main()\n"
                    "{\n"
                    "    float n = uNearClippingPlane;\n"
                    "    float f = uFarClippingPlane;\n"
                    "    float depth = texture2D(uDepthMap, vTexCoord).x;\n"
                    "    float z = 2.0 * n / (f + n - depth * (f - n));\n"
                    "    vec4 p = vec4(vTexCoord * 2.0 - 1.0, z, 1.0);\n"
                    "    vec4 q = uInverseMvpMatrix * p;\n"
                    "    q /= q.w;\n"
                    "    vec4 o = uLastMvpMatrix * q;\n"
                    "    o /= o.w;\n"
                    "    vec2 v = o.xy - p.xy;\n";
    // A quarter turn: (1, 0) becomes (0, 1).
    if (rotated)
        s += "    v = vec2(-v.y, v.x);\n";
    // Normalizing a zero vector is undefined in GLSL, hence the test; speed keeps the length that
    // v loses.
    s += "    float speed = length(v) * uMotionBlurFactor;\n"
         "    if (speed > 0.0)\n"
         "        v = normalize(v);\n";
    // Packing maps -1..1 to 0..1, so a zero vector is stored as 0.5, 0.5.
    s += packed ? "    gl_FragColor = vec4(speed, (v + 1.0) * 0.5, 1.0);\n" : "    gl_FragColor = vec4(speed, v, 1.0);\n";
    return s + "}\n";
}

std::string directionalBlurFragment(bool across, bool packed)
{
    std::string s = header() +
                    "uniform sampler2D uColorTexture;\n"
                    "uniform sampler2D uCoCMap;\n"
                    "uniform sampler2D uDepthMap;\n"
                    "uniform sampler2D uMotionMap;\n"
                    "uniform vec2 uPixelSize;\n"
                    "varying vec2 vTexCoord;\n"
                    "void main()\n"
                    "{\n"
                    "    vec4 m = texture2D(uMotionMap, vTexCoord);\n"
                    "    float speed = m.x;\n";
    s += packed ? "    vec2 dir = m.yz * 2.0 - 1.0;\n" : "    vec2 dir = m.yz;\n";
    if (across)
        s += "    dir = vec2(-dir.y, dir.x);\n";
    // A stored direction is either about unit length or about zero, and 0.9 separates the two even
    // after packing has rounded it. Without a direction the step stays the plain pixel size on
    // both axes.
    s += "    vec2 s = uPixelSize;\n"
         "    if (length(dir) > 0.9)\n"
         "        s *= dir;\n";
    // Defocus and speed add up to one blur width; speed weighs four times as much along the motion
    // as across it.
    s += across ? "    float c = texture2D(uCoCMap, vTexCoord).x * 2.0 + speed;\n"
                : "    float c = texture2D(uCoCMap, vTexCoord).x * 2.0 + speed * 4.0;\n";
    // Pixels with a width of 0.1 or less keep their colour unblurred. The others average the
    // centre with six samples, hence the 7.0.
    s += "    vec4 color = texture2D(uColorTexture, vTexCoord);\n"
         "    if (c > 0.1) {\n"
         "        vec4 sum = color;\n"
         "        for (int k = 0; k < 6; ++k)\n"
         "            sum += texture2D(uColorTexture, vTexCoord + c * mix(-s, s, float(k) / 6.0));\n"
         "        color = sum / 7.0;\n"
         "    }\n"
         "    gl_FragColor = vec4(color.rgb, 1.0);\n"
         "}\n";
    return s;
}

}  // namespace posteffects
}  // namespace trelvo

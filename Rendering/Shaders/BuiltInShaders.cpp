/*
 * Builds the GLSL source text of the renderer's 23 programs and fills the table the renderer
 * compiles them from. Fixed bodies serve the camera, point and line programs, while the geometry
 * programs are pieced together from a family and a skinning flag, with the vertex and fragment
 * halves made from the same family so that their varyings match. The table holds source text and
 * fallback links only; compiling happens in the renderer, which first passes each source through
 * prepareBuiltInShaderSource. Table positions are the EBuiltInShader values and the renderer
 * computes geometry positions by arithmetic, so the order of the entries is fixed.
 */
#include "Rendering/Shaders/BuiltInShaders.h"

#include "Rendering/Shaders/GlslHeader.h"

namespace trelvo {

namespace {

const char* const kHeader = kGlslKeywordHeader;

// Returns a std::string, which makes chains such as kHeader + precision("mediump") +
// kQuadVertexBody concatenate; two plain char pointers could not be added.
std::string precision(const char* which)
{
    return glslDefaultPrecision(which);
}

// ---- camera, point and line programs ----

const char* const kQuadVertexBody =
    "uniform mat4 trelvo_mat4_model;\n"
    "attribute vec4 inVertex;\n"
    "attribute vec4 inColor;\n"
    "attribute vec2 inTexCoord;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec4 vColor;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = trelvo_mat4_model * inVertex;\n"
    "    vTexCoord = inTexCoord;\n"
    "    vColor = inColor * 0.003921568627451;\n"
    "}\n";

// Pairs with the point fragment body, which takes its coordinates from gl_PointCoord, so no
// texture coordinate is passed on. Vertex colours arrive as 0..255 and the factor is 1/255: 255
// becomes 1.0 and 51 becomes 0.2. Only the model matrix is applied, so it has to carry vertices
// all the way to clip space.
const char* const kPointVertexBody =
    "uniform mat4 trelvo_mat4_model;\n"
    "attribute vec4 inVertex;\n"
    "attribute vec4 inColor;\n"
    "varying vec4 vColor;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = trelvo_mat4_model * inVertex;\n"
    "    vColor = inColor * 0.003921568627451;\n"
    "    gl_PointSize = 10.0;\n"
    "}\n";

// Leaves vColor unread although the shared quad vertex body writes it; GLSL accepts a varying that
// the fragment side does not declare.
const char* const kCameraRGBBody =
    "uniform sampler2D trelvo_tex_color;\n"
    "varying vec2 vTexCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(trelvo_tex_color, vTexCoord);\n"
    "}\n";

// The zyxw swizzle swaps red and blue: a texel read as (0.2, 0.4, 0.9, 1.0) leaves as (0.9, 0.4,
// 0.2, 1.0).
const char* const kCameraBGRBody =
    "uniform sampler2D trelvo_tex_color;\n"
    "varying vec2 vTexCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(trelvo_tex_color, vTexCoord).zyxw;\n"
    "}\n";

// The chroma plane holds two bytes per texel, uploaded as luminance (first
// byte, read in red) and alpha (second byte): NV21 stores V first, NV12 U first.
const char* const kCameraYUVBody =
    "uniform sampler2D trelvo_tex_color;\n"
    "uniform sampler2D trelvo_tex_normal;\n"
    "uniform float trelvo_f_chromaVFirst;\n"
    "varying vec2 vTexCoord;\n"
    "void main()\n"
    "{\n"
    "    float y = texture2D(trelvo_tex_color, vTexCoord).r;\n"
    "    vec4 c = texture2D(trelvo_tex_normal, vTexCoord);\n"
    "    float u = mix(c.r, c.a, trelvo_f_chromaVFirst) - 0.5;\n"
    "    float v = mix(c.a, c.r, trelvo_f_chromaVFirst) - 0.5;\n"
    "    gl_FragColor = vec4(y + 1.57481 * v, y - 0.18732 * u - 0.46813 * v, y + 1.8556 * u, 1.0);\n"
    "}\n";

// Multiplies colour and texel in premultiplied form, so the result suits blending that adds the
// source colour unscaled. A vertex colour (1, 0, 0, 0.5) on a texel (1, 1, 1, 0.5) gives (0.25, 0,
// 0, 0.25).
const char* const kPointFragmentBody =
    "uniform sampler2D trelvo_tex_color;\n"
    "varying vec4 vColor;\n"
    "void main()\n"
    "{\n"
    "    vec4 t = texture2D(trelvo_tex_color, gl_PointCoord);\n"
    "    vec4 c = vColor;\n"
    "    gl_FragColor = vec4(c.rgb * c.a, c.a) * vec4(t.rgb * t.a, t.a);\n"
    "}\n";

// Same premultiplied product as for points, but with interpolated coordinates, so it needs the
// quad vertex body, which writes vTexCoord.
const char* const kLineFragmentBody =
    "uniform sampler2D trelvo_tex_color;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec4 vColor;\n"
    "void main()\n"
    "{\n"
    "    vec4 t = texture2D(trelvo_tex_color, vTexCoord);\n"
    "    vec4 c = vColor;\n"
    "    gl_FragColor = vec4(c.rgb * c.a, c.a) * vec4(t.rgb * t.a, t.a);\n"
    "}\n";

// Reads no varyings and no uniforms, which is why the occlusion vertex source can leave out
// colours, texture coordinates and normals.
const char* const kOcclusionFragmentBody =
    "void main()\n"
    "{\n"
    "    gl_FragColor = vec4(0.5, 0.5, 0.5, 0.5);\n"
    "}\n";

// ---- geometry programs ----

enum Family { OCCLUSION, DIFFUSE, LIT, REFLECT, REFLECT_LIT };

// Blends the vertex by up to four bones: inGeneric1 holds the bone indices and inGeneric2 their
// weights. Weights (0.75, 0.25, 0, 0) on bones (3, 7) give 0.75 * M3 * v + 0.25 * M7 * v. The
// weights are not normalised here, so they have to sum to 1 for w to stay 1. MAX_BONES must agree
// with the 48 matrices that setBoneMatrices uploads. The text uses inVertex, so it has to follow
// that declaration.
const char* const kSkinning =
    "#define MAX_BONES 48\n"
    "uniform mat4 trelvo_mat4v_boneMatrices[MAX_BONES];\n"
    "attribute vec4 inGeneric1;\n"
    "attribute vec4 inGeneric2;\n"
    "vec4 skinnedPosition()\n"
    "{\n"
    "    vec4 p = vec4(0.0);\n"
    "    ivec4 bone = ivec4(inGeneric1);\n"
    "    vec4 weight = inGeneric2;\n"
    "    if (weight.x != 0.0) p += (trelvo_mat4v_boneMatrices[bone.x] * inVertex) * weight.x;\n"
    "    if (weight.y != 0.0) p += (trelvo_mat4v_boneMatrices[bone.y] * inVertex) * weight.y;\n"
    "    if (weight.z != 0.0) p += (trelvo_mat4v_boneMatrices[bone.z] * inVertex) * weight.z;\n"
    "    if (weight.w != 0.0) p += (trelvo_mat4v_boneMatrices[bone.w] * inVertex) * weight.w;\n"
    "    return p;\n"
    "}\n";

// Relies on the bone array and attributes declared by kSkinning and on inNormal, so it has to come
// after both. The normal gets w = 0, which keeps a bone's translation out of it. The sum is not
// unit length; main normalises it.
const char* const kSkinnedNormal =
    "vec3 skinnedNormal()\n"
    "{\n"
    "    vec3 n = vec3(0.0);\n"
    "    ivec4 bone = ivec4(inGeneric1);\n"
    "    vec4 weight = inGeneric2;\n"
    "    vec4 normal = vec4(inNormal, 0.0);\n"
    "    if (weight.x != 0.0) n += (trelvo_mat4v_boneMatrices[bone.x] * normal).xyz * weight.x;\n"
    "    if (weight.y != 0.0) n += (trelvo_mat4v_boneMatrices[bone.y] * normal).xyz * weight.y;\n"
    "    if (weight.z != 0.0) n += (trelvo_mat4v_boneMatrices[bone.z] * normal).xyz * weight.z;\n"
    "    if (weight.w != 0.0) n += (trelvo_mat4v_boneMatrices[bone.w] * normal).xyz * weight.w;\n"
    "    return n;\n"
    "}\n";

// Assembles the vertex source in the order GLSL needs: declarations, then the skinning functions
// that use them, then main. Each varying declared here has its counterpart in geometryFragment for
// the same family, so a change to one function usually needs the same change in the other.
std::string geometryVertex(Family family, bool skinned)
{
    // Reflection needs position and normal just as lighting does, so only occlusion and plain
    // diffuse go without them.
    const bool normals = family == LIT || family == REFLECT || family == REFLECT_LIT;
    const bool highp = family == OCCLUSION || family == DIFFUSE || family == LIT;
    // The precision line has to precede the first float declaration, as it sets the default for
    // what follows.
    std::string s = kHeader + precision(highp ? "highp" : "mediump");
    s += "uniform mat4 trelvo_mat4_modelViewProjection;\n";
    if (normals)
        s += "uniform mat4 trelvo_mat4_modelView;\nuniform mat3 trelvo_mat3_normalMatrix;\n";
    s += "attribute vec4 inVertex;\n";
    if (family != OCCLUSION)
        s += "attribute vec4 inColor;\nattribute vec2 inTexCoord;\nvarying vec2 vTexCoord;\nvarying vec4 vColor;\n";
    if (normals)
        s += "attribute vec3 inNormal;\nvarying vec3 vPosition;\nvarying vec3 vNormal;\n";
    if (skinned) {
        s += kSkinning;
        // Skinned normals are added only where inNormal is declared; in the other families the
        // function would name an unknown attribute.
        if (normals)
            s += kSkinnedNormal;
    }
    s += "void main()\n{\n";
    // From here on main works with "vertex", so the projected position and the lighting position
    // both come from the same skinned or unskinned point.
    s += skinned ? "    vec4 vertex = skinnedPosition();\n" : "    vec4 vertex = inVertex;\n";
    s += "    gl_Position = trelvo_mat4_modelViewProjection * vertex;\n";
    if (family != OCCLUSION)
        s += "    vTexCoord = inTexCoord;\n    vColor = inColor * 0.0039215686274509803921568627451;\n";
    if (normals) {
        // Position and normal are handed over in view space, the space in which setShaderConstants
        // supplies light positions and directions.
        s += "    vPosition = (trelvo_mat4_modelView * vertex).xyz;\n";
        s += skinned ? "    vNormal = normalize(trelvo_mat3_normalMatrix * skinnedNormal());\n"
                     : "    vNormal = normalize(trelvo_mat3_normalMatrix * inNormal);\n";
    }
    s += "}\n";
    return s;
}

// Light types here are 0 for directional, 1 for point and 2 for spot; any other value marks an
// unused slot. If slot 0 holds 99, step(99, 45) is 0 and the colour starts at white, so an unlit
// scene shows plain texture colours; with a real light it starts at black. Attenuation works on
// distance / 1000, and factors (0, 0, 0) give 1 / 0.001 = 1000, later clamped to 1. A spot fades
// just outside its cone: with c = 0.9 the band s is 0.01, and a cosine of 0.895 gets half the
// attenuation.
const char* const kLighting =
    "#define MAX_LIGHTS 4\n"
    "uniform int trelvo_intv_lightTypes[MAX_LIGHTS];\n"
    "uniform vec3 trelvo_vec3v_lightAmbientColors[MAX_LIGHTS];\n"
    "uniform vec3 trelvo_vec3v_lightAttenuations[MAX_LIGHTS];\n"
    "uniform vec3 trelvo_vec3v_lightDiffuseColors[MAX_LIGHTS];\n"
    "uniform vec3 trelvo_vec3v_lightDirectionsModelViewNorm[MAX_LIGHTS];\n"
    "uniform vec3 trelvo_vec3v_lightPositionsModelView[MAX_LIGHTS];\n"
    "uniform float trelvo_floatv_lightRadiiCosine[MAX_LIGHTS];\n"
    "uniform vec3 trelvo_vec3_globalAmbientColor;\n"
    "#ifdef KX_IPHONE\n"
    "#define TRELVO_ATTENUATION_PRECISION TRELVO_HIGHP\n"
    "#else\n"
    "#define TRELVO_ATTENUATION_PRECISION TRELVO_MEDIUMP\n"
    "#endif\n"
    "TRELVO_ATTENUATION_PRECISION float attenuation(int i, float dist)\n"
    "{\n"
    "    TRELVO_ATTENUATION_PRECISION float d = dist * 0.001;\n"
    "    vec3 att = trelvo_vec3v_lightAttenuations[i];\n"
    "    return 1.0 / clamp(att.x + att.y * d + att.z * d * d, 0.001, 16383.0);\n"
    "}\n"
    "vec3 lighting(vec3 position, vec3 N)\n"
    "{\n"
    "    vec3 color = vec3(1.0 - step(float(trelvo_intv_lightTypes[0]), 45.0));\n"
    "    for (int i = 0; i < MAX_LIGHTS; ++i) {\n"
    "        int type = trelvo_intv_lightTypes[i];\n"
    "        if (type == 1) {\n"
    "            vec3 L = trelvo_vec3v_lightPositionsModelView[i] - position;\n"
    "            float dist = length(L);\n"
    "            float diffuse = clamp(dot(N, L / dist), 0.0, 1.0);\n"
    "            float a = attenuation(i, dist);\n"
    "            color += trelvo_vec3v_lightAmbientColors[i] + diffuse * clamp(a, 0.0, 1.0) * trelvo_vec3v_lightDiffuseColors[i];\n"
    "        } else if (type == 2) {\n"
    "            vec3 P = position - trelvo_vec3v_lightPositionsModelView[i];\n"
    "            float dist = length(P);\n"
    "            vec3 Pn = P / dist;\n"
    "            float NdotL = clamp(dot(N, -Pn), 0.0, 1.0);\n"
    "            color += trelvo_vec3v_lightAmbientColors[i];\n"
    "            float cosAngle = dot(Pn, trelvo_vec3v_lightDirectionsModelViewNorm[i]);\n"
    "            float c = trelvo_floatv_lightRadiiCosine[i];\n"
    "            float s = max(0.1 - 0.1 * c, 0.0001);\n"
    "            if (cosAngle >= c - s) {\n"
    "                float a = attenuation(i, dist);\n"
    "                a = mix(a, 0.0, max(c - cosAngle, 0.0) / s);\n"
    "                color += clamp(cosAngle, 0.0, 1.0) * NdotL * clamp(a, 0.0, 1.0) * trelvo_vec3v_lightDiffuseColors[i];\n"
    "            }\n"
    "        } else if (type == 0) {\n"
    "            color += trelvo_vec3v_lightAmbientColors[i] +\n"
    "                     clamp(dot(-trelvo_vec3v_lightDirectionsModelViewNorm[i], N), 0.0, 1.0) * trelvo_vec3v_lightDiffuseColors[i];\n"
    "        }\n"
    "    }\n"
    "    return clamp(color + trelvo_vec3_globalAmbientColor, 0.0, 1.0);\n"
    "}\n";

// Builds the fragment half for geometryVertex. The outputs are premultiplied by alpha, so the
// solid and transparent entries can share one source and differ only in their base material type.
std::string geometryFragment(Family family)
{
    std::string s = kHeader + precision("mediump");
    if (family == OCCLUSION)
        return s + kOcclusionFragmentBody;
    const bool lit = family == LIT || family == REFLECT_LIT;
    // REFLECT_LIT sets both flags, so it declares the lighting block as well as the environment
    // samplers.
    const bool reflect = family == REFLECT || family == REFLECT_LIT;
    s += "uniform sampler2D trelvo_tex_color;\nuniform float trelvo_f_geometryTransparency;\n";
    s += "varying vec2 vTexCoord;\nvarying vec4 vColor;\n";
    if (lit || reflect)
        s += "varying vec3 vPosition;\nvarying vec3 vNormal;\n";
    if (reflect)
        s += "uniform mat3 trelvo_mat3_trackingInvToCube;\nuniform samplerCube trelvo_tex_environment;\n"
             "uniform sampler2D trelvo_tex_reflection;\n";
    if (lit)
        s += kLighting;
    s += "void main()\n{\n";
    s += "    vec4 t = texture2D(trelvo_tex_color, vTexCoord) * vColor;\n";
    if (!reflect) {
        // Despite its name the uniform carries opacity: the renderer sends 1 - getTransparency().
        // It is applied before premultiplying, so colour and alpha fade together.
        s += "    t.a *= trelvo_f_geometryTransparency;\n";
        s += "    gl_FragColor = vec4(t.rgb * t.a, t.a)";
        // The lighting factor has alpha 1.0, so light changes the colour and leaves the opacity
        // alone. This branch also closes the statement opened by the line before it.
        s += lit ? " * vec4(lighting(vPosition, normalize(vNormal)), 1.0);\n" : ";\n";
    } else {
        // Position and normal both have z negated before reflecting, and the matrix then turns the
        // result into the cube map's space. Negating just one of them would give a wrong
        // direction.
        s += "    vec3 r = reflect(normalize(vec3(vPosition.x, vPosition.y, -vPosition.z)), "
             "vec3(vNormal.x, vNormal.y, -vNormal.z));\n";
        s += "    r = trelvo_mat3_trackingInvToCube * r;\n";
        s += "    vec4 d = vec4(t.rgb * t.a, t.a);\n";
        if (lit)
            s += "    d *= vec4(lighting(vPosition, normalize(vNormal)), 1.0);\n";
        s += "    vec4 e = textureCube(trelvo_tex_environment, normalize(r));\n";
        // The red channel of the reflection map is the mirror share: k = 0.25 mixes a quarter
        // environment with three quarters diffuse.
        s += "    float k = texture2D(trelvo_tex_reflection, vTexCoord).r;\n";
        // Opacity scales the finished mix here, so the environment part fades too; the diffuse
        // part must not be scaled earlier or it would fade twice.
        s += "    gl_FragColor = (k * e + (1.0 - k) * d) * trelvo_f_geometryTransparency;\n";
    }
    s += "}\n";
    return s;
}

// Fills the fields that differ between entries and leaves materialType at -2 and compilePending at
// true, the state in which the renderer compiles an entry on first use. The sources are taken by
// value and moved into the entry, so callers may pass temporaries or keep their own copy.
void set(BuiltInShader& e, const char* description, std::string vs, std::string ps, int base, int fallback,
         bool atStart)
{
    e.description = description;
    e.vertexShaderSource = std::move(vs);
    e.pixelShaderSource = std::move(ps);
    e.baseMaterialType = base;
    e.fallbackIndex = fallback;
    e.compileAtStart = atStart;
}

}  // namespace

// Creates all entries first and then fills them by index, so the numbers used here have to stay
// equal to the EBuiltInShader values.
std::vector<BuiltInShader> makeBuiltInShaderTable(vela::video::IShaderConstantSetCallBack* callback)
{
    std::vector<BuiltInShader> t(EBS_COUNT);
    const std::string quad = kHeader + precision("mediump") + kQuadVertexBody;
    // The point program puts "#version 120" before this head because gl_PointCoord needs that
    // language version, and a version directive has to come first.
    const std::string fragmentHead = kHeader + precision("mediump");
    set(t[0], "camera RGB", quad, fragmentHead + kCameraRGBBody, 0, -1, false);
    set(t[1], "camera BGR", quad, fragmentHead + kCameraBGRBody, 0, -1, true);
    set(t[2], "camera YUV240SP", quad, fragmentHead + kCameraYUVBody, 0, -1, true);
    set(t[3], "point render", kHeader + precision("mediump") + kPointVertexBody,
        "#version 120\n" + fragmentHead + kPointFragmentBody, 15, -1, true);
    set(t[4], "Line render", quad, fragmentHead + kLineFragmentBody, 15, -1, false);
    set(t[5], "occlusion", geometryVertex(OCCLUSION, false), geometryFragment(OCCLUSION), 0, -1, false);
    set(t[6], "occlusion + hardware skinning", geometryVertex(OCCLUSION, true), geometryFragment(OCCLUSION), 0, -1,
        false);

    // Entries 7..14 solid, 15..22 their transparent twins.
    const struct {
        const char* solid;
        const char* transparent;
        // Rows follow the order the renderer computes: two per family, unskinned then skinned,
        // with lit after unlit and the reflecting families after the others.
        Family family;
        bool skinned;
        // Fallbacks are table indices and give up one feature at a time: 14 (reflect, lit,
        // skinned) falls to 13, 13 to 11, and 11 to 7. A skinned entry thus falls back to an
        // unskinned one.
        int solidFallback;
        int transparentFallback;
    } geometry[8] = {
        {"diffuse solid", "diffuse transparent", DIFFUSE, false, -1, -1},
        {"diffuse solid + hardware skinning", "diffuse transparent + hardware skinning", DIFFUSE, true, 7, 15},
        {"diffuse solid with lighting", "diffuse transparent with lighting", LIT, false, 7, 15},
        {"diffuse solid with lighting + hardware skinning", "diffuse transparent with lighting + hardware skinning",
         LIT, true, 9, 17},
        {"diffuse+reflect solid", "diffuse+reflect transparent", REFLECT, false, 7, 15},
        {"diffuse+reflect solid + hardware skinning", "diffuse+reflect transparent + hardware skinning", REFLECT, true,
         11, 19},
        {"diffuse+reflect solid with lighting", "diffuse+reflect transparent with lighting", REFLECT_LIT, false, 11,
         19},
        {"diffuse+reflect solid with lighting + hardware skinning",
         "diffuse+reflect transparent with lighting + hardware skinning", REFLECT_LIT, true, 13, 21},
    };
    // Row i fills entries 7 + i and 15 + i; row 3 gives 10 and 18. Only row 0 compiles at start,
    // as its two programs are the last resort for the others.
    for (int i = 0; i < 8; ++i) {
        const std::string vs = geometryVertex(geometry[i].family, geometry[i].skinned);
        const std::string ps = geometryFragment(geometry[i].family);
        set(t[7 + i], geometry[i].solid, vs, ps, 0, geometry[i].solidFallback, i == 0);
        set(t[15 + i], geometry[i].transparent, vs, ps, 15, geometry[i].transparentFallback, i == 0);
    }
    // Done in one place after filling, so no entry can miss the callback that sets its uniforms.
    for (BuiltInShader& e : t)
        e.callback = callback;
    return t;
}

// Works on a copy, so the table keeps its original text and the same entry can be prepared again
// on a reload.
std::string prepareBuiltInShaderSource(const std::string& source)
{
    std::string s = source;
    const std::string::size_type at = s.find("precision ");
    if (at != std::string::npos) {
        // Overwriting two characters turns "precision mediump float;" into "//ecision mediump
        // float;", so the rest of the line is a comment and the length and line count stay the
        // same. Later precision lines are left as they are.
        s[at] = '/';
        s[at + 1] = '/';
    }
    const std::string define = "#define KX_WIN32\n";
    if (s.compare(0, 8, "#version") == 0) {
        // For "#version 120\n..." the newline is at 12, so the first 13 characters stay in front
        // and the define starts the second line.
        const std::string::size_type end = s.find('\n');
        // A source that is only a version line gets the missing newline first; otherwise the
        // define would run on into the directive.
        if (end == std::string::npos)
            return s + "\n" + define;
        return s.substr(0, end + 1) + define + s.substr(end + 1);
    }
    return define + s;
}

}  // namespace trelvo

/*
 * Finds out what the current OpenGL context can do and loads the functions the driver calls
 * through pointers. The constructor gives each limit a modest default and nulls the pointers;
 * initExtensions then reads the version, the extension words, the entry points and the limits, in
 * that order, because later steps test the version and flags set by earlier ones. queryFeature
 * answers from this recorded state without calling GL, so its answers mean something only after
 * initExtensions has run with a context current. The vertex attribute wrappers at the end choose
 * between two loaded variants of the same function.
 */
#include "engine/video/drivers/COpenGLExtensionHandler.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/os.h"
#include "platform/egl/EglContext.h"

namespace vela {
namespace video {

// Entry i must be the name of enumerator i in EOpenGLFeatures, because readExtensionString uses
// the table position as the flag index. A new extension has to be put at the same place in both
// lists; a name missing here would shift the later flags and leave a null last entry.
const c8* const COpenGLExtensionHandler::OpenGLFeatureStrings[VELA_OpenGL_Feature_Count] = {
    "GL_AMD_draw_buffers_blend",
    "GL_APPLE_float_pixels",
    "GL_ARB_depth_texture",
    "GL_ARB_draw_buffers",
    "GL_ARB_draw_buffers_blend",
    "GL_ARB_fragment_program",
    "GL_ARB_fragment_shader",
    "GL_ARB_framebuffer_object",
    "GL_ARB_geometry_shader4",
    "GL_ARB_half_float_pixel",
    "GL_ARB_multisample",
    "GL_ARB_multitexture",
    "GL_ARB_provoking_vertex",
    "GL_ARB_shader_objects",
    "GL_ARB_shading_language_100",
    "GL_ARB_texture_compression",
    "GL_ARB_texture_non_power_of_two",
    "GL_ARB_vertex_buffer_object",
    "GL_ARB_vertex_program",
    "GL_ARB_vertex_shader",
    "GL_ATI_draw_buffers",
    "GL_EXT_draw_buffers2",
    "GL_EXT_framebuffer_object",
    "GL_EXT_geometry_shader4",
    "GL_EXT_packed_depth_stencil",
    "GL_EXT_provoking_vertex",
    "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_texture_lod_bias",
    "GL_MESA_pack_invert",
    "GL_NV_fragment_program",
    "GL_NV_geometry_program4",
    "GL_NV_geometry_shader4",
    "GL_NV_vertex_program1_1",
    "GL_SGIS_generate_mipmap",
};

namespace {

// T is deduced from the member passed in, so the cast takes the pointer type declared in the
// header. The compiler cannot check that the name string belongs to that type; the two must be
// matched by hand.
template <class T>
void fetch(T& entry, const c8* name) {
  entry = reinterpret_cast<T>(trelvo::platform::egl::getProcAddress(name));
}

// The low byte of a GL integer limit.
u8 lowByte(GLint v) { return static_cast<u8>(static_cast<u32>(v) & 0xFF); }

}  // namespace

// The defaults describe a minimal device: one texture unit, one light, one render target, no
// anisotropy and 65535 indices. Limits whose extension or version test fails in initExtensions
// keep these values.
COpenGLExtensionHandler::COpenGLExtensionHandler()
    : StencilBuffer(false), MultiTextureExtension(false), TextureCompressionExtension(false), MaxTextureUnits(1),
      MaxLights(1), MaxAnisotropy(1), MaxUserClipPlanes(0), MaxAuxBuffers(0), MaxMultipleRenderTargets(1),
      MaxIndices(65535), MaxTextureSize(1), MaxGeometryVerticesOut(0), MaxTextureLODBias(0.0f), Version(0),
      ShaderLanguageVersion(0) {
  // readExtensionString only ever sets flags, so they have to start out false here.
  for (u32 i = 0; i < VELA_OpenGL_Feature_Count; ++i) FeatureAvailable[i] = false;
  // Each pair is a minimum and a maximum; 1 to 1 allows just the default size until the real
  // ranges are read.
  DimAliasedLine[0] = DimAliasedLine[1] = 1.0f;
  DimAliasedPoint[0] = DimAliasedPoint[1] = 1.0f;
  DimSmoothedLine[0] = DimSmoothedLine[1] = 1.0f;
  DimSmoothedPoint[0] = DimSmoothedPoint[1] = 1.0f;
  // Every entry point starts null (they are plain members after the flags).
  std::memset(static_cast<void*>(&pGlActiveTextureARB), 0,
              reinterpret_cast<const c8*>(&pGlVertexAttribPointerARB) + sizeof(pGlVertexAttribPointerARB) -
                  reinterpret_cast<const c8*>(&pGlActiveTextureARB));
}

// Turns "4.6.0 build 7" into 406 and a GLSL "1.20" into 102: only the first digit after the point
// survives. Null text gives 0, and so does text that does not start with a number.
u16 COpenGLExtensionHandler::parseVersion(const c8* text) {
  if (!text) return 0;
  // strtod stops at the first character that cannot continue the number, so a third component or
  // vendor text after the version is ignored.
  const f32 v = static_cast<f32>(std::strtod(text, nullptr));
  const f32 whole = std::floor(v);
  const f32 fraction = static_cast<f32>(v - whole);
  const f32 scaled = static_cast<f32>(fraction * 10.0f);
  // The half added before floor makes up for binary fractions: 4.6 is held as about 4.5999999, so
  // the scaled fraction is 5.999999, and plain truncation would report 4.5 instead of 4.6.
  const f32 rounded = static_cast<f32>(scaled + 0.5f);
  return static_cast<u16>(static_cast<s32>(whole) * 100 + static_cast<s32>(std::floor(rounded)));
}

// Adds to the flags already set and clears none, so a repeated call gives the union of both texts.
// Words not in the table are skipped.
void COpenGLExtensionHandler::readExtensionString(const c8* text) {
  std::vector<std::string> words;
  trelvo::platform::egl::splitWords(text, words);
  for (const std::string& w : words) {
    for (u32 i = 0; i < VELA_OpenGL_Feature_Count; ++i) {
      // Whole words are compared, so GL_EXT_draw_buffers2 is never taken for a shorter name that
      // it begins with.
      if (w == OpenGLFeatureStrings[i]) {
        FeatureAvailable[i] = true;
        break;
      }
    }
  }
}

// Must run after the context has been made current, since every value comes from GL calls. The
// flags and Version have to be filled before the pointer and limit sections that depend on them.
void COpenGLExtensionHandler::initExtensions(bool stencilBuffer) {
  Version = parseVersion(reinterpret_cast<const c8*>(glGetString(GL_VERSION)));
  // A version below 1.2 only changes the message; loading goes on.
  if (Version >= 102)
    os::Printer::log("OpenGL driver version is 1.2 or better.", ELL_INFORMATION);
  else
    os::Printer::log("OpenGL driver version is not 1.2 or better.", ELL_WARNING);

  readExtensionString(reinterpret_cast<const c8*>(glGetString(GL_EXTENSIONS)));
  // A first answer from the extension list alone; the checks at the end of this method can still
  // withdraw it.
  MultiTextureExtension = FeatureAvailable[VELA_ARB_multitexture];
  TextureCompressionExtension = FeatureAvailable[VELA_ARB_texture_compression];
  // Taken over from the caller, who knows which configuration was obtained; GL is not asked.
  StencilBuffer = stencilBuffer;

  fetch(pGlActiveTextureARB, "glActiveTextureARB");
  // Looked up only from version 4.4 (404) on. On older contexts the pointer keeps its null from
  // the constructor, which is how a user of it can tell that the call is not available.
  if (Version >= 404) fetch(pGlBindTextures, "glBindTextures");
  fetch(pGlClientActiveTextureARB, "glClientActiveTextureARB");
  fetch(pGlGenProgramsARB, "glGenProgramsARB");
  fetch(pGlGenProgramsNV, "glGenProgramsNV");
  fetch(pGlBindProgramARB, "glBindProgramARB");
  fetch(pGlBindProgramNV, "glBindProgramNV");
  fetch(pGlProgramStringARB, "glProgramStringARB");
  fetch(pGlLoadProgramNV, "glLoadProgramNV");
  fetch(pGlDeleteProgramsARB, "glDeleteProgramsARB");
  fetch(pGlDeleteProgramsNV, "glDeleteProgramsNV");
  fetch(pGlProgramLocalParameter4fvARB, "glProgramLocalParameter4fvARB");
  fetch(pGlCreateShaderObjectARB, "glCreateShaderObjectARB");
  fetch(pGlShaderSourceARB, "glShaderSourceARB");
  fetch(pGlCompileShaderARB, "glCompileShaderARB");
  fetch(pGlCreateProgramObjectARB, "glCreateProgramObjectARB");
  fetch(pGlAttachObjectARB, "glAttachObjectARB");
  fetch(pGlLinkProgramARB, "glLinkProgramARB");
  fetch(pGlUseProgramObjectARB, "glUseProgramObjectARB");
  fetch(pGlDeleteObjectARB, "glDeleteObjectARB");
  fetch(pGlGetAttachedObjectsARB, "glGetAttachedObjectsARB");
  // ARB_shader_objects has a single info log call for shader and program objects, so both members
  // receive the same address.
  fetch(pGlGetShaderInfoLogARB, "glGetInfoLogARB");
  fetch(pGlGetProgramInfoLogARB, "glGetInfoLogARB");
  fetch(pGlGetObjectParameterivARB, "glGetObjectParameterivARB");
  fetch(pGlGetUniformLocationARB, "glGetUniformLocationARB");
  fetch(pGlUniform4fvARB, "glUniform4fvARB");
  fetch(pGlUniform1ivARB, "glUniform1ivARB");
  fetch(pGlUniform1fvARB, "glUniform1fvARB");
  fetch(pGlUniform2fvARB, "glUniform2fvARB");
  fetch(pGlUniform3fvARB, "glUniform3fvARB");
  fetch(pGlUniformMatrix2fvARB, "glUniformMatrix2fvARB");
  fetch(pGlUniformMatrix3fvARB, "glUniformMatrix3fvARB");
  fetch(pGlUniformMatrix4fvARB, "glUniformMatrix4fvARB");
  fetch(pGlGetActiveUniformARB, "glGetActiveUniformARB");
  fetch(pGlPointParameterfARB, "glPointParameterfARB");
  fetch(pGlPointParameterfvARB, "glPointParameterfvARB");
  fetch(pGlStencilFuncSeparate, "glStencilFuncSeparate");
  fetch(pGlStencilOpSeparate, "glStencilOpSeparate");
  fetch(pGlStencilFuncSeparateATI, "glStencilFuncSeparateATI");
  fetch(pGlStencilOpSeparateATI, "glStencilOpSeparateATI");
  fetch(pGlCompressedTexImage2D, "glCompressedTexImage2D");
  fetch(pGlBindFramebufferEXT, "glBindFramebufferEXT");
  fetch(pGlDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
  fetch(pGlGenFramebuffersEXT, "glGenFramebuffersEXT");
  fetch(pGlCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
  fetch(pGlFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
  fetch(pGlBindRenderbufferEXT, "glBindRenderbufferEXT");
  fetch(pGlDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
  fetch(pGlGenRenderbuffersEXT, "glGenRenderbuffersEXT");
  fetch(pGlRenderbufferStorageEXT, "glRenderbufferStorageEXT");
  fetch(pGlFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
  fetch(pGlDrawBuffersARB, "glDrawBuffersARB");
  fetch(pGlDrawBuffersATI, "glDrawBuffersATI");
  fetch(pGlGenBuffersARB, "glGenBuffersARB");
  fetch(pGlBindBufferARB, "glBindBufferARB");
  fetch(pGlBufferDataARB, "glBufferDataARB");
  fetch(pGlDeleteBuffersARB, "glDeleteBuffersARB");
  fetch(pGlBindAttribLocation, "glBindAttribLocation");
  fetch(pGlBindAttribLocationARB, "glBindAttribLocationARB");
  fetch(pGlBufferSubDataARB, "glBufferSubDataARB");
  fetch(pGlGetBufferSubDataARB, "glGetBufferSubDataARB");
  fetch(pGlMapBufferARB, "glMapBufferARB");
  fetch(pGlUnmapBufferARB, "glUnmapBufferARB");
  fetch(pGlIsBufferARB, "glIsBufferARB");
  fetch(pGlGetBufferParameterivARB, "glGetBufferParameterivARB");
  fetch(pGlGetBufferPointervARB, "glGetBufferPointervARB");
  // The ARB extension defines this function without a suffix, hence the plain name for a member
  // that ends in ARB.
  fetch(pGlProvokingVertexARB, "glProvokingVertex");
  fetch(pGlProvokingVertexEXT, "glProvokingVertexEXT");
  fetch(pGlColorMaskIndexedEXT, "glColorMaskIndexedEXT");
  fetch(pGlEnableIndexedEXT, "glEnableIndexedEXT");
  fetch(pGlDisableIndexedEXT, "glDisableIndexedEXT");
  fetch(pGlBlendFuncIndexedAMD, "glBlendFuncIndexedAMD");
  fetch(pGlBlendFunciARB, "glBlendFunciARB");
  fetch(pGlProgramParameteriARB, "glProgramParameteriARB");
  fetch(pGlProgramParameteriEXT, "glProgramParameteriEXT");
  fetch(pGlDisableVertexAttribArray, "glDisableVertexAttribArray");
  fetch(pGlDisableVertexAttribArrayARB, "glDisableVertexAttribArrayARB");
  fetch(pGlEnableVertexAttribArray, "glEnableVertexAttribArray");
  fetch(pGlEnableVertexAttribArrayARB, "glEnableVertexAttribArrayARB");
  fetch(pGlVertexAttribPointer, "glVertexAttribPointer");
  fetch(pGlVertexAttribPointerARB, "glVertexAttribPointerARB");

  GLint num = 0;
  // Multitexturing became core in 1.3, so a Version above 102 is enough even when the extension is
  // not listed. Otherwise MaxTextureUnits keeps its default of 1.
  if (Version > 102 || FeatureAvailable[VELA_ARB_multitexture]) {
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &num);
    MaxTextureUnits = lowByte(num);
  }
  // num is zeroed before each query because glGetIntegerv leaves it untouched on an error; without
  // this, a rejected enum would store the previous limit under the wrong name.
  num = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &num);
  MaxLights = lowByte(num);
  // The enum is only valid with the extension; without it MaxAnisotropy stays 1, which means no
  // anisotropic filtering.
  if (FeatureAvailable[VELA_EXT_texture_filter_anisotropic]) {
    num = 0;
    glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &num);
    MaxAnisotropy = lowByte(num);
  }
  // GL_MAX_ELEMENTS_INDICES came with 1.2, so 1.1 (101) keeps the default of 65535.
  if (Version > 101) {
    num = 0;
    glGetIntegerv(GL_MAX_ELEMENTS_INDICES, &num);
    MaxIndices = static_cast<u32>(num);
  }
  num = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &num);
  MaxTextureSize = static_cast<u32>(num);
  // Any one of the four geometry extensions allows this query; queryFeature applies the same test
  // for EVDF_GEOMETRY_SHADER, and the two should stay in step.
  if (FeatureAvailable[VELA_ARB_geometry_shader4] || FeatureAvailable[VELA_EXT_geometry_shader4] ||
      FeatureAvailable[VELA_NV_geometry_program4] || FeatureAvailable[VELA_NV_geometry_shader4]) {
    num = 0;
    glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES_EXT, &num);
    MaxGeometryVerticesOut = static_cast<u32>(num);
  }
  // Reads straight into the float field, so an error would leave the 0 from the constructor.
  if (FeatureAvailable[VELA_EXT_texture_lod_bias]) glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS_EXT, &MaxTextureLODBias);
  num = 0;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &num);
  MaxUserClipPlanes = lowByte(num);
  num = 0;
  glGetIntegerv(GL_AUX_BUFFERS, &num);
  MaxAuxBuffers = lowByte(num);
  if (FeatureAvailable[VELA_ARB_draw_buffers]) {
    num = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS_ARB, &num);
    MaxMultipleRenderTargets = lowByte(num);
  }
  // These queries write two floats each, minimum first, so the target arrays need both elements.
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, DimAliasedLine);
  glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, DimAliasedPoint);
  glGetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, DimSmoothedLine);
  glGetFloatv(GL_SMOOTH_POINT_SIZE_RANGE, DimSmoothedPoint);
  // A core context reports invalid enums for the legacy limits; they are not errors here.
  while (glGetError() != GL_NO_ERROR) {
  }

  if (FeatureAvailable[VELA_ARB_shading_language_100] || Version >= 200) {
    // Clears a leftover error flag so that the test two lines down sees only what the GLSL version
    // query raised.
    glGetError();
    const GLubyte* sl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    // A context that rejects the enum is taken to have the first GLSL version, 100. Otherwise the
    // text is parsed like the GL version, so "4.60" gives 406.
    if (glGetError() == GL_INVALID_ENUM)
      ShaderLanguageVersion = 100;
    else
      ShaderLanguageVersion = parseVersion(reinterpret_cast<const c8*>(sl));
  }

  // Switching units takes both the server-side and the client-side call, so one missing pointer is
  // enough to turn multitexturing off. A unit count of 0 from a failed query ends up in the second
  // branch.
  if (!pGlActiveTextureARB || !pGlClientActiveTextureARB) {
    MultiTextureExtension = false;
    os::Printer::log("Failed to load OpenGL's multitexture extension, proceeding without.", ELL_WARNING);
  } else if (MaxTextureUnits < 2) {
    MultiTextureExtension = false;
    os::Printer::log("Warning: OpenGL device only has one texture unit. Disabling multitexturing.", ELL_WARNING);
  }
  // Capped only after the test for fewer than two units: 32 becomes 8, while 4 stays 4.
  if (MaxTextureUnits > 8) MaxTextureUnits = 8;
}

// Reads only recorded state, so it is cheap and needs no current context. Before initExtensions,
// the features that depend on a flag or the version are reported as absent.
bool COpenGLExtensionHandler::queryFeature(E_VIDEO_DRIVER_FEATURE feature) const {
  switch (feature) {
    // These are reported for every context, whatever its extensions.
    case EVDF_RENDER_TO_TARGET:
    case EVDF_HARDWARE_TL:
    case EVDF_BILINEAR_FILTER:
    case EVDF_MIP_MAP:
    case EVDF_TEXTURE_NSQUARE:
    case EVDF_COLOR_MASK:
      return true;
    // May be false although the extension is listed, because initExtensions withdraws it when a
    // pointer is missing or there is only one unit.
    case EVDF_MULTITEXTURE:
      return MultiTextureExtension;
    case EVDF_MIP_MAP_AUTO_UPDATE:
      return FeatureAvailable[VELA_SGIS_generate_mipmap];
    case EVDF_STENCIL_BUFFER:
      return StencilBuffer;
    // Vertex shader 1.1 stands for assembly vertex programs here, so either the ARB or the NV
    // extension will do.
    case EVDF_VERTEX_SHADER_1_1:
    case EVDF_ARB_VERTEX_PROGRAM_1:
      return FeatureAvailable[VELA_ARB_vertex_program] || FeatureAvailable[VELA_NV_vertex_program1_1];
    // The 2.0 shader levels are answered by GLSL support, which is core from OpenGL 2.0 (200) on.
    case EVDF_VERTEX_SHADER_2_0:
    case EVDF_PIXEL_SHADER_2_0:
    case EVDF_ARB_GLSL:
      return FeatureAvailable[VELA_ARB_shading_language_100] || Version >= 200;
    case EVDF_PIXEL_SHADER_1_1:
    case EVDF_PIXEL_SHADER_1_2:
    case EVDF_ARB_FRAGMENT_PROGRAM_1:
      return FeatureAvailable[VELA_ARB_fragment_program] || FeatureAvailable[VELA_NV_fragment_program];
    case EVDF_TEXTURE_NPOT:
      // Textures of any size (the renderer switches this feature on).
      return FeatureAvailable[VELA_ARB_texture_non_power_of_two] || Version >= 200;
    // Only the EXT name counts, in keeping with the EXT framebuffer functions that initExtensions
    // loads.
    case EVDF_FRAMEBUFFER_OBJECT:
      return FeatureAvailable[VELA_EXT_framebuffer_object];
    case EVDF_VERTEX_BUFFER_OBJECT:
      return FeatureAvailable[VELA_ARB_vertex_buffer_object];
    case EVDF_ALPHA_TO_COVERAGE:
      return FeatureAvailable[VELA_ARB_multisample];
    case EVDF_MULTIPLE_RENDER_TARGETS:
      return FeatureAvailable[VELA_ARB_draw_buffers] || FeatureAvailable[VELA_ATI_draw_buffers];
    // Both masks and blend switches per target come from EXT_draw_buffers2; separate blend
    // functions need one of the extensions tested in the next case.
    case EVDF_MRT_COLOR_MASK:
    case EVDF_MRT_BLEND:
      return FeatureAvailable[VELA_EXT_draw_buffers2];
    case EVDF_MRT_BLEND_FUNC:
      return FeatureAvailable[VELA_ARB_draw_buffers_blend] || FeatureAvailable[VELA_AMD_draw_buffers_blend];
    case EVDF_GEOMETRY_SHADER:
      return FeatureAvailable[VELA_ARB_geometry_shader4] || FeatureAvailable[VELA_EXT_geometry_shader4] ||
             FeatureAvailable[VELA_NV_geometry_program4] || FeatureAvailable[VELA_NV_geometry_shader4];
    // A feature without a case above counts as unsupported, so a new enumerator stays off until it
    // is given one.
    default:
      return false;
  }
}

// With neither variant loaded, the call is dropped and an error logged; nothing is returned, so
// the caller does not learn of it.
void COpenGLExtensionHandler::enableVertexAttribArray(GLuint index) {
  if (pGlEnableVertexAttribArrayARB)
    pGlEnableVertexAttribArrayARB(index);
  else if (pGlEnableVertexAttribArray)
    pGlEnableVertexAttribArray(index);
  else
    os::Printer::log("pGlEnableVertexAttribArray not supported", ELL_ERROR);
}

// Picks its variant in the same order as enableVertexAttribArray, so that both act through the
// same family of functions when both families are loaded.
void COpenGLExtensionHandler::disableVertexAttribArray(GLuint index) {
  if (pGlDisableVertexAttribArrayARB)
    pGlDisableVertexAttribArrayARB(index);
  else if (pGlDisableVertexAttribArray)
    pGlDisableVertexAttribArray(index);
  else
    os::Printer::log("pGlDisableVertexAttribArray not supported", ELL_ERROR);
}

// The arguments go through unchanged. As usual in GL, pointer is a byte offset while a vertex
// buffer is bound to GL_ARRAY_BUFFER, and a client memory address otherwise.
void COpenGLExtensionHandler::vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                                  GLsizei stride, const void* pointer) {
  if (pGlVertexAttribPointerARB)
    pGlVertexAttribPointerARB(index, size, type, normalized, stride, pointer);
  else if (pGlVertexAttribPointer)
    pGlVertexAttribPointer(index, size, type, normalized, stride, pointer);
  else
    os::Printer::log("pGlVertexAttribPointer not supported", ELL_ERROR);
}

}  // namespace video
}  // namespace vela

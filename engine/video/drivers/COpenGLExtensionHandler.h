/*
 * Declares the record of what the current OpenGL context offers: flags per extension, numeric
 * limits and function pointers, all public so that the driver and its textures can read them
 * directly. The constructor puts the record into an empty but defined state, and initExtensions
 * fills it once a context is current. After that, queryFeature and queryOpenGLFeature read it
 * without touching GL. A pointer may be null, so code that calls through one directly has to test
 * it first. The order of the enumerators and of the pointer members matters to the implementation.
 */
#ifndef VELA_VIDEO_C_OPENGL_EXTENSION_HANDLER_H
#define VELA_VIDEO_C_OPENGL_EXTENSION_HANDLER_H

#include <GL/gl.h>
#include <GL/glext.h>

#include "engine/core/velaTypes.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace video {

// Extension flags, limits and GL entry points of the current context; a base
// of the OpenGL driver.
class COpenGLExtensionHandler {
 public:
  // The extension names that are recorded; FeatureAvailable is indexed by them.
  enum EOpenGLFeatures {
    // The values run from 0 without gaps and index both FeatureAvailable and OpenGLFeatureStrings,
    // so a new entry must go to the same position in the string table.
    VELA_AMD_draw_buffers_blend = 0,
    VELA_APPLE_float_pixels,
    VELA_ARB_depth_texture,
    VELA_ARB_draw_buffers,
    VELA_ARB_draw_buffers_blend,
    VELA_ARB_fragment_program,
    VELA_ARB_fragment_shader,
    VELA_ARB_framebuffer_object,
    VELA_ARB_geometry_shader4,
    VELA_ARB_half_float_pixel,
    VELA_ARB_multisample,
    VELA_ARB_multitexture,
    VELA_ARB_provoking_vertex,
    VELA_ARB_shader_objects,
    VELA_ARB_shading_language_100,
    VELA_ARB_texture_compression,
    VELA_ARB_texture_non_power_of_two,
    VELA_ARB_vertex_buffer_object,
    VELA_ARB_vertex_program,
    VELA_ARB_vertex_shader,
    VELA_ATI_draw_buffers,
    VELA_EXT_draw_buffers2,
    VELA_EXT_framebuffer_object,
    VELA_EXT_geometry_shader4,
    VELA_EXT_packed_depth_stencil,
    VELA_EXT_provoking_vertex,
    VELA_EXT_texture_filter_anisotropic,
    VELA_EXT_texture_lod_bias,
    VELA_MESA_pack_invert,
    VELA_NV_fragment_program,
    VELA_NV_geometry_program4,
    VELA_NV_geometry_shader4,
    VELA_NV_vertex_program1_1,
    VELA_SGIS_generate_mipmap,
    // Not a feature but the size of both arrays; it has to stay last.
    VELA_OpenGL_Feature_Count
  };

  // Makes no GL calls, so the object can be built before there is a context.
  COpenGLExtensionHandler();
  virtual ~COpenGLExtensionHandler() {}

  // Reads versions, extensions, entry points and limits; needs a current context.
  void initExtensions(bool stencilBuffer);
  // The version string's leading number as major * 100 + minor ("2.1" gives 201).
  static u16 parseVersion(const c8* text);
  // Sets the flags of the known names among the blank-separated words.
  void readExtensionString(const c8* text);

  // Answers for an engine feature, which may combine several extensions with a version test;
  // queryOpenGLFeature looks at a single extension.
  bool queryFeature(E_VIDEO_DRIVER_FEATURE feature) const;
  // The index is not checked: VELA_OpenGL_Feature_Count itself lies one past the end of the array.
  bool queryOpenGLFeature(EOpenGLFeatures feature) const { return FeatureAvailable[feature]; }
  static const c8* const OpenGLFeatureStrings[VELA_OpenGL_Feature_Count];

  // Vertex attribute arrays: the ARB entry, else the core one.
  void enableVertexAttribArray(GLuint index);
  // Like the enable call, logs an error and does nothing else when neither variant was loaded.
  void disableVertexAttribArray(GLuint index);
  void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                           const void* pointer);

  // The value given to initExtensions, so it tells whether the chosen configuration has a stencil
  // buffer.
  bool StencilBuffer;
  // True only if the extension is listed, both unit-switching functions were found and there are
  // at least two units.
  bool MultiTextureExtension;
  bool TextureCompressionExtension;
  // At most 8 after initExtensions, even where the device has more.
  u8 MaxTextureUnits;
  u8 MaxLights;
  // 1 means that anisotropic filtering is not available.
  u8 MaxAnisotropy;
  u8 MaxUserClipPlanes;
  u8 MaxAuxBuffers;
  // Stays 1 unless ARB_draw_buffers is listed.
  u8 MaxMultipleRenderTargets;
  // 65535 until a context of version 1.2 or later reports its own limit.
  u32 MaxIndices;
  u32 MaxTextureSize;
  // 0 without a geometry shader extension.
  u32 MaxGeometryVerticesOut;
  f32 MaxTextureLODBias;
  // In this and the next three arrays, element 0 is the smallest and element 1 the largest size.
  f32 DimAliasedLine[2];
  f32 DimAliasedPoint[2];
  f32 DimSmoothedLine[2];
  f32 DimSmoothedPoint[2];
  // Held as major * 100 + minor, so 2.0 is 200 and comparisons work on plain integers.
  u16 Version;
  // The same scheme for GLSL; 0 means that the context offers no GLSL, or gave no version text.
  u16 ShaderLanguageVersion;
  bool FeatureAvailable[VELA_OpenGL_Feature_Count];

  // The constructor nulls the pointers with one memset that runs from this member to
  // pGlVertexAttribPointerARB. This one must stay the first of the block, and nothing but plain
  // pointers may be placed between the two.
  PFNGLACTIVETEXTUREARBPROC pGlActiveTextureARB;
  // Binds without changing the active unit (OpenGL 4.4); null before that.
  PFNGLBINDTEXTURESPROC pGlBindTextures;
  PFNGLCLIENTACTIVETEXTUREARBPROC pGlClientActiveTextureARB;
  PFNGLGENPROGRAMSARBPROC pGlGenProgramsARB;
  PFNGLGENPROGRAMSNVPROC pGlGenProgramsNV;
  PFNGLBINDPROGRAMARBPROC pGlBindProgramARB;
  PFNGLBINDPROGRAMNVPROC pGlBindProgramNV;
  PFNGLPROGRAMSTRINGARBPROC pGlProgramStringARB;
  PFNGLLOADPROGRAMNVPROC pGlLoadProgramNV;
  PFNGLDELETEPROGRAMSARBPROC pGlDeleteProgramsARB;
  PFNGLDELETEPROGRAMSNVPROC pGlDeleteProgramsNV;
  PFNGLPROGRAMLOCALPARAMETER4FVARBPROC pGlProgramLocalParameter4fvARB;
  PFNGLCREATESHADEROBJECTARBPROC pGlCreateShaderObjectARB;
  PFNGLSHADERSOURCEARBPROC pGlShaderSourceARB;
  PFNGLCOMPILESHADERARBPROC pGlCompileShaderARB;
  PFNGLCREATEPROGRAMOBJECTARBPROC pGlCreateProgramObjectARB;
  PFNGLATTACHOBJECTARBPROC pGlAttachObjectARB;
  PFNGLLINKPROGRAMARBPROC pGlLinkProgramARB;
  PFNGLUSEPROGRAMOBJECTARBPROC pGlUseProgramObjectARB;
  PFNGLDELETEOBJECTARBPROC pGlDeleteObjectARB;
  PFNGLGETATTACHEDOBJECTSARBPROC pGlGetAttachedObjectsARB;
  // Has the same type as the program log pointer below, as both hold the one ARB info log
  // function.
  PFNGLGETINFOLOGARBPROC pGlGetShaderInfoLogARB;
  PFNGLGETINFOLOGARBPROC pGlGetProgramInfoLogARB;
  PFNGLGETOBJECTPARAMETERIVARBPROC pGlGetObjectParameterivARB;
  PFNGLGETUNIFORMLOCATIONARBPROC pGlGetUniformLocationARB;
  PFNGLUNIFORM4FVARBPROC pGlUniform4fvARB;
  PFNGLUNIFORM1IVARBPROC pGlUniform1ivARB;
  PFNGLUNIFORM1FVARBPROC pGlUniform1fvARB;
  PFNGLUNIFORM2FVARBPROC pGlUniform2fvARB;
  PFNGLUNIFORM3FVARBPROC pGlUniform3fvARB;
  PFNGLUNIFORMMATRIX2FVARBPROC pGlUniformMatrix2fvARB;
  PFNGLUNIFORMMATRIX3FVARBPROC pGlUniformMatrix3fvARB;
  PFNGLUNIFORMMATRIX4FVARBPROC pGlUniformMatrix4fvARB;
  PFNGLGETACTIVEUNIFORMARBPROC pGlGetActiveUniformARB;
  PFNGLPOINTPARAMETERFARBPROC pGlPointParameterfARB;
  PFNGLPOINTPARAMETERFVARBPROC pGlPointParameterfvARB;
  PFNGLSTENCILFUNCSEPARATEPROC pGlStencilFuncSeparate;
  PFNGLSTENCILOPSEPARATEPROC pGlStencilOpSeparate;
  // Not interchangeable with pGlStencilFuncSeparate: the ATI call takes the front and back
  // functions together, where the core call takes a face and one function.
  PFNGLSTENCILFUNCSEPARATEATIPROC pGlStencilFuncSeparateATI;
  PFNGLSTENCILOPSEPARATEATIPROC pGlStencilOpSeparateATI;
  PFNGLCOMPRESSEDTEXIMAGE2DPROC pGlCompressedTexImage2D;
  PFNGLBINDFRAMEBUFFEREXTPROC pGlBindFramebufferEXT;
  PFNGLDELETEFRAMEBUFFERSEXTPROC pGlDeleteFramebuffersEXT;
  PFNGLGENFRAMEBUFFERSEXTPROC pGlGenFramebuffersEXT;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC pGlCheckFramebufferStatusEXT;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC pGlFramebufferTexture2DEXT;
  PFNGLBINDRENDERBUFFEREXTPROC pGlBindRenderbufferEXT;
  PFNGLDELETERENDERBUFFERSEXTPROC pGlDeleteRenderbuffersEXT;
  PFNGLGENRENDERBUFFERSEXTPROC pGlGenRenderbuffersEXT;
  PFNGLRENDERBUFFERSTORAGEEXTPROC pGlRenderbufferStorageEXT;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC pGlFramebufferRenderbufferEXT;
  PFNGLDRAWBUFFERSARBPROC pGlDrawBuffersARB;
  PFNGLDRAWBUFFERSATIPROC pGlDrawBuffersATI;
  PFNGLGENBUFFERSARBPROC pGlGenBuffersARB;
  PFNGLBINDBUFFERARBPROC pGlBindBufferARB;
  PFNGLBUFFERDATAARBPROC pGlBufferDataARB;
  PFNGLDELETEBUFFERSARBPROC pGlDeleteBuffersARB;
  PFNGLBINDATTRIBLOCATIONPROC pGlBindAttribLocation;
  PFNGLBINDATTRIBLOCATIONARBPROC pGlBindAttribLocationARB;
  PFNGLBUFFERSUBDATAARBPROC pGlBufferSubDataARB;
  PFNGLGETBUFFERSUBDATAARBPROC pGlGetBufferSubDataARB;
  PFNGLMAPBUFFERARBPROC pGlMapBufferARB;
  PFNGLUNMAPBUFFERARBPROC pGlUnmapBufferARB;
  PFNGLISBUFFERARBPROC pGlIsBufferARB;
  PFNGLGETBUFFERPARAMETERIVARBPROC pGlGetBufferParameterivARB;
  PFNGLGETBUFFERPOINTERVARBPROC pGlGetBufferPointervARB;
  PFNGLPROVOKINGVERTEXPROC pGlProvokingVertexARB;
  PFNGLPROVOKINGVERTEXEXTPROC pGlProvokingVertexEXT;
  PFNGLCOLORMASKINDEXEDEXTPROC pGlColorMaskIndexedEXT;
  PFNGLENABLEINDEXEDEXTPROC pGlEnableIndexedEXT;
  PFNGLDISABLEINDEXEDEXTPROC pGlDisableIndexedEXT;
  PFNGLBLENDFUNCINDEXEDAMDPROC pGlBlendFuncIndexedAMD;
  PFNGLBLENDFUNCIPROC pGlBlendFunciARB;
  PFNGLPROGRAMPARAMETERIARBPROC pGlProgramParameteriARB;
  PFNGLPROGRAMPARAMETERIEXTPROC pGlProgramParameteriEXT;
  // The attribute functions are kept in a core and an ARB variant; the wrapper methods above try
  // the ARB one first.
  PFNGLDISABLEVERTEXATTRIBARRAYPROC pGlDisableVertexAttribArray;
  PFNGLDISABLEVERTEXATTRIBARRAYARBPROC pGlDisableVertexAttribArrayARB;
  PFNGLENABLEVERTEXATTRIBARRAYPROC pGlEnableVertexAttribArray;
  PFNGLENABLEVERTEXATTRIBARRAYARBPROC pGlEnableVertexAttribArrayARB;
  PFNGLVERTEXATTRIBPOINTERPROC pGlVertexAttribPointer;
  // Marks the end of the memset in the constructor. A pointer declared after it would start out
  // with an undefined value.
  PFNGLVERTEXATTRIBPOINTERARBPROC pGlVertexAttribPointerARB;
};

}  // namespace video
}  // namespace vela

#endif

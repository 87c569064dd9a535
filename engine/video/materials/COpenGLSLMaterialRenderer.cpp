/*
 * Compiles and links a GLSL program, registers it with the driver as a material type and feeds its
 * uniforms. The constructor does all the building; linkProgram lists the active uniforms in
 * UniformInfo, and a position in that list is the index by which uniforms are set later. While
 * drawing, OnSetMaterial binds the program and OnRender hands this object to the callback, which
 * can set constants by name or index. Names are resolved through two caches, and values the
 * program already holds are not sent again. The driver must outlive the renderer, because the
 * destructor still calls GL through it.
 */
#include "engine/video/materials/COpenGLSLMaterialRenderer.h"

#include <cstring>
#include <vector>

#include "engine/os.h"

namespace vela {
namespace video {

namespace {

// The position in this table is the attribute location: inVertex is 0, inGeneric2 is 6.
// linkProgram loops over a literal 7, so both must change together.
const c8* const ATTRIBUTE_NAMES[7] = {"inVertex",    "inNormal",   "inColor",   "inTexCoord",
                                      "inTexCoord2", "inGeneric1", "inGeneric2"};

// Drops trailing tabs, line feeds, carriage returns and blanks.
void stripTrailingWhitespace(c8* text) {
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\t' || text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
    text[--n] = 0;
}

}  // namespace

// The type number is set to -1 before anything can fail, and each early return leaves it so. The
// driver gets to know the renderer only after a successful link. After a failure Program keeps its
// handle, and the destructor frees it.
COpenGLSLMaterialRenderer::COpenGLSLMaterialRenderer(COpenGLDriver* driver, s32& outMaterialTypeNr,
                                                     const c8* vertexShaderProgram, const c8* pixelShaderProgram,
                                                     IShaderConstantSetCallBack* callback,
                                                     IMaterialRenderer* baseMaterial, s32 userData)
    : Driver(driver), CallBack(callback), BaseMaterial(baseMaterial), BoundProgram(0), Program(0),
      UserData(userData) {
  VELA_SET_DEBUG_NAME("COpenGLSLMaterialRenderer");
  // Both references taken here are given back in the destructor, also when building the program
  // fails.
  if (CallBack) CallBack->grab();
  if (BaseMaterial) BaseMaterial->grab();
  outMaterialTypeNr = -1;
  if (!Driver->pGlCreateProgramObjectARB) return;
  Program = Driver->pGlCreateProgramObjectARB();
  if (vertexShaderProgram && !compileShader(GL_VERTEX_SHADER_ARB, vertexShaderProgram)) return;
  if (pixelShaderProgram && !compileShader(GL_FRAGMENT_SHADER_ARB, pixelShaderProgram)) return;
  if (!linkProgram()) return;
  outMaterialTypeNr = Driver->addMaterialRenderer(this);
}

COpenGLSLMaterialRenderer::~COpenGLSLMaterialRenderer() {
  if (CallBack) CallBack->drop();
  if (Program) {
    if (Driver->pGlGetAttachedObjectsARB && Driver->pGlDeleteObjectARB) {
      // The shader handles are not stored in the class, so they are read back from the program,
      // which has to happen before it is deleted. The constructor attaches at most two, so eight
      // slots are enough.
      GLhandleARB shaders[8];
      GLsizei count = 0;
      Driver->pGlGetAttachedObjectsARB(Program, 8, &count, shaders);
      for (GLsizei i = 0; i < count; ++i) Driver->pGlDeleteObjectARB(shaders[i]);
    }
    if (Driver->pGlDeleteObjectARB) Driver->pGlDeleteObjectARB(Program);
    Program = 0;
  }
  UniformInfo.clear();
  if (BaseMaterial) BaseMaterial->drop();
  LocationByPointer.clear();
  LocationByName.clear();
}

// Turns "uniform highp vec4 c;" into "uniform vec4 c;". The blank belongs to the search text, so
// no double blank remains. Each erase shortens the string, so the loop ends; null gives an empty
// string.
core::stringc COpenGLSLMaterialRenderer::removePrecisionKeywords(const c8* text) {
  std::string s(text ? text : "");
  for (const c8* word : {"lowp ", "mediump ", "highp "}) {
    for (size_t at = s.find(word); at != std::string::npos; at = s.find(word)) s.erase(at, std::strlen(word));
  }
  return core::stringc(s.c_str());
}

// On success the shader is attached to Program, so Program must exist before the call. On failure
// nothing is attached and linking is not tried.
bool COpenGLSLMaterialRenderer::compileShader(GLenum type, const c8* text) {
  if (!Driver->pGlCreateShaderObjectARB || !Driver->pGlShaderSourceARB || !Driver->pGlCompileShaderARB ||
      !Driver->pGlGetObjectParameterivARB || !Driver->pGlAttachObjectARB)
    return false;
  GLhandleARB shader = Driver->pGlCreateShaderObjectARB(type);
  const GLcharARB* source = text;
  Driver->pGlShaderSourceARB(shader, 1, &source, nullptr);
  Driver->pGlCompileShaderARB(shader);
  GLint status = 0;
  Driver->pGlGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  // The log is read before the retry, because compiling again replaces it in the shader object.
  // The error message below thus describes the text as it was passed in, not the stripped one.
  std::vector<c8> log(4096, 0);
  if (Driver->pGlGetShaderInfoLogARB) {
    GLsizei length = 0;
    Driver->pGlGetShaderInfoLogARB(shader, 4096, &length, log.data());
    log[4095] = 0;
  }
  stripTrailingWhitespace(log.data());
  if (status) {
    Driver->pGlAttachObjectARB(Program, shader);
    return true;
  }

  // Some drivers reject the precision words of GLSL ES: try once without them.
  const core::stringc retry = removePrecisionKeywords(text);
  const GLcharARB* retrySource = retry.c_str();
  Driver->pGlShaderSourceARB(shader, 1, &retrySource, nullptr);
  Driver->pGlCompileShaderARB(shader);
  status = 0;
  Driver->pGlGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  if (status) {
    os::Printer::log(
        "GLSL shader failed to compile, but compiled after some keywords of GLSL 1.3 were removed (e.g. highp), may "
        "result in different/imprecise behavior",
        ELL_WARNING);
    Driver->pGlAttachObjectARB(Program, shader);
    return true;
  }
  core::stringc message = "GLSL shader failed to compile:\n";
  message += log.data();
  os::Printer::log(message.c_str(), ELL_ERROR);
  // So short a log holds the bare failure notice without a reason, hence the extra hint.
  if (std::strlen(log.data()) < 20 && std::strstr(log.data(), "Compile failed"))
    os::Printer::log("This GLSL error often hints at a buggy or not fully implemented GL driver.", ELL_ERROR);
  // A shader that is never attached would outlive the program otherwise.
  if (Driver->pGlDeleteObjectARB) Driver->pGlDeleteObjectARB(shader);
  return false;
}

bool COpenGLSLMaterialRenderer::linkProgram() {
  if (!Driver->pGlLinkProgramARB || !Driver->pGlGetObjectParameterivARB) return false;
  // Attribute bindings take effect at the next link, so they must be made before
  // pGlLinkProgramARB.
  for (GLuint i = 0; i < 7; ++i)
    if (Driver->pGlBindAttribLocationARB) Driver->pGlBindAttribLocationARB(Program, i, ATTRIBUTE_NAMES[i]);
  Driver->pGlLinkProgramARB(Program);
  GLint status = 0;
  Driver->pGlGetObjectParameterivARB(Program, GL_OBJECT_LINK_STATUS_ARB, &status);
  std::vector<c8> log(4096, 0);
  if (Driver->pGlGetProgramInfoLogARB) {
    GLsizei length = 0;
    Driver->pGlGetProgramInfoLogARB(Program, 1000, &length, log.data());
    log[4095] = 0;
  }
  stripTrailingWhitespace(log.data());
  if (!status) {
    core::stringc message = "GLSL shader program failed to link: ";
    message += log.data();
    os::Printer::log(message.c_str(), ELL_ERROR);
    return false;
  }

  GLint count = 0;
  Driver->pGlGetObjectParameterivARB(Program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
  // A program without active uniforms is valid; UniformInfo stays empty and every index lookup
  // then gives -1.
  if (count == 0 || !Driver->pGlGetActiveUniformARB) return true;
  GLint maxLength = 0;
  Driver->pGlGetObjectParameterivARB(Program, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB, &maxLength);
  if (maxLength == 0) {
    os::Printer::log("GLSL: failed to retrieve uniform information", ELL_ERROR);
    return false;
  }
  UniformInfo.clear();
  UniformInfo.reallocate(static_cast<u32>(count));
  std::vector<c8> name(static_cast<size_t>(maxLength) + 16);
  for (GLint i = 0; i < count; ++i) {
    // The buffer is shared by all uniforms; clearing it keeps the tail of a longer name out of a
    // shorter one.
    std::fill(name.begin(), name.end(), 0);
    GLint size = 0;
    GLenum type = 0;
    Driver->pGlGetActiveUniformARB(Program, static_cast<GLuint>(i), maxLength, nullptr, &size, &type, name.data());
    SUniformInfo info;
    info.Name = name.data();
    info.Type = type;
    info.Location = Driver->pGlGetUniformLocationARB ? Driver->pGlGetUniformLocationARB(Program, name.data()) : -1;
    // The entry is kept even without a location, as for built-in gl_ uniforms, which report -1.
    // setShaderConstantByIndex refuses such entries.
    if (info.Location == -1) os::Printer::log("Could not get location of shader uniform ", name.data(), ELL_ERROR);
    UniformInfo.push_back(info);
  }
  return true;
}

void COpenGLSLMaterialRenderer::OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial,
                                              bool resetAllRenderstates, IMaterialRendererServices*) {
  if (material.MaterialType != lastMaterial.MaterialType || resetAllRenderstates) {
    if (Program && Driver->pGlUseProgramObjectARB) Driver->pGlUseProgramObjectARB(Program);
    // The base material gets the same material as new and last, so reset = true is what makes it
    // set everything. It gets this object as its services, not the ones passed in.
    if (BaseMaterial) BaseMaterial->OnSetMaterial(material, material, true, this);
  }
  if (CallBack) CallBack->OnSetMaterial(material);
  // This must follow the base material, which can release units: COpenGLMaterialRenderer_SOLID
  // frees those from 1 on, and the textures of this program would be lost.
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) Driver->setActiveTexture(i, material.getTexture(i));
  Driver->setBasicRenderStates(material, lastMaterial, resetAllRenderstates);
}

bool COpenGLSLMaterialRenderer::OnRender(IMaterialRendererServices*, E_VERTEX_TYPE) {
  if (CallBack && Program) {
    // Another program may have been bound since the last draw, so the note of the bound one is
    // dropped and the first value that is really sent binds Program again. Clearing it afterwards
    // does the same for setters called outside OnRender.
    BoundProgram = 0;
    CallBack->OnSetConstants(this, UserData);
    BoundProgram = 0;
  }
  return true;
}

// Program 0 brings back fixed-function drawing; the base material then undoes its own state, such
// as blending.
void COpenGLSLMaterialRenderer::OnUnsetMaterial() {
  if (Driver->pGlUseProgramObjectARB) Driver->pGlUseProgramObjectARB(0);
  if (BaseMaterial) BaseMaterial->OnUnsetMaterial();
}

bool COpenGLSLMaterialRenderer::isTransparent() const { return BaseMaterial ? BaseMaterial->isTransparent() : false; }

void COpenGLSLMaterialRenderer::setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                     bool resetAllRenderstates) {
  Driver->setBasicRenderStates(material, lastMaterial, resetAllRenderstates);
}

// GLSL uniforms have no register numbers, so the register forms set nothing and just log a
// warning.
void COpenGLSLMaterialRenderer::setVertexShaderConstant(const f32*, s32, s32) {
  os::Printer::log("Cannot set constant, please use high level shader call instead.", ELL_WARNING);
}

void COpenGLSLMaterialRenderer::setPixelShaderConstant(const f32*, s32, s32) {
  os::Printer::log("Cannot set constant, use high level shader call.", ELL_WARNING);
}

// Vertex and fragment stages share one set of uniforms in a linked program, so this and the pixel
// variant do the same. The lookup goes by text, as the address of the name may not last.
bool COpenGLSLMaterialRenderer::setVertexShaderConstant(const c8* name, const f32* floats, s32 count) {
  return setShaderConstant(name, false, floats, count);
}

bool COpenGLSLMaterialRenderer::setPixelShaderConstant(const c8* name, const f32* floats, s32 count) {
  return setShaderConstant(name, false, floats, count);
}

IVideoDriver* COpenGLSLMaterialRenderer::getVideoDriver() { return Driver; }

// Searches the list once per name and stores the outcome, misses included, so an absent uniform
// costs one search. "lights" finds an entry named "lights[0]".
s32 COpenGLSLMaterialRenderer::findUniform(const c8* name, bool byPointer) {
  const core::stringc text(name);
  s32 found = -1;
  for (u32 i = 0; i < UniformInfo.size(); ++i) {
    const core::stringc& n = UniformInfo[i].Name;
    if (n == text) {
      found = static_cast<s32>(i);
      break;
    }
    // An array answers to its name without "[0]".
    if (n.size() && n[n.size() - 1] == ']') {
      core::stringc element = text;
      element += "[0]";
      if (n == element) {
        found = static_cast<s32>(i);
        break;
      }
    }
  }
  // The key is the address and not the text: a buffer refilled with another name would get the old
  // index.
  if (byPointer) LocationByPointer[name] = found;
  LocationByName[text] = found;
  return found;
}

bool COpenGLSLMaterialRenderer::setShaderConstant(const c8* name, bool byPointer, const f32* data, s32 count) {
  if (!name) return false;
  s32 index = -1;
  if (byPointer) {
    index = getUniformIndex(name);
  } else {
    core::map<core::stringc, s32>::Node* node = LocationByName.find(core::stringc(name));
    // A stored -1 still has a node, so a known miss is not searched again.
    index = node ? node->getValue() : findUniform(name, false);
  }
  return setShaderConstantByIndex(index, data, count);
}

s32 COpenGLSLMaterialRenderer::getUniformIndex(const c8* name) {
  if (!name) return -1;
  core::map<const c8*, s32>::Node* node = LocationByPointer.find(name);
  return node ? node->getValue() : findUniform(name, true);
}

// Keeps the result for one table, recognised by its address and count; the names themselves are
// not compared. Switching between two tables resolves each time. The returned pointer holds until
// another table is resolved.
const s32* COpenGLSLMaterialRenderer::resolveUniforms(const c8* const* names, u32 count) {
  if (ResolvedNames != names || ResolvedIndices.size() != count) {
    ResolvedIndices.assign(count, -1);
    for (u32 i = 0; i < count; ++i) ResolvedIndices[i] = getUniformIndex(names[i]);
    ResolvedNames = names;
  }
  return ResolvedIndices.data();
}

// count is the number of 32-bit values, not of vectors or matrices: 8 values for a GL_FLOAT_VEC4
// are two elements, 16 for a GL_FLOAT_MAT4 one matrix. False means that the index or location is
// unusable; a skipped upload returns true.
bool COpenGLSLMaterialRenderer::setShaderConstantByIndex(s32 index, const f32* data, s32 count) {
  if (index < 0 || static_cast<u32>(index) >= UniformInfo.size()) return false;
  const SUniformInfo& info = UniformInfo[static_cast<u32>(index)];
  if (info.Location == -1) return false;
  if (data && count > 0) {
    if (SentValues.size() != UniformInfo.size()) SentValues.assign(UniformInfo.size(), std::vector<u32>());
    std::vector<u32>& sent = SentValues[static_cast<u32>(index)];
    const size_t bytes = static_cast<size_t>(count) * sizeof(f32);
    // Uniform values belong to the program object and survive binding another one, so equal data
    // needs neither a bind nor a call. The comparison is by bits: 0.0 and -0.0 differ, and a
    // different count also sends.
    if (sent.size() == static_cast<size_t>(count) && std::memcmp(sent.data(), data, bytes) == 0) return true;
    sent.resize(static_cast<size_t>(count));
    std::memcpy(sent.data(), data, bytes);
  }
  if (!(BoundProgram == Program && Program != 0)) {
    if (Driver->pGlUseProgramObjectARB) Driver->pGlUseProgramObjectARB(Program);
    BoundProgram = Program;
  }
  const GLint loc = info.Location;
  switch (info.Type) {
    case GL_FLOAT:
      if (Driver->pGlUniform1fvARB) Driver->pGlUniform1fvARB(loc, count, data);
      break;
    case GL_FLOAT_VEC2:
      if (Driver->pGlUniform2fvARB) Driver->pGlUniform2fvARB(loc, count / 2, data);
      break;
    case GL_FLOAT_VEC3:
      if (Driver->pGlUniform3fvARB) Driver->pGlUniform3fvARB(loc, count / 3, data);
      break;
    case GL_FLOAT_VEC4:
      if (Driver->pGlUniform4fvARB) Driver->pGlUniform4fvARB(loc, count / 4, data);
      break;
    case GL_FLOAT_MAT2:
      if (Driver->pGlUniformMatrix2fvARB) Driver->pGlUniformMatrix2fvARB(loc, count / 4, GL_FALSE, data);
      break;
    case GL_FLOAT_MAT3:
      if (Driver->pGlUniformMatrix3fvARB) Driver->pGlUniformMatrix3fvARB(loc, count / 9, GL_FALSE, data);
      break;
    case GL_FLOAT_MAT4:
      // GL_FALSE means no transposing, so the matrices must be stored column by column.
      if (Driver->pGlUniformMatrix4fvARB) Driver->pGlUniformMatrix4fvARB(loc, count / 16, GL_FALSE, data);
      break;
    default:
      // Integers, booleans and samplers: the data read as 32-bit integers.
      if (Driver->pGlUniform1ivARB) Driver->pGlUniform1ivARB(loc, count, reinterpret_cast<const GLint*>(data));
      break;
  }
  return true;
}

// Tells whether the program lists the uniform; an entry whose location is -1 also answers true.
bool COpenGLSLMaterialRenderer::hasUniform(const c8* name) {
  core::map<const c8*, s32>::Node* node = LocationByPointer.find(name);
  if (node) return node->getValue() != -1;
  return findUniform(name, true) != -1;
}

bool COpenGLSLMaterialRenderer::setShaderConstantCached(const c8* name, const f32* data, s32 count) {
  return setShaderConstant(name, true, data, count);
}

}  // namespace video
}  // namespace vela

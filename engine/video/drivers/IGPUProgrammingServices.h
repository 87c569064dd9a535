/*
 * Declares how an application turns shader programs into new material types. The same request can
 * be made with program text, open files or file names, in a long form with entry points, targets
 * and a geometry stage, and in a short form with just a vertex and a pixel program. Every form
 * takes a callback for the shader constants, a base material and a user number.
 */
#ifndef VELA_VIDEO_I_GPU_PROGRAMMING_SERVICES_H
#define VELA_VIDEO_I_GPU_PROGRAMMING_SERVICES_H

#include "engine/io/path.h"
#include "engine/video/drivers/EPrimitiveTypes.h"
#include "engine/video/materials/IShaderConstantSetCallBack.h"

namespace vela {
namespace io {
// Named here without its header because the interface handles files just by pointer.
class IReadFile;
}  // namespace io

namespace video {

// Shader targets as handed to the driver; the GLSL driver ignores them.
enum E_VERTEX_SHADER_TYPE { EVST_VS_1_1 = 0, EVST_VS_2_0, EVST_VS_2_a, EVST_VS_3_0, EVST_VS_4_0, EVST_VS_4_1, EVST_VS_5_0, EVST_COUNT };
// Values count up from 0 without gaps, so EPST_COUNT is the number of targets and not a target
// itself.
enum E_PIXEL_SHADER_TYPE {
  EPST_PS_1_1 = 0, EPST_PS_1_2, EPST_PS_1_3, EPST_PS_1_4, EPST_PS_2_0, EPST_PS_2_a, EPST_PS_2_b, EPST_PS_3_0,
  EPST_PS_4_0, EPST_PS_4_1, EPST_PS_5_0, EPST_COUNT
};
enum E_GEOMETRY_SHADER_TYPE { EGST_GS_4_0 = 0, EGST_COUNT };

// Creation of shader materials; each answers its new material type, or -1.
class IGPUProgrammingServices {
 public:
  // Virtual, so deleting through this interface runs the destructor of the implementing class.
  virtual ~IGPUProgrammingServices() {}

  // Takes the programs as text. inType, outType and verticesOut concern the geometry stage alone.
  // No parameter has a default, so callers spell out that stage as well.
  virtual s32 addHighLevelShaderMaterial(const c8* vertexShaderProgram, const c8* vertexShaderEntryPointName,
                                         E_VERTEX_SHADER_TYPE vsCompileTarget, const c8* pixelShaderProgram,
                                         const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
                                         const c8* geometryShaderProgram, const c8* geometryShaderEntryPointName,
                                         E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType,
                                         E_PRIMITIVE_TYPE outType, u32 verticesOut,
                                         IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                         s32 userData) = 0;

  // Reads the programs from files that the caller has opened; the type of the program arguments
  // picks between this and the overload below.
  virtual s32 addHighLevelShaderMaterialFromFiles(
      io::IReadFile* vertexShaderProgram, const c8* vertexShaderEntryPointName, E_VERTEX_SHADER_TYPE vsCompileTarget,
      io::IReadFile* pixelShaderProgram, const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
      io::IReadFile* geometryShaderProgram, const c8* geometryShaderEntryPointName,
      E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType, E_PRIMITIVE_TYPE outType, u32 verticesOut,
      IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial, s32 userData) = 0;

  // The same request by file name.
  virtual s32 addHighLevelShaderMaterialFromFiles(
      const io::path& vertexShaderProgramFileName, const c8* vertexShaderEntryPointName,
      E_VERTEX_SHADER_TYPE vsCompileTarget, const io::path& pixelShaderProgramFileName,
      const c8* pixelShaderEntryPointName, E_PIXEL_SHADER_TYPE psCompileTarget,
      const io::path& geometryShaderProgramFileName, const c8* geometryShaderEntryPointName,
      E_GEOMETRY_SHADER_TYPE gsCompileTarget, E_PRIMITIVE_TYPE inType, E_PRIMITIVE_TYPE outType, u32 verticesOut,
      IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial, s32 userData) = 0;

  // The short form: no entry points, targets or geometry stage can be named here.
  virtual s32 addShaderMaterial(const c8* vertexShaderProgram, const c8* pixelShaderProgram,
                                IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                s32 userData) = 0;

  virtual s32 addShaderMaterialFromFiles(const io::path& vertexShaderProgramFileName,
                                         const io::path& pixelShaderProgramFileName,
                                         IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                         s32 userData) = 0;

  virtual s32 addShaderMaterialFromFiles(io::IReadFile* vertexShaderProgram, io::IReadFile* pixelShaderProgram,
                                         IShaderConstantSetCallBack* callback, E_MATERIAL_TYPE baseMaterial,
                                         s32 userData) = 0;
};

}  // namespace video
}  // namespace vela

#endif

/*
 * Describes how a surface is drawn: SMaterial holds colours, render-state switches and a fixed set
 * of texture layers, and each SMaterialLayer holds a texture pointer, its sampling modes and an
 * optional matrix. Copying duplicates the matrices but shares the textures. setFlag and getFlag
 * give an on/off view of fields that partly have more than two values, so setting a flag can lose
 * detail. The copy and comparison operators list their fields by hand, so a new field has to be
 * entered in the constructor and in operator=, and in operator!= if it is to count.
 */
#ifndef VELA_VIDEO_SMATERIAL_H
#define VELA_VIDEO_SMATERIAL_H

#include "engine/core/CMatrix4.h"
#include "engine/core/velaAllocator.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace video {

// A forward declaration is enough because only pointers to textures are kept here.
class ITexture;

// The values double as indices into sBuiltInMaterialTypeNames, so a type inserted here needs its
// name at the same position: EMT_SPHERE_MAP is 10 and so is the index of "sphere_map".
enum E_MATERIAL_TYPE {
  EMT_SOLID = 0,
  EMT_SOLID_2_LAYER,
  EMT_LIGHTMAP,
  EMT_LIGHTMAP_ADD,
  EMT_LIGHTMAP_M2,
  EMT_LIGHTMAP_M4,
  EMT_LIGHTMAP_LIGHTING,
  EMT_LIGHTMAP_LIGHTING_M2,
  EMT_LIGHTMAP_LIGHTING_M4,
  EMT_DETAIL_MAP,
  EMT_SPHERE_MAP,
  EMT_REFLECTION_2_LAYER,
  EMT_TRANSPARENT_ADD_COLOR,
  EMT_TRANSPARENT_ALPHA_CHANNEL,
  EMT_TRANSPARENT_ALPHA_CHANNEL_REF,
  EMT_TRANSPARENT_VERTEX_ALPHA,
  EMT_TRANSPARENT_REFLECTION_2_LAYER,
  EMT_NORMAL_MAP_SOLID,
  EMT_NORMAL_MAP_TRANSPARENT_ADD_COLOR,
  EMT_NORMAL_MAP_TRANSPARENT_VERTEX_ALPHA,
  EMT_PARALLAX_MAP_SOLID,
  EMT_PARALLAX_MAP_TRANSPARENT_ADD_COLOR,
  EMT_PARALLAX_MAP_TRANSPARENT_VERTEX_ALPHA,
  EMT_ONETEXTURE_BLEND,
  // EMT_FORCE_32BIT makes the enum need at least 32 bits of storage; it has no entry in the name
  // table and must not be used as an index.
  EMT_FORCE_32BIT = 0x7fffffff
};

// Literals of the material types, in value order, null-terminated.
const c8* const sBuiltInMaterialTypeNames[] = {
    "solid", "solid_2layer", "lightmap", "lightmap_add", "lightmap_m2", "lightmap_m4", "lightmap_light",
    "lightmap_light_m2", "lightmap_light_m4", "detail_map", "sphere_map", "reflection_2layer", "trans_add",
    "trans_alphach", "trans_alphach_ref", "trans_vertex_alpha", "trans_reflection_2layer", "normalmap_solid",
    "normalmap_trans_add", "normalmap_trans_vertexalpha", "parallaxmap_solid", "parallaxmap_trans_add",
    "parallaxmap_trans_vertexalpha", "onetexture_blend", nullptr};

// The values index aTextureClampNames and are stored in the 4-bit wrap fields of SMaterialLayer,
// so they must stay below 16.
enum E_TEXTURE_CLAMP {
  ETC_REPEAT = 0,
  ETC_CLAMP,
  ETC_CLAMP_TO_EDGE,
  ETC_CLAMP_TO_BORDER,
  ETC_MIRROR,
  ETC_MIRROR_CLAMP,
  ETC_MIRROR_CLAMP_TO_EDGE,
  ETC_MIRROR_CLAMP_TO_BORDER
};

// Literals of the clamp modes, in value order, null-terminated.
const c8* const aTextureClampNames[] = {"texture_clamp_repeat",
                                        "texture_clamp_clamp",
                                        "texture_clamp_clamp_to_edge",
                                        "texture_clamp_clamp_to_border",
                                        "texture_clamp_mirror",
                                        "texture_clamp_mirror_clamp",
                                        "texture_clamp_mirror_clamp_to_edge",
                                        "texture_clamp_mirror_clamp_to_border",
                                        nullptr};

// Each flag is a bit of its own, so several can be combined in one mask such as
// SOverrideMaterial::EnableFlags. setFlag and getFlag take one flag at a time, and a combined
// value matches none of their cases.
enum E_MATERIAL_FLAG {
  EMF_WIREFRAME = 0x1,
  EMF_FLAG_2 = 0x2,
  EMF_GOURAUD_SHADING = 0x4,
  EMF_LIGHTING = 0x8,
  EMF_ZBUFFER = 0x10,
  EMF_ZWRITE_ENABLE = 0x20,
  EMF_BACK_FACE_CULLING = 0x40,
  EMF_FRONT_FACE_CULLING = 0x80,
  EMF_BILINEAR_FILTER = 0x100,
  EMF_TRILINEAR_FILTER = 0x200,
  EMF_ANISOTROPIC_FILTER = 0x400,
  EMF_FOG_ENABLE = 0x800,
  EMF_NORMALIZE_NORMALS = 0x1000,
  EMF_TEXTURE_WRAP = 0x2000,
  EMF_ANTI_ALIASING = 0x4000,
  EMF_COLOR_MASK = 0x8000,
  EMF_COLOR_MATERIAL = 0x10000,
};

// Depth-test modes of SMaterial::ZBuffer (0 off).
enum E_COMPARISON_FUNC {
  ECFN_NEVER = 0,
  ECFN_LESSEQUAL = 1,
  ECFN_EQUAL = 2,
  ECFN_LESS,
  ECFN_NOTEQUAL,
  ECFN_GREATEREQUAL,
  ECFN_GREATER,
  ECFN_ALWAYS
};

// Colour planes of SMaterial::ColorMask.
enum E_COLOR_PLANE {
  // ALPHA, RED, GREEN and BLUE are single bits; RGB is 2 + 4 + 8 = 14 and ALL adds alpha to make
  // 15, the largest value the 4-bit ColorMask can hold.
  ECP_NONE = 0,
  ECP_ALPHA = 1,
  ECP_RED = 2,
  ECP_GREEN = 4,
  ECP_BLUE = 8,
  ECP_RGB = 14,
  ECP_ALL = 15
};

// Vertex colour use of SMaterial::ColorMaterial.
enum E_COLOR_MATERIAL {
  // The values run from 0 to 5 and are stored in the 3-bit ColorMaterial field, which leaves room
  // up to 7.
  ECM_NONE = 0,
  ECM_DIFFUSE,
  ECM_AMBIENT,
  ECM_EMISSIVE,
  ECM_SPECULAR,
  ECM_DIFFUSE_AND_AMBIENT
};

// Sizes the layer array held inside each SMaterial, so raising it enlarges each material and
// lengthens the copy, compare and flag loops.
const u32 MATERIAL_MAX_TEXTURES = 8;

// One texture layer. The texture is not reference counted here; the texture
// matrix is owned and made on first write.
class SMaterialLayer {
 public:
  // A null TextureMatrix stands for identity, so layers that do not transform their coordinates
  // cost no allocation.
  SMaterialLayer()
      : Texture(nullptr), TextureWrapU(ETC_REPEAT), TextureWrapV(ETC_REPEAT), BilinearFilter(true),
        TrilinearFilter(false), AnisotropicFilter(0), LODBias(0), TextureMatrix(nullptr) {}

  // The matrix pointer has to be null before the assignment runs, because operator= tests it to
  // decide between reusing and allocating storage.
  SMaterialLayer(const SMaterialLayer& other) : TextureMatrix(nullptr) { *this = other; }

  ~SMaterialLayer() { freeMatrix(); }

  SMaterialLayer& operator=(const SMaterialLayer& other) {
    // Without this test nothing would be gained from self-assignment but needless copying of the
    // matrix and fields.
    if (this == &other) return *this;
    Texture = other.Texture;
    // Four cases: both have a matrix, so the existing storage is reused; only this one has, so it
    // is freed; only the other has, so a new copy is made; neither has, so nothing happens. The
    // layers therefore never share a matrix.
    if (TextureMatrix) {
      if (other.TextureMatrix)
        *TextureMatrix = *other.TextureMatrix;
      else
        freeMatrix();
    } else if (other.TextureMatrix) {
      core::HeapAllocator<core::CMatrix4> alloc;
      TextureMatrix = alloc.allocate(1);
      // allocate returns raw storage, so the matrix has to be constructed in place rather than
      // assigned.
      alloc.construct(TextureMatrix, *other.TextureMatrix);
    }
    TextureWrapU = other.TextureWrapU;
    TextureWrapV = other.TextureWrapV;
    BilinearFilter = other.BilinearFilter;
    TrilinearFilter = other.TrilinearFilter;
    AnisotropicFilter = other.AnisotropicFilter;
    LODBias = other.LODBias;
    return *this;
  }

  // Writable texture matrix, made (identity) on first use.
  core::CMatrix4& getTextureMatrix() {
    // The returned reference stays valid until the layer is destroyed or assigned from a layer
    // without a matrix, as both free the storage.
    if (!TextureMatrix) {
      core::HeapAllocator<core::CMatrix4> alloc;
      TextureMatrix = alloc.allocate(1);
      alloc.construct(TextureMatrix, core::IdentityMatrix());
    }
    return *TextureMatrix;
  }

  // Reading through a const layer does not create a matrix, so hasTextureMatrix keeps its answer.
  const core::CMatrix4& getTextureMatrix() const {
    if (TextureMatrix) return *TextureMatrix;
    return core::IdentityMatrix();
  }

  void setTextureMatrix(const core::CMatrix4& mat) {
    if (!TextureMatrix) {
      core::HeapAllocator<core::CMatrix4> alloc;
      TextureMatrix = alloc.allocate(1);
      alloc.construct(TextureMatrix, mat);
    } else {
      *TextureMatrix = mat;
    }
  }

  // Tells whether storage exists, not whether the matrix transforms anything: after a call of the
  // writable getTextureMatrix this is true even if the matrix is still identity.
  bool hasTextureMatrix() const { return TextureMatrix != nullptr; }

  // Matrices differ only when both layers have one.
  bool operator!=(const SMaterialLayer& b) const {
    bool different = Texture != b.Texture || TextureWrapU != b.TextureWrapU || TextureWrapV != b.TextureWrapV ||
                     BilinearFilter != b.BilinearFilter || TrilinearFilter != b.TrilinearFilter ||
                     AnisotropicFilter != b.AnisotropicFilter || LODBias != b.LODBias;
    if (different) return true;
    return TextureMatrix && b.TextureMatrix && (*TextureMatrix != *b.TextureMatrix);
  }
  bool operator==(const SMaterialLayer& b) const { return !(b != *this); }

  ITexture* Texture;
  u8 TextureWrapU : 4;
  u8 TextureWrapV : 4;
  bool BilinearFilter : 1;
  bool TrilinearFilter : 1;
  // 0 means off to SMaterial::getFlag, and any other value means on; SMaterial::setFlag writes
  // 0xFF or 0.
  u8 AnisotropicFilter;
  s8 LODBias;

 private:
  // Destruct and deallocate mirror the allocate and construct pair. Resetting the pointer lets the
  // next write make a new matrix and keeps a later call from freeing twice.
  void freeMatrix() {
    if (TextureMatrix) {
      core::HeapAllocator<core::CMatrix4> alloc;
      alloc.destruct(TextureMatrix);
      alloc.deallocate(TextureMatrix);
      TextureMatrix = nullptr;
    }
  }

  core::CMatrix4* TextureMatrix;
};

class SMaterial {
 public:
  SMaterial()
      : MaterialType(EMT_SOLID), AmbientColor(255, 255, 255, 255), DiffuseColor(255, 255, 255, 255),
        EmissiveColor(0, 0, 0, 0), SpecularColor(255, 255, 255, 255), Shininess(0.0f), MaterialTypeParam(0.0f),
        MaterialTypeParam2(0.0f), Thickness(1.0f), ZBuffer(ECFN_LESSEQUAL), AntiAliasing(1), ColorMask(ECP_ALL),
        ColorMaterial(ECM_DIFFUSE), Wireframe(false), Flag2(false), GouraudShading(true), Lighting(true),
        ZWriteEnable(true), BackfaceCulling(true), FrontfaceCulling(false), FogEnable(false),
        NormalizeNormals(false) {}

  // The layers are default-constructed before the body runs, so their matrix pointers are already
  // null when the assignment looks at them. Scalar fields hold no value until then, so a field
  // left out of operator= would stay uninitialised in a copy.
  SMaterial(const SMaterial& other) { *this = other; }

  SMaterial& operator=(const SMaterial& other) {
    if (this == &other) return *this;
    // The layers are assigned one by one so that each goes through SMaterialLayer::operator= and
    // gets a matrix of its own.
    for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) TextureLayer[i] = other.TextureLayer[i];
    MaterialType = other.MaterialType;
    AmbientColor = other.AmbientColor;
    DiffuseColor = other.DiffuseColor;
    EmissiveColor = other.EmissiveColor;
    SpecularColor = other.SpecularColor;
    Shininess = other.Shininess;
    MaterialTypeParam = other.MaterialTypeParam;
    MaterialTypeParam2 = other.MaterialTypeParam2;
    Thickness = other.Thickness;
    ZBuffer = other.ZBuffer;
    AntiAliasing = other.AntiAliasing;
    ColorMask = other.ColorMask;
    ColorMaterial = other.ColorMaterial;
    Wireframe = other.Wireframe;
    Flag2 = other.Flag2;
    GouraudShading = other.GouraudShading;
    Lighting = other.Lighting;
    ZWriteEnable = other.ZWriteEnable;
    BackfaceCulling = other.BackfaceCulling;
    FrontfaceCulling = other.FrontfaceCulling;
    FogEnable = other.FogEnable;
    NormalizeNormals = other.NormalizeNormals;
    return *this;
  }

  SMaterialLayer TextureLayer[MATERIAL_MAX_TEXTURES];
  E_MATERIAL_TYPE MaterialType;
  SColor AmbientColor;
  SColor DiffuseColor;
  SColor EmissiveColor;
  SColor SpecularColor;
  f32 Shininess;
  f32 MaterialTypeParam;
  f32 MaterialTypeParam2;
  f32 Thickness;
  u8 ZBuffer;
  u8 AntiAliasing;
  u8 ColorMask : 4;
  u8 ColorMaterial : 3;
  bool Wireframe : 1;
  bool Flag2 : 1;
  bool GouraudShading : 1;
  bool Lighting : 1;
  bool ZWriteEnable : 1;
  bool BackfaceCulling : 1;
  bool FrontfaceCulling : 1;
  bool FogEnable : 1;
  bool NormalizeNormals : 1;

  // Texture matrix of layer i (made on first use).
  core::CMatrix4& getTextureMatrix(u32 i) { return TextureLayer[i].getTextureMatrix(); }
  // An index past the last layer yields identity, and a layer without a matrix does too, without
  // one being created.
  const core::CMatrix4& getTextureMatrix(u32 i) const {
    if (i < MATERIAL_MAX_TEXTURES) return TextureLayer[i].getTextureMatrix();
    return core::IdentityMatrix();
  }
  void setTextureMatrix(u32 i, const core::CMatrix4& mat) {
    if (i >= MATERIAL_MAX_TEXTURES) return;
    TextureLayer[i].setTextureMatrix(mat);
  }

  ITexture* getTexture(u32 i) const { return i < MATERIAL_MAX_TEXTURES ? TextureLayer[i].Texture : nullptr; }
  // Stores the pointer without taking a reference, so the texture must outlive its use here. An
  // index past the last layer is ignored.
  void setTexture(u32 i, ITexture* tex) {
    if (i >= MATERIAL_MAX_TEXTURES) return;
    TextureLayer[i].Texture = tex;
  }

  void setFlag(E_MATERIAL_FLAG flag, bool value) {
    switch (flag) {
      case EMF_WIREFRAME:
        Wireframe = value;
        break;
      case EMF_FLAG_2:
        Flag2 = value;
        break;
      case EMF_GOURAUD_SHADING:
        GouraudShading = value;
        break;
      case EMF_LIGHTING:
        Lighting = value;
        break;
      case EMF_ZBUFFER:
        // Turning the flag on stores 1, which is ECFN_LESSEQUAL, so a material set to ECFN_GREATER
        // loses that choice even though the test was already on.
        ZBuffer = value ? 1 : 0;
        break;
      case EMF_ZWRITE_ENABLE:
        ZWriteEnable = value;
        break;
      case EMF_BACK_FACE_CULLING:
        BackfaceCulling = value;
        break;
      case EMF_FRONT_FACE_CULLING:
        FrontfaceCulling = value;
        break;
      case EMF_BILINEAR_FILTER:
        // The filter and wrap flags write all layers, whereas getFlag reads layer 0 only; after
        // layers have been changed singly, the answer speaks for the first one alone.
        for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) TextureLayer[i].BilinearFilter = value;
        break;
      case EMF_TRILINEAR_FILTER:
        for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) TextureLayer[i].TrilinearFilter = value;
        break;
      case EMF_ANISOTROPIC_FILTER:
        for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) TextureLayer[i].AnisotropicFilter = value ? 0xFF : 0;
        break;
      case EMF_FOG_ENABLE:
        FogEnable = value;
        break;
      case EMF_NORMALIZE_NORMALS:
        NormalizeNormals = value;
        break;
      case EMF_TEXTURE_WRAP:
        for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) {
          // True selects clamping and false repeating, on both axes; mirror and border modes have
          // to be written to the layer directly.
          TextureLayer[i].TextureWrapU = value ? ETC_CLAMP : ETC_REPEAT;
          TextureLayer[i].TextureWrapV = value ? ETC_CLAMP : ETC_REPEAT;
        }
        break;
      case EMF_ANTI_ALIASING:
        AntiAliasing = value ? 1 : 0;
        break;
      case EMF_COLOR_MASK:
        ColorMask = value ? ECP_ALL : ECP_NONE;
        break;
      case EMF_COLOR_MATERIAL:
        // On selects ECM_DIFFUSE whatever mode was set before, so ECM_AMBIENT followed by setting
        // the flag to true ends as ECM_DIFFUSE.
        ColorMaterial = value ? ECM_DIFFUSE : ECM_NONE;
        break;
      default:
        break;
    }
  }

  bool getFlag(E_MATERIAL_FLAG flag) const {
    switch (flag) {
      case EMF_WIREFRAME:
        return Wireframe;
      case EMF_FLAG_2:
        return Flag2;
      case EMF_GOURAUD_SHADING:
        return GouraudShading;
      case EMF_LIGHTING:
        return Lighting;
      case EMF_ZBUFFER:
        return ZBuffer != ECFN_NEVER;
      case EMF_ZWRITE_ENABLE:
        return ZWriteEnable;
      case EMF_BACK_FACE_CULLING:
        return BackfaceCulling;
      case EMF_FRONT_FACE_CULLING:
        return FrontfaceCulling;
      case EMF_BILINEAR_FILTER:
        return TextureLayer[0].BilinearFilter;
      case EMF_TRILINEAR_FILTER:
        return TextureLayer[0].TrilinearFilter;
      case EMF_ANISOTROPIC_FILTER:
        return TextureLayer[0].AnisotropicFilter != 0;
      case EMF_FOG_ENABLE:
        return FogEnable;
      case EMF_NORMALIZE_NORMALS:
        return NormalizeNormals;
      case EMF_TEXTURE_WRAP:
        // One axis that does not repeat is enough to report true.
        return TextureLayer[0].TextureWrapU != ETC_REPEAT || TextureLayer[0].TextureWrapV != ETC_REPEAT;
      case EMF_ANTI_ALIASING:
        return AntiAliasing != 0;
      case EMF_COLOR_MASK:
        return ColorMask != ECP_NONE;
      case EMF_COLOR_MATERIAL:
        return ColorMaterial != ECM_NONE;
    }
    // Reached for a value that is no single known flag, such as two flags combined.
    return false;
  }

  // Thickness is not compared.
  bool operator!=(const SMaterial& b) const {
    // Floats are compared exactly, so a NaN in a compared parameter makes a material differ even
    // from itself.
    bool different = MaterialType != b.MaterialType || AmbientColor != b.AmbientColor ||
                     DiffuseColor != b.DiffuseColor || EmissiveColor != b.EmissiveColor ||
                     SpecularColor != b.SpecularColor || Shininess != b.Shininess ||
                     MaterialTypeParam != b.MaterialTypeParam || MaterialTypeParam2 != b.MaterialTypeParam2 ||
                     Wireframe != b.Wireframe || Flag2 != b.Flag2 || GouraudShading != b.GouraudShading ||
                     Lighting != b.Lighting || ZBuffer != b.ZBuffer || ZWriteEnable != b.ZWriteEnable ||
                     BackfaceCulling != b.BackfaceCulling || FrontfaceCulling != b.FrontfaceCulling ||
                     FogEnable != b.FogEnable || NormalizeNormals != b.NormalizeNormals ||
                     AntiAliasing != b.AntiAliasing || ColorMask != b.ColorMask || ColorMaterial != b.ColorMaterial;
    // The layers come last, and the loop ends at the first difference, so materials that differ in
    // a plain field skip the matrix comparisons.
    for (u32 i = 0; (i < MATERIAL_MAX_TEXTURES) && !different; ++i) different |= (TextureLayer[i] != b.TextureLayer[i]);
    return different;
  }
  bool operator==(const SMaterial& b) const { return !(b != *this); }
};

// What a scene node returns for a material index it does not have; it holds
// the default values whenever a node hands it out.
extern SMaterial FallbackMaterial;

// The default material, which nothing changes: a driver that has it in place
// already takes it again at no cost.
const SMaterial& DefaultMaterial();

}  // namespace video
}  // namespace vela

#endif

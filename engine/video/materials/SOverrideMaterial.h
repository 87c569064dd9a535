/*
 * Forces chosen properties of a template material onto others. A caller fills Material, sets the
 * matching bits in EnableFlags and switches Enabled on; apply then overwrites just those
 * properties in the material it is given. It does not read EnablePasses, so choosing the pass is
 * left to its caller.
 */
#ifndef VELA_VIDEO_S_OVERRIDE_MATERIAL_H
#define VELA_VIDEO_S_OVERRIDE_MATERIAL_H

#include "engine/video/materials/SMaterial.h"

namespace vela {
namespace video {

// Properties forced onto every material while enabled; EnablePasses names the
// scene-manager render passes it is meant for.
struct SOverrideMaterial {
  // With no flags set, apply changes nothing even once Enabled is true.
  SOverrideMaterial() : EnableFlags(0), EnablePasses(0), Enabled(false) {}

  // Copies each property whose E_MATERIAL_FLAG bit is set in EnableFlags.
  void apply(SMaterial& material) const {
    if (!Enabled) return;
    // Walks the mask bit by bit: EnableFlags 0x18 stops at i = 3 for EMF_LIGHTING and at i = 4 for
    // EMF_ZBUFFER. Bits without a case fall through to default and are ignored.
    for (u32 i = 0; i < 32; ++i) {
      const u32 num = 1u << i;
      if (!(EnableFlags & num)) continue;
      switch (num) {
        case EMF_WIREFRAME: material.Wireframe = Material.Wireframe; break;
        case EMF_FLAG_2: material.Flag2 = Material.Flag2; break;
        case EMF_GOURAUD_SHADING: material.GouraudShading = Material.GouraudShading; break;
        case EMF_LIGHTING: material.Lighting = Material.Lighting; break;
        // Copies the comparison function itself, so modes other than on and off survive, unlike
        // with SMaterial::setFlag.
        case EMF_ZBUFFER: material.ZBuffer = Material.ZBuffer; break;
        case EMF_ZWRITE_ENABLE: material.ZWriteEnable = Material.ZWriteEnable; break;
        case EMF_BACK_FACE_CULLING: material.BackfaceCulling = Material.BackfaceCulling; break;
        case EMF_FRONT_FACE_CULLING: material.FrontfaceCulling = Material.FrontfaceCulling; break;
        // The filter and wrap properties are taken from layer 0 and written to layer 0; the other
        // layers keep their own settings.
        case EMF_BILINEAR_FILTER: material.TextureLayer[0].BilinearFilter = Material.TextureLayer[0].BilinearFilter; break;
        case EMF_TRILINEAR_FILTER: material.TextureLayer[0].TrilinearFilter = Material.TextureLayer[0].TrilinearFilter; break;
        case EMF_ANISOTROPIC_FILTER: material.TextureLayer[0].AnisotropicFilter = Material.TextureLayer[0].AnisotropicFilter; break;
        case EMF_FOG_ENABLE: material.FogEnable = Material.FogEnable; break;
        case EMF_NORMALIZE_NORMALS: material.NormalizeNormals = Material.NormalizeNormals; break;
        case EMF_TEXTURE_WRAP:
          material.TextureLayer[0].TextureWrapU = Material.TextureLayer[0].TextureWrapU;
          material.TextureLayer[0].TextureWrapV = Material.TextureLayer[0].TextureWrapV;
          break;
        case EMF_ANTI_ALIASING: material.AntiAliasing = Material.AntiAliasing; break;
        case EMF_COLOR_MASK: material.ColorMask = Material.ColorMask; break;
        default: break;
      }
    }
  }

  SMaterial Material;
  u32 EnableFlags;
  u16 EnablePasses;
  bool Enabled;
};

}  // namespace video
}  // namespace vela

#endif

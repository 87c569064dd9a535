#ifndef TRELVO_ISHADERMATERIALONSETCONSTANTSCALLBACK_H
#define TRELVO_ISHADERMATERIALONSETCONSTANTSCALLBACK_H

// Application uniforms of custom shader materials: a geometry's callback runs
// each time the geometry is drawn with its custom material.

#include <trelvo/STLCompat.h>

namespace trelvo {

/// Valid only during one callback.
class IShaderMaterialSetConstantsService {
public:
    virtual ~IShaderMaterialSetConstantsService() {}
    /// Sets the uniform of that name from count floats (the GL call follows the
    /// uniform's declared type); a count of 0 or less sets nothing.
    virtual void setShaderUniformF(const stlcompat::String& name, const float* values, int count) = 0;
};

/// Implemented by the application and set on a geometry with
/// IGeometry::setShaderMaterialOnSetConstantsCallback (not owned).
class IShaderMaterialOnSetConstantsCallback {
public:
    virtual ~IShaderMaterialOnSetConstantsCallback() {}
    /// extra is the geometry being drawn. Runs on the renderer thread, inside
    /// the draw: do not call into the renderer from here.
    virtual void onSetShaderMaterialConstants(const stlcompat::String& shaderMaterialName, void* extra,
                                              IShaderMaterialSetConstantsService* constantsService) = 0;
};

}  // namespace trelvo

#endif

// What an application of the bare engine writes to draw the renderer's
// unlit textured models: the program (vertex colour times texture, alpha
// premultiplied) and its callback, which sets the matrix and the sampler.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "engine/video/materials/IMaterialRendererServices.h"
#include "engine/video/materials/IShaderConstantSetCallBack.h"

namespace benchsupport {

inline const char* plainModelVertex()
{
    return "uniform mat4 mvp;\n"
           "attribute vec4 inVertex;\nattribute vec4 inColor;\nattribute vec2 inTexCoord;\n"
           "varying vec2 vTexCoord;\nvarying vec4 vColor;\n"
           "void main()\n{\n    gl_Position = mvp * inVertex;\n    vTexCoord = inTexCoord;\n"
           "    vColor = inColor * 0.0039215686274509803921568627451;\n}\n";
}

inline const char* plainModelFragment()
{
    return "uniform sampler2D tex;\nvarying vec2 vTexCoord;\nvarying vec4 vColor;\n"
           "void main()\n{\n    vec4 t = texture2D(tex, vTexCoord) * vColor;\n"
           "    gl_FragColor = vec4(t.rgb * t.a, t.a);\n}\n";
}

// mvp is projection * view * world, or the world matrix alone (a screen quad).
class PlainModelCallback : public vela::video::IShaderConstantSetCallBack {
public:
    explicit PlainModelCallback(bool worldOnly = false) : worldOnly(worldOnly) {}
    void OnSetConstants(vela::video::IMaterialRendererServices* services, vela::s32) override
    {
        vela::video::IVideoDriver* d = services->getVideoDriver();
        const vela::core::CMatrix4 mvp = worldOnly ? d->getTransform(vela::video::ETS_WORLD)
                                                   : d->getTransform(vela::video::ETS_PROJECTION) *
                                                         d->getTransform(vela::video::ETS_VIEW) *
                                                         d->getTransform(vela::video::ETS_WORLD);
        services->setVertexShaderConstant("mvp", mvp.pointer(), 16);
        const vela::s32 unit = 0;
        services->setPixelShaderConstant("tex", reinterpret_cast<const vela::f32*>(&unit), 1);
    }

private:
    bool worldOnly;
};

}  // namespace benchsupport

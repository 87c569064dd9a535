#ifndef TRELVO_RENDERING_GLSLHEADER_H
#define TRELVO_RENDERING_GLSLHEADER_H

// The lines every shader of the renderer starts with: the precision keywords
// that differ between mobile and desktop GLSL.

#include <string>

namespace trelvo {

// The TRELVO_* precision macros, empty on desktop GLSL.
inline constexpr char kGlslKeywordHeader[] =
    "// Keyword support different in mobile vs. desktop GLSL\n"
    "#ifdef GL_ES\n"
    "#define TRELVO_LOWP lowp\n"
    "#define TRELVO_MEDIUMP mediump\n"
    "#define TRELVO_HIGHP highp\n"
    "#define TRELVO_UNIFORM_PRECISION mediump\n"
    "#define TRELVO_UNIFORM_PRECISION_MV highp\n"
    "#else\n"
    "#define TRELVO_LOWP\n"
    "#define TRELVO_MEDIUMP\n"
    "#define TRELVO_HIGHP\n"
    "#define TRELVO_UNIFORM_PRECISION\n"
    "#define TRELVO_UNIFORM_PRECISION_MV\n"
    "#endif\n";

// "precision <which> float;" on GLSL ES, nothing on desktop GLSL.
inline std::string glslDefaultPrecision(const char* which)
{
    return std::string("#ifdef GL_ES\nprecision ") + which + " float;\n#endif\n";
}

}  // namespace trelvo

#endif

// Fragments the GL shades while a piece of drawing runs (its fragment-shader
// invocations), for benchmarks that show how much work a frame hands the GL.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace benchsupport {

// The count, or -1 where the GL does not count them (draw still runs).
template <typename Draw>
double fragmentsOf(const Draw& draw)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions || !std::strstr(extensions, "GL_ARB_pipeline_statistics_query")) {
        draw();
        return -1;
    }
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query);
    draw();
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 count = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return static_cast<double>(count);
}

}  // namespace benchsupport

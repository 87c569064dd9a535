// Plain OpenGL's frame of a camera picture, what an application without the
// SDK's renderer writes: the RGB picture replaced with glTexSubImage2D and one
// screen-filling textured quad; and the read-back of what a frame shows.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

namespace benchsupport {

inline GLuint plainPictureProgram()
{
    const char* sources[2] = {
        "attribute vec2 corner;\nvarying vec2 uv;\n"
        "void main() { uv = corner * 0.5 + 0.5; gl_Position = vec4(corner, 0.0, 1.0); }\n",
        "uniform sampler2D picture;\nvarying vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(picture, uv); }\n"};
    const GLuint p = glCreateProgram();
    for (int k = 0; k < 2; ++k) {
        const GLuint s = glCreateShader(k ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
        glShaderSource(s, 1, &sources[k], nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        glDeleteShader(s);
    }
    glBindAttribLocation(p, 0, "corner");
    glLinkProgram(p);
    return p;
}

// Row 0 of the picture is drawn at the bottom of the screen.
struct PlainGLFrame {
    int width, height;
    GLuint texture = 0;
    GLuint p = 0;
    const GLfloat corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};

    PlainGLFrame(int w, int h, const std::vector<unsigned char>& pixels) : width(w), height(h)
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        p = plainPictureProgram();
    }
    ~PlainGLFrame()
    {
        glDeleteProgram(p);
        glDeleteTextures(1, &texture);
    }
    // The states this frame needs, whatever another drawer left behind.
    void bind() const
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "picture"), 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glEnableVertexAttribArray(0);
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    void draw(const std::vector<unsigned char>& pixels) const
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFlush();
    }
    void unbind() const
    {
        glDisableVertexAttribArray(0);
        glUseProgram(0);
    }
};

inline std::vector<unsigned char> readPicture(int width, int height)
{
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

}  // namespace benchsupport

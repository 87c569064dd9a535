#ifndef TESTS_SUPPORT_QUAD_MODEL_FILES_H
#define TESTS_SUPPORT_QUAD_MODEL_FILES_H

// A textured unit quad as OBJ + MTL + 2 x 2 PPM in a new folder under /tmp
// (removed when the object goes: benchmark programs keep one for their whole run).

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace benchsupport {

struct QuadModelFiles {
    explicit QuadModelFiles(const char* prefix)
    {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        const char* made = mkdtemp(&tmpl[0]);
        dir = made ? made : "/tmp";
        write("q.obj",
              "mtllib q.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
              "usemtl m\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
        write("q.mtl", "newmtl m\nKd 1 1 1\nmap_Kd q.ppm\n");
        write("q.ppm", std::string("P6\n2 2\n255\n") + std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\0", 12));
    }
    ~QuadModelFiles()
    {
        if (dir == "/tmp")
            return;
        for (const char* name : {"q.obj", "q.mtl", "q.ppm"})
            unlink((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }
    QuadModelFiles(const QuadModelFiles&) = delete;
    QuadModelFiles& operator=(const QuadModelFiles&) = delete;
    void write(const char* name, const std::string& text) const
    {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    std::string dir;
};

}  // namespace benchsupport

#endif

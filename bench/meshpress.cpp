// The converter's import and conversion of a 100k-triangle model (a grid
// with normals and texture coordinates, as OBJ and COLLADA) into the skinned
// mesh it writes, and, in the same run, Assimp's own import of the same file
// into indexed triangle meshes (triangulated, identical vertices joined).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>

#include "Common/Files/FileSystem.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/skinned/CSkinnedMesh.h"
#include "tools/meshpress/CFBXMeshFileLoaderWorking.h"
#include "tools/meshpress/ConverterLog.h"

namespace {

// Vertices per side: 224 x 224 = 50,176 positions, each with its own texture coordinate.
const int kSide = 224;  // 223 x 223 quads: 99,458 triangles

// Writes the OBJ file on construction and removes its folder on destruction. The benchmarks reach
// it through models() and read only objPath.
struct Models {
    Models()
    {
        char tmpl[] = "/tmp/meshpress-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "/tmp";
        std::ostringstream obj;
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x) {
                obj << "v " << x << " " << ((x * 7 + z * 3) % 11) * 0.1 << " " << z << "\n";
                // Dividing by a double avoids integer division, which would give 0 everywhere but
                // the last row and column. Coordinates run from 0 to 223 / 223 = 1.
                obj << "vt " << x / double(kSide - 1) << " " << z / double(kSide - 1) << "\n";
            }
        // One upward normal serves the whole grid, which is why every face corner below ends in
        // /1.
        obj << "vn 0 1 0\n";
        for (int z = 0; z + 1 < kSide; ++z)
            for (int x = 0; x + 1 < kSide; ++x) {
                // OBJ counts from 1, hence the + 1 in a. The first quad gives a = 1, b = 2, c =
                // 226, d = 225, split along the diagonal a-c into 1 2 226 and 1 226 225. A
                // position and its texture coordinate are written together, so they share a
                // number.
                const int a = z * kSide + x + 1, b = a + 1, c = a + kSide + 1, d = a + kSide;
                obj << "f " << a << "/" << a << "/1 " << b << "/" << b << "/1 " << c << "/" << c << "/1\n";
                obj << "f " << a << "/" << a << "/1 " << c << "/" << c << "/1 " << d << "/" << d << "/1\n";
            }
        objPath = dir + "/grid.obj";
        std::FILE* f = std::fopen(objPath.c_str(), "wb");
        if (f) {
            const std::string text = obj.str();
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        // The log goes into the temporary folder and is deleted with it. BM_MeshpressConvert calls
        // models() before it makes a loader, so the path is set by then.
        meshpress::logFilePath = trelvo::Path::fromUTF8((dir + "/bench.log").c_str());
    }
    ~Models()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
    std::string objPath;
};

Models& models()
{
    static Models m;
    return m;
}

void BM_MeshpressConvert(benchmark::State& state)
{
    vela::io::CFileSystem* fs = new vela::io::CFileSystem();
    vela::video::CNullDriver* driver = new vela::video::CNullDriver(fs, vela::core::dimension2du(64, 64));
    const vela::io::path name = trelvo::toEngineString(trelvo::Path::fromUTF8(models().objPath.c_str()));
    unsigned triangles = 0;
    for (auto _ : state) {
        // A new loader for each iteration keeps state from one import out of the next. Its
        // creation and release are timed.
        meshpress::CFBXMeshFileLoaderWorking* loader = new meshpress::CFBXMeshFileLoaderWorking(driver);
        vela::io::IReadFile* file = vela::io::createReadFile(name);
        // The import's progress line stays off the benchmark's output.
        std::fflush(stdout);
        // The redirection works on descriptor 1, beneath stdio's buffer. The flush before it sends
        // earlier output to the real target, and the copy in saved is what restores that target
        // afterwards.
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        vela::scene::IAnimatedMesh* mesh = loader->createMesh(file);
        // Flushed while descriptor 1 still leads to /dev/null. Otherwise buffered text from the
        // import would come out after the restore.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(null);
        // Reset on every pass so that the counter shows the triangles of one import and not the
        // sum over all iterations.
        triangles = 0;
        if (mesh) {
            for (vela::u32 b = 0; b < mesh->getMeshBufferCount(); ++b)
                triangles += mesh->getMeshBuffer(b)->getIndexCount() / 3;
            mesh->drop();
        }
        file->drop();
        loader->drop();
    }
    state.counters["triangles"] = triangles;
    driver->drop();
    fs->drop();
}

void BM_AssimpImport(benchmark::State& state)
{
    unsigned triangles = 0;
    for (auto _ : state) {
        // A new importer per iteration matches the new loader above. It owns the scene and frees
        // it at the end of the loop body, so the release is timed too.
        Assimp::Importer importer;
        const aiScene* scene =
            importer.ReadFile(models().objPath, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
        triangles = 0;
        // The null test sits in the loop condition, so a failed import reports 0 triangles instead
        // of reading a missing scene.
        for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
            triangles += scene->mMeshes[m]->mNumFaces;
        benchmark::DoNotOptimize(scene);
    }
    state.counters["triangles"] = triangles;
}

BENCHMARK(BM_MeshpressConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpImport)->Unit(benchmark::kMillisecond);

}  // namespace

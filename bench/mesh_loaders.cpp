// Load times of the engine's OBJ (with MTL) and PLY (ASCII and binary) loaders
// on a 100k-triangle grid and an OBJ of 100k groups written to a temporary
// folder, and, when the library is found, Assimp's ReadFile of the same files
// into triangle meshes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/loaders/COBJMeshFileLoader.h"
#include "engine/scene/loaders/CPLYMeshFileLoader.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/video/drivers/CNullDriver.h"

#ifdef TRELVO_HAVE_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

using namespace vela;

namespace {

// Vertices per side, so one less in quads: 224 x 224 = 50,176 vertices and 223 x 223 = 49,729
// quads, which split into 99,458 triangles.
const int kSide = 224;  // 223 x 223 quads: about 100k triangles
const int kGroups = 100000;

// The constructor writes the model files and builds the engine objects the OBJ loader takes. The
// destructor releases those objects and deletes the folder. The benchmarks share one instance
// through models().
struct Models {
  Models() {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/vela-mesh-bench-XXXXXX";
    const char* made = mkdtemp(tmpl);
    Dir = made ? made : "/tmp";
    // The material name has to match the newmtl line written to grid.mtl below, and both files go
    // to the same folder because mtllib gives a bare file name.
    std::string obj = "mtllib grid.mtl\nusemtl grid\n", ascii, binary;
    std::string verts, faces;
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) {
        char line[96];
        // The remainder runs from 0 to 16, so heights lie between 0.000 and 0.160. For x = 1, z =
        // 1 it is 10, giving 0.100.
        snprintf(line, sizeof(line), "v %d %.3f %d\n", x, 0.01 * ((x * 7 + z * 3) % 17), z);
        obj += line;
        snprintf(line, sizeof(line), "%d %.3f %d\n", x, 0.01 * ((x * 7 + z * 3) % 17), z);
        ascii += line;
        const float p[3] = {static_cast<float>(x), 0.01f * ((x * 7 + z * 3) % 17), static_cast<float>(z)};
        // Raw floats in the machine's byte order, 12 bytes per vertex, to match the three float
        // properties in the header. The header names little endian, so this relies on a
        // little-endian machine.
        binary.append(reinterpret_cast<const char*>(p), sizeof(p));
      }
    std::string asciiFaces, binaryFaces;
    for (int z = 0; z + 1 < kSide; ++z)
      for (int x = 0; x + 1 < kSide; ++x) {
        // Vertices are numbered row by row. The first quad gets a = 0, b = 1, c = 225, d = 224,
        // which walks round its edge and not across it.
        const int a = z * kSide + x, b = a + 1, c = a + kSide + 1, d = a + kSide;
        char line[96];
        // OBJ counts vertices from 1, so the first quad is written as 1 2 226 225. PLY counts from
        // 0 and takes the numbers as they are.
        snprintf(line, sizeof(line), "f %d %d %d %d\n", a + 1, b + 1, c + 1, d + 1);
        obj += line;
        snprintf(line, sizeof(line), "4 %d %d %d %d\n", a, b, c, d);
        asciiFaces += line;
        const int q[4] = {a, b, c, d};
        // The header declares the list as a uchar count followed by int indices, so each face
        // takes 1 + 16 = 17 bytes with no padding.
        binaryFaces += static_cast<char>(4);
        binaryFaces.append(reinterpret_cast<const char*>(q), sizeof(q));
      }
    const int faceCount = (kSide - 1) * (kSide - 1);
    char header[512];
    const char* fmt =
        "ply\nformat %s 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
        "element face %d\nproperty list uchar int vertex_indices\nend_header\n";
    write("grid.obj", obj);
    write("grid.mtl", "newmtl grid\nKd 0.5 0.5 0.5\nKs 1 1 1\nNs 20\n");
    // One triangle in each of 100,000 groups, without normals: a buffer per
    // group, its normals computed.
    std::string groups = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // OBJ vertex numbers run through the whole file and do not restart at a group, so every group
    // can use the same three vertices.
    for (int g = 0; g < kGroups; ++g) groups += "g part" + std::to_string(g) + "\nf 1 2 3\n";
    write("groups.obj", groups);
    snprintf(header, sizeof(header), fmt, "ascii", kSide * kSide, faceCount);
    // The data has to follow the element order in the header: all vertices first, then all faces.
    write("grid_ascii.ply", header + ascii + asciiFaces);
    snprintf(header, sizeof(header), fmt, "binary_little_endian", kSide * kSide, faceCount);
    write("grid_binary.ply", header + binary + binaryFaces);
    // The driver is built from the file system, and the scene manager from both, so the order is
    // fixed. The destructor drops them in reverse.
    fs = io::createFileSystem();
    driver = video::createNullDriver(fs, core::dimension2d<u32>(8, 8));
    smgr = new scene::CSceneManager(driver, fs, nullptr);
  }
  ~Models() {
    smgr->drop();
    driver->drop();
    fs->drop();
    // With an error code argument remove_all reports failure there instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  void write(const char* name, const std::string& text) {
    // Binary mode keeps the bytes of the binary PLY exactly as they were built.
    FILE* f = fopen((Dir + "/" + name).c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  io::path path(const char* name) const { return io::path((Dir + "/" + name).c_str()); }

  std::string Dir;
  io::IFileSystem* fs;
  video::IVideoDriver* driver;
  scene::CSceneManager* smgr;
};

// The static is built on the first call and destroyed at program exit, so the files are written
// once however many benchmarks run.
Models& models() {
  static Models m;
  return m;
}

// Each timed iteration covers opening the file, parsing it and releasing the mesh. Fetching the
// models stays before the loop, so writing the files is not timed.
void loadWith(benchmark::State& state, scene::IMeshLoader& loader, const char* name) {
  Models& m = models();
  for (auto _ : state) {
    io::IReadFile* f = m.fs->createAndOpenFile(m.path(name));
    scene::IAnimatedMesh* mesh = f ? loader.createMesh(f) : nullptr;
    // The file is dropped before the mesh is checked, so it is released on the failure path too.
    if (f) f->drop();
    if (!mesh) {
      // SkipWithError only marks the run as failed. The break is what leaves the loop.
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(mesh->getMeshBufferCount());
    mesh->drop();
  }
}

void BM_LoadObjWithMtl(benchmark::State& state) {
  // The loader is made once outside the timed loop and serves all iterations.
  scene::COBJMeshFileLoader loader(models().smgr, models().fs);
  loadWith(state, loader, "grid.obj");
}
BENCHMARK(BM_LoadObjWithMtl)->Unit(benchmark::kMillisecond);

void BM_LoadObjManyGroups(benchmark::State& state) {
  scene::COBJMeshFileLoader loader(models().smgr, models().fs);
  loadWith(state, loader, "groups.obj");
}
BENCHMARK(BM_LoadObjManyGroups)->Unit(benchmark::kMillisecond);

void BM_LoadPlyAscii(benchmark::State& state) {
  scene::CPLYMeshFileLoader loader;
  loadWith(state, loader, "grid_ascii.ply");
}
BENCHMARK(BM_LoadPlyAscii)->Unit(benchmark::kMillisecond);

void BM_LoadPlyBinary(benchmark::State& state) {
  scene::CPLYMeshFileLoader loader;
  loadWith(state, loader, "grid_binary.ply");
}
BENCHMARK(BM_LoadPlyBinary)->Unit(benchmark::kMillisecond);

#ifdef TRELVO_HAVE_ASSIMP
// Assimp reads the same file into triangle lists; the OBJ corners are joined as ours are.
void readWithAssimp(benchmark::State& state, const char* name, unsigned flags) {
  Models& m = models();
  const std::string file = m.Dir + "/" + name;
  // The importer lives across iterations, so its construction is not timed, just as the engine's
  // loader is built before its loop.
  Assimp::Importer importer;
  for (auto _ : state) {
    const aiScene* scene = importer.ReadFile(file, flags);
    if (!scene || !scene->mNumMeshes) {
      state.SkipWithError("assimp load failed");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mNumFaces);
    // The scene belongs to the importer. Freeing it here puts its release inside the timing, as
    // mesh->drop() is in loadWith.
    importer.FreeScene();
  }
}

void BM_AssimpObjWithMtl(benchmark::State& state) {
  // The file holds quads, so triangulation is needed to get the triangle lists that are compared.
  readWithAssimp(state, "grid.obj", aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
}
BENCHMARK(BM_AssimpObjWithMtl)->Unit(benchmark::kMillisecond);

// One mesh per group with its normals, as the engine's loader makes them.
void BM_AssimpObjManyGroups(benchmark::State& state) {
  readWithAssimp(state, "groups.obj", aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenNormals);
}
BENCHMARK(BM_AssimpObjManyGroups)->Unit(benchmark::kMillisecond);

// No joining step for PLY: the file lists each vertex once and its faces already index into that
// list.
void BM_AssimpPlyAscii(benchmark::State& state) { readWithAssimp(state, "grid_ascii.ply", aiProcess_Triangulate); }
BENCHMARK(BM_AssimpPlyAscii)->Unit(benchmark::kMillisecond);

void BM_AssimpPlyBinary(benchmark::State& state) { readWithAssimp(state, "grid_binary.ply", aiProcess_Triangulate); }
BENCHMARK(BM_AssimpPlyBinary)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

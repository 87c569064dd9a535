// Feature-map files of 10k features: saving and loading 3D maps through memory
// and through a file on disk, and loading planar maps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Tracking/Features/FeatureMapFile.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Shared by the builders and the rate counters, so a new value changes the data and the reported
// items per second together.
constexpr int kFeatures = 10000;

// Collects everything written in one growing vector, so that saving can be measured without a
// disk. It only appends: seek refuses, and the position is therefore the number of bytes held.
class VectorWriter : public IFileWriter {
public:
    using IFileWriter::write;
    uint32_t write(const void* data, uint32_t size) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return size;
    }
    bool isOpen() override { return true; }
    Path getPath() override { return Path(); }
    int64_t getPosition() override { return static_cast<int64_t>(bytes.size()); }
    bool seek(int64_t, bool) override { return false; }

    std::vector<uint8_t> bytes;
};

// Builds the same map on every call, so the save, load and round-trip cases work on equal data.
UniqueFeatureContainer<Feature3D> makeMap()
{
    UniqueFeatureContainer<Feature3D> map(3, kFeatures);
    for (int i = 0; i < kFeatures; ++i) {
        Feature3D& f = map.add()->second;
        f.x = 0.01f * i;
        f.y = -0.02f * i;
        f.z = 1.0f + 0.001f * i;
        // Unit length, since 0.36 + 0.64 = 1.
        f.setNormal(Vector3d(0.0f, 0.6f, 0.8f));
        f.orientation = static_cast<uint8_t>(i % 36);
        f.level = i % 4;
        f.polarity = (i & 1) != 0;
        // Fills 36 descriptor entries with values from 0 to 59 that shift by one per feature:
        // feature 59 starts with 59, 0, 1.
        for (int k = 0; k < 36; ++k)
            *f.descriptor->at(k) = static_cast<uint8_t>((i + k) % 60);
    }
    return map;
}

std::vector<uint8_t> savedBytes(const UniqueFeatureContainer<Feature3D>& map)
{
    // Holding the writer here keeps it alive after the pointer passed to the save is gone, so its
    // bytes can still be copied out.
    RefCountedPtr<VectorWriter> w(new VectorWriter());
    saveFeatureMap3D(map, RefCountedPtr<IFileWriter>(w));
    return w->bytes;
}

// Writes a planar map by hand: three 32-bit header words, then per feature two floats, the
// descriptor and one flag byte. Version 2 takes 45 bytes per feature, 450,012 in all; version 3
// takes 73, or 730,012.
std::vector<uint8_t> planarBytes(int version)
{
    const int length = version == 2 ? 36 : 64;
    std::vector<uint8_t> out;
    // Puts the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<uint32_t>(kFeatureMapPlanarMagic));
    put32(static_cast<uint32_t>(version));
    put32(kFeatures);
    for (int i = 0; i < kFeatures; ++i) {
        float x = 0.5f * i, y = 0.25f * i;
        uint32_t bits;
        // Copies the float's bit pattern; a cast to uint32_t would turn 0.5 into 0.
        std::memcpy(&bits, &x, 4);
        put32(bits);
        std::memcpy(&bits, &y, 4);
        put32(bits);
        for (int k = 0; k < length; ++k)
            out.push_back(static_cast<uint8_t>((i + k) % 40));
        out.push_back(static_cast<uint8_t>(i & 1));
    }
    return out;
}

void BM_SaveFeatureMap3D_Memory(benchmark::State& state)
{
    const UniqueFeatureContainer<Feature3D> map = makeMap();
    for (auto _ : state) {
        RefCountedPtr<VectorWriter> w(new VectorWriter());
        // Reserves 730,016 bytes up front, so that writes up to that size don't reallocate the
        // vector in the timed loop.
        w->bytes.reserve(16 + 73 * kFeatures);
        benchmark::DoNotOptimize(saveFeatureMap3D(map, RefCountedPtr<IFileWriter>(w)));
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
    state.SetBytesProcessed(state.iterations() * (16 + 73 * kFeatures));
}
BENCHMARK(BM_SaveFeatureMap3D_Memory);

void BM_LoadFeatureMap3D_Memory(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = savedBytes(makeMap());
    for (auto _ : state) {
        // A new container per iteration keeps features of the previous load out; making and
        // destroying it is part of the measured time.
        UniqueFeatureContainer<Feature3D> map(3, 0);
        benchmark::DoNotOptimize(loadFeatureMap3D(map, createMemoryReader(bytes.data(), bytes.size())));
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFeatureMap3D_Memory);

void BM_FeatureMap3D_FileRoundTrip(benchmark::State& state)
{
    // Must be a writable array, because mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/trelvo-bench-features-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temp folder");
        return;
    }
    const std::string file = std::string(dir) + "/map0.f3b";
    const Path path = Path::fromUTF8(file.c_str());
    const UniqueFeatureContainer<Feature3D> map = makeMap();
    for (auto _ : state) {
        // The writer's temporary pointer is destroyed at the end of this statement, before the
        // reader for the same path is created.
        saveFeatureMap3D(map, createSimpleFileWriter(path));
        UniqueFeatureContainer<Feature3D> loaded(3, 0);
        benchmark::DoNotOptimize(loadFeatureMap3D(loaded, createArchiveFileReader(path)));
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
    // The file goes first, since rmdir removes only an empty folder.
    unlink(file.c_str());
    rmdir(dir);
}
BENCHMARK(BM_FeatureMap3D_FileRoundTrip);

void BM_LoadFeatureMap2D_Memory(benchmark::State& state)
{
    const int version = static_cast<int>(state.range(0));
    const std::vector<uint8_t> bytes = planarBytes(version);
    for (auto _ : state) {
        // The container's first argument has to go with the version: 3 for version 2, 4 for
        // version 3.
        FeatureContainer<Feature2D> features(version == 2 ? 3 : 4, 0);
        benchmark::DoNotOptimize(loadFeatureMap2D(features, createMemoryReader(bytes.data(), bytes.size())));
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFeatureMap2D_Memory)->Arg(2)->Arg(3);

}  // namespace

#include <trelvo/STLCompat.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using trelvo::stlcompat::String;
using trelvo::stlcompat::Vector;

namespace {

void BM_VectorIntPushBack(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v[0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorIntPushBack)->Range(8, 1 << 16);

void BM_StdVectorIntPushBack(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v[0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdVectorIntPushBack)->Range(8, 1 << 16);

void BM_VectorStringPushBack(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const String text("a typical coordinate system name");
    for (auto _ : state) {
        Vector<String> v;
        for (int i = 0; i < n; ++i)
            v.push_back(text);
        benchmark::DoNotOptimize(v[0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorStringPushBack)->Range(8, 1 << 12);

void BM_VectorStringCopy(benchmark::State& state)
{
    Vector<String> v;
    for (int i = 0; i < state.range(0); ++i)
        v.push_back(String("element text"));
    for (auto _ : state) {
        Vector<String> copy(v);
        benchmark::DoNotOptimize(copy[0]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorStringCopy)->Range(8, 1 << 12);

void BM_VectorFromStdVector(benchmark::State& state)
{
    std::vector<int> src(static_cast<size_t>(state.range(0)), 7);
    for (auto _ : state) {
        Vector<int> v(src);
        benchmark::DoNotOptimize(v[0]);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(sizeof(int)));
}
BENCHMARK(BM_VectorFromStdVector)->Range(8, 1 << 16);

void BM_VectorToStdVector(benchmark::State& state)
{
    Vector<int> v(std::vector<int>(static_cast<size_t>(state.range(0)), 7));
    for (auto _ : state) {
        std::vector<int> out = v;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(sizeof(int)));
}
BENCHMARK(BM_VectorToStdVector)->Range(8, 1 << 16);

void BM_StringCopy(benchmark::State& state)
{
    const String s(std::string(static_cast<size_t>(state.range(0)), 'x'));
    for (auto _ : state) {
        String copy(s);
        benchmark::DoNotOptimize(copy.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringCopy)->Range(8, 1 << 16);

void BM_StringStdRoundTrip(benchmark::State& state)
{
    const std::string text(static_cast<size_t>(state.range(0)), 'y');
    for (auto _ : state) {
        String s(text);
        std::string back = s;
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringStdRoundTrip)->Range(8, 1 << 16);

}  // namespace

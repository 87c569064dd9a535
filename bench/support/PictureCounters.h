// What the last frame of a width x height surface shows, as benchmark counters,
// for benchmarks whose two sides must draw the same picture: "lit", the pixels
// not black, and "picture", a weighted sum of their bytes.
#pragma once

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstddef>
#include <vector>

namespace benchsupport {

inline void pictureCounters(benchmark::State& state, int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    double lit = 0, sum = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0 ? 1 : 0;
        sum += pixels[i] * 3.0 + pixels[i + 1] * 5.0 + pixels[i + 2] * 7.0;
    }
    state.counters["lit"] = lit;
    state.counters["picture"] = sum;
}

}  // namespace benchsupport

/*
 * Shares one lookup table of gradient orientations under a mutex, counting its users so that the
 * first request builds it and the last release frees it.
 */
#include "Tracking/Features/OrientationTable.h"

#include <cmath>
#include <mutex>

namespace trelvo {
namespace tracking {

namespace {

std::mutex tableMutex;
int32_t* table = nullptr;
int useCount = 0;

}  // namespace

int32_t orientationTableValue(int dy, int dx, int bins)
{
    // atan2 gives -pi to pi, so negative dy needs a full turn added to keep the fraction within 0
    // to 1. For 36 bins, dy = -1 and dx = 0 give -0.25, then 0.75, then 0.75 * 73728 = 55296,
    // which is bin 27.
    const float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    const float scale = static_cast<float>(bins * 2048);
    float f = a / 6.2831855f;
    if (dy < 0)
        f = f + 1.0f;
    return static_cast<int32_t>(scale * f);
}

const int32_t* buildOrientationTable(int bins)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    ++useCount;
    // While the table exists, bins has no effect.
    if (!table) {
        table = new int32_t[kOrientationTableSide * kOrientationTableSide];
        for (int dy = -255; dy <= 256; ++dy)
            for (int dx = -255; dx <= 256; ++dx)
                table[(dy + 255) * kOrientationTableSide + dx + 255] = orientationTableValue(dy, dx, bins);
    }
    return table;
}

void releaseOrientationTable()
{
    std::lock_guard<std::mutex> lock(tableMutex);
    if (useCount > 0 && --useCount == 0) {
        delete[] table;
        table = nullptr;
    }
}

}  // namespace tracking
}  // namespace trelvo

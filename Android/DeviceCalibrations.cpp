#include "Android/DeviceCalibrations.h"

#include <cmath>
#include <cstring>

namespace trelvo {
namespace android {

namespace {

enum Condition { FOUR_BY_THREE, EXACT, NEVER };

struct Row {
    const char* model;
    Condition condition;
    int exactWidth, exactHeight;
    float fx, fy, cx, cy;
    int width, height;
};

// Walked from the top; a row whose model matches but whose condition fails is
// skipped. A NEVER row ends the walk without calibration.
const Row kRows[] = {
    {"Galaxy Nexus", FOUR_BY_THREE, 0, 0, 361.8452f, 361.9262f, 158.3078f, 129.7287f, 320, 240},
    {"GT-I9250", FOUR_BY_THREE, 0, 0, 361.8452f, 361.9262f, 158.3078f, 129.7287f, 320, 240},
    {"GT-N7000", FOUR_BY_THREE, 0, 0, 563.3298f, 558.6056f, 310.8583f, 239.9138f, 640, 480},
    {"GT-I9100", FOUR_BY_THREE, 0, 0, 578.4333f, 579.7288f, 321.5536f, 237.3436f, 640, 480},
    {"GT-I9300", FOUR_BY_THREE, 0, 0, 266.2753f, 267.3422f, 153.2086f, 116.8244f, 320, 240},
    {"GT-I9505", FOUR_BY_THREE, 0, 0, 305.9019f, 305.2427f, 164.6433f, 120.9151f, 320, 240},
    {"Z710e", FOUR_BY_THREE, 0, 0, 319.7487f, 318.5604f, 162.3581f, 120.5086f, 320, 240},
    {"SGH-T959", EXACT, 352, 288, 378.3142f, 411.9766f, 170.5549f, 141.2216f, 352, 288},
    {"LT30p", FOUR_BY_THREE, 0, 0, 316.7116f, 315.5731f, 152.0798f, 123.1795f, 320, 240},
    {"C6603", FOUR_BY_THREE, 0, 0, 286.2606f, 285.4366f, 156.598f, 119.6035f, 320, 240},
    {"LT18i", FOUR_BY_THREE, 0, 0, 289.2306f, 287.8399f, 161.7406f, 115.91f, 320, 240},
    {"HTC One X", FOUR_BY_THREE, 0, 0, 266.0634f, 267.3082f, 154.5116f, 128.7262f, 320, 240},
    {"Glass 1", EXACT, 320, 192, 207.20737f, 206.31f, 163.72743f, 93.981636f, 320, 192},
    {"Nexus 4", FOUR_BY_THREE, 0, 0, 306.49f, 304.54f, 164.45f, 109.44f, 320, 240},
    {"Nexus 5", EXACT, 640, 480, 557.46893f, 555.1659f, 325.48846f, 234.82645f, 640, 480},
    {"Nexus 5", FOUR_BY_THREE, 0, 0, 278.1914f, 277.2332f, 161.55913f, 119.2565f, 320, 240},
    {"Nexus 5", NEVER, 0, 0, 0, 0, 0, 0, 0, 0},
};

bool isFourByThree(int width, int height)
{
    const double h = height == 0 ? 1.0 : static_cast<double>(height);
    return std::fabs(static_cast<double>(width) / h - 1.3333) <= 0.1;
}

BuiltInCalibration plain(float fx, float fy, float cx, float cy, int width, int height, int cameraType)
{
    return BuiltInCalibration{fx, fy, cx, cy, width, height, {0, 0, 0, 0}, cameraType};
}

}  // namespace

std::vector<BuiltInCalibration> builtInCalibrations(const std::string& model, int width, int height)
{
    const bool fourByThree = isFourByThree(width, height);
    if (model == "embt2" && fourByThree) {
        BuiltInCalibration mono{720.2262f, 726.1347f, 296.2357f, 236.3638f, 640, 480,
                                {0.13521837, -0.28916237, 0.001929737, -0.009271856}, 3};
        return {mono, plain(1816.2875f, 1776.0f, 320.0f, 240.0f, 640, 480, 12)};
    }
    for (const Row& row : kRows) {
        if (model != row.model)
            continue;
        bool applies = false;
        switch (row.condition) {
        case FOUR_BY_THREE: applies = fourByThree; break;
        case EXACT: applies = width == row.exactWidth && height == row.exactHeight; break;
        case NEVER: return {};
        }
        if (applies)
            return {plain(row.fx, row.fy, row.cx, row.cy, row.width, row.height, 0)};
    }
    if (width == 640 && height == 480)
        return {plain(612.2f, 612.2f, 320.0f, 240.0f, 640, 480, 0)};
    if (width == 1280 && height == 720)
        return {plain(1224.4f, 918.3f, 640.0f, 360.0f, 1280, 720, 0)};
    return {};
}

}  // namespace android
}  // namespace trelvo

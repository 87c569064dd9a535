/*
 * Provides a sign, a comparison and an in-place heap sort whose direction depends on the
 * comparison passed in.
 */
#include "Tracking/SLAM/PointTracking/OrderingHelpers.h"

namespace trelvo {
namespace math {

float sign(float x) { return x >= 0.f ? 1.f : -1.f; }

}  // namespace math

namespace tracking {

bool lessOrEqual(float first, float second) { return first <= second; }

void heapSortWithIndices(float* keys, int32_t* values, int32_t n, bool (*inOrder)(float, float)) {
    if (n < 2 || !keys || !values || !inOrder) return;
    // One-based views: the heap's children of node i are 2i and 2i + 1.
    float* k = keys - 1;
    int32_t* v = values - 1;
    int32_t l = (n >> 1) + 1;
    int32_t ir = n;
    for (;;) {
        float key;
        int32_t value;
        // While l is above 1 the heap is still being built; afterwards the root moves to the end
        // and the pair displaced from there is sifted down from node 1. For n = 5, l starts at 3,
        // so nodes 2 and 1 are sifted before the first extraction.
        if (l > 1) {
            --l;
            key = k[l];
            value = v[l];
        } else {
            key = k[ir];
            value = v[ir];
            k[ir] = k[1];
            v[ir] = v[1];
            if (--ir == 1) {
                k[1] = key;
                v[1] = value;
                return;
            }
        }
        int32_t i = l;
        int32_t j = l + l;
        while (j <= ir) {
            if (j < ir && inOrder(k[j + 1], k[j])) ++j;
            if (!inOrder(k[j], key)) break;
            k[i] = k[j];
            v[i] = v[j];
            i = j;
            j <<= 1;
        }
        k[i] = key;
        v[i] = value;
    }
}

}  // namespace tracking
}  // namespace trelvo

#ifndef TRELVO_TRACKING_SLAM_ORDERINGHELPERS_H
#define TRELVO_TRACKING_SLAM_ORDERINGHELPERS_H

// Small ordering routines shared by the tracking code: a sign that is never
// zero, a non-strict float comparison and a heap sort that carries an index
// array along with its keys.

#include <cstdint>

namespace trelvo {
namespace math {

// 1 for x >= 0 (both zeros included), -1 otherwise (NaN included).
float sign(float x);

}  // namespace math

namespace tracking {

// first <= second; false when either is NaN.
bool lessOrEqual(float first, float second);

// In-place heap sort of n keys; values[i] moves with keys[i]. inOrder(a, b)
// picks the right child over the left one (a = right, b = left) and moves a
// child up over the value being placed (a = child, b = value). With
// lessOrEqual the keys end in non-increasing order, with a >= b in
// non-decreasing order.
void heapSortWithIndices(float* keys, int32_t* values, int32_t n, bool (*inOrder)(float, float));

}  // namespace tracking
}  // namespace trelvo

#endif

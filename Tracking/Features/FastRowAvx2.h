#ifndef TRELVO_TRACKING_FEATURES_FASTROWAVX2_H
#define TRELVO_TRACKING_FEATURES_FASTROWAVX2_H

namespace trelvo {
namespace tracking {

// The FAST row kernel (FastRowKernel.h) in AVX2; call only where the
// processor has AVX2.
int fastRowCandidatesAvx2(const unsigned char* row, const unsigned char* maskRow, int& x, int x1, const long* off,
                          int threshold, int* xs);

}  // namespace tracking
}  // namespace trelvo

#endif

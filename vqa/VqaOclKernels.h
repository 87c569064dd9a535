#ifndef TRELVO_VQA_VQAOCLKERNELS_H
#define TRELVO_VQA_VQAOCLKERNELS_H

namespace vqa {

// The source text of the kernels "scaler", "descriptorInv", "featureMatchSAD"
// and "featureMatchReduce" (zero-terminated).
const char* oclProgramSource();

}  // namespace vqa

#endif

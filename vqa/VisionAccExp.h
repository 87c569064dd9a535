#ifndef TRELVO_VQA_VISIONACCEXP_H
#define TRELVO_VQA_VISIONACCEXP_H

// The model with a smoothed pyramid: each level is filtered with the 3 x 3
// binomial kernel before it is scaled. Sources up to 2048 x 1536 pixels.

#include "vqa/VisionAccModel.h"

namespace vqa {

class VisionAccExp : public VisionAccModel {
public:
    VisionAccExp();
    ~VisionAccExp() override;
    void kickPyramid(tPyramid* pPyramid, const tPic* pSrc) override;
    void waitPyramid() override;

    tPic m_picTmp;  // work picture of the filter
};

}  // namespace vqa

#endif

#ifndef TRELVO_VQA_VISIONACC_H
#define TRELVO_VQA_VISIONACC_H

// The optional vision accelerator: pyramid building, corner extraction,
// descriptor matching, patch search and image memory behind one interface.
// getVisionAcc gives the process-wide one, chosen once from vqa.ini in the
// working directory; null means there is none and callers take their
// software paths.

#include <cstdint>
#include <cstddef>
#include <cstdio>

#include "TrelvoVisionLib/VisionFeatureRecords.h"

namespace vqa {

using trelvo::vision::FtMatch;
using trelvo::vision::FtPoint;

// A grey picture; the same layout as trelvo::vision::ImageU8.
struct tPic {
    uint8_t* Pel;
    int32_t Dx;
    int32_t Dy;
    int32_t S;
};

struct tPyramid {
    tPic* pLevels;  // level 0 first
    int32_t nLevels;
    float scale;  // between neighbouring levels
};

struct PatchMatch {
    uint16_t sad1;  // best and second-best sums of absolute differences
    uint16_t sad2;
    int8_t dx1;  // displacement of the best position
    int8_t dy1;
    uint8_t x2;  // search offset (0 to 16) of the second-best position
    uint8_t y2;
};

struct Displacement {
    int32_t bx;
    int32_t by;
};

enum VisionAccType {
    File = 0,
    Auto = 1,
    Fast = 2,
    Checker = 3,
    Model = 4,
    Driver = 5,
    Ctrl = 6,
    Ocl = 7,
    OclCpu = 8,
    Neon = 9,
    Exp = 10,
    None = 11
};

const int32_t MaxLevels = 8;
const int32_t MaxFts = 512;

// Kick operations start work, wait operations finish it; one caller at a time.
class IVisionAcc {
public:
    virtual void init() = 0;
    virtual ~IVisionAcc() {}
    virtual void* allocMem(std::size_t size) = 0;
    virtual void freeMem(void* block) = 0;
    // Returns the sum of the nLevels quotas.
    virtual int32_t setupPyramid(int32_t Dx, int32_t Dy, int32_t nLevels, double scale, const int32_t* pMaxFts) = 0;
    virtual void createPyramid(tPyramid* pPyramid) = 0;
    virtual int32_t kickFtExtraction(FtPoint* pFts, int32_t maxFts, tPyramid* pPyramid, const tPic* pSrc,
                                     int32_t threshold) = 0;
    virtual int32_t waitFtExtraction() = 0;
    virtual int32_t doFtExtraction(FtPoint* pFts, int32_t maxFts, tPyramid* pPyramid, const tPic* pSrc,
                                   int32_t threshold) = 0;
    // pMatchesB null: list B is not matched. thD: the squared ratio factor in
    // units of 1/65535.
    virtual void kickFtMatching(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
                                const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA, int32_t nRefFtsA,
                                const FtPoint* pCurFtsB, int32_t nCurFtsB, const FtPoint* pRefFtsB, int32_t nRefFtsB,
                                int32_t thD) = 0;
    // Counts of the oldest started matching (pnMatchesB may be null).
    virtual void waitFtMatching(int32_t* pnMatchesA, int32_t* pnMatchesB) = 0;
    virtual void kickPyramid(tPyramid* pPyramid, const tPic* pSrc) = 0;
    virtual void waitPyramid() = 0;
    virtual void doPyramid(tPyramid* pPyramid, const tPic* pSrc) = 0;
    virtual int32_t searchPatches(PatchMatch* pResults, int32_t maxResults, const tPic* pRef, const tPic* pSearch,
                                  const FtPoint* pFts, int32_t nFts) = 0;
    // A row-major grid of width cells per row, each cellSize pixels square, or
    // null for none.
    virtual void setDisplacements(const Displacement* pField, int32_t width, int32_t cellSize) = 0;
};

// The twelve type names as vqa.ini spells them, in value order.
const char* visionAccTypeName(int type);

// A new, initialised accelerator of the given type, or null. File reads the
// type from vqa.ini; a missing file gives the fallback type. Selection
// failures are logged as error lines and give null. A second token in the
// file starting with a lower-case 'c' wraps the result in a checker whose
// reference is a new model.
IVisionAcc* createVisionAcc(int type, int fallback, IVisionAcc* pRef = nullptr);
// A checker around pDut with the reference pRef (type must be Checker); it
// owns both.
IVisionAcc* createVisionAcc(int type, IVisionAcc* pDut, IVisionAcc* pRef);

// Switches the selection to the Android flavour's rules (null: back to the
// desktop's): the selection file is <root>/sdcard/vqa.ini, without which there
// is no accelerator; "Auto" takes the OpenCL back-end when the OpenCL library
// loads (else the model) and "Fast" takes it when the library loads (else
// none); the OpenCL loader looks for the vendor libraries below root; log
// lines follow the Android log rules. root "" is the device's own root.
// To be called before the first getVisionAcc.
void setAndroidFlavour(const char* root);

// What vqa.ini selects.
struct Selection {
    enum Status { OK, MISSING, EMPTY, UNKNOWN } status;
    int type;
    bool wrapInChecker;
    char token[128];  // the first token, cut to 127 characters
};
// Reads the selection tokens from a stream; tokens longer than 127
// characters are cut (the rest of the run is skipped).
Selection readSelection(std::FILE* in);

}  // namespace vqa

namespace trelvo {
namespace vision {

// The process-wide accelerator or null; chosen once, on the first call.
vqa::IVisionAcc* getVisionAcc();

}  // namespace vision
}  // namespace trelvo

#endif

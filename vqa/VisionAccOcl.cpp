#include "vqa/VisionAccOcl.h"

#include <algorithm>
#include <cstring>

#include "vqa/VqaDebug.h"
#include "vqa/VqaOclKernels.h"
#include "vqa/VqaPicture.h"
#include "vqa/VqaStages.h"

#define VQA_MODULE "../VisionAccOcl"

namespace vqa {

namespace {

const size_t kFtBytes = sizeof(FtPoint);
const size_t kRefFts = 16384;

const ocl::Api& cl() { return ocl::api(); }

}  // namespace

bool descriptorLookupTables(int32_t bins[3][480], uint8_t off[625])
{
    int32_t count = 0;
    const SectorPixel* px = sectorTable(&count);
    std::memset(off, 255, 625);
    if (count != 480) return false;
    for (int t = 0; t < 3; ++t) {
        int32_t n = 0;
        for (int g = 0; g < 12; ++g) {
            int32_t inSector = 0;
            // Positions in ascending order: the table runs row by row.
            std::vector<int32_t> pos;
            for (int32_t i = 0; i < count; ++i)
                if (px[i].q[t] == g) pos.push_back((px[i].y - 2) * 25 + (px[i].x - 2));
            std::sort(pos.begin(), pos.end());
            for (int32_t p : pos) {
                if (p < 0 || p >= 625) return false;
                bins[t][n++] = p;
                ++inSector;
                if (t == 0) off[p] = uint8_t(g);
            }
            if (inSector != 40) return false;
        }
    }
    return true;
}

VisionAccOcl::VisionAccOcl(bool cpu) : m_cpu(cpu) {}

VisionAccOcl::~VisionAccOcl()
{
    for (Buffer* b : {&m_bFts, &m_bScalerIn, &m_bOffLUT, &m_bBinLUT, &m_bCurFts, &m_bRefFts, &m_bIndx, &m_bSad,
                      &m_bSad2, &m_bMatches, &m_bnMatches})
        release(*b);
    for (Buffer& b : m_bPyramid) release(b);
    if (cl().ReleaseKernel)
        for (cl_kernel k : {m_kScaler, m_kDescribe, m_kMatcher, m_kReducer})
            if (k) cl().ReleaseKernel(k);
}

void VisionAccOcl::release(Buffer& b)
{
    if (b.mem && cl().ReleaseMemObject) cl().ReleaseMemObject(b.mem);
    b.mem = nullptr;
    b.size = 0;
}

// A zero-filled buffer of at least size bytes (the old contents are dropped
// when it grows).
bool VisionAccOcl::ensure(Buffer& b, size_t size)
{
    if (b.mem && b.size >= size) return true;
    release(b);
    std::vector<uint8_t> zeros(size, 0);
    cl_int status = CL_SUCCESS;
    b.mem = cl().CreateBuffer(ocl::context(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, size, zeros.data(), &status);
    if (status != CL_SUCCESS || !b.mem) {
        logLine(VQA_MODULE, __LINE__, "ERROR: CreateBuffer status=%d", int(status));
        b.mem = nullptr;
        return false;
    }
    b.size = size;
    return true;
}

bool VisionAccOcl::fail()
{
    if (!m_failed) logLine(VQA_MODULE, __LINE__, "*** WARN: OCL failed, continuing on the host");
    m_failed = true;
    return false;
}

void VisionAccOcl::init()
{
    m_ready = false;
    if (!ocl::loaded() && !ocl::loadLib()) return;
    if (!ocl::initDevice(oclProgramSource(), m_cpu, -1)) return;
    int32_t bins[3][480];
    uint8_t off[625];
    if (!descriptorLookupTables(bins, off)) {
        logLine(VQA_MODULE, __LINE__, "ERROR: check of (descriptor tables) failed!");
        return;
    }
    const size_t refs = kRefFts;
    if (!ensure(m_bFts, size_t(MaxFts) * kFtBytes) || !ensure(m_bScalerIn, 2097152) ||
        !ensure(m_bOffLUT, sizeof(off)) || !ensure(m_bBinLUT, sizeof(bins)) ||
        !ensure(m_bCurFts, size_t(MaxCurFts) * kFtBytes) || !ensure(m_bRefFts, refs * kFtBytes) ||
        !ensure(m_bIndx, refs * 4) || !ensure(m_bSad, refs * 4) || !ensure(m_bSad2, refs * 4) ||
        !ensure(m_bMatches, refs * sizeof(FtMatch)) || !ensure(m_bnMatches, 4))
        return;
    cl_int status = CL_SUCCESS;
    struct {
        cl_kernel* k;
        const char* name;
    } kernels[] = {{&m_kScaler, "scaler"},
                   {&m_kDescribe, "descriptorInv"},
                   {&m_kMatcher, "featureMatchSAD"},
                   {&m_kReducer, "featureMatchReduce"}};
    for (auto& k : kernels) {
        *k.k = cl().CreateKernel(ocl::program(), k.name, &status);
        if (status != CL_SUCCESS) {
            logLine(VQA_MODULE, __LINE__, "ERROR: CreateKernel status=%d", int(status));
            *k.k = nullptr;
            return;
        }
    }
    if (!ocl::checkStatus(cl().EnqueueWriteBuffer(ocl::queue(), m_bBinLUT.mem, CL_FALSE, 0, sizeof(bins), bins, 0,
                                                  nullptr, nullptr),
                          "EnqueueWriteBuffer(g_oclQueue, m_bBinLUT, CL_FALSE, 0, sizeof(lut), lut, 0,NULL,NULL)") ||
        !ocl::checkStatus(cl().EnqueueWriteBuffer(ocl::queue(), m_bOffLUT.mem, CL_TRUE, 0, sizeof(off), off, 0,
                                                  nullptr, nullptr),
                          "EnqueueWriteBuffer(g_oclQueue, m_bOffLUT, CL_TRUE, 0, sizeof(lut), lut, 0,NULL,NULL)"))
        return;
    m_ready = true;
}

int32_t VisionAccOcl::setupPyramid(int32_t dx, int32_t dy, int32_t nLevels, double s, const int32_t* pMaxFts)
{
    const int32_t m = VisionAccModel::setupPyramid(dx, dy, nLevels, s, pMaxFts);
    if (ready() && dx > 0 && dy > 0)
        for (int32_t l = 0; l < nLevels; ++l)
            if (!ensure(m_bPyramid[l], size_t(dx) * size_t(dy))) {
                fail();
                break;
            }
    return m;
}

namespace {

// How many output positions a scaling step reaches from a source of n
// samples (the model's loop bound), at most limit.
int32_t reached(int32_t n, int32_t step, int32_t limit)
{
    if (step <= 0 || n < 2) return 0;
    const int64_t count = (int64_t(n - 1) * 256 + step - 1) / step;
    return int32_t(std::min<int64_t>(count, limit));
}

}  // namespace

bool VisionAccOcl::oclPyramid(tPyramid* pPyramid, const tPic* pSrc)
{
    int32_t xStepIn = 0, yStepIn = 0;
    if (!levelZeroSteps(pPyramid, pSrc, &xStepIn, &yStepIn)) return true;
    const int32_t step = int32_t(double(pPyramid->scale) * 256.0);
    if (pPyramid->nLevels > MaxLevels) return false;
    if (!ensure(m_bScalerIn, size_t(pSrc->Dx) * size_t(pSrc->Dy))) return false;
    if (!ocl::writePicture(m_bScalerIn.mem, pSrc)) return false;
    for (int32_t l = 0; l < pPyramid->nLevels; ++l) {
        tPic& out = pPyramid->pLevels[l];
        if (out.Dx <= 0 || out.Dy <= 0) continue;
        if (!ensure(m_bPyramid[l], size_t(out.Dx) * size_t(out.Dy))) return false;
        // The scaler leaves some border pixels as they are, and the next level
        // may read them: the device copy starts as the picture itself.
        Synced& sync = m_synced[l];
        if (sync.pel != out.Pel || sync.dx != out.Dx || sync.dy != out.Dy || sync.mem != m_bPyramid[l].mem) {
            const tPic packed{out.Pel, out.Dx, out.Dy, out.S};
            if (!ocl::writePicture(m_bPyramid[l].mem, &packed)) return false;
            sync = Synced{out.Pel, out.Dx, out.Dy, m_bPyramid[l].mem};
        }
        const bool first = l == 0;
        const tPic& in = first ? *pSrc : pPyramid->pLevels[l - 1];
        const cl_mem inMem = first ? m_bScalerIn.mem : m_bPyramid[l - 1].mem;
        const cl_int xs = first ? xStepIn : step, ys = first ? yStepIn : step;
        const cl_int w = in.Dx, h = in.Dy;
        cl_int status = cl().SetKernelArg(m_kScaler, 0, sizeof(cl_mem), &inMem);
        status |= cl().SetKernelArg(m_kScaler, 1, sizeof(cl_mem), &m_bPyramid[l].mem);
        status |= cl().SetKernelArg(m_kScaler, 2, sizeof(cl_int), &xs);
        status |= cl().SetKernelArg(m_kScaler, 3, sizeof(cl_int), &ys);
        status |= cl().SetKernelArg(m_kScaler, 4, sizeof(cl_int), &w);
        status |= cl().SetKernelArg(m_kScaler, 5, sizeof(cl_int), &h);
        if (!ocl::checkStatus(status, "SetKernelArg(m_kScaler, ...)")) return false;
        const size_t range[2] = {size_t(out.Dx), size_t(out.Dy)};
        if (!ocl::checkStatus(cl().EnqueueNDRangeKernel(ocl::queue(), m_kScaler, 2, nullptr, range, nullptr, 0,
                                                        nullptr, nullptr),
                              "EnqueueNDRangeKernel(g_oclQueue, m_kScaler,2, NULL,globalSize,NULL, 0,NULL,NULL)"))
            return false;
        // Only what the scaler wrote comes back, as the model writes only that.
        if (!ocl::readPictureBlock(m_bPyramid[l].mem, size_t(out.Dx), reached(w, xs, out.Dx), reached(h, ys, out.Dy),
                                   &out))
            return false;
    }
    return ocl::checkStatus(cl().Flush(ocl::queue()), "Flush(g_oclQueue)");
}

void VisionAccOcl::kickPyramid(tPyramid* pPyramid, const tPic* pSrc)
{
    if (ready() && oclPyramid(pPyramid, pSrc)) return;
    if (ready()) fail();
    VisionAccModel::kickPyramid(pPyramid, pSrc);
    VisionAccModel::waitPyramid();
}

void VisionAccOcl::waitPyramid()
{
    if (ready() && !ocl::checkStatus(cl().Finish(ocl::queue()), "Finish(g_oclQueue)")) fail();
}

bool VisionAccOcl::oclDescribe(FtPoint* pFts, int32_t n)
{
    const cl_command_queue q = ocl::queue();
    if (!ocl::checkStatus(cl().EnqueueWriteBuffer(q, m_bFts.mem, CL_FALSE, 0, size_t(n) * kFtBytes, pFts, 0,
                                                  nullptr, nullptr),
                          "EnqueueWriteBuffer(g_oclQueue, m_bFts, CL_FALSE, 0, n*SIZE_FT, pFts, 0,NULL,NULL)"))
        return false;
    for (int32_t start = 0; start < n;) {
        const int32_t l = pFts[start].l;
        int32_t end = start;
        while (end < n && pFts[end].l == l) ++end;
        const tPic& level = m_pyramidForDescribe->pLevels[l];
        const cl_int s = start, width = level.Dx;
        cl_int status = cl().SetKernelArg(m_kDescribe, 0, sizeof(cl_mem), &m_bFts.mem);
        status |= cl().SetKernelArg(m_kDescribe, 1, sizeof(cl_int), &s);
        status |= cl().SetKernelArg(m_kDescribe, 2, sizeof(cl_mem), &m_bPyramid[l].mem);
        status |= cl().SetKernelArg(m_kDescribe, 3, sizeof(cl_mem), &m_bBinLUT.mem);
        status |= cl().SetKernelArg(m_kDescribe, 4, sizeof(cl_mem), &m_bOffLUT.mem);
        status |= cl().SetKernelArg(m_kDescribe, 5, sizeof(cl_int), &width);
        if (!ocl::checkStatus(status, "SetKernelArg(m_kDescribe, ...)")) return false;
        const size_t range[2] = {size_t(end - start), 12};
        if (!ocl::checkStatus(
                cl().EnqueueNDRangeKernel(q, m_kDescribe, 2, nullptr, range, nullptr, 0, nullptr, nullptr),
                "EnqueueNDRangeKernel(g_oclQueue, m_kDescribe,2, NULL,globalSize,NULL, 0,NULL,NULL)"))
            return false;
        start = end;
    }
    return ocl::checkStatus(cl().EnqueueReadBuffer(q, m_bFts.mem, CL_TRUE, 0, size_t(n) * kFtBytes, pFts, 0,
                                                   nullptr, nullptr),
                            "EnqueueReadBuffer(g_oclQueue, m_bFts, CL_TRUE, 0, n*SIZE_FT, pFts, 0,NULL,NULL)");
}

int32_t VisionAccOcl::kickFtExtraction(FtPoint* pFts, int32_t maxFtsArg, tPyramid* pPyramid, const tPic* pSrc,
                                       int32_t threshold)
{
    if (!ready() || pPyramid->nLevels != m_nLevels || pPyramid->nLevels > MaxLevels)
        return VisionAccModel::kickFtExtraction(pFts, maxFtsArg, pPyramid, pSrc, threshold);
    VQA_CHECK(m_kickedExtraction == 0, "m_kickedExtraction!=0: m_kickedExtraction=%x, 0=%x", m_kickedExtraction, 0);
    m_kickedExtraction = 1;
    const int32_t n = std::min(maxFtsArg, MaxFts);
    kickPyramid(pPyramid, pSrc);
    waitPyramid();
    const int32_t total = selectCorners(pFts, n, pPyramid, threshold);
    uint8_t patch[32 * 32];
    for (int32_t i = 0; i < total; ++i) {
        FtPoint& f = pFts[i];
        const tPic& P = checkedLevel(f, pPyramid);
        copyPatch(patch, P.Pel + ptrdiff_t(f.y) * P.S + f.x, P.S);
        f.orient = uint8_t(orientPatch(patch, &f.gx, &f.gy));
    }
    m_pyramidForDescribe = pPyramid;
    if (total > 0 && (!ready() || !oclDescribe(pFts, total))) {
        if (ready()) fail();
        for (int32_t i = 0; i < total; ++i) {
            FtPoint& f = pFts[i];
            const tPic& P = pPyramid->pLevels[f.l];
            describeFeature(f.d, &f.gx, &f.gy, &f.orient, P.Pel + ptrdiff_t(f.y) * P.S + f.x, P.S);
        }
    }
    m_nFts = total;
    nExtracted = total;
    return total;
}

int32_t VisionAccOcl::waitFtExtraction()
{
    VQA_CHECK(m_kickedExtraction == 1, "m_kickedExtraction!=1: m_kickedExtraction=%x, 1=%x", m_kickedExtraction, 1);
    m_kickedExtraction = 0;
    return nExtracted;
}

bool VisionAccOcl::oclMatchSet(const FtPoint* pCur, int32_t nCur, const FtPoint* pRef, int32_t nRef, int32_t thD)
{
    const cl_command_queue q = ocl::queue();
    if (nCur > MaxCurFts) {
        logLine(VQA_MODULE, __LINE__, "*** WARN: %d current features, matching the first %d", nCur, MaxCurFts);
        nCur = MaxCurFts;
    }
    const size_t refs = std::max(kRefFts, size_t(nRef));
    if (!ensure(m_bRefFts, refs * kFtBytes) || !ensure(m_bIndx, refs * 4) || !ensure(m_bSad, refs * 4) ||
        !ensure(m_bSad2, refs * 4) || !ensure(m_bMatches, refs * sizeof(FtMatch)))
        return false;
    const cl_int zero = 0;
    if (!ocl::checkStatus(cl().EnqueueWriteBuffer(q, m_bnMatches.mem, CL_TRUE, 0, 4, &zero, 0, nullptr, nullptr),
                          "EnqueueWriteBuffer(g_oclQueue, m_bnMatches, CL_TRUE, 0, 4, &zero, 0,NULL,NULL)") ||
        !ocl::checkStatus(cl().EnqueueWriteBuffer(q, m_bCurFts.mem, CL_FALSE, 0, size_t(nCur) * kFtBytes, pCur, 0,
                                                  nullptr, nullptr),
                          "EnqueueWriteBuffer(g_oclQueue, m_bCurFts, CL_FALSE, 0, nCur*SIZE_FT, pCur, 0,NULL,NULL)") ||
        !ocl::checkStatus(cl().EnqueueWriteBuffer(q, m_bRefFts.mem, CL_FALSE, 0, size_t(nRef) * kFtBytes, pRef, 0,
                                                  nullptr, nullptr),
                          "EnqueueWriteBuffer(g_oclQueue, m_bRefFts, CL_FALSE, 0, nRef*SIZE_FT, pRef, 0,NULL,NULL)"))
        return false;
    const cl_int nc = nCur;
    cl_int status = cl().SetKernelArg(m_kMatcher, 0, sizeof(cl_mem), &m_bRefFts.mem);
    status |= cl().SetKernelArg(m_kMatcher, 1, sizeof(cl_mem), &m_bCurFts.mem);
    status |= cl().SetKernelArg(m_kMatcher, 2, sizeof(cl_int), &nc);
    status |= cl().SetKernelArg(m_kMatcher, 3, sizeof(cl_mem), &m_bIndx.mem);
    status |= cl().SetKernelArg(m_kMatcher, 4, sizeof(cl_mem), &m_bSad.mem);
    status |= cl().SetKernelArg(m_kMatcher, 5, sizeof(cl_mem), &m_bSad2.mem);
    const cl_uint th = cl_uint(thD);
    status |= cl().SetKernelArg(m_kReducer, 0, sizeof(cl_mem), &m_bIndx.mem);
    status |= cl().SetKernelArg(m_kReducer, 1, sizeof(cl_mem), &m_bSad.mem);
    status |= cl().SetKernelArg(m_kReducer, 2, sizeof(cl_mem), &m_bSad2.mem);
    status |= cl().SetKernelArg(m_kReducer, 3, sizeof(cl_mem), &m_bMatches.mem);
    status |= cl().SetKernelArg(m_kReducer, 4, sizeof(cl_mem), &m_bnMatches.mem);
    status |= cl().SetKernelArg(m_kReducer, 5, sizeof(cl_uint), &th);
    if (!ocl::checkStatus(status, "SetKernelArg(m_kMatcher, ...)")) return false;
    const size_t globalSize = size_t(nRef);
    return ocl::checkStatus(cl().EnqueueNDRangeKernel(q, m_kMatcher, 1, nullptr, &globalSize, nullptr, 0, nullptr,
                                                      nullptr),
                            "EnqueueNDRangeKernel(g_oclQueue, m_kMatcher,1, NULL,&globalSize,NULL, 0,NULL,NULL)") &&
           ocl::checkStatus(cl().EnqueueNDRangeKernel(q, m_kReducer, 1, nullptr, &globalSize, nullptr, 0, nullptr,
                                                      nullptr),
                            "EnqueueNDRangeKernel(g_oclQueue, m_kReducer,1, NULL,&globalSize,NULL, 0,NULL,NULL)");
}

// The matches of the last set in reference order, at most capacity of them.
bool VisionAccOcl::oclReadMatches(FtMatch* pOut, int32_t capacity, int32_t* pCount)
{
    const cl_command_queue q = ocl::queue();
    cl_int n = 0;
    if (!ocl::checkStatus(cl().EnqueueReadBuffer(q, m_bnMatches.mem, CL_TRUE, 0, 4, &n, 0, nullptr, nullptr),
                          "EnqueueReadBuffer(g_oclQueue, m_bnMatches, CL_TRUE, 0, 4, &n, 0,NULL,NULL)") ||
        !ocl::checkStatus(cl().Finish(q), "Finish(g_oclQueue)"))
        return false;
    const size_t held = m_bMatches.size / sizeof(FtMatch);
    if (n < 0 || size_t(n) > held) return ocl::checkStatus(CL_INVALID_VALUE, "match count");
    m_staging.resize(size_t(n));
    if (n > 0 && !ocl::checkStatus(cl().EnqueueReadBuffer(q, m_bMatches.mem, CL_TRUE, 0, size_t(n) * sizeof(FtMatch),
                                                          m_staging.data(), 0, nullptr, nullptr),
                                   "EnqueueReadBuffer(g_oclQueue, m_bMatches, CL_TRUE, 0, n*sizeof(FtMatch), "
                                   "pMatches, 0,NULL,NULL)"))
        return false;
    // Work items append in any order: the model's order is that of the references.
    std::sort(m_staging.begin(), m_staging.end(), [](const FtMatch& a, const FtMatch& b) { return a.r < b.r; });
    const int32_t count = std::min(int32_t(n), std::max(capacity, 0));
    VQA_CHECK(count == 0 || pOut, "assertion of (pMatches) failed!");
    if (count > 0) std::memcpy(pOut, m_staging.data(), size_t(count) * sizeof(FtMatch));
    *pCount = count;
    return true;
}

void VisionAccOcl::hostMatching(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
                                const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA, int32_t nRefFtsA,
                                const FtPoint* pCurFtsB, int32_t nCurFtsB, const FtPoint* pRefFtsB, int32_t nRefFtsB,
                                int32_t thD)
{
    m_countA = matchLists(pRefFtsA, nRefFtsA, pCurFtsA, std::min(nCurFtsA, MaxCurFts), pMatchesA, maxMatchesA, thD);
    m_countB = pMatchesB ? matchLists(pRefFtsB, nRefFtsB, pCurFtsB, std::min(nCurFtsB, MaxCurFts), pMatchesB,
                                      maxMatchesB, thD)
                         : 0;
    m_hostMatched = true;
}

void VisionAccOcl::kickFtMatching(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
                                  const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA,
                                  int32_t nRefFtsA, const FtPoint* pCurFtsB, int32_t nCurFtsB,
                                  const FtPoint* pRefFtsB, int32_t nRefFtsB, int32_t thD)
{
    VQA_CHECK(m_kickedMatching == 0, "m_kickedMatching!=0: m_kickedMatching=%x, 0=%x", m_kickedMatching, 0);
    if (pMatchesB) {
        VQA_CHECK(pCurFtsB || nCurFtsB <= 0, "assertion of (pCurFtsB) failed!");
        VQA_CHECK(pRefFtsB || nRefFtsB <= 0, "assertion of (pRefFtsB) failed!");
    }
    m_reqA = pMatchesA;
    m_reqB = pMatchesB;
    m_capA = maxMatchesA;
    m_capB = maxMatchesB;
    m_countA = m_countB = 0;
    m_ranA = m_ranB = m_hostMatched = false;
    bool ok = ready();
    if (ok && nCurFtsA > 0 && nRefFtsA > 0) {
        ok = oclMatchSet(pCurFtsA, nCurFtsA, pRefFtsA, nRefFtsA, thD);
        m_ranA = ok;
    }
    if (ok && pMatchesB && nCurFtsB > 0 && nRefFtsB > 0) {
        if (m_ranA) ok = oclReadMatches(pMatchesA, maxMatchesA, &m_countA);
        m_ranA = false;
        ok = ok && oclMatchSet(pCurFtsB, nCurFtsB, pRefFtsB, nRefFtsB, thD);
        m_ranB = ok;
    }
    if (ok) ok = ocl::checkStatus(cl().Flush(ocl::queue()), "Flush(g_oclQueue)");
    if (!ok) {
        if (ready()) fail();
        hostMatching(pMatchesA, maxMatchesA, pMatchesB, maxMatchesB, pCurFtsA, nCurFtsA, pRefFtsA, nRefFtsA,
                     pCurFtsB, nCurFtsB, pRefFtsB, nRefFtsB, thD);
    }
    ++m_kickedMatching;
}

void VisionAccOcl::waitFtMatching(int32_t* pnMatchesA, int32_t* pnMatchesB)
{
    VQA_CHECK(m_kickedMatching != 0, "no FtMatching kicked");
    if (!m_hostMatched && (m_ranA || m_ranB)) {
        const bool ok = m_ranB ? oclReadMatches(m_reqB, m_capB, &m_countB) : oclReadMatches(m_reqA, m_capA, &m_countA);
        if (!ok) {
            // The device's results are lost: nothing is matched this time.
            fail();
            if (m_ranB) m_countB = 0; else m_countA = 0;
        }
    }
    if (pnMatchesA) *pnMatchesA = m_countA;
    if (pnMatchesB) *pnMatchesB = m_countB;
    m_ranA = m_ranB = m_hostMatched = false;
    --m_kickedMatching;
}

}  // namespace vqa

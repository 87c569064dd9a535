#include <cctype>
#include <cstdio>
#include <mutex>
#include <strings.h>

#include <string>

#include "Common/System/Logging.h"
#include "vqa/VisionAcc.h"
#include "vqa/VisionAccChecker.h"
#include "vqa/VisionAccExp.h"
#include "vqa/VisionAccModel.h"
#include "vqa/VisionAccNeon.h"
#include "vqa/VisionAccOcl.h"
#include "vqa/VqaDebug.h"

#define VQA_MODULE "../VisionAccSelect"

#ifndef TRELVO_VQA_REVISION
#define TRELVO_VQA_REVISION "unknown"
#endif

namespace vqa {

namespace {

const char* const kNames[12] = {"File", "Auto", "Fast", "Checker", "Model", "Driver",
                                "Ctrl", "Ocl",  "OclCpu", "Neon", "Exp",  "None"};
std::string g_iniFile = "vqa.ini";
bool g_android = false;

// The OpenCL back-end, or null (logged) when the library or the device is
// not there.
IVisionAcc* createOcl(bool cpu, bool quiet)
{
    if (!ocl::loaded() && !ocl::loadLib()) {
        if (!quiet) trelvo::logErrorText("ERROR: OCL not available");
        return nullptr;
    }
    VisionAccOcl* acc = new VisionAccOcl(cpu);
    acc->init();
    if (acc->ready()) return acc;
    delete acc;
    trelvo::logErrorText("ERROR: OCL not available");
    return nullptr;
}

void checkType(int type)
{
    VQA_CHECK(type >= 0 && type <= 11, "type=%d not in [0,LEN(names)-1]=[%d,%d]", type, 0, 11);
}

// The next run of non-blank characters, at most size - 1 kept; the rest of a
// longer run is skipped. False when the stream ends first.
bool readToken(std::FILE* in, char* token, size_t size)
{
    int ch;
    do ch = std::getc(in);
    while (ch != EOF && std::isspace(ch));
    if (ch == EOF) return false;
    size_t n = 0;
    for (; ch != EOF && !std::isspace(ch); ch = std::getc(in))
        if (n + 1 < size) token[n++] = char(ch);
    token[n] = 0;
    return true;
}

const char* buildText()
{
    return __DATE__ " " __TIME__ " gcc-" __VERSION__ " " TRELVO_VQA_REVISION;
}

}  // namespace

const char* visionAccTypeName(int type) { return type >= 0 && type <= 11 ? kNames[type] : "?"; }

Selection readSelection(std::FILE* in)
{
    Selection s{Selection::OK, None, false, {0}};
    if (!readToken(in, s.token, sizeof(s.token))) {
        s.status = Selection::EMPTY;
        return s;
    }
    char second[128];
    if (readToken(in, second, sizeof(second)) && second[0] == 'c') s.wrapInChecker = true;
    for (int t = 0; t < 12; ++t)
        if (strcasecmp(s.token, kNames[t]) == 0) {
            s.type = t;
            return s;
        }
    s.status = Selection::UNKNOWN;
    return s;
}

IVisionAcc* createVisionAcc(int type, IVisionAcc* pDut, IVisionAcc* pRef)
{
    checkType(type);
    VQA_CHECK(type == Checker, "type!=Checker: type=%d, Checker=%d", type, int(Checker));
    IVisionAcc* acc = new VisionAccChecker(pDut, pRef);
    acc->init();
    return acc;
}

IVisionAcc* createVisionAcc(int type, int fallback, IVisionAcc* pRef)
{
    checkType(type);
    bool wrap = false, fromFile = false;
    if (type == File) {
        const char* kIniFile = g_iniFile.c_str();
        if (std::FILE* in = std::fopen(kIniFile, "r")) {
            const Selection s = readSelection(in);
            std::fclose(in);
            if (s.status == Selection::EMPTY) {
                trelvo::logErrorText("ERROR: empty %s", kIniFile);
                return nullptr;
            }
            if (s.status == Selection::UNKNOWN) {
                trelvo::logErrorText("ERROR: unknown type: %s", s.token);
                return nullptr;
            }
            type = s.type;
            wrap = s.wrapInChecker;
            fromFile = true;
        } else {
            if (fallback == 0) {
                trelvo::logErrorText("ERROR: cannot open ini file %s", kIniFile);
                return nullptr;
            }
            checkType(fallback);
            type = fallback;
        }
    }
    IVisionAcc* acc = nullptr;
    switch (type) {
    case Auto:
        // The Android flavour prefers OpenCL when the library loads.
        if (g_android) acc = createOcl(false, true);
        if (!acc) acc = new VisionAccModel;
        break;
    case Model:
        acc = new VisionAccModel;
        break;
    case Fast:
        if (g_android) acc = createOcl(false, true);
        if (!acc) return nullptr;
        break;
    case None:
        return nullptr;
    case Ocl:
    case OclCpu:
        acc = createOcl(type == OclCpu, false);
        if (!acc) return nullptr;
        break;
    case Neon:
        acc = new VisionAccNeon;
        break;
    case Checker:
        if (fromFile) {
            // A checker needs a device under test and a reference object.
            trelvo::logErrorText("ERROR: assertion of (m_pRef) failed!");
            return nullptr;
        }
        return createVisionAcc(Checker, static_cast<IVisionAcc*>(nullptr), pRef);
    case Exp:
        acc = new VisionAccExp;
        break;
    default:
        trelvo::logErrorText("ERROR: type %d (%s) not implemented (yet) for this architecture", type, kNames[type]);
        return nullptr;
    }
    if (!dynamic_cast<VisionAccOcl*>(acc)) acc->init();
    if (!wrap) return acc;
    IVisionAcc* checker = new VisionAccChecker(acc, new VisionAccModel);
    checker->init();
    return checker;
}

void setAndroidFlavour(const char* root)
{
    g_android = root != nullptr;
    g_iniFile = g_android ? std::string(root) + "/sdcard/vqa.ini" : "vqa.ini";
    ocl::LoaderSettings loader;
    if (root) loader.root = root;
    ocl::setLoaderSettings(loader);
    setAndroidLog(g_android);
}

}  // namespace vqa

namespace trelvo {
namespace vision {

vqa::IVisionAcc* getVisionAcc()
{
    static std::once_flag once;
    static vqa::IVisionAcc* acc = nullptr;
    std::call_once(once, [] {
        acc = vqa::createVisionAcc(vqa::File, vqa::None, nullptr);
        if (acc) {
            vqa::logLine("Vqa", __LINE__, "created VQA.HAL (build: %s)", vqa::buildText());
        }
    });
    return acc;
}

}  // namespace vision
}  // namespace trelvo

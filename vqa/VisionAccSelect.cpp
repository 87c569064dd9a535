#include <cctype>
#include <cstdio>
#include <mutex>
#include <strings.h>

#include "Common/System/Logging.h"
#include "vqa/VisionAcc.h"
#include "vqa/VisionAccChecker.h"
#include "vqa/VisionAccExp.h"
#include "vqa/VisionAccModel.h"
#include "vqa/VqaDebug.h"

#define VQA_MODULE "../VisionAccSelect"

#ifndef TRELVO_VQA_REVISION
#define TRELVO_VQA_REVISION "unknown"
#endif

namespace vqa {

namespace {

const char* const kNames[12] = {"File", "Auto", "Fast", "Checker", "Model", "Driver",
                                "Ctrl", "Ocl",  "OclCpu", "Neon", "Exp",  "None"};
const char* const kIniFile = "vqa.ini";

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
    case Model:
        acc = new VisionAccModel;
        break;
    case Fast:
    case None:
        return nullptr;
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
    acc->init();
    if (!wrap) return acc;
    IVisionAcc* checker = new VisionAccChecker(acc, new VisionAccModel);
    checker->init();
    return checker;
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
            vqa::logLocation("Vqa", __LINE__);
            vqa::logMessage("created VQA.HAL (build: %s)\n", vqa::buildText());
            vqa::vqaFlush();
        }
    });
    return acc;
}

}  // namespace vision
}  // namespace trelvo

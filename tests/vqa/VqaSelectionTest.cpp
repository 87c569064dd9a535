// Each selection runs in a child process of its own, in a fresh working
// directory: the choice is made once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/VqaSelection.h"
#include "vqa/VisionAcc.h"
#include "vqa/VisionAccChecker.h"
#include "vqa/VisionAccExp.h"
#include "vqa/VisionAccModel.h"
#include "vqa/VisionAccNeon.h"
#include "vqa/VisionAccOcl.h"

using namespace vqa;

namespace {

// Names the concrete class behind the interface. A checker is described recursively, with the
// accelerator under test first and its reference second.
std::string describe(IVisionAcc* acc)
{
    if (!acc) return "null";
    if (auto* c = dynamic_cast<VisionAccChecker*>(acc)) return "checker(" + describe(c->m_pDut) + "," + describe(c->m_pRef) + ")";
    if (dynamic_cast<VisionAccExp*>(acc)) return "exp";
    if (dynamic_cast<VisionAccOcl*>(acc)) return "ocl";
    if (dynamic_cast<VisionAccNeon*>(acc)) return "neon";
    if (dynamic_cast<VisionAccModel*>(acc)) return "model";
    return "other";
}

// Selects in the child and prints "result=<what>"; then writes a vqa.ini
// naming the model and asks again: the answer must not change.
void selectAndReport(const char* ini)
{
    // The directory has to be in place before the first getVisionAcc call, since that call reads
    // vqa.ini and fixes the choice for the rest of the process.
    vqatest::enterSelectionDir(ini);
    IVisionAcc* acc = trelvo::vision::getVisionAcc();
    std::fprintf(stderr, "result=%s\n", describe(acc).c_str());
    if (std::FILE* f = std::fopen("vqa.ini", "w")) {
        std::fputs("model", f);
        std::fclose(f);
    }
    if (trelvo::vision::getVisionAcc() != acc) std::fprintf(stderr, "changed\n");
    std::fflush(stderr);
    // Leaves without running static destructors, so nothing they might print can get into the
    // output that is compared.
    std::_Exit(0);
}

// The line number and the build text are left open as patterns. The cases anchor their expressions
// with ^ and $, so a second creation line or a "changed" line makes them fail.
const std::string kCreated = "Vqa:[0-9]+: created VQA\\.HAL \\(build: [^\n]+\\)\n";

}  // namespace

TEST(VqaSelectionDeathTest, TheSelectionFileChoosesTheBackEndOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first word is matched without regard to case, and blanks or line breaks separate the
    // words. The checker mark in the second word counts only in lower case, so "model Checker"
    // gives the bare model. "none" and "fast" end in null without a message, while an empty file,
    // an unknown word and the unimplemented "file" each print an error first. "checker" as the
    // first word has no reference to compare with and fails that check.
    struct Case {
        const char* ini;
        std::string output;
    } cases[] = {
        {nullptr, "^result=null\n$"},
        {"model", "^" + kCreated + "result=model\n$"},
        {"  Auto\n", "^" + kCreated + "result=model\n$"},
        {"MODEL checker", "^" + kCreated + "result=checker\\(model,model\\)\n$"},
        {"model Checker", "^" + kCreated + "result=model\n$"},
        {"exp\nc", "^" + kCreated + "result=checker\\(exp,model\\)\n$"},
        {"Exp", "^" + kCreated + "result=exp\n$"},
        {"fast", "^result=null\n$"},
        {"none checker", "^result=null\n$"},
        {"file", "^ERROR: type 0 \\(File\\) not implemented \\(yet\\) for this architecture\nresult=null\n$"},
        {"neon", "^" + kCreated + "result=neon\n$"},
        {"Neon c", "^" + kCreated + "result=checker\\(neon,model\\)\n$"},
        {"", "^ERROR: empty vqa\\.ini\nresult=null\n$"},
        {" \n\t ", "^ERROR: empty vqa\\.ini\nresult=null\n$"},
        {"bogus model", "^ERROR: unknown type: bogus\nresult=null\n$"},
        {"checker", "^ERROR: assertion of \\(m_pRef\\) failed!\nresult=null\n$"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(selectAndReport(c.ini), testing::ExitedWithCode(0), c.output) << (c.ini ? c.ini : "(no file)");
}

TEST(VqaSelectionDeathTest, ALongTokenIsCutAndNeverOverrunsItsBuffer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string token(300, 'm');
    const std::string ini = token + " c";
    // Only the first 127 of the 300 characters are kept, and the error line shows exactly those.
    // The cut word is still an unknown type, so the result is null.
    EXPECT_EXIT(selectAndReport(ini.c_str()), testing::ExitedWithCode(0),
                "^ERROR: unknown type: " + std::string(127, 'm') + "\nresult=null\n$");
}

TEST(VqaSelectionDeathTest, RacingFirstCallsCreateOneAccelerator)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vqatest::enterSelectionDir("model");
            IVisionAcc* seen[4] = {};
            std::thread t[4];
            for (int i = 0; i < 4; ++i) t[i] = std::thread([&seen, i] { seen[i] = trelvo::vision::getVisionAcc(); });
            for (std::thread& th : t) th.join();
            const bool same = seen[0] && seen[0] == seen[1] && seen[1] == seen[2] && seen[2] == seen[3];
            std::fprintf(stderr, "same=%d\n", int(same));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^" + kCreated + "same=1\n$");
}

TEST(VqaSelectionDeathTest, DirectCreationAndItsChecks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Types are indices into a table of 12 names, so 12 is the first value out of range.
    EXPECT_VQA_REPORT(createVisionAcc(12, None), "type=12 not in \\[0,LEN\\(names\\)-1\\]=\\[0,11\\]");
    EXPECT_EXIT(
        {
            vqatest::enterSelectionDir(nullptr);
            IVisionAcc* m = createVisionAcc(File, Model);
            IVisionAcc* c = createVisionAcc(Checker, createVisionAcc(Exp, None), new VisionAccModel);
            std::fprintf(stderr, "%s %s\n", describe(m).c_str(), describe(c).c_str());
            IVisionAcc* none = createVisionAcc(File, 0);
            std::fprintf(stderr, "%s\n", describe(none).c_str());
            delete m;
            delete c;
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^model checker\\(exp,model\\)\nERROR: cannot open ini file vqa\\.ini\nnull\n$");
}

TEST(VqaSelection, TheReaderCutsTokensAndRecognisesTheCheckerMark)
{
    // The mark depends on the first letter of the second word alone: "cx" asks for the checker,
    // "C" does not. A third word is ignored. In "mod el" the first word is unknown, and its second
    // word is no mark either.
    struct Case {
        const char* text;
        Selection::Status status;
        int type;
        bool wrap;
    } cases[] = {{"model", Selection::OK, Model, false},     {"oclcpu c", Selection::OK, OclCpu, true},
                 {"NONE\ncx", Selection::OK, None, true},     {"model C", Selection::OK, Model, false},
                 {"", Selection::EMPTY, None, false},         {"mod el", Selection::UNKNOWN, None, false},
                 {"model\n\n\n checker extra", Selection::OK, Model, true}};
    for (const Case& c : cases) {
        std::string text = c.text;
        // fmemopen may refuse a buffer of size zero, so the empty text is read from an empty
        // temporary file.
        std::FILE* in = text.empty() ? std::tmpfile() : fmemopen(&text[0], text.size(), "r");
        const Selection s = readSelection(in);
        std::fclose(in);
        EXPECT_EQ(c.status, s.status) << c.text;
        // The type is compared only after a successful read, whereas the checker flag is compared
        // for each status.
        if (c.status == Selection::OK) {
            EXPECT_EQ(c.type, s.type) << c.text;
        }
        EXPECT_EQ(c.wrap, s.wrapInChecker) << c.text;
    }
}

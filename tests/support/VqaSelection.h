#ifndef TRELVO_TESTS_SUPPORT_VQASELECTION_H
#define TRELVO_TESTS_SUPPORT_VQASELECTION_H

// Helpers for tests of the vision accelerator. The accelerator is chosen once
// per process, so each selection runs in a child process of its own
// (a re-executed death-test child) in a fresh working directory.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vqatest {

// In the child: a new empty working directory (below the test's private
// TMPDIR, removed when the child exits) holding vqa.ini with the given
// text, or none for null. Standard output joins standard error, so that the
// death-test regex sees the layer's reports and log lines.
inline void enterSelectionDir(const char* ini)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vqa-sel-XXXXXX";
    if (!::mkdtemp(&pattern[0]) || ::chdir(pattern.c_str()) != 0) std::_Exit(3);
    if (ini) {
        std::FILE* f = std::fopen("vqa.ini", "w");
        if (!f) std::_Exit(3);
        std::fputs(ini, f);
        std::fclose(f);
    }
    std::fflush(stdout);
    ::dup2(2, 1);
}

inline void reportsToStderr()
{
    std::fflush(stdout);
    ::dup2(2, 1);
}

}  // namespace vqatest

// The statement must end the process through the layer's check report.
#define EXPECT_VQA_REPORT(statement, regex)                                                          \
    EXPECT_EXIT(                                                                                     \
        {                                                                                            \
            ::vqatest::reportsToStderr();                                                            \
            statement;                                                                               \
        },                                                                                           \
        ::testing::ExitedWithCode(1), regex)

#endif

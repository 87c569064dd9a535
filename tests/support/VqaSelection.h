#ifndef TRELVO_TESTS_SUPPORT_VQASELECTION_H
#define TRELVO_TESTS_SUPPORT_VQASELECTION_H

// Helpers for tests of the vision accelerator. The accelerator is chosen once
// per process, so each selection runs in a child process of its own
// (a re-executed death-test child) in a fresh working directory.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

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

// Runs the disabled test `test` of this executable in a child process whose
// working directory holds vqa.ini with the given text (none for null), with
// VQA_SCENARIO set to `scenario`. Returns the child's standard output and
// standard error ("" when it could not be started or did not end with 0).
inline std::string runChildTest(const std::string& test, const char* ini, const std::string& scenario)
{
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/vqa-child-XXXXXX";
    if (!::mkdtemp(&dir[0])) return "";
    if (ini) {
        std::FILE* f = std::fopen((dir + "/vqa.ini").c_str(), "w");
        if (!f) return "";
        std::fputs(ini, f);
        std::fclose(f);
    }
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=" + test;
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()),
                    const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
    std::vector<std::string> env{"VQA_SCENARIO=" + scenario};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("VQA_SCENARIO=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof(buf))) > 0;) out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 1;
    if (rc == 0) ::waitpid(pid, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

// The value of the line "@key=value" of a child's output ("" when missing).
inline std::string childValue(const std::string& output, const std::string& key)
{
    const std::string tag = "@" + key + "=";
    const size_t p = output.find(tag);
    if (p == std::string::npos) return "";
    const size_t end = output.find('\n', p);
    return output.substr(p + tag.size(), end == std::string::npos ? std::string::npos : end - p - tag.size());
}

inline std::string scenario()
{
    const char* s = std::getenv("VQA_SCENARIO");
    return s ? s : "";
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

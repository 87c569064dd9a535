// Pose logs without a file prefix go only to the private temp folder.
#include "TrackingManagerTestSupport.h"

#include "Common/FileSystem.h"
#include "Tracking/TrackingManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace trelvo {
namespace tracking {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

typedef ManagerTest PoseLoggerTempFolderTest;

TEST_F(PoseLoggerTempFolderTest, NoTempFolderMeansNoLogInsteadOfOneInTheCurrentFolder)
{
    // A regular file stands where the temp folder should be, so no folder can be created below it,
    // whatever rights the test runs with.
    const std::string blocker = folder + "not-a-folder";
    std::ofstream(blocker) << "x";
    const std::string cwd = folder + "cwd";
    fs::create_directories(cwd);
    // setenv may overwrite the text getenv returned, so savedTmp keeps a copy; saved later tells
    // just whether the variable existed.
    const char* saved = std::getenv("TMPDIR");
    const std::string savedTmp = saved ? saved : "";
    const fs::path savedCwd = fs::current_path();
    fs::current_path(cwd);
    ::setenv("TMPDIR", blocker.c_str(), 1);

    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(dummyCos("First", 1, 2, 3)).c_str()));
    ::testing::internal::CaptureStderr();
    manager.sensorCommand("addLogger", "PoseLogger");
    manager.sensorCommand("startLogging", "");
    TimedFrame timed(1.0);
    manager.processFrame(&timed.frame);
    manager.sensorCommand("stopLogging", "");
    const std::string log = ::testing::internal::GetCapturedStderr();

    // The variable and the current folder belong to the whole process, so both go back before the
    // checks. A TMPDIR that was unset is removed again, not left empty.
    if (saved)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    fs::current_path(savedCwd);

    // The empty folder shows that nothing was written as a fallback; the message shows that the
    // refusal was reported.
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_NE(log.find("Pose logging not started: the private temp folder cannot be used"), std::string::npos) << log;
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo

#include "TrackingManagerTestSupport.h"

#include "Common/Files/FileSystem.h"
#include "Tracking/Framework/DataLogger.h"
#include "Tracking/Framework/TrackingManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <unistd.h>

namespace trelvo {
namespace tracking {
namespace {

using namespace testing_support;

typedef ManagerTest TrackingManagerCommandTest;

const char* const POSE_HEADER =
    "# Pose data logged out of trelvoSDK, v1.0\n"
    "# ---------------------------------------\n"
    "# Description of each column:\n"
    "#   timestamp: image timestamp, given in seconds\n"
    "#   cosID:     1-based index of configured coordinate system(s) [0 means no configuration]\n"
    "#   tracked:   1 if frame could be tracked successfully, 0 if frame could not be tracked.\n"
    "#   rx,ry,rz:  rotation \"camera from world\" in axis times angle (use Rodrigues-formula to obtain 3x3 "
    "matrix).\n"
    "#   tx,ty,tz:  translation \"camera from world\", unit depends on tracking method.\n"
    "#   time: how many milliseconds the frame was processed (for all configured coses).\n"
    "timestamp\tcosID\ttracked\trx\try\trz\ttx\tty\ttz\ttime\n";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// A data line without its last field (the measured time), which must be a
// number in scientific notation.
std::string withoutTime(const std::string& line)
{
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos)
        return line;
    const std::string time = line.substr(tab + 1);
    EXPECT_NE(time.find('e'), std::string::npos) << line;
    EXPECT_EQ(time.find('.'), 1u) << line;
    return line.substr(0, tab);
}

std::vector<std::string> filesIn(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

TEST_F(TrackingManagerCommandTest, CommandsAreAnsweredBySensorOrBlank)
{
    struct Case {
        const char* label;
        bool loadDummy;
        const char* command;
        const char* parameter;
        const char* answer;
    };
    const Case cases[] = {
        {"no sensor", false, "getTransformationWorld", "", " "},
        {"no sensor, logger command", false, "addLogger", "PoseLogger", " "},
        {"no sensor, unload", false, "unloadCOS", "1", " "},
        {"dummy, unknown", true, "noSuchCommand", "", "Unknown Command"},
        {"dummy, logger command", true, "stopLogging", "", "Unknown Command"},
        {"dummy, own command", true, "getTransformationWorld", "", "1 0 0 1 0 1 0 2 0 0 1 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackingManager manager;
        if (c.loadDummy) {
            ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(dummyCos("D", 1, 2, 3)).c_str()));
        }
        EXPECT_EQ(manager.sensorCommand(c.command, c.parameter), c.answer);
    }
}

TEST_F(TrackingManagerCommandTest, UnloadCommandsFollowTheSensorsAnswer)
{
    struct Case {
        const char* label;
        bool confirm;
        const char* command;
        const char* parameter;
        std::vector<int> remaining;
    };
    const Case cases[] = {
        {"unload 2 confirmed", true, "unloadCOS", "2", {1, 3}},
        {"unload 2 refused", false, "unloadCOS", "2", {1, 2, 3}},
        {"unload of an index not held", true, "unloadCOS", "7", {1, 2, 3}},
        {"unload all confirmed", true, "unloadAllCOS", "all", {}},
        {"unload all refused", false, "unloadAllCOS", "all", {1, 2, 3}},
        {"other command", true, "unloadcos", "2", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        probe().tracked = {1, 2, 3};
        probe().confirmUnload = c.confirm;
        TrackingManager manager;
        ASSERT_TRUE(manager.setTrackingConfiguration(probeConfiguration(3).c_str()));
        TimedFrame first(1.0);
        manager.processFrame(&first.frame);
        ASSERT_EQ(manager.copyTrackingValues().size(), 3u);

        manager.sensorCommand(c.command, c.parameter);
        const std::map<int32_t, TrackingValues> values = manager.copyTrackingValues();
        std::vector<int> ids;
        for (const auto& entry : values)
            ids.push_back(entry.first);
        EXPECT_EQ(ids, c.remaining);
        for (int id = 1; id <= 3; ++id) {
            const bool kept = std::find(c.remaining.begin(), c.remaining.end(), id) != c.remaining.end();
            math::FMatrix pose(4, 4);
            std::string extra;
            EXPECT_EQ(manager.getCosPose(id, pose, extra), kept) << id;
        }
        // Unloaded coordinate systems come back when the sensor tracks them again
        // (no Connections), the others keep their indices.
        TimedFrame second(2.0);
        manager.processFrame(&second.frame);
        EXPECT_EQ(second.frame.getTrackingValues().size(), 3u);
        EXPECT_EQ(second.frame.getTrackingValues().at(3).coordinateSystemID, 3);
    }
}

TEST_F(TrackingManagerCommandTest, PoseLogLinesAreExact)
{
    const std::string quarterTurn =
        "<SensorCOS><SensorCosID>Turned</SensorCosID><Parameters><Pose>"
        "<Translation><X>1</X><Y>-2</Y><Z>0.5</Z></Translation>"
        "<Rotation><X>0</X><Y>0</Y><Z>0.70710678</Z><W>0.70710678</W></Rotation></Pose></Parameters></SensorCOS>";
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(
        dummyConfiguration(quarterTurn + dummyCos("Plain", 0, 0, 100)).c_str()));

    const std::string prefix = folder + "run7_";
    manager.sensorCommand("addLogger", "PoseLogger");
    manager.sensorCommand("startLogging", prefix);
    TimedFrame timed(2.5);
    manager.processFrame(&timed.frame);
    TimedFrame noImage(0.0);
    manager.clearSensor();
    manager.processFrame(&noImage.frame);
    manager.sensorCommand("stopLogging", "");
    manager.processFrame(&noImage.frame);  // not logged

    const std::string text = readFile(prefix + "poses.csv");
    ASSERT_EQ(text.compare(0, std::string(POSE_HEADER).size(), POSE_HEADER), 0) << text;
    const std::vector<std::string> all = lines(text);
    ASSERT_EQ(all.size(), 13u) << text;
    // rz is a quarter turn up to the rounding of the axis-angle conversion.
    std::string turned = withoutTime(all[10]);
    const std::string head = "2.5000000000000000e+00\t1\t1\t0.0000000000000000e+00\t0.0000000000000000e+00\t";
    const std::string tail = "\t1.0000000000000000e+00\t-2.0000000000000000e+00\t5.0000000000000000e-01";
    ASSERT_GT(turned.size(), head.size() + tail.size());
    EXPECT_EQ(turned.substr(0, head.size()), head);
    EXPECT_EQ(turned.substr(turned.size() - tail.size()), tail);
    const std::string rz = turned.substr(head.size(), turned.size() - head.size() - tail.size());
    EXPECT_EQ(rz.size(), 22u) << rz;
    EXPECT_EQ(rz.substr(0, 8), "1.570796") << rz;
    EXPECT_EQ(rz.substr(18), "e+00") << rz;
    EXPECT_EQ(withoutTime(all[11]),
              "2.5000000000000000e+00\t2\t1\t0.0000000000000000e+00\t0.0000000000000000e+00\t"
              "0.0000000000000000e+00\t0.0000000000000000e+00\t0.0000000000000000e+00\t1.0000000000000000e+02");
    EXPECT_EQ(all[12], "0.0000000000000000e+00\t0\t0\t0\t0\t0\t0\t0\t0\t0");
}

TEST_F(TrackingManagerCommandTest, TrackedColumnFollowsTheState)
{
    struct Case {
        ETRACKING_STATE state;
        int tracked;
    };
    const Case cases[] = {
        {ETS_TRACKING, 1},    {ETS_FOUND, 1},      {ETS_EXTRAPOLATED, 1}, {ETS_INITIALIZED, 1},
        {ETS_REGISTERED, 1},  {ETS_LOST, 0},       {ETS_NOT_TRACKING, 0}, {ETS_UNKNOWN, 0},
        {ETS_INITIALIZATION_FAILED, 0},
    };
    PoseLogger logger;
    logger.start(Path::fromUTF8((folder + "states_").c_str()));
    ASSERT_TRUE(logger.isLogging());
    TimedFrame timed(1.0);
    int id = 1;
    for (const Case& c : cases) {
        TrackingValues v;
        v.state = c.state;
        v.coordinateSystemID = id;
        timed.frame.getTrackingValues()[id++] = v;
    }
    logger.log(&timed.frame);
    logger.stop();
    EXPECT_FALSE(logger.isLogging());
    const std::vector<std::string> all = lines(readFile(folder + "states_poses.csv"));
    ASSERT_EQ(all.size(), 10u + (sizeof(cases) / sizeof(cases[0])));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        std::istringstream fields(all[10 + i]);
        std::string timestamp, cosId, tracked;
        std::getline(fields, timestamp, '\t');
        std::getline(fields, cosId, '\t');
        std::getline(fields, tracked, '\t');
        EXPECT_EQ(cosId, std::to_string(i + 1));
        EXPECT_EQ(tracked, std::to_string(cases[i].tracked)) << "state " << cases[i].state;
    }
}

TEST_F(TrackingManagerCommandTest, LoggerCommandsStartRestartAndRemove)
{
    TrackingManager manager;
    const std::string prefix = folder + "cmd_";
    const std::string file = prefix + "poses.csv";

    // The parameter is compared exactly.
    manager.sensorCommand("addLogger", "poselogger");
    manager.sensorCommand("startLogging", prefix);
    EXPECT_FALSE(common::fileExists(Path::fromUTF8(file.c_str()), false));

    manager.sensorCommand("addLogger", "PoseLogger");
    manager.sensorCommand("startLogging", prefix);
    TimedFrame timed(1.0);
    manager.processFrame(&timed.frame);
    manager.processFrame(&timed.frame);
    EXPECT_EQ(lines(readFile(file)).size(), 12u);

    // A second start truncates the same file and writes a fresh header.
    manager.sensorCommand("startLogging", prefix);
    manager.processFrame(&timed.frame);
    EXPECT_EQ(lines(readFile(file)).size(), 11u);

    // Loggers survive configuration changes.
    ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(dummyCos("D", 0, 0, 1)).c_str()));
    manager.processFrame(&timed.frame);
    EXPECT_EQ(lines(readFile(file)).size(), 12u);

    manager.sensorCommand("removeAllLoggers", "");
    manager.processFrame(&timed.frame);
    EXPECT_EQ(lines(readFile(file)).size(), 12u);
    manager.sensorCommand("startLogging", prefix + "again_");
    EXPECT_FALSE(common::fileExists(Path::fromUTF8((prefix + "again_poses.csv").c_str()), false));
}

TEST_F(TrackingManagerCommandTest, UnopenableLogFileWarnsAndStaysIdle)
{
    PoseLogger logger;
    ::testing::internal::CaptureStderr();
    logger.start(Path::fromUTF8((folder + "no/such/folder/").c_str()));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Warning: Could not open the pose log file '" + folder + "no/such/folder/poses.csv'\n");
    EXPECT_FALSE(logger.isLogging());
    TimedFrame timed(1.0);
    logger.log(&timed.frame);

    // A link at the file's name is not followed.
    const std::string target = folder + "target.txt";
    writeFile(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), (folder + "link_poses.csv").c_str()), 0);
    ::testing::internal::CaptureStderr();
    logger.start(Path::fromUTF8((folder + "link_").c_str()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(logger.isLogging());
    EXPECT_EQ(readFile(target), "keep");
}

TEST_F(TrackingManagerCommandTest, EmptyPrefixUsesOnlyThePrivateTempFolder)
{
    // Restores TMPDIR and the current folder however the test ends.
    struct Restore {
        Restore() : hadTmp(std::getenv("TMPDIR") != nullptr), tmp(hadTmp ? std::getenv("TMPDIR") : "")
        {
            char buffer[4096];
            if (getcwd(buffer, sizeof(buffer)))
                cwd = buffer;
        }
        ~Restore()
        {
            if (hadTmp)
                setenv("TMPDIR", tmp.c_str(), 1);
            else
                unsetenv("TMPDIR");
            if (!cwd.empty() && chdir(cwd.c_str()) != 0)
                ADD_FAILURE() << "could not return to " << cwd;
        }
        bool hadTmp;
        std::string tmp;
        std::string cwd;
    } restore;
    ASSERT_FALSE(restore.cwd.empty());

    struct Case {
        const char* label;
        bool usableTemp;
    };
    const Case cases[] = {{"private temp folder", true}, {"no temp folder", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string base = folder + (c.usableTemp ? "tmp" : "tmpfile");
        if (c.usableTemp) {
            ASSERT_TRUE(common::createDirectories(Path::fromUTF8(base.c_str())));
        } else {
            writeFile(base, "not a folder");
        }
        const std::string work = folder + "cwd-" + (c.usableTemp ? "a" : "b") + "/";
        ASSERT_TRUE(common::createDirectories(Path::fromUTF8(work.c_str())));
        setenv("TMPDIR", base.c_str(), 1);
        ASSERT_EQ(chdir(work.c_str()), 0);

        TrackingManager manager;
        manager.sensorCommand("addLogger", "PoseLogger");
        ::testing::internal::CaptureStderr();
        manager.sensorCommand("startLogging", "");
        const std::string log = ::testing::internal::GetCapturedStderr();
        manager.sensorCommand("stopLogging", "");

        if (!c.usableTemp) {
            // Never into the current folder: no log, and an error line says why.
            EXPECT_TRUE(filesIn(work, "_poses.csv").empty());
            EXPECT_NE(log.find("Pose logging not started: the private temp folder cannot be used"),
                      std::string::npos)
                << log;
            ASSERT_EQ(chdir(restore.cwd.c_str()), 0);
            continue;
        }
        const std::string expectedFolder = base + "/trelvo-" + std::to_string(geteuid()) + "/";
        const std::vector<std::string> logs = filesIn(expectedFolder, "_poses.csv");
        ASSERT_EQ(logs.size(), 1u) << expectedFolder;
        const std::string stamp = logs[0].substr(0, logs[0].size() - std::string("_poses.csv").size());
        EXPECT_GT(std::stoll(stamp), 1600000000LL);
        EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
        if (c.usableTemp) {
            EXPECT_TRUE(filesIn(work, "_poses.csv").empty());
        }
        ASSERT_EQ(chdir(restore.cwd.c_str()), 0);
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo

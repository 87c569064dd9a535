/*
 * Checks which messages the log prints at each level, to which stream and in what form. Errors and
 * warnings go to stderr, info goes to stdout, and one process-wide level decides what gets
 * through. The fixture saves that level before each test and restores it afterwards, so tests may
 * change it freely. Output is collected by running a callback with both streams captured.
 */
#include "Common/System/Logging.h"

#include <trelvo/ITrelvoSDK.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Read before main(), before any test can change the level.
const int g_initialLevel = trelvo::getLogLevel();

class LoggingTest : public testing::Test {
protected:
    void SetUp() override { saved_ = trelvo::getLogLevel(); }
    void TearDown() override { trelvo::setGlobalLogLevel(saved_); }

    struct Output {
        std::string out;
        std::string err;
    };

    // Reads the streams as soon as emit returns, so any thread that emit starts must be joined
    // inside it, or its output may be missed.
    template <class F>
    static Output capture(F emit)
    {
        CaptureStdout();
        CaptureStderr();
        emit();
        Output o;
        o.err = GetCapturedStderr();
        o.out = GetCapturedStdout();
        return o;
    }

private:
    int saved_ = 1;
};

}  // namespace

TEST_F(LoggingTest, InitialLevelIsWarning)
{
    // Uses the value taken before main, so the result does not depend on the order in which the
    // tests run.
    EXPECT_EQ(g_initialLevel, static_cast<int>(trelvo::ELL_WARNING));
}

TEST_F(LoggingTest, LevelDecidesWhatIsPrinted)
{
    struct Case {
        int level;
        bool errors;
        bool info;
    };
    // Levels outside 0 to 2 act like the nearest end: -3 prints everything, as 0 does, and 7
    // prints nothing, as 2 does.
    const Case cases[] = {
        {-3, true, true}, {0, true, true}, {1, true, false}, {2, false, false}, {7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        trelvo::setGlobalLogLevel(c.level);
        // logErrorText fills in its arguments like the others but adds no "ERROR: " prefix;
        // logInfo has none either.
        Output o = capture([] {
            trelvo::logError("Could not open %s", "a.xml");
            trelvo::logWarning("%d frames dropped", 3);
            trelvo::logErrorText("plain %s", "text");
            trelvo::logInfo("loaded %s", "scene");
        });
        EXPECT_EQ(o.err, c.errors ? "ERROR: Could not open a.xml\nWarning: 3 frames dropped\nplain text\n" : "");
        EXPECT_EQ(o.out, c.info ? "loaded scene\n" : "");
    }
}

TEST_F(LoggingTest, SetLogLevelStoresAnyValue)
{
    // Numbers without a named level are stored as given, not clamped, so getLogLevel returns -1 or
    // 1000 unchanged.
    const int values[] = {trelvo::ELL_INFO, trelvo::ELL_WARNING, 2, -1, 1000};
    for (int v : values) {
        trelvo::ITrelvoSDK::setLogLevel(static_cast<trelvo::ELOG_LEVEL>(v));
        EXPECT_EQ(trelvo::getLogLevel(), v);
    }

    // Shows that the SDK setter controls the same level that the log functions consult.
    trelvo::ITrelvoSDK::setLogLevel(trelvo::ELL_INFO);
    Output o = capture([] { trelvo::logInfo("visible"); });
    EXPECT_EQ(o.out, "visible\n");

    trelvo::ITrelvoSDK::setLogLevel(static_cast<trelvo::ELOG_LEVEL>(2));
    o = capture([] { trelvo::logError("hidden"); });
    EXPECT_EQ(o.err, "");
}

TEST_F(LoggingTest, LongAndOutsideTextIsPrintedWhole)
{
    trelvo::setGlobalLogLevel(0);
    // Long enough to expose a fixed buffer that cuts messages off.
    const std::string longText(5000, 'x');
    // Passed as an argument, percent signs must come out unchanged; formatting the text a second
    // time would misread %s and %n.
    const std::string outside = "100% %s %n";
    Output o = capture([&] {
        trelvo::logError("%s", longText.c_str());
        trelvo::logInfo("%s", outside.c_str());
        trelvo::logWarning("%s", "");
    });
    EXPECT_EQ(o.err, "ERROR: " + longText + "\nWarning: \n");
    EXPECT_EQ(o.out, outside + "\n");
}

TEST(LibraryStatics, VersionText)
{
    trelvo::stlcompat::String v = trelvo::ITrelvoSDK::getVersion();
    EXPECT_TRUE(v == "trelvo SDK v6.0.1");
    EXPECT_EQ(v.length(), 17u);
}

TEST_F(LoggingTest, LevelChangesWhileOtherThreadsLog)
{
    // Each message tests the level once, so every line is whole whatever the level does.
    trelvo::setGlobalLogLevel(1);
    Output o = capture([] {
        std::thread writer([] {
            for (int i = 0; i < 200; ++i)
                trelvo::logWarning("line %d", i);
        });
        // Switches between printing warnings and silence. How many lines get through depends on
        // timing, so only the form of each line is checked below.
        for (int i = 0; i < 200; ++i)
            trelvo::ITrelvoSDK::setLogLevel(static_cast<trelvo::ELOG_LEVEL>(i % 2 ? 1 : 2));
        // Joining inside the callback makes sure that the last lines are written before capturing
        // ends.
        writer.join();
    });
    std::istringstream lines(o.err);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_EQ(line.rfind("Warning: line ", 0), 0u) << line;
}

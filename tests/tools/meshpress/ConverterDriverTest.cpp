// The program's command line, log and exit codes, run as a process.
#include "MeshpressTestSupport.h"

#include "tools/meshpress/ConverterDriver.h"
#include "tools/meshpress/ConverterLog.h"

#include <gtest/gtest.h>

namespace {

using namespace meshpresstest;

// Runs meshpress in a fresh temporary folder and compares its exit status, both output streams and
// the files it leaves. Since a process status keeps only the low eight bits, the negative exit
// codes show up here as 256 minus their amount. The log file is the main witness: its lines tell
// how far a conversion got, and missing lines prove that a later step was not reached. The last
// test calls runConverter inside the test process instead, so that it can pass in a device factory
// that fails. The usage text below is compared as a whole, so each space and tab in it counts.
const char* const kUsage =
    "\n\nFBX+DAE+OBJ+DXF model file converter (version 1.1.2     )\n\n"
    " Example usage: \n"
    "   convert to tfbx: meshpress modelXYZ.fbx\n"
    "                    meshpress modelXYZ.fbx optionalOutputPath\n"
    "\t\t\ton success the output will be modelXYZ.tfbx\n\n"
    " Exit codes: 0 done, -1 no model given or too many parameters, -2 not FBX, DAE, OBJ or DXF,\n"
    "             -3 converter not initialized, -4 model not readable, refused or not imported,\n"
    "             -5 output folder, tfbx or zip not written (the shell sees them modulo 256)\n\n";

// One triangle with three corners, which is why the export lines below report 3 vtx.
const char* const kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";

TEST(ConverterDriver, NoModelPrintsTheUsageAndExitsWithMinusOneWithoutLog)
{
    TempFolder dir;
    const RunResult r = runMeshpress({}, dir.path);
    // Exit code -1 arrives as 256 - 1 = 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR: Too few parameters.\n");
    // The usage goes to standard output and only the error line to standard error.
    EXPECT_EQ(r.out, kUsage);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(ConverterDriver, AFileOfAnotherExtensionIsLoggedAndExitsWithMinusTwo)
{
    TempFolder dir;
    writeText(dir.file("notes.txt"), "hello");
    const RunResult r = runMeshpress({"notes.txt"}, dir.path);
    EXPECT_EQ(r.status, 254);
    // The log takes the model's name with the extension replaced, so notes.txt gives notes.log
    // even though the file is refused.
    const std::vector<std::string> log = lines(readText(dir.file("notes.log")));
    const std::vector<std::string> expected = {
        "meshpress version 1.1.2     ",
        "FBX conversion log of notes.txt",
        "",
        "Log file output: notes.log",
        "TFBX output directory: ",
        "Error: given file is no FBX, DAE, OBJ or DXF (according to extension).",
    };
    // Comparing the whole list also proves that nothing is logged after the refusal, such as the
    // start of an import.
    EXPECT_EQ(log, expected);
    // Every log line is echoed on the console.
    EXPECT_EQ(lines(r.out), expected);
    EXPECT_EQ(r.err, "");
}

TEST(ConverterDriver, AModelThatCannotBeReadExitsWithMinusFour)
{
    TempFolder dir;
    // The extension is accepted, so the run gets past the check for -2 and fails only in the
    // import, with -4 (252).
    writeText(dir.file("broken.fbx"), "this is not a model at all");
    const RunResult r = runMeshpress({"broken.fbx"}, dir.path);
    EXPECT_EQ(r.status, 252);
    const std::string log = readText(dir.file("broken.log"));
    // Only the prefix of the importer's message is checked; the words after it are left open.
    EXPECT_NE(log.find("file import started...\nFBX error: "), std::string::npos) << log;
    EXPECT_NE(log.find("\nError: could not import given fbx file.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("file import done."), std::string::npos);
    EXPECT_FALSE(exists(dir.file("broken.zip")));
}

TEST(ConverterDriver, ABareModelNameConvertsIntoTheWorkingFolder)
{
    TempFolder dir;
    writeText(dir.file("robot.dae"), skinnedColumnDae(""));
    const RunResult r = runMeshpress({"robot.dae"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* name : {"robot.log", "robot.tfbx", "robot.zip"})
        EXPECT_TRUE(exists(dir.file(name))) << name;
    const std::vector<std::string> log = lines(readText(dir.file("robot.log")));
    ASSERT_GE(log.size(), 12u);
    EXPECT_EQ(log[0], "meshpress version 1.1.2     ");
    EXPECT_EQ(log[1], "FBX conversion log of robot.dae");
    EXPECT_EQ(log[3], "Log file output: robot.log");
    EXPECT_EQ(log[4], "TFBX output directory: ");
    EXPECT_EQ(log[5], "file import started...");
    EXPECT_EQ(log[6], "file import done.");
    EXPECT_EQ(log[7], "");
    EXPECT_EQ(log[8], "found following animation name(s) during import:");
    // The name and the frame range are each preceded by a tab, and the range is the take's loop on
    // the frame line.
    EXPECT_EQ(log[9], "\twalk\t(frames 0-30)");
    EXPECT_EQ(log[10], "");
    EXPECT_EQ(log[11], "");
    EXPECT_EQ(log[12], "file export started...");
    EXPECT_EQ(log.back(), "file export done.");
}

TEST(ConverterDriver, OutputFolderAndExtensionCaseAndTooManyParameters)
{
    TempFolder dir;
    std::filesystem::create_directory(dir.file("models"));
    std::filesystem::create_directory(dir.file("out"));
    // The mixed-case extension must be recognized, and it must be cut off as well: the outputs are
    // named scene, not scene.Obj.
    writeText(dir.file("models/scene.Obj"), kTriangleObj);

    // With an output folder the outputs go there, named after the model.
    RunResult r = runMeshpress({"models/scene.Obj", "out/"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(exists(dir.file("out/scene.log")));
    EXPECT_TRUE(exists(dir.file("out/scene.tfbx")));
    EXPECT_TRUE(exists(dir.file("out/scene.zip")));
    // The log repeats the output folder as it was given, trailing slash included.
    EXPECT_NE(readText(dir.file("out/scene.log")).find("TFBX output directory: out/\n"), std::string::npos);

    // One argument more: error and usage, exit -1, nothing written anywhere.
    std::filesystem::remove_all(dir.file("out"));
    // With the folder removed beforehand, its absence after the run shows that the arguments are
    // refused before any output folder is made.
    r = runMeshpress({"models/scene.Obj", "out/", "extra"}, dir.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR: Too many parameters.\n");
    EXPECT_EQ(r.out, kUsage);
    EXPECT_FALSE(exists(dir.file("out")));
    // A default-made iterator marks the end, so this counts the folder's entries: the model alone,
    // with no log beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("models")), {}), 1);
}

TEST(ConverterDriver, AMissingOutputFolderIsMadeOrNamedInOneLine)
{
    TempFolder dir;
    writeText(dir.file("tri.obj"), kTriangleObj);
    // Neither "new" nor "new/deeper" exists yet, so both levels have to be made.
    RunResult r = runMeshpress({"tri.obj", "new/deeper/"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* name : {"new/deeper/tri.log", "new/deeper/tri.tfbx", "new/deeper/tri.zip"})
        EXPECT_TRUE(exists(dir.file(name))) << name;

    // Below a plain file no folder can be made: one line, exit -5, no output.
    writeText(dir.file("plain"), "x");
    r = runMeshpress({"tri.obj", "plain/out/"}, dir.path);
    EXPECT_EQ(r.status, 251);
    // Nothing is echoed on the console either, since the run stops before the first log line.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    // rfind with position 0 matches only at the start of the text; the system's reason after the
    // colon is left open.
    EXPECT_EQ(r.err.rfind("ERROR: The output folder plain/out/ does not exist and cannot be created: ", 0), 0u) << r.err;
    // Here the path itself exists but is a plain file, which gets a message of its own with the
    // same exit code.
    r = runMeshpress({"tri.obj", "plain"}, dir.path);
    EXPECT_EQ(r.status, 251);
    EXPECT_EQ(r.err, "ERROR: The output folder plain is not a folder.\n");
}

TEST(ConverterDriver, AModelThatIsMissingOrBrokenIsNamedWithTheReason)
{
    TempFolder dir;
    RunResult r = runMeshpress({"gone.obj"}, dir.path);
    EXPECT_EQ(r.status, 252);
    std::string log = readText(dir.file("gone.log"));
    EXPECT_NE(log.find("\nError: cannot read the model file gone.obj: No such file or directory.\n"), std::string::npos)
        << log;
    // A missing file is noticed before the import starts, yet the log is already open and names
    // the reason.
    EXPECT_EQ(log.find("file import started"), std::string::npos) << log;

    // The import's failure names the kind of file it was.
    const char noise[] = "\x01\x02garbage\xff\xfe";
    // The length is given explicitly and leaves out the closing null of the array, so the file
    // holds just the noise bytes.
    writeText(dir.file("noise.obj"), std::string(noise, sizeof noise - 1));
    r = runMeshpress({"noise.obj"}, dir.path);
    EXPECT_EQ(r.status, 252) << r.out;
    log = readText(dir.file("noise.log"));
    // The message says obj here, where the broken FBX file above gives fbx: the kind follows the
    // extension.
    EXPECT_NE(log.find("\nError: could not import given obj file.\n"), std::string::npos) << log;
}

TEST(ConverterDriver, StaticModelsListNoAnimationAndDxfConverts)
{
    TempFolder dir;
    // One 3DFACE quad: two triangles on four corners.
    writeText(dir.file("plate.dxf"),
              "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n0.0\n31\n0.0\n"
              "12\n1.0\n22\n1.0\n32\n0.0\n13\n0.0\n23\n1.0\n33\n0.0\n0\nENDSEC\n0\nEOF\n");
    const RunResult r = runMeshpress({"plate.dxf"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string log = readText(dir.file("plate.log"));
    // The dummy take of a static model is not listed: two blank lines follow the import.
    EXPECT_NE(log.find("file import done.\n\n\nfile export started...\n"), std::string::npos) << log;
    // The two triangles share two corners, so 4 vertices are written rather than 2 * 3 = 6.
    EXPECT_NE(log.find("writing tfbx file done. [1 mesh][4 vtx]\n"), std::string::npos) << log;
    EXPECT_TRUE(exists(dir.file("plate.tfbx")));
}

TEST(ConverterDriver, AnExportThatCannotBeWrittenExitsWithMinusFiveAndReportsNoSuccess)
{
    TempFolder dir;
    writeText(dir.file("tri.obj"), kTriangleObj);
    // A folder stands where the tfbx file would go.
    std::filesystem::create_directories(dir.file("out/tri.tfbx"));
    // The folder "out" itself is usable, so the log can be written there and only the tfbx file
    // fails.
    const RunResult r = runMeshpress({"tri.obj", "out/"}, dir.path);
    EXPECT_EQ(r.status, 251) << r.out;
    const std::string log = readText(dir.file("out/tri.log"));
    // The counts of meshes and vertices are reported for a failed export too, so the words "done"
    // and "failed" are what tells the two apart.
    EXPECT_NE(log.find("Error: failed to write out/tri.tfbx\nwriting tfbx file failed. [1 mesh][3 vtx]\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("writing tfbx file done."), std::string::npos) << log;
    // The closing line has to report the failure as well, not just the line of the single file.
    EXPECT_EQ(lines(log).back(), "file export failed.");
    EXPECT_NE(r.out.find("writing tfbx file failed."), std::string::npos);
}

TEST(ConverterDriver, ALogFileThatCannotBeOpenedIsReportedOnce)
{
    TempFolder dir;
    writeText(dir.file("tri.obj"), kTriangleObj);
    // The log's own name is taken by a folder.
    std::filesystem::create_directories(dir.file("out/tri.log"));
    const RunResult r = runMeshpress({"tri.obj", "out/"}, dir.path);
    // A log that cannot be opened does not stop the conversion: the run still ends with 0 and the
    // console gets the log lines.
    EXPECT_EQ(r.status, 0) << r.out;
    // The exact comparison proves that the message comes once and not again for every line logged.
    EXPECT_EQ(r.err, "Failed to open log file out/tri.log\n");
    EXPECT_NE(r.out.find("writing tfbx file done. [1 mesh][3 vtx]"), std::string::npos) << r.out;
}

TEST(ConverterDriver, ADeviceThatCannotBeMadeExitsWithMinusThree)
{
    TempFolder dir;
    // The full path is needed because runConverter works in the test's own process, whose working
    // folder is not the temporary one. The log is then expected beside the model.
    const std::string model = dir.file("tri.obj");
    writeText(model, kTriangleObj);
    meshpress::pauseMilliseconds = 0;
    const char* argv[] = {"meshpress", model.c_str()};
    // Keeps the echoed log lines out of the test program's own output; the capture has to be ended
    // by the matching call after the run.
    testing::internal::CaptureStdout();
    const int code = meshpress::runConverter(2, argv, []() -> vela::IEngineDevice* { return nullptr; });
    testing::internal::GetCapturedStdout();
    // The direct call returns the code itself. The masked value is what a shell would see: 256 - 3
    // = 253.
    EXPECT_EQ(code, -3);
    EXPECT_EQ(code & 0xFF, 253);
    const std::vector<std::string> log = lines(readText(dir.file("tri.log")));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Error: couldn't initialize converter.");
}

}  // namespace

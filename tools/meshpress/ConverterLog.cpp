/*
 * Sends each message to standard output and, when a log path is set, to the log file as well, and
 * holds the settings that the driver and the export share. The log file is opened and closed again
 * for each line, so the lines written so far have left the program even if a conversion ends
 * abruptly.
 */
#include "tools/meshpress/ConverterLog.h"

#include "Common/Files/FileSystem.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace meshpress {

const char* const converterVersion = "1.1.2     ";

trelvo::Path outputFolder;
trelvo::Path outputBasePath;
trelvo::Path logFilePath;
int pauseMilliseconds = 1000;

namespace {

// The log file that could not be opened last (reported once).
trelvo::Path failedLogFile;

}  // namespace

void writeLog(const std::string& message, bool newFile)
{
    std::ofstream stream;
    // logFilePath and failedLogFile both start empty, so a line written before a log path is set
    // goes to standard output without a failure report.
    if (!logFilePath.empty())
        trelvo::common::openOutputFileStream(stream, logFilePath,
                                         newFile ? std::ios_base::trunc : std::ios_base::app);
    if (stream.is_open() && stream.good()) {
        stream << message << std::endl;
    } else if (!failedLogFile.equals(logFilePath, false)) {
        // Once per log file: the lines still reach standard output.
        std::fprintf(stderr, "Failed to open log file %s\n", logFilePath.asFSEncoding().c_str());
        failedLogFile = logFilePath;
    }
    // Written by length and not as a format string, so a percent sign in a file name prints as it
    // is.
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printUsage()
{
    std::printf("\n\nFBX+DAE+OBJ+DXF model file converter (version %s)\n\n", converterVersion);
    std::printf(" Example usage: \n");
    std::printf("   convert to tfbx: meshpress modelXYZ.fbx\n");
    std::printf("                    meshpress modelXYZ.fbx optionalOutputPath\n");
    std::printf("\t\t\ton success the output will be modelXYZ.tfbx\n\n");
    std::printf(" Exit codes: 0 done, -1 no model given or too many parameters, -2 not FBX, DAE, OBJ or DXF,\n"
                "             -3 converter not initialized, -4 model not readable, refused or not imported,\n"
                "             -5 output folder, tfbx or zip not written (the shell sees them modulo 256)\n\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
}

}  // namespace meshpress

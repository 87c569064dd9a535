#ifndef MESHPRESS_CONVERTERLOG_H
#define MESHPRESS_CONVERTERLOG_H

// The converter's program-wide settings and its log writer: every line goes
// to the log file and to standard output.

#include <trelvo/Path.h>

#include <string>

namespace meshpress {

// The version number followed by five blanks.
extern const char* const converterVersion;

// Folder that receives the outputs; the outputs are outputBasePath plus
// ".log", ".tfbx" and ".zip".
extern trelvo::Path outputFolder;
extern trelvo::Path outputBasePath;
extern trelvo::Path logFilePath;

// Appends the line to the log file (a new file when newFile is set), then
// echoes it on standard output. A log file that cannot be opened is reported
// on standard error; the line still reaches standard output.
void writeLog(const std::string& message, bool newFile = false);

// The usage text on standard output, then a pause of one second.
void printUsage();

// Pause used after the usage text and at the end of a conversion; tests may
// shorten it.
extern int pauseMilliseconds;

}  // namespace meshpress

#endif

#ifndef TRELVO_VQA_VQADEBUG_H
#define TRELVO_VQA_VQADEBUG_H

// The accelerator layer's debug module: printing to standard output, a
// bounded formatter and the check report. A failed check prints
// "\n<module>:<line>: <message>\n", flushes and ends the process with exit
// code 1; only a bug in the layer's callers reaches one.

namespace vqa {

void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vqaFlush();
// Formats into the module's 1024-character buffer (a longer text is a failed
// check) and returns it.
const char* vqaFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports and ends the process when message is not null; a check failing
// while a report is being made does nothing.
void vqaCheck(const char* message, const char* module, int line);
// The location prefix of the layer's reports: "<module>:<line>: ".
void logLocation(const char* module, int line);
// One trace line "<module>:<line>: <text>": the text through logMessage, then
// "\n" through logMessage, then vqaFlush.
void logLine(const char* module, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The Android flavour's log: logMessage prints with vprintf when the
// environment variable ANDROID_PRINTF is "1" (read once), else it sends each
// text not starting with a line end to the system log at debug priority
// under the tag "VQA" (here: standard error, "D/VQA: <text>" and a line end).
// Off (plain vprintf) unless switched on.
void setAndroidLog(bool on);
bool usePrintf();

}  // namespace vqa

// Ends the process with the formatted message unless cond holds.
#define VQA_CHECK(cond, ...)                                                  \
    do {                                                                      \
        if (!(cond)) ::vqa::vqaCheck(::vqa::vqaFormat(__VA_ARGS__), VQA_MODULE, __LINE__); \
    } while (0)

#endif

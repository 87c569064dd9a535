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

}  // namespace vqa

// Ends the process with the formatted message unless cond holds.
#define VQA_CHECK(cond, ...)                                                  \
    do {                                                                      \
        if (!(cond)) ::vqa::vqaCheck(::vqa::vqaFormat(__VA_ARGS__), VQA_MODULE, __LINE__); \
    } while (0)

#endif

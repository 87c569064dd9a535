#ifndef MESHPRESS_CONVERTERDRIVER_H
#define MESHPRESS_CONVERTERDRIVER_H

// The converter's command line: meshpress <model> [outputFolder].

namespace vela {
class IEngineDevice;
}

namespace meshpress {

enum ExitCode {
    EXIT_DONE = 0,
    EXIT_TOO_FEW_PARAMETERS = -1,
    // More than a model and an output folder: nothing is converted.
    EXIT_TOO_MANY_PARAMETERS = -1,
    EXIT_UNSUPPORTED_EXTENSION = -2,
    EXIT_NO_DEVICE = -3,
    // The model cannot be read, is above the converter's budget or cannot be
    // imported.
    EXIT_IMPORT_FAILED = -4,
    // The output folder cannot be made, or the tfbx file or the ZIP package
    // could not be written completely.
    EXIT_EXPORT_FAILED = -5,
};

// Makes the engine device (null video driver) the converter runs on.
typedef vela::IEngineDevice* (*DeviceFactory)();
vela::IEngineDevice* createConverterDevice();

// The whole conversion; the arguments are UTF-8, argv[0] the program.
int runConverter(int argc, const char* const* argv, DeviceFactory makeDevice = &createConverterDevice);

}  // namespace meshpress

#endif

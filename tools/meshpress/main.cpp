// meshpress <model.fbx|.dae|.obj|.dxf> [outputFolder]
#include "tools/meshpress/ConverterDriver.h"

// The driver's return value becomes the exit code of the process.
int main(int argc, char** argv)
{
    return meshpress::runConverter(argc, argv);
}

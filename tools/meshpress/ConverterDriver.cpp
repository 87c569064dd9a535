/*
 * Runs one conversion from the command line to the exit code. runConverter checks the arguments,
 * derives the output and log paths, and turns the model away on a wrong extension, an unreadable
 * file or a failed budget check before an engine device exists. It then has the scene manager
 * import the file, puts the mesh on a scene node and hands that node to exportConvertedMesh. The
 * paths are program-wide variables shared with the log and the export, so they must be set before
 * the first writeLog. Once the device exists, the later exits drop it.
 */
#include "tools/meshpress/ConverterDriver.h"

#include "tools/meshpress/CFBXMeshFileLoaderWorking.h"
#include "tools/meshpress/ConverterLog.h"
#include "tools/meshpress/ExportConvertedMesh.h"
#include "tools/meshpress/ModelBudget.h"

#include "Common/Files/FileSystem.h"

#include "engine/IEngineDevice.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/skinned/CSkinnedMesh.h"
#include "engine/vela.h"

#include <trelvo/Path.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace meshpress {

namespace {

std::string fsText(const trelvo::Path& p)
{
    return std::string(p.asFSEncoding().c_str());
}

// Only ASCII letters are folded, both sides to upper case, so "FbX" equals "fbx"; other bytes must
// match exactly. Lengths are compared first, which keeps other[i] within range. b must not be
// null.
bool sameIgnoringCase(const std::string& a, const char* b)
{
    const std::string other(b);
    if (a.size() != other.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = other[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Letters A to Z compared without regard to case.
bool isStaticTake(const std::string& name)
{
    return sameIgnoringCase(name, vela::scene::DUMMY_TAKE_FOR_STATIC_MESH.c_str());
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A missing output folder is made; false with the reason when that fails or
// the path is something else.
bool makeOutputFolder(const char* folder, std::string& problem)
{
    // The error_code overloads report through error instead of throwing, so a bad path ends in a
    // message and an exit code.
    std::error_code error;
    const std::filesystem::path path(folder);
    if (std::filesystem::is_directory(path, error))
        return true;
    if (std::filesystem::exists(path, error)) {
        problem = "is not a folder";
        return false;
    }
    // The folder is looked up again after creation, so true means that it exists. When creation
    // reports an error the second lookup is not evaluated, which keeps the original reason in
    // error.
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path, error)) {
        problem = "does not exist and cannot be created: " + (error ? error.message() : std::string("unknown error"));
        return false;
    }
    return true;
}

// False with the system's reason when the file cannot be opened for reading.
bool isReadableFile(const std::string& path, std::string& problem)
{
    std::error_code error;
    // Some systems let fopen open a folder for reading, so folders are turned away first.
    if (std::filesystem::is_directory(path, error)) {
        problem = "it is a folder";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // errno is read right after the failed fopen, before another library call can change it.
        problem = std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace

// The caller owns the device and gives it up with drop(), as runConverter does; a null result ends
// there in EXIT_NO_DEVICE.
vela::IEngineDevice* createConverterDevice()
{
    vela::SDeviceCreationParameters params;
    params.DriverType = vela::video::EDT_NULL;
    params.WindowSize = vela::core::dimension2d<vela::u32>(640, 480);
    params.Bits = 32;
    params.Fullscreen = false;
    params.StencilBuffer = false;
    params.Vsync = false;
    params.EventReceiver = nullptr;
    return vela::createDeviceEx(params);
}

int runConverter(int argc, const char* const* argv, DeviceFactory makeDevice)
{
    // No log path exists yet, so argument errors go to standard error directly. argc counts the
    // program name: 2 is a model alone, 3 a model and an output folder.
    if (argc < 2) {
        std::fprintf(stderr, "ERROR: Too few parameters.");
        std::fprintf(stderr, "\n");
        printUsage();
        return EXIT_TOO_FEW_PARAMETERS;
    }
    if (argc > 3) {
        // Nothing is converted: the outputs would not go where they were asked to.
        std::fprintf(stderr, "ERROR: Too many parameters.");
        std::fprintf(stderr, "\n");
        printUsage();
        return EXIT_TOO_MANY_PARAMETERS;
    }

    const trelvo::Path modelPath = trelvo::Path::fromFSEncoding(argv[1]);
    const trelvo::Path fileName = modelPath.getFileNameWithoutDirectory();
    const trelvo::Path extensionPath = fileName.getFileExtension();
    const std::string extension = extensionPath.asUTF8() ? extensionPath.asUTF8() : "";

    if (argc == 3) {
        outputFolder = trelvo::Path::fromFSEncoding(argv[2]);
        std::string problem;
        if (!makeOutputFolder(argv[2], problem)) {
            // The log file would lie in this folder, so the failure goes to standard error.
            std::fprintf(stderr, "ERROR: The output folder %s %s.\n", argv[2], problem.c_str());
            return EXIT_EXPORT_FAILED;
        }
    } else {
        trelvo::Path base;
        modelPath.getBasePath(base);
        outputFolder = base;
    }
    // For robot.fbx and the folder out this gives out/robot, and the log becomes out/robot.log.
    outputBasePath = outputFolder.join(fileName).withoutDotAndExtension();
    logFilePath = outputBasePath.withSuffixUTF8(".log");

    writeLog(std::string("meshpress version ") + converterVersion, true);
    writeLog("FBX conversion log of " + fsText(fileName) + "\n");
    writeLog("Log file output: " + fsText(logFilePath));
    writeLog("TFBX output directory: " + fsText(outputFolder));

    if (!sameIgnoringCase(extension, "fbx") && !sameIgnoringCase(extension, "dae") &&
        !sameIgnoringCase(extension, "dxf") && !sameIgnoringCase(extension, "obj")) {
        writeLog("Error: given file is no FBX, DAE, OBJ or DXF (according to extension).");
        return EXIT_UNSUPPORTED_EXTENSION;
    }

    const std::string modelText = fsText(modelPath);
    std::string unreadable;
    if (!isReadableFile(modelText, unreadable)) {
        writeLog("Error: cannot read the model file " + modelText + ": " + unreadable + ".");
        return EXIT_IMPORT_FAILED;
    }
    // Refused before the importer allocates for it or recurses through it.
    const BudgetCheck budget = checkModelBudget(modelText);
    // Warnings are logged even when the model is refused afterwards, and by themselves do not stop
    // the conversion.
    for (const std::string& warning : budget.warnings)
        writeLog("Warning: " + modelText + ": " + warning + ".");
    if (!budget.problem.empty()) {
        writeLog("Error: the model file " + modelText + " is refused: " + budget.problem + ".");
        return EXIT_IMPORT_FAILED;
    }

    vela::IEngineDevice* device = makeDevice ? makeDevice() : nullptr;
    if (!device) {
        writeLog("Error: couldn't initialize converter.");
        return EXIT_NO_DEVICE;
    }
    device->setResizable(true);
    vela::video::IVideoDriver* driver = device->getVideoDriver();
    vela::scene::ISceneManager* sceneManager = device->getSceneManager();
    CFBXMeshFileLoaderWorking* loader = new CFBXMeshFileLoaderWorking(driver);
    sceneManager->addExternalMeshLoader(loader);
    // Gives up the reference from new once the scene manager has the loader; the pointer is not
    // used after this.
    loader->drop();

    writeLog("file import started...");
    vela::scene::IAnimatedMesh* mesh = sceneManager->getMesh(trelvo::toEngineString(modelPath));
    if (!mesh) {
        writeLog("Error: could not import given " + lowerCase(extension) + " file.");
        device->drop();
        return EXIT_IMPORT_FAILED;
    }
    writeLog("file import done.");

    vela::scene::IAnimatedMeshSceneNode* node = nullptr;
    if (mesh->getMeshType() == vela::scene::EAMT_SKINNED) {
        vela::scene::CSkinnedMesh* skinned = static_cast<vela::scene::CSkinnedMesh*>(mesh);
        unsigned loops = skinned->getAnimationLoopCount();
        // A lone take with the placeholder name marks a mesh without animation, so neither heading
        // nor list is logged. Among several takes the loop skips the placeholder: Walk plus the
        // placeholder logs the heading and Walk only.
        if (loops == 1 && std::string(skinned->getAnimationLoopName(0).c_str()) == vela::scene::DUMMY_TAKE_FOR_STATIC_MESH.c_str())
            loops = 0;
        else if (loops > 0)
            writeLog("\nfound following animation name(s) during import:");
        for (unsigned i = 0; i < loops; ++i) {
            const std::string name = skinned->getAnimationLoopName(static_cast<vela::s32>(i)).c_str();
            if (isStaticTake(name))
                continue;
            vela::s32 begin = 0, end = 0;
            skinned->getAnimationLoop(name.c_str(), &begin, &end);
            writeLog("\t" + name + "\t(frames " + std::to_string(begin) + "-" + std::to_string(end) + ")");
        }
        writeLog("\n");
        node = sceneManager->addAnimatedMeshSceneNode(mesh, nullptr, -1, vela::core::vector3df(0, 0, 0),
                                                      vela::core::vector3df(0, 0, 0), vela::core::vector3df(1, 1, 1),
                                                      false);
        skinned->finalize();
        if (node) {
            // The node is held at frame 0 of the first take with speed 0, so no animation is
            // running when it is exported.
            node->setAnimation(skinned->getAnimationLoopName(0).c_str());
            node->setCurrentFrame(0.0f);
            node->setAnimationSpeed(0.0f);
        }
    } else {
        node = sceneManager->addAnimatedMeshSceneNode(mesh, nullptr, -1, vela::core::vector3df(0, 0, 0),
                                                      vela::core::vector3df(0, 0, 0), vela::core::vector3df(1, 1, 1),
                                                      false);
    }

    // node may be null here, which the export accepts. The device must outlive this call because
    // the export works through its scene manager and node.
    const bool exported = exportConvertedMesh(sceneManager, node);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
    device->drop();
    return exported ? EXIT_DONE : EXIT_EXPORT_FAILED;
}

}  // namespace meshpress

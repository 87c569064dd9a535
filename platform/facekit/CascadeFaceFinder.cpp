/*
 * Maps a model name to a finder that locates and loads its cascade file at construction, then adds
 * one object with a region to the content for each detected box. A finder whose cascade did not
 * load is still handed out and leaves the content untouched.
 */
#include "platform/facekit/Shore.h"

#include "Common/System/Logging.h"
#include "platform/facekit/CascadeDetector.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sys/stat.h>

namespace Shore {

namespace {

// Folders of Debian's opencv-data cascades; TRELVO_OPENCV_CASCADES names
// another folder first.
std::string findCascade(const std::string& fileName)
{
    std::vector<std::string> folders;
    if (const char* own = std::getenv("TRELVO_OPENCV_CASCADES"))
        folders.push_back(own);
    folders.push_back("/usr/share/opencv4/haarcascades");
    folders.push_back("/usr/share/opencv/haarcascades");
    // The first folder with a regular file of that name wins, so the folder from the environment
    // overrides the system ones.
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + fileName;
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return path;
    }
    return std::string();
}

std::atomic<bool> missingLogged(false);

class CascadeFaceFinder : public FaceFinder {
public:
    explicit CascadeFaceFinder(const std::string& fileName)
    {
        const std::string path = findCascade(fileName);
        const bool loaded = !path.empty() && cascade.load(path.c_str());
        // exchange() returns the old value, so a single finder in the process logs, even when
        // several fail at the same time or want different cascades.
        if (!loaded && !missingLogged.exchange(true))
            trelvo::logError("Face detection finds no faces: the OpenCV cascade %s was not found (install "
                             "opencv-data)",
                             fileName.c_str());
    }

    void Find(const unsigned char* image, int width, int height, Content& content) override
    {
        if (!cascade.isLoaded())
            return;
        // A twentieth of the shorter side, but at least 20 pixels: 1920x1080 gives 54, while
        // 320x240 gives 12 and is raised to 20.
        const int smallest = std::max(20, std::min(width, height) / 20);
        const int found = cascade.detect(image, width, height, smallest);
        for (int i = 0; i < found; ++i) {
            int box[4];
            cascade.getBox(i, box);
            std::unique_ptr<Object> object(new Object());
            // The box holds a size, the region wants edges: x 10, y 20, width 30, height 40
            // becomes 10, 20, 40, 60.
            object->SetRegion(Region(static_cast<float>(box[0]), static_cast<float>(box[1]),
                                     static_cast<float>(box[0] + box[2]), static_cast<float>(box[1] + box[3])));
            content.AddObject(std::move(object));
        }
    }

private:
    CascadeDetector cascade;
};

}  // namespace

std::unique_ptr<FaceFinder> CreateCascadeFaceFinder(const std::string& model)
{
    if (model == "Face.Front")
        return std::unique_ptr<FaceFinder>(new CascadeFaceFinder("haarcascade_frontalface_alt.xml"));
    if (model == "Face.Profile")
        return std::unique_ptr<FaceFinder>(new CascadeFaceFinder("haarcascade_profileface.xml"));
    return nullptr;
}

}  // namespace Shore

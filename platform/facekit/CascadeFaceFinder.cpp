#include "platform/facekit/Shore.h"

#include "Common/System/Logging.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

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
        bool loaded = false;
        if (!path.empty()) {
            try {
                loaded = cascade.load(path);
            } catch (const cv::Exception&) {
                loaded = false;
            }
        }
        if (!loaded && !missingLogged.exchange(true))
            trelvo::logError("Face detection finds no faces: the OpenCV cascade %s was not found (install "
                             "opencv-data)",
                             fileName.c_str());
    }

    void Find(const unsigned char* image, int width, int height, Content& content) override
    {
        if (cascade.empty())
            return;
        const cv::Mat grey(height, width, CV_8UC1, const_cast<unsigned char*>(image));
        std::vector<cv::Rect> faces;
        try {
            cv::Mat equalised;
            cv::equalizeHist(grey, equalised);
            const int smallest = std::max(20, std::min(width, height) / 20);
            cascade.detectMultiScale(equalised, faces, 1.1, 5, 0, cv::Size(smallest, smallest));
        } catch (const cv::Exception&) {
            return;
        }
        for (const cv::Rect& face : faces) {
            std::unique_ptr<Object> object(new Object());
            object->SetRegion(Region(static_cast<float>(face.x), static_cast<float>(face.y),
                                     static_cast<float>(face.x + face.width),
                                     static_cast<float>(face.y + face.height)));
            content.AddObject(std::move(object));
        }
    }

private:
    cv::CascadeClassifier cascade;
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

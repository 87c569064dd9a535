/*
 * Runs an OpenCV cascade over a packed grey image and keeps the resulting face boxes, so that
 * callers fetch them by index afterwards. Each detection replaces the boxes of the one before, and
 * OpenCV exceptions while loading or detecting end here as false or zero.
 */
#include "platform/facekit/CascadeDetector.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <vector>

namespace Shore {

struct CascadeDetector::Impl {
    cv::CascadeClassifier cascade;
    std::vector<cv::Rect> faces;
};

CascadeDetector::CascadeDetector() : impl(new Impl()) {}

CascadeDetector::~CascadeDetector()
{
    delete impl;
}

bool CascadeDetector::load(const char* path)
{
    try {
        return path && impl->cascade.load(path);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool CascadeDetector::isLoaded() const
{
    return !impl->cascade.empty();
}

int CascadeDetector::detect(const unsigned char* grey, int width, int height, int minSize)
{
    impl->faces.clear();
    if (impl->cascade.empty() || !grey || width <= 0 || height <= 0)
        return 0;
    // The Mat borrows the caller's pixels, hence the const_cast; equalizeHist writes into a Mat of
    // its own, so the input stays unchanged.
    const cv::Mat image(height, width, CV_8UC1, const_cast<unsigned char*>(grey));
    try {
        cv::Mat equalised;
        cv::equalizeHist(image, equalised);
        impl->cascade.detectMultiScale(equalised, impl->faces, 1.1, 5, 0, cv::Size(minSize, minSize));
    } catch (const cv::Exception&) {
        impl->faces.clear();
    }
    return static_cast<int>(impl->faces.size());
}

void CascadeDetector::getBox(int i, int box[4]) const
{
    // No range check: i must be at least 0 and below the number the last detect() returned.
    const cv::Rect& r = impl->faces[static_cast<size_t>(i)];
    box[0] = r.x;
    box[1] = r.y;
    box[2] = r.width;
    box[3] = r.height;
}

}  // namespace Shore

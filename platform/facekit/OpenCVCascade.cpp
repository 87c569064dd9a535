/*
 * Keeps an OpenCV cascade classifier behind an untyped pointer and passes each detected box to a
 * plain function pointer. A failed load leaves the classifier empty, which loaded() reports and
 * detect() answers with false.
 */
#include "platform/facekit/OpenCVCascade.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <vector>

namespace Shore {

OpenCVCascade::OpenCVCascade(const char* path) : m_classifier(new cv::CascadeClassifier())
{
    cv::CascadeClassifier* cascade = static_cast<cv::CascadeClassifier*>(m_classifier);
    if (!path || !*path)
        return;
    try {
        cascade->load(path);
    } catch (const cv::Exception&) {
    }
}

// The cast back is needed for the classifier's destructor to run; deleting a void pointer would
// not call it.
OpenCVCascade::~OpenCVCascade() { delete static_cast<cv::CascadeClassifier*>(m_classifier); }

bool OpenCVCascade::loaded() const { return !static_cast<cv::CascadeClassifier*>(m_classifier)->empty(); }

bool OpenCVCascade::detect(const unsigned char* grey, int width, int height, int smallest, FaceCallback onFace,
                           void* user) const
{
    cv::CascadeClassifier* cascade = static_cast<cv::CascadeClassifier*>(m_classifier);
    if (cascade->empty() || !grey || width <= 0 || height <= 0)
        return false;
    const cv::Mat image(height, width, CV_8UC1, const_cast<unsigned char*>(grey));
    std::vector<cv::Rect> faces;
    try {
        cv::Mat equalised;
        cv::equalizeHist(image, equalised);
        cascade->detectMultiScale(equalised, faces, 1.1, 5, 0, cv::Size(smallest, smallest));
    } catch (const cv::Exception&) {
        return false;
    }
    // Boxes are reported on the calling thread once detection is complete. A picture without faces
    // makes no call and still returns true.
    for (const cv::Rect& face : faces)
        onFace(user, face.x, face.y, face.width, face.height);
    return true;
}

}  // namespace Shore

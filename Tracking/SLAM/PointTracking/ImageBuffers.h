#ifndef TRELVO_TRACKING_SLAM_IMAGEBUFFERS_H
#define TRELVO_TRACKING_SLAM_IMAGEBUFFERS_H

// The grey version of the current camera picture and its pyramid, each
// stamped with the timestamp of the frame it was made from, so that the
// tracking stages of one frame share one conversion and one pyramid build.
// Intrusively reference counted: holders call addReference and release; the
// last release deletes the object. Readers on other threads keep the picture
// or pyramid they fetched alive through its shared pointer.
//
// Lock order: image mutex before pyramid mutex.

#include <atomic>
#include <memory>

#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/System/Mutex.h"

namespace trelvo {

class Frame;

namespace tracking {

class ImageBuffers
{
public:
    enum Part { GREY_IMAGE = 1, PYRAMID = 2 };

    ImageBuffers();
    virtual ~ImageBuffers();

    ImageBuffers(const ImageBuffers&) = delete;
    ImageBuffers& operator=(const ImageBuffers&) = delete;

    void addReference() { m_references.fetch_add(1); }
    // Deletes the object when the count reaches 0.
    void release();
    int referenceCount() const { return m_references.load(); }

    // Reallocates the requested parts that are missing or of another size;
    // returns the bits of the parts it (re)allocated.
    int ensureSize(int width, int height, int parts);

    bool updateImage(const Frame& frame, const graphics::const_Image& source);
    // False for a null frame.
    bool updatePyramid(const Frame* frame);
    bool updateImageForTimestamp(double timestamp, const graphics::const_Image& source);
    bool updatePyramidForTimestamp(double timestamp);

    std::shared_ptr<graphics::Image> getImage() const;
    std::shared_ptr<graphics::ImagePyramid> getPyramid() const;
    double imageTimestamp() const { return m_imageTimestamp.load(); }
    double pyramidTimestamp() const { return m_pyramidTimestamp.load(); }

private:
    std::atomic<int> m_references;
    std::shared_ptr<graphics::Image> m_image;
    std::shared_ptr<graphics::ImagePyramid> m_pyramid;
    // Read without a lock first, then again under the mutex.
    std::atomic<double> m_imageTimestamp;
    std::atomic<double> m_pyramidTimestamp;
    mutable common::Mutex m_imageMutex;
    mutable common::Mutex m_pyramidMutex;
};

}  // namespace tracking
}  // namespace trelvo

#endif

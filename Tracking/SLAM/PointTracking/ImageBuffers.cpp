/*
 * Converts a camera picture to grey and builds a pyramid from it, at most once per timestamp for
 * repeated calls with the same one. ensureSize has to create the parts first, since the update
 * methods fail while a part is missing. For each frame the image update comes before the pyramid
 * update, which reads the grey picture stored last.
 */
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"

#include <mutex>

#include "Common/Types/Frame.h"

namespace trelvo {
namespace tracking {

namespace {
constexpr int kPyramidLevels = 4;
constexpr float kPyramidScale = 1.5f;
}  // namespace

ImageBuffers::ImageBuffers()
    : m_references(0), m_imageTimestamp(-1.0), m_pyramidTimestamp(-1.0), m_imageMutex(false), m_pyramidMutex(false)
{
}

ImageBuffers::~ImageBuffers() = default;

void ImageBuffers::release()
{
    // fetch_sub returns the count before the decrement, so exactly one caller sees 1 and deletes.
    // The count starts at 0, so the creator must call addReference too, and the object must come
    // from new.
    if (m_references.fetch_sub(1) == 1)
        delete this;
}

// The two mutexes are taken one after the other, never nested. With both parts requested, a first
// call returns 3 and a second one with the same size 0.
int ImageBuffers::ensureSize(int width, int height, int parts)
{
    int result = 0;
    if (parts & GREY_IMAGE) {
        std::lock_guard<common::Mutex> lock(m_imageMutex);
        if (!m_image || m_image->getWidth() != width || m_image->getHeight() != height) {
            m_image = std::make_shared<graphics::Image>(width, height, common::ECF_GRAY8);
            result |= GREY_IMAGE;
        }
    }
    if (parts & PYRAMID) {
        std::lock_guard<common::Mutex> lock(m_pyramidMutex);
        // Level 0 has the full size, so it stands for the size of the whole pyramid.
        const graphics::const_Image* base = m_pyramid ? m_pyramid->getLevel(0) : nullptr;
        if (!base || base->getWidth() != width || base->getHeight() != height) {
            m_pyramid = std::make_shared<graphics::ImagePyramid>(width, height, kPyramidLevels, kPyramidScale,
                                                                 graphics::ImagePyramid::BUILD_DOWNSCALE);
            result |= PYRAMID;
        }
    }
    return result;
}

bool ImageBuffers::updateImage(const Frame& frame, const graphics::const_Image& source)
{
    return updateImageForTimestamp(frame.getCapturedImageTimestamp(), source);
}

bool ImageBuffers::updatePyramid(const Frame* frame)
{
    if (!frame)
        return false;
    return updatePyramidForTimestamp(frame->getCapturedImageTimestamp());
}

bool ImageBuffers::updateImageForTimestamp(double timestamp, const graphics::const_Image& source)
{
    if (timestamp == m_imageTimestamp.load())
        return true;
    std::lock_guard<common::Mutex> lock(m_imageMutex);
    // Another thread may have converted the same frame while this one waited for the mutex.
    if (timestamp == m_imageTimestamp.load())
        return true;
    if (!m_image)
        return false;
    // Readers may hold the current picture: convert into a new one.
    auto grey = std::make_shared<graphics::Image>();
    grey->convertToGray(source, false);
    // A failed conversion leaves the old picture and its timestamp, so the next call tries again.
    if (!grey->getData())
        return false;
    m_image = std::move(grey);
    // Stored last: the check without a lock takes a matching timestamp as proof that the picture
    // is in place.
    m_imageTimestamp.store(timestamp);
    return true;
}

bool ImageBuffers::updatePyramidForTimestamp(double timestamp)
{
    if (timestamp == m_pyramidTimestamp.load())
        return true;
    // The image mutex is held through the build so that m_image cannot be swapped while it is
    // being read.
    std::lock_guard<common::Mutex> imageLock(m_imageMutex);
    std::lock_guard<common::Mutex> pyramidLock(m_pyramidMutex);
    if (timestamp == m_pyramidTimestamp.load())
        return true;
    if (!m_image || !m_pyramid)
        return false;
    m_pyramid->build(*m_image);
    m_pyramidTimestamp.store(timestamp);
    return true;
}

std::shared_ptr<graphics::Image> ImageBuffers::getImage() const
{
    std::lock_guard<common::Mutex> lock(m_imageMutex);
    return m_image;
}

std::shared_ptr<graphics::ImagePyramid> ImageBuffers::getPyramid() const
{
    std::lock_guard<common::Mutex> lock(m_pyramidMutex);
    return m_pyramid;
}

}  // namespace tracking
}  // namespace trelvo

/*
 * Two workers built on one pattern, one decoding barcodes and one reading text. submit copies the
 * job under the state mutex, marks the worker busy and signals; run wakes, does the job and clears
 * the flag. The state mutex is held for the whole job, while the busy flag has a mutex of its own,
 * so polling isBusy does not wait for a decode. The owner sets the sensor or reader, starts the
 * thread, and submits or collects when it is idle.
 */
#include "Tracking/Codes/CodeReaderThreads.h"

#include "Tracking/Codes/BarCodeSensorSource.h"
#include "Tracking/Codes/OCRReader.h"

#include <cstring>
#include <mutex>

namespace trelvo {
namespace tracking {

namespace {

// An owned copy of the pixels with the same size, format and origin.
graphics::Image copyOf(const graphics::const_Image& source)
{
    graphics::Image copy(source.getWidth(), source.getHeight(), source.getColorFormat());
    if (copy.getData() && source.getData()) {
        const int row = graphics::Image::getRowSize(source.getWidth(), source.getColorFormat());
        // Row by row, because the two strides may differ. The widening cast keeps y times stride
        // from overflowing int.
        for (int y = 0; y < source.getHeight(); ++y)
            std::memcpy(copy.getData() + static_cast<std::ptrdiff_t>(y) * copy.getStride(),
                        source.getData() + static_cast<std::ptrdiff_t>(y) * source.getStride(),
                        static_cast<size_t>(row));
    }
    copy.setOriginIsUpperLeft(source.isOriginUpperLeft());
    return copy;
}

}  // namespace

// ------------------------------------------------------------ barcode worker

BarcodeReaderThread::BarcodeReaderThread() : sensor(nullptr), pending(false), busy(false), busyMutex(false) {}

// Joined here because run uses members of this class, which are already gone when a base
// destructor runs.
BarcodeReaderThread::~BarcodeReaderThread() { join(); }

void BarcodeReaderThread::setSensor(BarCodeSensorSource* s)
{
    std::lock_guard<common::Mutex> lock(m_stateMutex);
    sensor = s;
}

bool BarcodeReaderThread::isBusy()
{
    std::lock_guard<common::Mutex> lock(busyMutex);
    return busy;
}

// Blocks while a job is running, so processFrame asks isBusy first.
void BarcodeReaderThread::submit(const graphics::Image& grey)
{
    {
        std::lock_guard<common::Mutex> lock(m_stateMutex);
        image = copyOf(grey);
        lines.clear();
        pending = true;
    }
    {
        std::lock_guard<common::Mutex> lock(busyMutex);
        // Set before the signal; otherwise a quick worker could clear the flag first and this line
        // would leave it stuck at true.
        busy = true;
    }
    wake.signal();
}

void BarcodeReaderThread::takeLines(VisualizationLines& into)
{
    std::lock_guard<common::Mutex> lock(m_stateMutex);
    into.lines.insert(into.lines.end(), lines.lines.begin(), lines.lines.end());
    into.points.insert(into.points.end(), lines.points.begin(), lines.points.end());
    // Cleared after copying, so lines are handed out once.
    lines.clear();
}

bool BarcodeReaderThread::join()
{
    {
        std::lock_guard<common::Mutex> lock(m_stateMutex);
        // Taking the lock waits for a running job to end; the null pointer then makes run leave
        // its loop at the next wake.
        sensor = nullptr;
    }
    return joinWaking(wake);
}

void BarcodeReaderThread::run()
{
    for (;;) {
        wake.wait();
        bool more;
        {
            std::lock_guard<common::Mutex> lock(m_stateMutex);
            // A wake without a pending image does no decoding.
            if (sensor && pending)
                sensor->processImage(image, &lines);
            pending = false;
            more = isRunning() && sensor;
        }
        {
            std::lock_guard<common::Mutex> lock(busyMutex);
            // Cleared after the result is written, and on the last pass too, so a caller that sees
            // the worker idle can read the sensor's result.
            busy = false;
        }
        if (!more)
            return;
    }
}

// ---------------------------------------------------------------- OCR worker

OCRDetectorThread::OCRDetectorThread()
    : reader(nullptr), reshape(false), ratio(0.0f), pending(false), busy(false), busyMutex(false)
{
}

OCRDetectorThread::~OCRDetectorThread() { join(); }

void OCRDetectorThread::setReader(OCRReader* r)
{
    std::lock_guard<common::Mutex> lock(m_stateMutex);
    reader = r;
}

bool OCRDetectorThread::isBusy()
{
    std::lock_guard<common::Mutex> lock(busyMutex);
    return busy;
}

void OCRDetectorThread::submit(const graphics::const_Image& source, const std::vector<TextQuad>& q,
                               bool reshapePatch, float patchRatio)
{
    {
        std::lock_guard<common::Mutex> lock(m_stateMutex);
        image = copyOf(source);
        quads = q;
        reshape = reshapePatch;
        ratio = patchRatio;
        pending = true;
    }
    {
        std::lock_guard<common::Mutex> lock(busyMutex);
        busy = true;
    }
    wake.signal();
}

std::vector<OCRResult> OCRDetectorThread::takeResults()
{
    std::lock_guard<common::Mutex> lock(m_stateMutex);
    std::vector<OCRResult> out;
    // The swap empties the store: a second call returns nothing, and processFrame takes that as
    // its cue to submit again.
    out.swap(results);
    return out;
}

bool OCRDetectorThread::join()
{
    {
        std::lock_guard<common::Mutex> lock(m_stateMutex);
        reader = nullptr;
    }
    return joinWaking(wake);
}

void OCRDetectorThread::run()
{
    for (;;) {
        wake.wait();
        bool more;
        {
            std::lock_guard<common::Mutex> lock(m_stateMutex);
            if (reader && pending) {
                if (reshape)
                    reader->setPatchShape(ratio, 0.0f);
                // Replaces the previous job's results, whether or not they were taken.
                results = reader->readQuadsWithRetries(image, quads);
            }
            pending = false;
            more = isRunning() && reader;
        }
        {
            std::lock_guard<common::Mutex> lock(busyMutex);
            busy = false;
        }
        if (!more)
            return;
    }
}

}  // namespace tracking
}  // namespace trelvo

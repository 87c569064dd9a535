#ifndef TRELVO_TRACKING_CODES_CODEREADERTHREADS_H
#define TRELVO_TRACKING_CODES_CODEREADERTHREADS_H

// The two workers of the combined barcode and text sensor. The tracking
// thread hands a worker a request only while it is idle (isBusy() false) and
// reads its results only then; a worker is busy from the hand-over until its
// run loop has finished that request.

#include "Tracking/Codes/TextQuad.h"

#include "Common/System/Event.h"
#include "Common/Images/Image.h"
#include "Common/System/Mutex.h"
#include "Common/System/Thread.h"
#include "Common/Types/VisualizationLines.h"

#include <vector>

namespace trelvo {
namespace tracking {

class BarCodeSensorSource;
class OCRReader;

class BarcodeReaderThread : public common::Thread {
public:
    BarcodeReaderThread();
    ~BarcodeReaderThread() override;

    // The sensor the worker drives (null: none). Only while idle.
    void setSensor(BarCodeSensorSource* sensor);
    bool isBusy();
    // Decodes a private copy of the grey image; the worker must be idle.
    void submit(const graphics::Image& grey);
    // Appends the lines drawn by the last decode and empties them (idle only).
    void takeLines(VisualizationLines& into);
    // Clears the sensor, wakes the loop and waits for it to end (after the
    // request in progress).
    bool join() override;

protected:
    void run() override;

private:
    BarCodeSensorSource* sensor;
    common::Event wake;
    graphics::Image image;
    VisualizationLines lines;
    bool pending;
    bool busy;
    common::Mutex busyMutex;
};

class OCRDetectorThread : public common::Thread {
public:
    OCRDetectorThread();
    ~OCRDetectorThread() override;

    void setReader(OCRReader* reader);
    bool isBusy();
    // Reads the quads of a private copy of the image. With reshapePatch the
    // reader's patch takes the aspect patchRatio first.
    void submit(const graphics::const_Image& image, const std::vector<TextQuad>& quads, bool reshapePatch = false,
                float patchRatio = 0.0f);
    // The results of the last request; the list is emptied (idle only).
    std::vector<OCRResult> takeResults();
    bool join() override;

protected:
    void run() override;

private:
    OCRReader* reader;
    std::vector<TextQuad> quads;
    common::Event wake;
    graphics::Image image;
    std::vector<OCRResult> results;
    bool reshape;
    float ratio;
    bool pending;
    bool busy;
    common::Mutex busyMutex;
};

}  // namespace tracking
}  // namespace trelvo

#endif

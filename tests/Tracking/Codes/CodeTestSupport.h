#ifndef TRELVO_TESTS_TRACKING_CODES_CODETESTSUPPORT_H
#define TRELVO_TESTS_TRACKING_CODES_CODETESTSUPPORT_H

// Frames and configuration texts shared by the barcode and text tests.

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

namespace trelvo {
namespace codetest {

const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor[1]";

// A frame with a captured timestamp that owns a copy of the image as its tracking image.
struct CodeFrame {
    ImageStruct captured;
    Frame frame;
    explicit CodeFrame(const graphics::Image& image, double timestamp = 1.0)
    {
        captured.timestamp = timestamp;
        frame.capturedImage = &captured;
        frame.setTrackingImage(new graphics::Image(image.clone()));
    }
    ~CodeFrame()
    {
        frame.release();
        frame.capturedImage = nullptr;
    }
};

// A top-down grey picture of the given size with the image pasted in its centre.
inline graphics::Image centred(const graphics::const_Image& symbol, int width, int height, unsigned char background)
{
    graphics::Image out(width, height, common::ECF_GRAY8);
    out.fill(background);
    out.setOriginIsUpperLeft(true);
    const int x0 = (width - symbol.getWidth()) / 2;
    const int y0 = (height - symbol.getHeight()) / 2;
    for (int y = 0; y < symbol.getHeight(); ++y)
        for (int x = 0; x < symbol.getWidth(); ++x) {
            const int dx = x0 + x, dy = y0 + y;
            if (dx >= 0 && dy >= 0 && dx < width && dy < height)
                out.getData()[dy * out.getStride() + dx] = symbol.getData()[y * symbol.getStride() + x];
        }
    return out;
}

// The same pixels with the rows reversed and the origin flag cleared.
inline graphics::Image bottomUp(const graphics::const_Image& topDown)
{
    graphics::Image out(topDown.getWidth(), topDown.getHeight(), common::ECF_GRAY8);
    for (int y = 0; y < topDown.getHeight(); ++y)
        for (int x = 0; x < topDown.getWidth(); ++x)
            out.getData()[y * out.getStride() + x] =
                topDown.getData()[(topDown.getHeight() - 1 - y) * topDown.getStride() + x];
    out.setOriginIsUpperLeft(false);
    return out;
}

inline std::string sensorDocument(const std::string& type, const std::string& inner)
{
    return "<TrackingData><Sensors><Sensor Type=\"" + type + "\"><SensorID>S</SensorID>" + inner +
           "</Sensor></Sensors></TrackingData>";
}

struct LoadedXml {
    std::unique_ptr<xml::IXml> xml;
    explicit LoadedXml(const std::string& text) : xml(xml::createXml(true))
    {
        EXPECT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    }
};

// Runs f with the log level at 1 and returns what it wrote to stderr.
template <class F>
std::string capturedLog(F&& f)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    ::testing::internal::CaptureStderr();
    f();
    const std::string log = ::testing::internal::GetCapturedStderr();
    setGlobalLogLevel(level);
    return log;
}

// A private configuration folder with tessdata/eng.traineddata linked from
// Debian's data; empty path when the data is not installed.
struct TessdataFolder {
    std::string path;  // with a trailing "/"
    TessdataFolder()
    {
#ifdef TRELVO_ENG_TRAINEDDATA
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-ocr-XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            return;
        std::error_code ec;
        std::filesystem::create_directory(pattern + "/tessdata", ec);
        std::filesystem::create_symlink(TRELVO_ENG_TRAINEDDATA, pattern + "/tessdata/eng.traineddata", ec);
        if (!ec)
            path = pattern + "/";
#endif
    }
    ~TessdataFolder()
    {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

}  // namespace codetest
}  // namespace trelvo

#endif

#ifndef TRELVO_CAPTURE_GENERICSENSORPLAYBACK_H
#define TRELVO_CAPTURE_GENERICSENSORPLAYBACK_H

// Replays a recording of camera images and device sensors: a key=value
// configuration file, an image source (a blob of raw images, a folder of
// image files or a movie decoded by ffmpeg) and optional sensor logs beside
// the configuration, stepped through image by image.

#include "TrelvoSDK/Capture/ProcessPipe.h"

#include "Common/Files/FileReader.h"
#include "Common/Images/Image.h"

#include <trelvo/Path.h>
#include <trelvo/TrelvoTypes.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {

class GenericSensorPlayback {
public:
    // Largest movie width or height accepted from the probe.
    static const int MAX_MOVIE_SIDE = 16384;

    // A new playback owned by the caller, or null (with the reason logged).
    static GenericSensorPlayback* createFromConfig(const Path& configPath);
    ~GenericSensorPlayback();

    GenericSensorPlayback(const GenericSensorPlayback&) = delete;
    GenericSensorPlayback& operator=(const GenericSensorPlayback&) = delete;

    // Advances to the next image and its sensor values; true while one exists.
    bool nextImage();
    const ImageStruct& getImage() const { return m_image; }
    const SensorValues& getSensorValues() const { return m_sensorValues; }
    // Bytes behind the current image's buffer.
    std::size_t getImageByteCount() const;

    // Width and height from the decoder's diagnostic output for "-i".
    static bool parseMovieProbe(const std::string& output, int& width, int& height);

private:
    enum SourceType { SOURCE_NONE, SOURCE_BLOB, SOURCE_SEPARATE_IMAGES, SOURCE_MOVIE };
    enum LogIndex {
        LOG_ACCELEROMETER,
        LOG_COMPASS,
        LOG_GPS,
        LOG_GRAVITY,
        LOG_GYROSCOPE,
        LOG_MAGNETOMETER,
        LOG_ATTITUDE,
        LOG_COUNT
    };

    GenericSensorPlayback();

    bool readConfig(const Path& configPath);
    bool applyEntry(const std::string& key, const std::string& value, const Path& configPath);
    bool openImages();
    bool openBlob();
    bool openSeparateImages();
    bool openMovie();
    bool allocateImage();
    void freeImageBuffer();
    bool readImage();
    void readTimestamp();
    void readSensorBlock(LogIndex log);

    Path m_basePath;
    RefCountedPtr<IFileReader> m_blobReader;
    std::ifstream m_imageTimestampsLog;
    std::ifstream m_logs[LOG_COUNT];
    SensorValues m_sensorValues;
    ImageStruct m_image;
    graphics::Image* m_loadedImage;

    int m_width;
    int m_height;
    Path m_imageSource;
    SourceType m_sourceType;
    bool m_originIsUpperLeft;
    common::ECOLOR_FORMAT m_colorFormat;
    int m_bufferSize;
    int m_stride;
    int m_planePaddingOffset;
    int m_version;

    std::vector<Path> m_separateImages;
    std::size_t m_nextSeparateImage;
    capture::ProcessPipe m_decoder;
};

}  // namespace trelvo

#endif

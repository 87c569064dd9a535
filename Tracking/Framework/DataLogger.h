#ifndef TRELVO_TRACKING_DATALOGGER_H
#define TRELVO_TRACKING_DATALOGGER_H

// Loggers that the tracking manager hands every processed frame to.

#include <trelvo/Path.h>

#include <cstdio>

namespace trelvo {

class Frame;

namespace tracking {

class DataLogger {
public:
    // prefix is prepended to the logger's file name (a folder with a trailing
    // separator, or a folder plus the start of a name).
    virtual void start(const Path& prefix) = 0;
    virtual void stop() = 0;
    virtual bool isLogging() = 0;
    virtual void log(Frame* frame) = 0;
    virtual ~DataLogger() {}
};

// Writes the tracking values of every frame to "<prefix>poses.csv".
class PoseLogger : public DataLogger {
public:
    PoseLogger();
    ~PoseLogger() override;

    PoseLogger(const PoseLogger&) = delete;
    PoseLogger& operator=(const PoseLogger&) = delete;

    // Closes a file still open, then creates or truncates the new one and
    // writes the header. A file that cannot be created leaves the logger idle.
    void start(const Path& prefix) override;
    void stop() override;
    bool isLogging() override;
    // One line per coordinate system of the frame's values, or one zero line
    // when it has none.
    void log(Frame* frame) override;

private:
    FILE* file;
};

}  // namespace tracking
}  // namespace trelvo

#endif

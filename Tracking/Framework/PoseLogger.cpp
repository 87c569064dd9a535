/*
 * Writes tracking results to a tab-separated text file, one row per coordinate system and frame.
 * start opens the file and writes the column header, log appends the rows of one frame, and stop
 * closes the file. They share one file handle whose null value means that logging is off, so log
 * does nothing until start has succeeded.
 */
#include "Tracking/Framework/DataLogger.h"

#include "Common/Files/FileSystem.h"
#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"

#include <iomanip>
#include <map>
#include <sstream>
#include <string>

namespace trelvo {
namespace tracking {

namespace {

const char* const POSE_LOG_HEADER =
    "# Pose data logged out of trelvoSDK, v1.0\n"
    "# ---------------------------------------\n"
    "# Description of each column:\n"
    "#   timestamp: image timestamp, given in seconds\n"
    "#   cosID:     1-based index of configured coordinate system(s) [0 means no configuration]\n"
    "#   tracked:   1 if frame could be tracked successfully, 0 if frame could not be tracked.\n"
    "#   rx,ry,rz:  rotation \"camera from world\" in axis times angle (use Rodrigues-formula to obtain 3x3 "
    "matrix).\n"
    "#   tx,ty,tz:  translation \"camera from world\", unit depends on tracking method.\n"
    "#   time: how many milliseconds the frame was processed (for all configured coses).\n"
    "timestamp\tcosID\ttracked\trx\try\trz\ttx\tty\ttz\ttime\n";

// Initialized and registered count as tracked here as well.
bool isTracked(ETRACKING_STATE state)
{
    return state == ETS_TRACKING || state == ETS_FOUND || state == ETS_EXTRAPOLATED || state == ETS_INITIALIZED ||
           state == ETS_REGISTERED;
}

}  // namespace

PoseLogger::PoseLogger() : file(nullptr) {}

PoseLogger::~PoseLogger()
{
    stop();
}

void PoseLogger::start(const Path& prefix)
{
    const Path path = prefix.withSuffixUTF8("poses.csv");
    // Closes an earlier log first, as its handle would be lost by the assignment below. When the
    // new file can't be opened, the handle is null and logging stays off.
    stop();
    file = common::openFileNoFollow(path, "w", false);
    if (!file) {
        logWarning("Could not open the pose log file '%s'", path.asStringForLogging());
        return;
    }
    std::fputs(POSE_LOG_HEADER, file);
    std::fflush(file);
}

void PoseLogger::stop()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

bool PoseLogger::isLogging()
{
    return file != nullptr;
}

void PoseLogger::log(Frame* frame)
{
    if (!file || !frame)
        return;

    std::ostringstream out;
    // Scientific form with 16 decimals gives 17 significant digits, enough to read a double back
    // unchanged.
    out << std::scientific << std::setprecision(16);
    const double timestamp = frame->getCapturedImageTimestamp();
    const std::map<int32_t, TrackingValues>& values = frame->getTrackingValues();
    if (values.empty()) {
        // A frame without tracking values still gets a row with all ten columns: the timestamp and
        // nine zeros.
        out << timestamp << "\t0\t0\t0\t0\t0\t0\t0\t0\t0\n";
    } else {
        for (std::map<int32_t, TrackingValues>::const_iterator it = values.begin(); it != values.end(); ++it) {
            const TrackingValues& v = it->second;
            const Vector4d axisAngle = v.rotation.getAxisAngle();
            // The angle in w scales the axis into one vector: axis (0, 0, 1) with angle 1.5 gives
            // rx 0, ry 0 and rz 1.5.
            const float rx = axisAngle.w * axisAngle.x;
            const float ry = axisAngle.w * axisAngle.y;
            const float rz = axisAngle.w * axisAngle.z;
            out << timestamp << '\t' << v.coordinateSystemID << '\t' << (isTracked(v.state) ? 1 : 0) << '\t' << rx
                << '\t' << ry << '\t' << rz << '\t' << v.translation.x << '\t' << v.translation.y << '\t'
                << v.translation.z << '\t' << v.trackingTimeMs << '\n';
        }
    }
    const std::string text = out.str();
    std::fwrite(text.data(), 1, text.size(), file);
    // Flushed per frame so that rows already logged are not lost in the buffer if the process ends
    // without stop.
    std::fflush(file);
}

}  // namespace tracking
}  // namespace trelvo

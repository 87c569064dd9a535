/*
 * Builds planar tracking configurations as XML text and feeds pictures to the tracker as frames.
 * The text helpers nest: a reference image goes into a sensor COS, that into a sensor, and the
 * sensor into the document. PictureFrame wraps one picture for one processing call, and
 * runSequence uses a new one per step to collect errors and detection frames. The strings are
 * joined without escaping, so callers pass text that is already valid XML.
 */
#ifndef TRELVO_TESTS_TRACKING_PLANAR_PLANARTESTSUPPORT_H
#define TRELVO_TESTS_TRACKING_PLANAR_PLANARTESTSUPPORT_H

// Planar tracking configurations and frames for the sensor tests.

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/support/PlanarSequence.h"

namespace trelvo {
namespace testsupport {

// An embedded raw grey reference image element.
inline std::string embeddedReference(const graphics::Image& img, const std::string& attributes)
{
    // Copies row by row without the stride padding, so the data is exactly width times height
    // bytes: a 3 x 2 picture with stride 4 gives 6 bytes, not 8.
    std::string raw;
    for (int y = 0; y < img.getHeight(); ++y)
        raw.append(reinterpret_cast<const char*>(img.getData() + y * img.getStride()),
                   static_cast<size_t>(img.getWidth()));
    std::string b64;
    common::base64Encode(raw, b64);
    return "<ReferenceImage Type=\"base64Binary\" WidthPX=\"" + std::to_string(img.getWidth()) + "\" HeightPX=\"" +
           std::to_string(img.getHeight()) + "\" BytesPerPixel=\"1\" " + attributes + ">" + b64 +
           "</ReferenceImage>";
}

inline std::string planarCos(const std::string& name, const std::string& parameters)
{
    return "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters>" + parameters +
           "</Parameters></SensorCOS>";
}

inline std::string planarSensor(const std::string& parameters, const std::string& cos,
                                const std::string& subtype = "Fast")
{
    return "<Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"" + subtype +
           "\"><SensorID>Planar</SensorID><Parameters>" + parameters + "</Parameters>" + cos + "</Sensor>";
}

inline std::string planarDocument(const std::string& sensor, const std::string& connections = "")
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors>" + sensor + "</Sensors>" + connections +
           "</TrackingData>";
}

// A frame holding copies of the picture (rows from the top, as the test
// generators draw them) as its tracking and rendering image.
struct PictureFrame {
    PictureFrame(const graphics::Image& img, double timestamp)
    {
        captured.timestamp = timestamp;
        // Points at a member of this same object, so a copied PictureFrame would still refer to
        // the captured of the one it was copied from.
        frame.capturedImage = &captured;
        for (int i = 0; i < 2; ++i) {
            graphics::Image* copy = new graphics::Image(img.clone());
            copy->setOriginIsUpperLeft(true);
            if (i == 0)
                frame.setTrackingImage(copy);
            else
                frame.setRenderingImage(copy);
        }
    }
    ~PictureFrame()
    {
        frame.release();
        // captured is declared after frame and so is destroyed first; clearing the pointer keeps
        // frame from outliving what it points at.
        frame.capturedImage = nullptr;
    }
    Frame frame;
    ImageStruct captured;
};

// The q-quantile of the values (nearest rank); 1e9 for none.
inline double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 1e9;
    std::sort(v.begin(), v.end());
    // Adding 0.5 rounds to the nearest index: for 5 values, q = 0.95 gives 4.3 and so index 4, the
    // largest.
    return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

// The sequence tracked through a manager whose COS 1 is the target.
struct SequenceRun {
    // Corner errors of the tracked frames with the target in view, and their frames.
    std::vector<double> errors;
    // Runs parallel to errors: entry i is the frame that gave errors[i].
    std::vector<int> errorFrames;
    std::vector<float> qualities;
    int firstFound = -1;
    int refound = -1;
    int posesAway = 0;
    bool projected = true;
};

inline SequenceRun runSequence(tracking::TrackingManager& manager, const PlanarSequence& seq)
{
    SequenceRun run;
    for (int k = 0; k < seq.size(); ++k) {
        PictureFrame f(seq.render(k), 1.0 + k / 30.0);
        manager.processFrame(&f.frame);
        const auto& values = f.frame.getTrackingValues();
        auto it = values.find(1);
        if (it == values.end() || !it->second.isTrackingState())
            continue;
        run.qualities.push_back(it->second.quality);
        // A target partly in view counts neither as away nor, further down, towards the errors.
        if (!seq.targetTouchesView(k))
            ++run.posesAway;
        if (run.firstFound < 0)
            run.firstFound = k;
        if (run.refound < 0 && k >= seq.options().awayEnd)
            run.refound = k;
        if (!seq.targetInView(k))
            continue;
        float R[9];
        it->second.rotation.getRotationMatrix(R);
        // Three rows of four, each a rotation row followed by its translation, which lands at
        // indices 3, 7 and 11.
        const float pose[12] = {R[0], R[1], R[2], it->second.translation.x, R[3], R[4], R[5],
                                it->second.translation.y, R[6], R[7], R[8], it->second.translation.z};
        const double e = poseCornerError(seq, k, pose);
        // One negative error clears projected for the whole run but is still recorded, so check
        // projected before using the errors.
        run.projected = run.projected && e >= 0.0;
        run.errors.push_back(e);
        run.errorFrames.push_back(k);
    }
    return run;
}

}  // namespace testsupport
}  // namespace trelvo

#endif

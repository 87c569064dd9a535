#ifndef TRELVO_TRACKING_VISUALSEARCHCONFIGURATION_H
#define TRELVO_TRACKING_VISUALSEARCHCONFIGURATION_H

// Tracking configuration for an object recognised by cloud visual search.

#include <ostream>

namespace trelvo {
namespace proto {
class VisualSearchServerResponse_Result;
}

namespace tracking {

// Writes a tracking configuration that tracks the recognised object of one
// visual-search result: a planar feature-based sensor for the result's image
// or for a reference image in its tracking data, or a 3D feature-map sensor
// for a map in its tracking data. planar and map are cleared first; at most
// one is set, and when neither is set nothing was written (the result fits
// neither kind, or its image cannot be decoded or has an unusable size).
// The similarity threshold is clamped to [-1, 1].
void createTrackingConfigurationFromVisualSearchResult(const proto::VisualSearchServerResponse_Result& result,
                                                       std::ostream& output, bool& planar, bool& map,
                                                       float similarityThreshold);

}  // namespace tracking
}  // namespace trelvo

#endif

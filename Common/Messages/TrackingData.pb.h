#ifndef TRELVO_COMMON_TRACKINGDATA_PB_H
#define TRELVO_COMMON_TRACKINGDATA_PB_H

// Tracking-data messages (trelvo::proto), generated from
// Common/proto/KX_TrackingData.proto at build time.
#include "Common/KX_TrackingData.pb.h"

#endif

#ifndef TRELVO_COMMON_VISUALSEARCHPROTOCOL_PB_H
#define TRELVO_COMMON_VISUALSEARCHPROTOCOL_PB_H

// Visual-search request and response messages (trelvo::proto), generated
// from Common/proto/KX_VisualSearchProtocol.proto at build time.
#include "Common/KX_VisualSearchProtocol.pb.h"

#endif

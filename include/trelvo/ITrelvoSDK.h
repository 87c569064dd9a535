#ifndef TRELVO_ITRELVOSDK_H
#define TRELVO_ITRELVOSDK_H

#include <trelvo/Config.h>
#include <trelvo/STLCompat.h>

namespace trelvo {

enum ELOG_LEVEL {
    ELL_INFO = 0,
    ELL_WARNING = 1
};

class TRELVO_API ITrelvoSDK {
public:
    virtual ~ITrelvoSDK();

    // The SDK operations (virtual, in their ABI order) and shutdownLibrary go here.

    // Sets the process-wide log level; any value is stored as given
    // (0 prints everything, 1 errors and warnings, 2 or more nothing).
    static void setLogLevel(ELOG_LEVEL level);

    // The library's version text.
    static stlcompat::String getVersion();

    // Releases the library-wide state kept between SDK objects: the shared
    // file system of the archive readers, protobuf's global state (once per
    // process; messages cannot be used after it) and OpenSSL's tables. Must not
    // run while another thread uses the library.
    static void shutdownLibrary();
};

}  // namespace trelvo

#endif

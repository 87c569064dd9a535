/*
 * Sets the log level, reports the version and tears down process-wide library state.
 * shutdownLibrary releases the shared file system first, then protobuf, then OpenSSL.
 */
#include <trelvo/ITrelvoSDK.h>

#include "Common/Files/FileReader.h"
#include "Common/System/LibraryStatics.h"
#include "Common/System/Logging.h"

#include <google/protobuf/stubs/common.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <atomic>

namespace trelvo {

namespace common {

bool shutdownProtobufOnce()
{
    static std::atomic<bool> done(false);
    // exchange sets the flag and returns its old value in one step, so among concurrent callers a
    // single one gets false and runs the shutdown.
    if (done.exchange(true))
        return false;
    google::protobuf::ShutdownProtobufLibrary();
    return true;
}

void cleanupOpenSSL()
{
    // Clears the error queue of the calling thread only.
    ERR_clear_error();
    ERR_free_strings();
    EVP_cleanup();
    CRYPTO_cleanup_all_ex_data();
}

}  // namespace common

ITrelvoSDK::~ITrelvoSDK()
{
}

void ITrelvoSDK::setLogLevel(ELOG_LEVEL level)
{
    setGlobalLogLevel(static_cast<int>(level));
}

stlcompat::String ITrelvoSDK::getVersion()
{
    return stlcompat::String("trelvo SDK v6.0.1");
}

void ITrelvoSDK::shutdownLibrary()
{
    releaseSharedFileSystem();
    common::shutdownProtobufOnce();
    common::cleanupOpenSSL();
}

}  // namespace trelvo

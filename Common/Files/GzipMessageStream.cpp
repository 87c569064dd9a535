/*
 * Converts protobuf messages to and from gzip-compressed strings by stacking protobuf's own stream
 * classes. Writing goes from the message through a gzip stream into the output string, and a
 * failure leaves that string empty. Reading wraps the input bytes in a gzip stream and a coded
 * stream whose byte limit counts inflated data, so a small input cannot expand without bound.
 */
#include "Common/Files/GzipMessageStream.h"

#include "Common/System/Logging.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message_lite.h>

#include <climits>
#include <zlib.h>

namespace trelvo {

namespace {

// 64 << 20 is 67108864 bytes, counted after inflation.
const int kParseLimit = 64 << 20;

}  // namespace

bool serializeToGzipString(const google::protobuf::MessageLite& message, int level, std::string& output)
{
    output.clear();
    if (level < -1 || level > 9)
        return false;
    bool ok = false;
    {
        // The inner block destroys both streams before output is cleared or handed back, since
        // they still write into it while they live.
        google::protobuf::io::StringOutputStream stringStream(&output);
        google::protobuf::io::GzipOutputStream::Options options;
        options.format = google::protobuf::io::GzipOutputStream::GZIP;
        options.compression_level = level;
        google::protobuf::io::GzipOutputStream gzipStream(&stringStream, options);
        // Serialization does not test initialisation: missing required fields are left out.
        ok = message.SerializePartialToZeroCopyStream(&gzipStream);
        // Close reports a compression failure the serializer cannot see.
        ok = gzipStream.Close() && ok;
    }
    if (!ok)
        output.clear();
    return ok;
}

bool parseFromGzipString(google::protobuf::MessageLite& message, const std::string& input)
{
    return parseFromGzipString(message, input, kParseLimit);
}

bool parseFromGzipString(google::protobuf::MessageLite& message, const std::string& input, int maxInflatedBytes)
{
    // Clamps the limit to 0..kParseLimit: -5 becomes 0, 1000 stays 1000 and 100 MiB becomes 64
    // MiB.
    const int limit = maxInflatedBytes < 0 ? 0 : (maxInflatedBytes < kParseLimit ? maxInflatedBytes : kParseLimit);
    // ArrayInputStream takes its size as an int, so longer input is refused before the cast.
    if (input.empty() || input.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    google::protobuf::io::ArrayInputStream arrayStream(input.data(), static_cast<int>(input.size()));
    google::protobuf::io::GzipInputStream gzipStream(&arrayStream, google::protobuf::io::GzipInputStream::AUTO);
    bool ok;
    {
        google::protobuf::io::CodedInputStream coded(&gzipStream);
        coded.SetTotalBytesLimit(limit);
        ok = message.ParseFromCodedStream(&coded) && coded.ConsumedEntireMessage();
        if (!ok && coded.CurrentPosition() >= limit)
            logError("Compressed message inflates past the limit of %d bytes", limit);
    }
    // The gzip stream stops quietly on bad data: only a stream that reached
    // its end counts.
    return ok && gzipStream.ZlibErrorCode() == Z_STREAM_END;
}

}  // namespace trelvo

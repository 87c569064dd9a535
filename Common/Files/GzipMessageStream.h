#ifndef TRELVO_COMMON_GZIPMESSAGESTREAM_H
#define TRELVO_COMMON_GZIPMESSAGESTREAM_H

// Protocol-buffer messages as gzip-compressed byte strings.

#include <string>

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

namespace trelvo {

// Replaces output with the message serialized through a gzip stream of the
// given compression level (-1 default, 0..9). False when the level is out of
// range or serializing or compressing fails.
bool serializeToGzipString(const google::protobuf::MessageLite& message, int level, std::string& output);

// Parses the message from gzip or zlib data. False when the input is not
// complete compressed data, when it expands beyond 64 MiB or when the message
// does not parse.
bool parseFromGzipString(google::protobuf::MessageLite& message, const std::string& input);
// As above for messages of at most maxInflatedBytes (up to 64 MiB): the data
// is inflated no further, and an error line says so.
bool parseFromGzipString(google::protobuf::MessageLite& message, const std::string& input, int maxInflatedBytes);

}  // namespace trelvo

#endif

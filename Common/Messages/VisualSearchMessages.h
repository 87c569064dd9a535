#ifndef TRELVO_COMMON_VISUALSEARCHMESSAGES_H
#define TRELVO_COMMON_VISUALSEARCHMESSAGES_H

// Helpers around the visual-search request and response messages.

#include <string>

namespace google {
namespace protobuf {
class Message;
}
}  // namespace google

namespace trelvo {
namespace common {

// One-line text of a message for log lines: every authToken field, at any
// depth, reads "<hidden>", so tokens never reach a log.
std::string visualSearchMessageLogText(const google::protobuf::Message& message);

}  // namespace common
}  // namespace trelvo

#endif

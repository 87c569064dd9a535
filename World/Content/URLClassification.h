#ifndef TRELVO_WORLD_CONTENT_URLCLASSIFICATION_H
#define TRELVO_WORLD_CONTENT_URLCLASSIFICATION_H

// What a resource reference of a content document or scene script is: an
// absolute URL or special link, a local file, or a reference relative to a
// base path or URL.

#include <trelvo/PathOrString.h>

#include <string>

namespace trelvo {
namespace world {

// Web addresses, mail, telephone, message and route links, any "scheme://".
bool isSupportedURL(const std::string& text);
// An http(s) URL ending in an audio or video extension that streams.
bool isStreamingMediaURL(const char* text);
// The reference as a URL or a local path, against the base.
PathOrURL resolvePathOrURL(const std::string& text, const PathOrURL& base);
// Whether scene content may name this reference: empty, a web address
// without ".." in its path, a relative name without "..", or an absolute path
// inside the scene's folder or the download cache; never a file: URL.
bool isSceneOwnReference(const std::string& text, const Path& sceneFolder);
// The folder part of a document or scene address.
std::string getBaseFolder(const std::string& text);

}  // namespace world
}  // namespace trelvo

#endif

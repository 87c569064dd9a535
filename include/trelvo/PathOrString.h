#ifndef TRELVO_PATHORSTRING_H
#define TRELVO_PATHORSTRING_H

// One parameter that carries either a file path or a text:
//   PathOrString - a file, or inline text / a keyword (tracking configurations);
//   PathOrURL    - a local file, or a web address.
// At most one of the two is held; a default object holds neither. A const
// char* is always taken as text, never as a path.

#include <trelvo/Config.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>

namespace trelvo {

class TRELVO_API PathOrString {
public:
    PathOrString();
    PathOrString(const Path& path);
    PathOrString(const char* text);
    PathOrString(const stlcompat::String& text);
    PathOrString(const PathOrString& other);
    ~PathOrString();

    PathOrString& operator=(const PathOrString& other);

    bool isPath() const;
    bool isString() const;
    Path asPath() const;
    stlcompat::String asString() const;
    const char* asStringForLogging() const;
    bool empty() const;

private:
    Path* m_path;
    stlcompat::String* m_string;
};

class TRELVO_API PathOrURL {
public:
    PathOrURL();
    PathOrURL(const Path& path);
    PathOrURL(const char* url);
    PathOrURL(const stlcompat::String& url);
    PathOrURL(const PathOrURL& other);
    ~PathOrURL();

    PathOrURL& operator=(const PathOrURL& other);

    bool isPath() const;
    bool isURL() const;
    Path asPath() const;
    stlcompat::String asURL() const;
    const char* asStringForLogging() const;
    bool empty() const;

private:
    Path* m_path;
    stlcompat::String* m_url;
};

}  // namespace trelvo

#endif

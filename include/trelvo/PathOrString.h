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

/// Exactly one of a Path or a string (or nothing); copies own their value.
class TRELVO_API PathOrString {
public:
    PathOrString();
    /// Holds a path.
    PathOrString(const Path& path);
    /// Holds a text.
    PathOrString(const char* text);
    /// Holds a text.
    PathOrString(const stlcompat::String& text);
    /// Copies the value.
    PathOrString(const PathOrString& other);
    ~PathOrString();

    /// Copies the value.
    PathOrString& operator=(const PathOrString& other);

    /// Whether it holds a Path.
    bool isPath() const;
    /// Whether it holds a string.
    bool isString() const;
    /// The Path; an empty Path when it holds none.
    Path asPath() const;
    /// The string; "" when it holds none.
    stlcompat::String asString() const;
    /// The value as text for log lines, owned by this object.
    const char* asStringForLogging() const;
    /// Whether it holds nothing, or an empty value.
    bool empty() const;

private:
    Path* m_path;
    stlcompat::String* m_string;
};

/// Exactly one of a Path or a URL (or nothing); copies own their value.
class TRELVO_API PathOrURL {
public:
    PathOrURL();
    /// Holds a local path.
    PathOrURL(const Path& path);
    /// Holds an address.
    PathOrURL(const char* url);
    /// Holds an address.
    PathOrURL(const stlcompat::String& url);
    /// Copies the value.
    PathOrURL(const PathOrURL& other);
    ~PathOrURL();

    /// Copies the value.
    PathOrURL& operator=(const PathOrURL& other);

    /// Whether it holds a Path.
    bool isPath() const;
    /// Whether it holds a URL.
    bool isURL() const;
    /// The Path; an empty Path when it holds none.
    Path asPath() const;
    /// The URL; "" when it holds none.
    stlcompat::String asURL() const;
    /// The value as text for log lines, owned by this object.
    const char* asStringForLogging() const;
    /// Whether it holds nothing, or an empty value.
    bool empty() const;

private:
    Path* m_path;
    stlcompat::String* m_url;
};

}  // namespace trelvo

#endif

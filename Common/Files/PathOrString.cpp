/*
 * Implements two types that hold either a path or a text, PathOrString and PathOrURL, on one set
 * of helpers. Each object owns two pointers of which at most one is set; with neither set it is
 * empty. The member functions pass their pointers and their own message table to the helpers.
 * Asking for the kind that is not held still converts the value but logs an error, so callers
 * should check isPath first.
 */
#include <trelvo/PathOrString.h>

#include "Common/System/Logging.h"

namespace trelvo {
namespace {

// Both types share one layout and behaviour; only names and messages differ.
struct Texts {
    const char* empty;
    // Used directly as the format of logError with one string argument, so both messages must keep
    // exactly one %s.
    const char* pathOnString;
    const char* stringOnPath;
};

const Texts kPathOrString = {
    "<empty PathOrString>",
    "Called PathOrString::asPath on an instance that was created from the string '%s'",
    "Called PathOrString::asString on an instance that was created from the path '%s'",
};

const Texts kPathOrURL = {
    "<empty PathOrURL>",
    "Called PathOrURL::asPath on an instance that was created from the URL '%s'",
    "Called PathOrURL::asURL on an instance that was created from the path '%s'",
};

Path* copyOf(const Path* p)
{
    return p ? new Path(*p) : nullptr;
}

stlcompat::String* copyOf(const stlcompat::String* s)
{
    return s ? new stlcompat::String(*s) : nullptr;
}

// A null text is held as an empty text.
stlcompat::String* textOf(const char* text)
{
    return new stlcompat::String(text ? text : "");
}

// Both copies are made before anything is deleted, so a copy that throws leaves the target's
// pointers as they were.
void assign(Path*& path, stlcompat::String*& text, const Path* otherPath, const stlcompat::String* otherText)
{
    Path* newPath = copyOf(otherPath);
    stlcompat::String* newText = copyOf(otherText);
    delete path;
    delete text;
    path = newPath;
    text = newText;
}

Path pathOf(const Path* path, const stlcompat::String* text, const Texts& texts)
{
    if (path)
        return *path;
    // The text is used as a path all the same, and fromUTF8 may log again if it is not valid
    // UTF-8.
    if (text) {
        logError(texts.pathOnString, text->c_str());
        return Path::fromUTF8(text->c_str());
    }
    return Path();
}

stlcompat::String stringOf(const Path* path, const stlcompat::String* text, const Texts& texts)
{
    if (text)
        return *text;
    if (path) {
        logError(texts.stringOnPath, path->asUTF8());
        return stlcompat::String(path->asUTF8());
    }
    return stlcompat::String();
}

// Accepts either kind without logging an error. The pointer belongs to the held object and lasts
// only as long as that is unchanged; the fallback is a string literal.
const char* loggingText(const Path* path, const stlcompat::String* text, const Texts& texts)
{
    if (text)
        return text->c_str();
    if (path)
        return path->asUTF8();
    return texts.empty;
}

bool isEmpty(const Path* path, const stlcompat::String* text)
{
    if (text)
        return text->empty();
    if (path)
        return path->empty();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

PathOrString::PathOrString() : m_path(nullptr), m_string(nullptr) {}
PathOrString::PathOrString(const Path& path) : m_path(new Path(path)), m_string(nullptr) {}
// A null pointer still makes a string instance, one that holds "", so isString() is true and
// isPath() false.
PathOrString::PathOrString(const char* text) : m_path(nullptr), m_string(textOf(text)) {}
PathOrString::PathOrString(const stlcompat::String& text) : m_path(nullptr), m_string(new stlcompat::String(text)) {}
// Copies the held object itself, so each instance deletes its own.
PathOrString::PathOrString(const PathOrString& other) : m_path(copyOf(other.m_path)), m_string(copyOf(other.m_string)) {}

PathOrString::~PathOrString()
{
    delete m_path;
    delete m_string;
}

PathOrString& PathOrString::operator=(const PathOrString& other)
{
    if (this != &other)
        assign(m_path, m_string, other.m_path, other.m_string);
    return *this;
}

// Tests that the other kind is absent, so a default-constructed instance answers true to both
// isPath() and isString().
bool PathOrString::isPath() const { return m_string == nullptr; }
bool PathOrString::isString() const { return m_path == nullptr; }
Path PathOrString::asPath() const { return pathOf(m_path, m_string, kPathOrString); }
stlcompat::String PathOrString::asString() const { return stringOf(m_path, m_string, kPathOrString); }
const char* PathOrString::asStringForLogging() const { return loggingText(m_path, m_string, kPathOrString); }
bool PathOrString::empty() const { return isEmpty(m_path, m_string); }

// ---------------------------------------------------------------------------

PathOrURL::PathOrURL() : m_path(nullptr), m_url(nullptr) {}
PathOrURL::PathOrURL(const Path& path) : m_path(new Path(path)), m_url(nullptr) {}
// A plain C string is taken as a URL; a path has to be passed as a Path object.
PathOrURL::PathOrURL(const char* url) : m_path(nullptr), m_url(textOf(url)) {}
PathOrURL::PathOrURL(const stlcompat::String& url) : m_path(nullptr), m_url(new stlcompat::String(url)) {}
PathOrURL::PathOrURL(const PathOrURL& other) : m_path(copyOf(other.m_path)), m_url(copyOf(other.m_url)) {}

PathOrURL::~PathOrURL()
{
    delete m_path;
    delete m_url;
}

PathOrURL& PathOrURL::operator=(const PathOrURL& other)
{
    if (this != &other)
        assign(m_path, m_url, other.m_path, other.m_url);
    return *this;
}

// As in PathOrString, an instance that holds nothing counts as both a path and a URL.
bool PathOrURL::isPath() const { return m_url == nullptr; }
bool PathOrURL::isURL() const { return m_path == nullptr; }
Path PathOrURL::asPath() const { return pathOf(m_path, m_url, kPathOrURL); }
stlcompat::String PathOrURL::asURL() const { return stringOf(m_path, m_url, kPathOrURL); }
const char* PathOrURL::asStringForLogging() const { return loggingText(m_path, m_url, kPathOrURL); }
bool PathOrURL::empty() const { return isEmpty(m_path, m_url); }

}  // namespace trelvo

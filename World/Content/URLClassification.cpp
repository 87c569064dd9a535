/*
 * Tells URLs from file paths, resolves a text against a base path or URL, derives base folders and
 * decides whether a reference belongs to a scene. The functions keep no state of their own, but
 * resolvePathOrURL asks the file system, so its answer for the same text can change as files
 * appear. It lets isSupportedURL decide first and looks for files only when that says no.
 * isSceneOwnReference works on the text alone and opens nothing.
 */
#include "World/Content/URLClassification.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Cache/CachingManager.h"

#include <vector>

namespace trelvo {
namespace world {

namespace {

bool isExistingFolder(const Path& path) { return common::pathExists(path) && common::isDirectory(path); }

bool isFileOrFolder(const Path& path) { return common::fileExists(path, true) || isExistingFolder(path); }

// Splits at both kinds of slash and compares whole components: "a/../b" matches, "a..b" does not.
bool hasDotDotComponent(const std::string& text)
{
    std::vector<std::string> parts;
    common::split(text, "/\\", &parts);
    for (const std::string& p : parts)
        if (p == "..")
            return true;
    return false;
}

// The trailing separator keeps siblings apart: "/data/scene2/a" does not begin with
// "/data/scene/". This is a plain text comparison that resolves nothing, and an empty folder
// contains nothing.
bool startsInside(const std::string& text, const Path& folder)
{
    if (folder.empty())
        return false;
    const std::string base = folder.withSeparatorAtEnd().asStringForLogging();
    return text.compare(0, base.size(), base) == 0;
}

// Expects lower-case text. Without a dot the whole text is returned, and a query stays attached,
// which is why getBaseFolder also tests for "xml?".
std::string extensionOf(const std::string& lower)
{
    std::size_t dot = lower.find_last_of('.');
    return dot == std::string::npos ? lower : lower.substr(dot + 1);
}

std::string folderOf(const std::string& text)
{
    Path folder;
    if (!Path::fromUTF8(text.c_str()).getBasePath(folder))
        return std::string();
    return folder.asUTF8();
}

}  // namespace

namespace {

// startsWith ignoring ASCII case, without copies (prefix in lower case).
bool beginsNoCase(const std::string& text, const char* lowerPrefix)
{
    std::size_t i = 0;
    for (; lowerPrefix[i]; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i])
            return false;
    }
    return true;
}

}  // namespace

// Besides the listed prefixes, "://" anywhere in the text is enough, so schemes not named here are
// accepted too.
bool isSupportedURL(const std::string& text)
{
    static const char* const prefixes[] = {"http://", "www", "https://", "mailto:", "tel:", "sms:"};
    for (const char* p : prefixes) {
        if (beginsNoCase(text, p))
            return true;
    }
    if (text.find("://") != std::string::npos)
        return true;
    return beginsNoCase(text, "route:");
}

// Null is allowed and gives false. The prefix "http" covers "https" as well.
bool isStreamingMediaURL(const char* text)
{
    if (!text)
        return false;
    std::string lower = common::toLower(text);
    if (!common::startsWith(lower, "http"))
        return false;
    std::string ext = extensionOf(lower);
    if (ext.empty())
        return false;
    return ext == "mp3" || ext == "mp4" || ext == "3g2" || ext == "3gp" || ext == "aac";
}

// Always returns a result: text that cannot be resolved is logged and handed back as a URL, or
// joined to the base path if there is one.
PathOrURL resolvePathOrURL(const std::string& text, const PathOrURL& base)
{
    if (isSupportedURL(text))
        return PathOrURL(stlcompat::String(text));
    if (base.empty() && common::pathExists(Path::fromUTF8(text.c_str())))
        return PathOrURL(Path::fromUTF8(text.c_str()));
    if (!base.isPath() || base.empty()) {
        if (base.isURL() && !base.empty()) {
            std::string url = base.asURL();
            // Adds the slash only if it is missing: a base ending in "scene" and the text
            // "my%20a.png" end in "scene/my a.png".
            if (!url.empty() && url[url.size() - 1] != '/')
                url += "/";
            url += common::urlDecode(text);
            return PathOrURL(stlcompat::String(url));
        }
        std::string plain = common::stripQueryString(text);
        if (!plain.empty() && common::pathExists(Path::fromUTF8(plain.c_str()))) {
            logWarning("Abusing path/URL semantics (1)");
            return PathOrURL(Path::fromUTF8(text.c_str()));
        }
        logWarning("URL/path cannot be handled: %s", text.c_str());
        return PathOrURL(stlcompat::String(text));
    }
    const Path basePath = base.asPath();
    // The query is removed only for the existence tests: for "a.html?x=1" the file "a.html" is
    // looked up, but the returned path keeps "?x=1".
    const std::string q = common::stripQueryString(text);
    if (!q.empty() && isFileOrFolder(Path::fromUTF8(q.c_str())))
        return PathOrURL(Path::fromUTF8(text.c_str()));
    if (isFileOrFolder(basePath.joinUTF8(q.c_str())))
        return PathOrURL(basePath.joinUTF8(text.c_str()));
    // The decoded form is tried after the raw one, so a file whose name really contains "%20" is
    // found first. This round accepts files only, not folders.
    const std::string d = common::urlDecode(text);
    const std::string dq = common::stripQueryString(d);
    if (!dq.empty() && common::fileExists(Path::fromUTF8(dq.c_str()), true))
        return PathOrURL(Path::fromUTF8(d.c_str()));
    if (common::fileExists(basePath.joinUTF8(dq.c_str()), true))
        return PathOrURL(basePath.joinUTF8(d.c_str()));
    logWarning("URL/path cannot be handled: %s", text.c_str());
    return PathOrURL(basePath.joinUTF8(text.c_str()));
}

// Examples: "scene/" stays as it is, "scene/list" becomes "scene/list/", and "scene/index.php"
// gives the folder holding the file.
std::string getBaseFolder(const std::string& text)
{
    if (text.empty())
        return std::string();
    std::string lower = common::toLower(text);
    std::string ext = extensionOf(lower);
    if (ext == "xml?" || ext == "xml" || ext == "php")
        return folderOf(text);
    if (lower.find("?path=") != std::string::npos)
        return folderOf(text);
    std::size_t slash = text.find_last_of('/');
    if (text[text.size() - 1] == '/')
        return text;
    std::size_t question = text.find_last_of('?');
    if (question == std::string::npos)
        return text + "/";
    // With the query after the last slash, "scene/list?x=1" is cut to "scene/list" and its parent
    // folder returned. A slash inside the query, as in "scene/list?p=a/b", gives an empty result.
    if (slash == std::string::npos || question > slash)
        return folderOf(text.substr(0, question));
    return std::string();
}

// Empty text counts as the scene's own and "file:" references never do. Relative paths are
// accepted if they have no ".." component.
bool isSceneOwnReference(const std::string& text, const Path& sceneFolder)
{
    if (text.empty())
        return true;
    if (common::startsWith(text, "file:", true))
        return false;
    const std::string::size_type scheme = text.find("://");
    if (scheme != std::string::npos)
        return !hasDotDotComponent(text.substr(scheme + 3));
    // Must come before the folder comparison, since "/scene/../x" also begins with "/scene/".
    if (hasDotDotComponent(text))
        return false;
    if (text[0] == '/')
        return startsInside(text, sceneFolder) || startsInside(text, CachingManager::getCacheFolder());
    return true;
}

}  // namespace world
}  // namespace trelvo

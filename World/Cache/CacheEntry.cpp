/*
 * Receives one HTTP download through libcurl callbacks and keeps it as a cached file that can be
 * revalidated later. Construction looks for an earlier copy and, from its stored ETag and
 * Last-Modified values, makes the request conditional. During the transfer, body data goes to a
 * partial file while the new header values are remembered. Afterwards the owner either commits,
 * which moves the partial file into place and stores the new headers, or discards it and keeps the
 * old copy.
 */
#include "World/Cache/CacheEntry.h"

#include "Common/Files/FileSystem.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Common/Xml/XmlDocument.h"

#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

namespace trelvo {
namespace world {

namespace {

// length must be at least skip, or the subtraction wraps around. onHeader ensures this by matching
// the prefix first.
std::string trimmedValue(const char* line, std::size_t length, std::size_t skip)
{
    std::string value(line + skip, length - skip);
    common::trimCharacters(value, " \t\r\n");
    return value;
}

// The line is not taken as null-terminated, so its length is compared before any characters are
// read.
bool startsWithNoCase(const char* line, std::size_t length, const char* prefix)
{
    std::size_t n = std::char_traits<char>::length(prefix);
    return length >= n && common::equalsNoCase(std::string(line, n), prefix);
}

}  // namespace

// Without a cached file the request stays unconditional. With one but no handle, the stored
// headers are read and no curl option is set.
CacheEntry::CacheEntry(const std::string& url, const Path& path, void* handle, int attempts)
    : m_url(url),
      m_path(path),
      m_attempts(attempts),
      m_file(nullptr),
      m_fileFailed(false),
      m_cancel(false),
      m_received(0),
      m_expected(0),
      m_handle(handle),
      m_requestHeaders(nullptr),
      m_hadCachedFile(false),
      m_bypassProxy(false),
      m_connectTimeoutMs(3000)
{
    if (!common::fileExists(m_path, true))
        return;
    m_hadCachedFile = true;
    readHeaderStore();
    if (!m_handle)
        return;
    CURL* curl = static_cast<CURL*>(m_handle);
    if (!m_storedLastModified.empty()) {
        time_t when = curl_getdate(m_storedLastModified.c_str(), nullptr);
        // curl_getdate gives -1 for text it cannot parse; the date condition is then left out.
        if (when > 0) {
            curl_easy_setopt(curl, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
            curl_easy_setopt(curl, CURLOPT_TIMEVALUE_LARGE, static_cast<curl_off_t>(when));
        }
    }
    if (!m_storedETag.empty()) {
        m_requestHeaders = curl_slist_append(m_requestHeaders, ("If-None-Match: " + m_storedETag).c_str());
        // libcurl keeps the list pointer and does not copy the list, so this entry must outlive
        // the transfer. The destructor frees it.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_requestHeaders);
    }
}

CacheEntry::~CacheEntry()
{
    // Closes the partial file but leaves it on disk. The next download to the same path deletes it
    // before writing.
    closeFile();
    if (m_requestHeaders)
        curl_slist_free_all(m_requestHeaders);
}

// A missing or unreadable store is no error: both values stay empty and no condition is sent.
void CacheEntry::readHeaderStore()
{
    const Path store = headerStorePath(m_path);
    if (!common::pathExists(store))
        return;
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    if (!xml || !xml->loadFromFile(store, true))
        return;
    int n = xml->getNodeCount("/Headers/Header");
    // XPath positions start at 1, so two headers are read as Header[1] and Header[2].
    for (int i = 1; i <= n; ++i) {
        std::ostringstream element;
        element << "/Headers/Header[" << i << "]";
        std::string key = xml->getString(element.str(), "/@Key");
        std::string value = xml->getString(element.str(), "/text()");
        if (key == "ETag")
            m_storedETag = value;
        else if (key == "Last-Modified")
            m_storedLastModified = value;
    }
}

Path CacheEntry::headerStorePath(const Path& cachedFile) { return cachedFile.withSuffixUTF8(".cachedHeaders"); }

// Body data is written here, so a broken transfer leaves the cached file at m_path as it was until
// commit renames this one over it.
Path CacheEntry::getPartialPath() const { return m_path.withSuffixUTF8(".part"); }

std::size_t CacheEntry::writeCallback(char* data, std::size_t size, std::size_t count, void* entry)
{
    // libcurl aborts a transfer when this returns fewer bytes than it was given, which is what 0
    // does for a missing entry.
    return entry ? static_cast<CacheEntry*>(entry)->onData(data, size, count) : 0;
}

std::size_t CacheEntry::headerCallback(char* data, std::size_t size, std::size_t count, void* entry)
{
    return entry ? static_cast<CacheEntry*>(entry)->onHeader(data, size, count) : 0;
}

int CacheEntry::progressCallback(void* entry, double expectedTotal, double receivedNow, double, double)
{
    // Here it is a nonzero result that aborts the transfer.
    return entry ? static_cast<CacheEntry*>(entry)->onProgress(expectedTotal, receivedNow) : 1;
}

std::size_t CacheEntry::onData(const char* data, std::size_t size, std::size_t count)
{
    // The file is opened with the first data, so an answer without a body creates none, which
    // commit detects by the null m_file.
    if (!m_file) {
        if (m_fileFailed)
            return 0;
        const Path partial = getPartialPath();
        common::deleteFile(partial);
        Path folder;
        if (m_path.getBasePath(folder))
            common::createDirectories(folder);
        m_file = common::openFileNoFollow(partial, "wb", true);
        if (!m_file) {
            // Remembered so that later data does not retry the opening. m_cancel also makes the
            // next onProgress call stop the transfer.
            m_fileFailed = true;
            m_cancel = true;
            return 0;
        }
    }
    const std::size_t bytes = size * count;
    // With an element size of 1, fwrite returns bytes written. A full disk thus gives a short
    // count, and libcurl aborts.
    return bytes == 0 ? 0 : std::fwrite(data, 1, bytes, m_file);
}

std::size_t CacheEntry::onHeader(const char* line, std::size_t size, std::size_t count)
{
    const std::size_t length = size * count;
    // 14 and 5 are the lengths of "Last-Modified:" and "ETag:". If a header comes more than once,
    // as across redirects, the last value that is not empty wins. Quotes around an ETag are kept.
    if (startsWithNoCase(line, length, "Last-Modified:")) {
        std::string value = trimmedValue(line, length, 14);
        if (!value.empty())
            m_lastModified = value;
    } else if (startsWithNoCase(line, length, "ETag:")) {
        std::string value = trimmedValue(line, length, 5);
        if (!value.empty())
            m_etag = value;
    }
    return length;
}

int CacheEntry::onProgress(double expectedTotal, double receivedNow)
{
    if (expectedTotal != 0 && receivedNow != 0) {
        m_expected = expectedTotal;
        m_received = receivedNow;
    } else {
        // Reached when the total is unknown or nothing has arrived. With 500 bytes received and a
        // total of 0, the expected size becomes 500 as well, so it does not lag behind the
        // received count.
        m_received = receivedNow;
        if (receivedNow > expectedTotal)
            m_expected = receivedNow;
    }
    return m_cancel ? 1 : 0;
}

void CacheEntry::closeFile()
{
    if (m_file) {
        std::fclose(m_file);
        // Nulling the pointer makes repeated calls harmless. Data arriving after a close would
        // start a new partial file, so close only when the transfer is over.
        m_file = nullptr;
    }
}

void CacheEntry::deleteFiles()
{
    closeFile();
    common::deleteFile(getPartialPath());
    common::deleteFile(m_path);
    common::deleteFile(headerStorePath(m_path));
}

// Unlike deleteFiles, this keeps the earlier cached file and its stored headers.
void CacheEntry::discardPartial()
{
    closeFile();
    common::deleteFile(getPartialPath());
}

// Call only after a complete answer with new content. For a "not modified" answer there is no
// body, and the branch below would replace the cached file with an empty one.
bool CacheEntry::commit()
{
    // Must be read before closeFile, which sets m_file to null. The flush is checked because
    // buffered data may fail to reach the disk only now.
    const bool hadBody = m_file != nullptr;
    const bool flushed = !m_file || std::fflush(m_file) == 0;
    closeFile();
    const Path partial = getPartialPath();
    if (!flushed) {
        common::deleteFile(partial);
        return false;
    }
    if (!hadBody) {
        // An empty body: an empty file, so that the recorded path exists.
        Path folder;
        if (m_path.getBasePath(folder))
            common::createDirectories(folder);
        common::deleteFile(partial);
        std::FILE* empty = common::openFileNoFollow(partial, "wb", true);
        if (!empty)
            return false;
        std::fclose(empty);
    }
    // The old headers go before the new body arrives, so a stop between the two steps cannot pair
    // new content with an old ETag. If the rename fails, the old file remains without headers and
    // is next fetched unconditionally.
    common::deleteFile(headerStorePath(m_path));
    if (std::rename(partial.asUTF8(), m_path.asUTF8()) != 0) {
        common::deleteFile(partial);
        return false;
    }
    // Written last, so that stored headers describe a file already in place.
    saveHeaders();
    return true;
}

void CacheEntry::saveHeaders()
{
    std::map<std::string, std::string> validators;
    if (!m_etag.empty())
        validators["ETag"] = m_etag;
    if (!m_lastModified.empty())
        validators["Last-Modified"] = m_lastModified;
    // With no validator in this answer no store is written, and since commit removed the old one,
    // the next request carries no condition.
    if (validators.empty())
        return;
    xml::IXmlDocument document;
    xml::IXmlNode* root = new xml::IXmlNode("Headers");
    for (std::map<std::string, std::string>::const_iterator it = validators.begin(); it != validators.end(); ++it) {
        xml::IXmlNode* header = new xml::IXmlNode("Header");
        header->setAttribute("Key", it->first);
        header->setContent(it->second);
        root->addChild(header);
    }
    document.setRootNode(root);
    document.save(headerStorePath(m_path), false);
}

}  // namespace world
}  // namespace trelvo

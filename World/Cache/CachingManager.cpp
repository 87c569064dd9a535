/*
 * Keeps a disk cache of files that content refers to and fetches the missing ones through
 * libcurl's multi interface. A request becomes a group in m_groups; a URL still to fetch gets an
 * empty path in m_cacheMap as its in-progress mark and a transfer in m_active. update drives the
 * transfers, repeats failed ones and hands results to onDownloadFinished, which fills m_cacheMap
 * and calls the delegates of groups that are complete or have failed. Look-ups and downloads share
 * the file naming of localPathText, so both must arrive at the same path for a URL.
 */
#include "World/Cache/CachingManager.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Client/CurlSetup.h"
#include "World/Content/URLClassification.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace trelvo {
namespace world {

namespace {

// A folder of our own at the path: made with mode 0700, or an existing real
// folder (not a symbolic link) that belongs to this user.
bool ensurePrivateFolder(const Path& folder)
{
    // A separator at the end would make lstat follow a symbolic link, so it is cut off before the
    // checks.
    const std::string text = folder.withoutSeparatorAtEnd().asUTF8();
    if (text.empty())
        return false;
    if (::mkdir(text.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(text.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        logError("Cache folder %s is not a folder of this user", text.c_str());
        return false;
    }
    return true;
}

// Keeps ASCII letters, digits, "-", "." and "_" and writes each other byte as "_x" and two hex
// digits: "a b.png" becomes "a_x20b.png". UTF-8 text is escaped byte by byte.
std::string escapeName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_') {
            out += static_cast<char>(c);
        } else {
            char hex[2];
            common::byteToHex(c, hex);
            out += "_x";
            out.append(hex, 2);
        }
    }
    return out;
}

// Adapts libcurl's integer progress call to the double-based one of CacheEntry. The result goes
// back to libcurl, where non-zero aborts the transfer.
int transferProgress(void* entry, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    return CacheEntry::progressCallback(entry, static_cast<double>(dltotal), static_cast<double>(dlnow), 0, 0);
}

}  // namespace

CachingManager::CachingManager()
    : m_multi(nullptr), m_running(0), m_completedBytes(0), m_expectedTotal(0), m_receivedTotal(0)
{
    ensureCurlGlobalInit();
    m_cacheFolder = getCacheFolder();
    ensurePrivateFolder(m_cacheFolder);
}

// Ends running transfers without calling a delegate. Each easy handle leaves the multi handle
// before its clean-up, and the multi handle goes last, as libcurl requires.
CachingManager::~CachingManager()
{
    for (std::map<void*, CacheEntry*>::iterator it = m_active.begin(); it != m_active.end(); ++it) {
        if (m_multi)
            curl_multi_remove_handle(static_cast<CURLM*>(m_multi), static_cast<CURL*>(it->first));
        curl_easy_cleanup(static_cast<CURL*>(it->first));
        it->second->cancel();
        it->second->discardPartial();
        delete it->second;
    }
    m_active.clear();
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

Path CachingManager::getCacheFolder()
{
    Path temp = common::getTempPath();
    if (temp.empty())
        return Path();
    return temp.joinUTF8("DORVCache");
}

void CachingManager::setBasePathOrURL(const PathOrURL& base)
{
    if (base.isPath() && !base.empty())
        m_base = PathOrURL(base.asPath().getAbsolutePath());
    else
        m_base = base;
}

PathOrURL CachingManager::resolve(const std::string& text) const { return resolvePathOrURL(text, m_base); }

Path CachingManager::getLocalPath(const std::string& url) const { return localPathFor(url, true); }

std::string CachingManager::localPathText(const std::string& url, bool createFolder) const
{
    // The file-name part of the text taken as a path: all after the last "/".
    const std::size_t slash = url.find_last_of('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (name.empty())
        name = "EMPTY";
    std::size_t p = name.find('?');
    if (p != std::string::npos)
        name = common::md5Hex(name.substr(p)) + name.substr(0, p);
    const std::string escaped = escapeName(name);

    std::string full;
    bool haveFull = false;
    if (common::startsWith(url, "http", true)) {
        full = url;
        haveFull = true;
    } else if (!m_base.isPath() || m_base.empty()) {
        // This joining must give the same URL as resolve does, or a look-up by relative text
        // misses the file downloaded under the resolved URL. With a path as base there is no full
        // URL and the file lies directly in the cache folder.
        full = std::string(m_base.asURL()) + url;
        haveFull = true;
    }
    const std::string cache = m_cacheFolder.asUTF8();
    if (haveFull) {
        common::trimCharacters(full, escaped);
        if (!full.empty()) {
            const std::string folder = cache + "/" + common::md5Hex(full);
            if (createFolder)
                ensurePrivateFolder(Path::fromUTF8(folder.c_str()));
            return folder + "/" + escaped;
        }
    }
    return cache + "/" + escaped;
}

Path CachingManager::localPathFor(const std::string& url, bool createFolder) const
{
    return Path::fromUTF8(localPathText(url, createFolder).c_str());
}

bool CachingManager::getCachedFile(const std::string& text, Path& out) const
{
    if (text.empty())
        return false;
    // An absolute URL resolves to itself.
    if (isSupportedURL(text))
        return cachedURL(text, text, out);
    PathOrURL resolved = resolve(text);
    if (resolved.empty() || resolved.isPath()) {
        Path path = resolved.asPath();
        if ((common::pathExists(path) && common::isDirectory(path)) || common::fileExists(path, true)) {
            out = path;
            return true;
        }
        return false;
    }
    return cachedURL(text, resolved.asURL(), out);
}

// url is the key in m_cacheMap, while text names the file on disk. An empty path in the map means
// a transfer is under way and gives false without a look at the disk, so a forced refresh hides
// the old copy until it ends. A filled path is returned without checking the disk.
bool CachingManager::cachedURL(const std::string& text, const std::string& url, Path& out) const
{
    std::map<std::string, Path>::const_iterator it = m_cacheMap.find(url);
    if (it != m_cacheMap.end()) {
        if (it->second.empty())
            return false;
        out = it->second;
        return true;
    }
    if (!isSupportedURL(url)) {
        logError("Cannot handle URL: %s", url.c_str());
        return false;
    }
    const std::string local = localPathText(text, false);
    struct stat st;
    // An empty file does not count. After an empty 200 answer the URL is found through m_cacheMap,
    // but not by a later look at the disk alone.
    if (::stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out = Path::fromUTF8(local.c_str());
        return true;
    }
    return false;
}

bool CachingManager::areAllCached(const std::vector<std::string>& texts) const
{
    Path ignored;
    for (const std::string& t : texts) {
        if (!getCachedFile(t, ignored))
            return false;
    }
    return true;
}

// Files already present go to onDownloadFinished, which may complete other groups waiting for
// them. force skips that look-up for URLs but not for local paths. With nothing left to fetch, the
// delegate is called before this method returns.
void CachingManager::downloadFilesForIdentifier(const std::string& identifier, const std::vector<std::string>& urls,
                                                ICachingManagerDelegate* delegate, bool force)
{
    if (!delegate) {
        logError("No callback defined for downloadFilesForIdentifier");
        return;
    }
    std::vector<std::string> pending;
    for (const std::string& text : urls) {
        PathOrURL resolved = resolve(text);
        Path local;
        if (resolved.isURL() && !resolved.isPath()) {
            if (!force && getCachedFile(text, local))
                onDownloadFinished(text, local, 0);
            else
                pending.push_back(resolved.asURL());
        } else if (getCachedFile(text, local)) {
            onDownloadFinished(text, local, 0);
        } else {
            PathOrURL again = resolve(text);
            if (again.isURL() && !again.isPath() && !again.empty())
                pending.push_back(again.asURL());
            else
                logError("Path/URL cannot be found/handled: %s", again.asStringForLogging());
        }
    }
    if (pending.empty()) {
        delegate->onFilesDownloaded(identifier, true, 0);
        return;
    }
    Group group;
    group.urls = pending;
    group.delegate = delegate;
    // Stored before the first transfer starts, since a start that fails reports at once and looks
    // for the group here. An existing group with the same identifier is replaced, and its delegate
    // gets no call for it.
    m_groups[identifier] = group;
    for (const std::string& url : pending) {
        // An empty path marks a URL already being fetched, for another group or as a duplicate in
        // this list; one transfer serves them all. The loop runs over the local list because a
        // failed start can erase the group.
        std::map<std::string, Path>::iterator it = m_cacheMap.find(url);
        if (it != m_cacheMap.end() && it->second.empty())
            continue;
        m_cacheMap[url] = Path();
        startDownload(url, 0, false, m_initialConnectTimeoutMs);
    }
}

// Starts one attempt. getLocalPath makes the folder before the entry needs it, and m_active owns
// the entry until its transfer ends.
void CachingManager::startDownload(const std::string& url, int attempts, bool bypassProxy, int connectTimeoutMs)
{
    if (!m_multi)
        m_multi = curl_multi_init();
    CURL* curl = curl_easy_init();
    if (!m_multi || !curl) {
        if (curl)
            curl_easy_cleanup(curl);
        logError("CachingManager: cannot start a transfer (URL: %s)", url.c_str());
        onDownloadFinished(url, Path(), CURLE_FAILED_INIT);
        return;
    }
    CacheEntry* entry = new CacheEntry(url, getLocalPath(url), curl, attempts);
    entry->setBypassProxy(bypassProxy);
    entry->setConnectTimeout(connectTimeoutMs);
    m_active[curl] = entry;

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CacheEntry::writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, entry);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CacheEntry::headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, entry);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &transferProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, entry);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(entry->getConnectTimeout()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    applyTransferSafety(curl);
    applyProxy(curl, bypassProxy ? std::string() : configuredProxy());
    curl_multi_add_handle(static_cast<CURLM*>(m_multi), curl);
}

// A new entry and handle take over with a connect time-out longer by half: 3000 ms becomes 4500,
// 6750, 10125 and 15187 in four retries. The caller still deletes the old entry.
void CachingManager::retry(CacheEntry* entry)
{
    entry->incrementAttempts();
    startDownload(entry->getURL(), entry->getAttempts(), entry->getBypassProxy(),
                  static_cast<int>(static_cast<unsigned int>(entry->getConnectTimeout()) * 3u / 2u));
}

bool CachingManager::update()
{
    // With nothing active the totals return to 0, so the next batch counts its progress afresh.
    if (!m_multi || m_active.empty()) {
        m_expectedTotal = m_receivedTotal = 0;
        m_completedBytes = 0;
        return false;
    }
    CURLM* multi = static_cast<CURLM*>(m_multi);
    curl_multi_perform(multi, &m_running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* curl = message->easy_handle;
        // Removing the handle makes the message invalid, so handle and result are read out first.
        const CURLcode result = message->data.result;
        std::map<void*, CacheEntry*>::iterator it = m_active.find(curl);
        if (it == m_active.end())
            return false;
        CacheEntry* entry = it->second;
        m_completedBytes += entry->getReceivedBytes();
        // Taken out of m_active before delegates are called, because one may start new downloads
        // from its callback.
        m_active.erase(it);
        curl_multi_remove_handle(multi, curl);

        const std::string url = entry->getURL();
        Path reportPath;
        int code = 0;
        bool report = true;
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_cleanup(curl);
            code = static_cast<int>(status);
            // A 200 whose body cannot be put in place falls through to the branches below, where
            // an old copy, if there was one, is reported instead.
            if (status == 200 && entry->commit()) {
                reportPath = entry->getPath();
            } else if (status == 304) {
                entry->discardPartial();
                m_completedBytes += 10000;
                reportPath = entry->getPath();
            } else if (entry->hadCachedFile()) {
                // An old copy is preferred to a failure: a 404 or 500 on a refresh still reports
                // the cached file as a success.
                entry->discardPartial();
                reportPath = entry->getPath();
            } else {
                entry->deleteFiles();
                // Attempts count from 0 and are repeated at counts 0 to 3, so a URL gets up to
                // five.
                if (entry->getAttempts() < 4) {
                    report = false;
                    retry(entry);
                }
            }
        } else {
            logErrorText("ERROR: CachingManager: %s (URL: %s)\n Curl error: %i", curl_easy_strerror(result),
                         url.c_str(), static_cast<int>(result));
            curl_easy_cleanup(curl);
            code = static_cast<int>(result);
            if (entry->hadCachedFile()) {
                entry->discardPartial();
                reportPath = entry->getPath();
            } else {
                entry->deleteFiles();
                // An abort by a callback is final. After a proxy that does not resolve, a failed
                // connection or a time-out, the next attempt switches between proxy and direct
                // connection; other errors are repeated the same way.
                if (result != CURLE_ABORTED_BY_CALLBACK && entry->getAttempts() < 4) {
                    if (result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_COULDNT_CONNECT ||
                        result == CURLE_OPERATION_TIMEDOUT)
                        entry->setBypassProxy(!entry->getBypassProxy());
                    report = false;
                    retry(entry);
                }
            }
        }
        delete entry;
        if (report)
            onDownloadFinished(url, reportPath, code);
    }

    // A transfer of unknown length counts as 300000 bytes. With 50000 bytes completed and one such
    // transfer at 1000, the totals are 350000 and 51000.
    double expected = m_completedBytes;
    double received = m_completedBytes;
    for (std::map<void*, CacheEntry*>::const_iterator it = m_active.begin(); it != m_active.end(); ++it) {
        double e = it->second->getExpectedBytes();
        expected += e == 0 ? 300000.0 : e;
        received += it->second->getReceivedBytes();
    }
    m_expectedTotal = static_cast<unsigned int>(expected);
    m_receivedTotal = static_cast<unsigned int>(received);
    if (received > expected)
        std::printf("TOO MUCH!\n");
    return !m_active.empty();
}

void CachingManager::getProgress(double& expected, double& received) const
{
    expected = static_cast<double>(m_expectedTotal);
    received = static_cast<double>(m_receivedTotal);
}

void CachingManager::cancelAll()
{
    for (std::map<void*, CacheEntry*>::iterator it = m_active.begin(); it != m_active.end(); ++it)
        it->second->cancel();
}

// Decides by path, not by code. A path completes each group whose URLs are all available; an empty
// one fails each group that contains the URL, even while its other transfers run on.
void CachingManager::onDownloadFinished(const std::string& url, const Path& path, int code)
{
    if (!path.empty()) {
        m_cacheMap[url] = path;
        std::vector<std::string> done;
        for (std::map<std::string, Group>::const_iterator it = m_groups.begin(); it != m_groups.end(); ++it) {
            if (areAllCached(it->second.urls))
                done.push_back(it->first);
        }
        // Identifiers are gathered first and each group is looked up again, since a delegate may
        // add or finish groups during its call. Erasing the group before the callback makes it
        // report once and frees the identifier for use inside the callback.
        for (const std::string& identifier : done) {
            std::map<std::string, Group>::iterator g = m_groups.find(identifier);
            if (g == m_groups.end())
                continue;
            Group group = g->second;
            m_groups.erase(g);
            group.delegate->onFilesDownloaded(identifier, true, 0);
        }
        return;
    }
    Path local;
    if (getCachedFile(url, local)) {
        onDownloadFinished(url, local, 0);
        return;
    }
    logErrorText("ERROR:  CachingManager::Loading URL failed: %s \n", url.c_str());
    // Removing the in-progress mark lets a later request try the URL again; left in place, it
    // would make that request skip the URL as already running.
    m_cacheMap.erase(url);
    std::vector<std::string> failed;
    for (std::map<std::string, Group>::const_iterator it = m_groups.begin(); it != m_groups.end(); ++it) {
        for (const std::string& u : it->second.urls) {
            if (u == url) {
                failed.push_back(it->first);
                break;
            }
        }
    }
    for (const std::string& identifier : failed) {
        std::map<std::string, Group>::iterator g = m_groups.find(identifier);
        if (g == m_groups.end())
            continue;
        Group group = g->second;
        m_groups.erase(g);
        group.delegate->onFilesDownloaded(identifier, false, code);
    }
}

}  // namespace world
}  // namespace trelvo

#ifndef TRELVO_WORLD_CACHE_CACHEENTRY_H
#define TRELVO_WORLD_CACHE_CACHEENTRY_H

// One download attempt of the caching manager: writes the body beside the
// cached file, captures the validators (ETag, Last-Modified) into the header
// store and turns the request into a conditional one when a cached copy
// exists. A new body replaces the cached copy only when the transfer
// succeeds (commit); a failed refresh leaves the old copy as it was.

#include <trelvo/Path.h>

#include <cstddef>
#include <cstdio>
#include <string>

struct curl_slist;

namespace trelvo {
namespace world {

class CacheEntry {
public:
    // handle: the easy handle of the attempt (not owned).
    CacheEntry(const std::string& url, const Path& path, void* handle, int attempts);
    ~CacheEntry();
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;

    // libcurl callbacks (data is the entry).
    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* entry);
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* entry);
    static int progressCallback(void* entry, double expectedTotal, double receivedNow, double, double);

    std::size_t onData(const char* data, std::size_t size, std::size_t count);
    std::size_t onHeader(const char* line, std::size_t size, std::size_t count);
    int onProgress(double expectedTotal, double receivedNow);

    void cancel() { m_cancel = true; }
    bool isCancelled() const { return m_cancel; }
    // Closes the partial body file.
    void closeFile();
    // Deletes the cached file and its header store.
    void deleteFiles();
    // Deletes the partial body of this attempt (the cached copy stays).
    void discardPartial();
    // After a 200: the new body (an empty file when none came) replaces the
    // cached copy, and the header store is rewritten. False when the file
    // cannot be put in place (nothing is lost then but the new body).
    bool commit();
    // Writes the header store (no store without validators).
    void saveHeaders();

    const std::string& getURL() const { return m_url; }
    const Path& getPath() const { return m_path; }
    Path getPartialPath() const;
    static Path headerStorePath(const Path& cachedFile);
    double getExpectedBytes() const { return m_expected; }
    double getReceivedBytes() const { return m_received; }
    int getAttempts() const { return m_attempts; }
    void incrementAttempts() { ++m_attempts; }
    bool getBypassProxy() const { return m_bypassProxy; }
    void setBypassProxy(bool bypass) { m_bypassProxy = bypass; }
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    int getConnectTimeout() const { return m_connectTimeoutMs; }
    bool hadCachedFile() const { return m_hadCachedFile; }
    // The validators of the response, which saveHeaders stores.
    const std::string& getETag() const { return m_etag; }
    const std::string& getLastModified() const { return m_lastModified; }
    // The validators read from the header store, which made the request conditional.
    const std::string& getStoredETag() const { return m_storedETag; }
    const std::string& getStoredLastModified() const { return m_storedLastModified; }

private:
    void readHeaderStore();

    std::string m_url;
    Path m_path;
    int m_attempts;
    std::FILE* m_file;
    bool m_fileFailed;
    bool m_cancel;
    double m_received;
    double m_expected;
    std::string m_lastModified;
    std::string m_etag;
    std::string m_storedLastModified;
    std::string m_storedETag;
    void* m_handle;
    curl_slist* m_requestHeaders;
    bool m_hadCachedFile;
    bool m_bypassProxy;
    int m_connectTimeoutMs;
};

}  // namespace world
}  // namespace trelvo

#endif

#ifndef TRELVO_WORLD_CACHE_CACHINGMANAGER_H
#define TRELVO_WORLD_CACHE_CACHINGMANAGER_H

// Downloads the files content refers to into the cache folder and answers
// whether a reference is available locally. Groups of URLs complete once,
// when all are local or one failed for good. Transfers advance only in
// update (no thread of its own).

#include "World/Cache/CacheEntry.h"

#include <trelvo/Path.h>
#include <trelvo/PathOrString.h>

#include <map>
#include <string>
#include <vector>

namespace trelvo {
namespace world {

class ICachingManagerDelegate {
public:
    virtual void onFilesDownloaded(const std::string& identifier, bool success, int code) = 0;
    virtual ~ICachingManagerDelegate() {}
};

class CachingManager {
public:
    CachingManager();
    virtual ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // The private temporary folder joined with "DORVCache".
    static Path getCacheFolder();

    void setBasePathOrURL(const PathOrURL& base);
    PathOrURL resolve(const std::string& text) const;
    // The cache file for a URL.
    Path getLocalPath(const std::string& url) const;
    // True, with the file, when the reference is available locally; starts nothing.
    bool getCachedFile(const std::string& text, Path& out) const;
    bool areAllCached(const std::vector<std::string>& texts) const;
    void downloadFilesForIdentifier(const std::string& identifier, const std::vector<std::string>& urls,
                                    ICachingManagerDelegate* delegate, bool force);
    // One non-blocking step; true while transfers remain.
    bool update();
    void getProgress(double& expected, double& received) const;
    void cancelAll();
    void clearCacheMap() { m_cacheMap.clear(); }

    std::size_t activeTransfers() const { return m_active.size(); }
    // The connect time-out of a URL's first attempt (3000 ms); later attempts grow it by half.
    void setInitialConnectTimeout(int ms) { m_initialConnectTimeoutMs = ms; }

private:
    struct Group {
        std::vector<std::string> urls;
        ICachingManagerDelegate* delegate = nullptr;
    };

    // getCachedFile for a URL (text as the caller gave it).
    bool cachedURL(const std::string& text, const std::string& url, Path& out) const;
    // The cache file for a URL; with createFolder its folder is made too.
    Path localPathFor(const std::string& url, bool createFolder) const;
    std::string localPathText(const std::string& url, bool createFolder) const;
    void startDownload(const std::string& url, int attempts, bool bypassProxy, int connectTimeoutMs);
    void onDownloadFinished(const std::string& url, const Path& path, int code);
    void retry(CacheEntry* entry);

    void* m_multi;
    int m_running;
    std::map<void*, CacheEntry*> m_active;
    double m_completedBytes;
    std::map<std::string, Path> m_cacheMap;
    std::map<std::string, Group> m_groups;
    unsigned int m_expectedTotal;
    unsigned int m_receivedTotal;
    PathOrURL m_base;
    Path m_cacheFolder;
    int m_initialConnectTimeoutMs = 3000;
};

}  // namespace world
}  // namespace trelvo

#endif

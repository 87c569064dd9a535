/*
 * Lists a directory into a sorted snapshot that find searches, and shares snapshots between calls
 * through a small table for the whole process. A call to of first takes the directory's status,
 * then returns a kept listing if identity and time match, and otherwise reads the directory and
 * may store the result. The lock is held for the table lookups but not while reading, so threads
 * can list the same directory at the same time and the last one to store wins.
 */
#include "Common/Files/DirectoryNames.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace trelvo {
namespace common {

struct DirectoryNames::Listing {
    std::vector<std::string> names;  // sorted
    bool complete = true;
};

namespace {

// directory is the key, with at most one entry for each; device, inode and modified decide whether
// the listing still holds. used orders entries by their last use.
struct Kept {
    std::string directory;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::shared_ptr<const DirectoryNames::Listing> listing;
    uint64_t used = 0;
};

constexpr std::size_t kKeptDirectories = 16;

// Guards both kept and useClock.
std::mutex keptLock;
std::vector<Kept> kept;
uint64_t useClock = 0;

int64_t nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File systems stamp changes with the coarse clock. A listing may be kept
// only when the directory's time lies further back than that clock's step
// from the moment before it was read: any later change then gets a later
// time. Times in whole milliseconds come from file systems that round them
// (to 10 ms or 2 s), which need the wider margin.
bool mayKeep(const timespec& modified, const timespec& before)
{
    int64_t margin = 2000000000;
    if (modified.tv_nsec % 1000000 != 0) {
        timespec step{};
        clock_getres(CLOCK_REALTIME_COARSE, &step);
        // With a clock step of 4 ms the margin is max(8 ms, 10 ms) = 10 ms, so a directory changed
        // 5 ms before the reading is not kept.
        margin = std::max<int64_t>(2 * nanoseconds(step), 10000000);
    }
    return nanoseconds(modified) + margin < nanoseconds(before);
}

std::shared_ptr<const DirectoryNames::Listing> read(const std::string& directory)
{
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return nullptr;
    auto listing = std::make_shared<DirectoryNames::Listing>();
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Only "." and ".." are left out; other names that begin with a dot are listed.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Exactly kMaxEntries names still make a complete listing; one more empties it. The
        // incomplete listing can be kept as well, which spares large directories a new reading on
        // each call.
        if (listing->names.size() == DirectoryNames::kMaxEntries) {
            listing->complete = false;
            listing->names.clear();
            break;
        }
        listing->names.emplace_back(name);
    }
    closedir(dir);
    // find uses a binary search, which needs this order.
    std::sort(listing->names.begin(), listing->names.end());
    return listing;
}

}  // namespace

DirectoryNames DirectoryNames::of(const std::string& directory)
{
    DirectoryNames result;
    const char* const path = directory.empty() ? "." : directory.c_str();
    // A relative path means another directory once the current one changes, so only absolute paths
    // can serve as keys.
    const bool keepable = !directory.empty() && directory[0] == '/';
    timespec before{};
    // The clock is read before the status and the listing, so a change during the reading cannot
    // seem older than it is.
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISDIR(status.st_mode))
        return result;
    if (keepable) {
        std::lock_guard<std::mutex> guard(keptLock);
        for (Kept& k : kept) {
            if (k.directory != directory)
                continue;
            if (k.device == status.st_dev && k.inode == status.st_ino && sameTime(k.modified, status.st_mtim)) {
                k.used = ++useClock;
                result.listing = k.listing;
                return result;
            }
            // The entry is out of date. No other has this path, and its slot is reused below.
            break;
        }
    }
    result.listing = read(path);
    if (!keepable || !result.listing || !mayKeep(status.st_mtim, before))
        return result;
    std::lock_guard<std::mutex> guard(keptLock);
    // The lock was released while reading, so another thread may have added, moved or replaced
    // entries; the slot is looked up afresh.
    auto slot = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.directory == directory; });
    if (slot == kept.end()) {
        if (kept.size() < kKeptDirectories) {
            kept.emplace_back();
            slot = kept.end() - 1;
        } else {
            // The table is full: the entry used longest ago gives way, so of use counts 7, 3 and 9
            // the one with 3 is replaced.
            slot = std::min_element(kept.begin(), kept.end(),
                                    [](const Kept& a, const Kept& b) { return a.used < b.used; });
        }
    }
    slot->directory = directory;
    slot->device = status.st_dev;
    slot->inode = status.st_ino;
    slot->modified = status.st_mtim;
    // Results handed out earlier share ownership of the old listing, so replacing it here does not
    // disturb them.
    slot->listing = result.listing;
    slot->used = ++useClock;
    return result;
}

DirectoryNames::Answer DirectoryNames::find(const std::string& name) const
{
    if (!listing || !listing->complete)
        return Answer::Unknown;
    return std::binary_search(listing->names.begin(), listing->names.end(), name) ? Answer::Present
                                                                                  : Answer::Absent;
}

std::size_t DirectoryNames::keptCount()
{
    std::lock_guard<std::mutex> guard(keptLock);
    return kept.size();
}

void DirectoryNames::forgetAll()
{
    std::lock_guard<std::mutex> guard(keptLock);
    kept.clear();
}

}  // namespace common
}  // namespace trelvo

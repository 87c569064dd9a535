#ifndef TRELVO_COMMON_DIRECTORYNAMES_H
#define TRELVO_COMMON_DIRECTORYNAMES_H

// The entry names of one directory, listed once and kept while the directory
// is unchanged. Looking for a dozen files beside a model then costs one status
// call of the directory, where asking for each file costs a call each.

#include <cstddef>
#include <memory>
#include <string>

namespace trelvo {
namespace common {

class DirectoryNames {
public:
    enum class Answer { Present, Absent, Unknown };

    // directory: a native path, "" for the current one. An absolute
    // directory's listing is kept while its identity and modification time
    // stay as they were (and that time lies far enough back that a later
    // change cannot share it); any other directory is listed anew each call.
    static DirectoryNames of(const std::string& directory);

    // Unknown when the directory could not be listed or holds more entries
    // than a listing keeps: the caller asks the file system about the name.
    Answer find(const std::string& name) const;

    // Listings kept between calls.
    static std::size_t keptCount();
    static void forgetAll();

    // More entries than this and a listing answers Unknown.
    static constexpr std::size_t kMaxEntries = 1024;

    struct Listing;

private:
    std::shared_ptr<const Listing> listing;
};

}  // namespace common
}  // namespace trelvo

#endif

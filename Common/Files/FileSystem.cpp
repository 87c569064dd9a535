/*
 * Carries out file and folder work directly on POSIX calls: creating, checking, copying, listing
 * and removing, plus opening streams and choosing the temporary folder. Several operations open a
 * descriptor first and then ask fstat about it, so that the check and the use concern the same
 * object. Such a descriptor ends either in closeFd or in a FILE or DIR that takes it over.
 * copyFile reads its source through the engine file system, while its target is a plain disk file.
 * The state kept between calls is the temporary path, guarded by a mutex, and an atomic counter
 * used for naming temporary files.
 */
#include "Common/Files/FileSystem.h"

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace trelvo {
namespace common {
namespace {

// The temp folder's text must fit this many characters.
const size_t kMaxTempPathCharacters = 512;
// Passed to each read as a uint32_t, so it must stay within 32 bits.
const size_t kCopyBlockSize = 64 * 1024;

// A signal that interrupts the open is no failure, so the call is repeated. After a real failure
// errno is still that of the last attempt. The mode matters only when the flags contain O_CREAT.
int openRetrying(const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Accepts -1, so a failure path can call it without knowing whether the open had succeeded, as
// getTempDirectory does.
void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// Only the exact names "." and ".." match; "..." and ".a" do not. Without this test removeContents
// would climb through ".." into the parent.
bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether a listed entry is a folder; a symbolic link counts as what it points to.
bool entryIsFolder(DIR* dir, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    // Some file systems report DT_UNKNOWN, and a link's own type says nothing about its target, so
    // only these two need the extra fstatat.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    // Flags of 0 follow the link. A dangling link fails here and so counts as a non-folder.
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

// Empties the folder open at 'dirFd' (which this call closes) without ever
// following a symbolic link: links are unlinked as they are, and each
// sub-folder is opened with O_NOFOLLOW relative to its parent.
void removeContents(int dirFd)
{
    // On success the DIR owns the descriptor and closedir closes it; only a failed fdopendir
    // leaves it to be closed here.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        closeFd(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        struct stat st;
        // Entries that cannot be examined or removed are passed over silently. They show in the
        // end result, because the rmdir in removeDirectory fails on a folder that is not empty.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // If the entry is replaced by a link after the check above, O_NOFOLLOW makes this open
            // fail instead of entering the link's target. Each level keeps its descriptor open
            // until its sub-folders are done, so the depth is bounded by the descriptor limit.
            const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Contents go first, as AT_REMOVEDIR works only on an empty folder. It is tried even
            // when the folder could not be opened, since an empty one needs no reading.
            if (sub >= 0)
                removeContents(sub);
            ::unlinkat(::dirfd(dir), entry->d_name, AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// A write may take fewer bytes than asked. With 65536 bytes of which 40000 are accepted, the next
// round starts 40000 further on with 25536 left.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too; otherwise a descriptor that accepts nothing would keep the
        // loop running for ever.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Path toLongPath(const Path& path)
{
    return path;
}

bool createFolder(const Path& path, bool recursive)
{
    if (::mkdir(path.asUTF8(), 0777) == 0 || errno == EEXIST)
        return true;
    // A missing parent and a parent that is no folder both mean "path not found".
    if ((errno == ENOENT || errno == ENOTDIR) && recursive) {
        // With only "a" present, "a/b/c" fails first, "a/b" is then created by the recursive call,
        // and "a/b/c" is tried once more. That last try is not recursive, so a parent that
        // vanishes again cannot cause endless recursion.
        Path base;
        if (!path.getBasePath(base))
            return false;
        if (createFolder(base, true))
            return createFolder(path, false);
    }
    logError("Failed to create folder %s", path.asUTF8());
    return false;
}

bool createDirectories(const Path& path)
{
    return createFolder(toLongPath(path), true);
}

bool fileExists(const Path& path, bool requireNonEmpty)
{
    // Non-blocking, so that a named pipe without a writer does not hang here.
    const int fd = openRetrying(toLongPath(path).asUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool result = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (result && requireNonEmpty) {
        // Only a regular file has a dependable st_size. Other kinds are measured by seeking to the
        // end; a pipe cannot seek, gets -1 and counts as empty.
        if (S_ISREG(st.st_mode))
            result = st.st_size != 0;
        else
            result = ::lseek(fd, 0, SEEK_END) > 0;
    }
    closeFd(fd);
    return result;
}

bool isRegularFile(const Path& path)
{
    struct stat st;
    return ::stat(toLongPath(path).asUTF8(), &st) == 0 && S_ISREG(st.st_mode);
}

// A missing path answers false, so openInputFileStream goes on to its open, which then reports the
// failure.
bool isSpecialFile(const Path& path)
{
    struct stat st;
    return ::stat(toLongPath(path).asUTF8(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool pathExists(const Path& path)
{
    struct stat st;
    return ::stat(toLongPath(path).asUTF8(), &st) == 0;
}

bool isDirectory(const Path& path)
{
    struct stat st;
    if (::stat(toLongPath(path).asUTF8(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            logWarning("isDirectory: Path does not exist: %s", path.asUTF8());
        else
            logError("isDirectory: stat failed on %s", path.asUTF8());
        return false;
    }
    return S_ISDIR(st.st_mode);
}

int64_t getFileSize(const Path& path)
{
    struct stat st;
    if (::stat(toLongPath(path).asUTF8(), &st) != 0) {
        logError("Failed to stat file '%s'", path.asUTF8());
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        logError("Cannot get size of a directory ('%s')", path.asUTF8());
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        logError("Failed to get size of '%s'", path.asUTF8());
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool deleteFile(const Path& path)
{
    const Path name = toLongPath(path);
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone can still be deleted.
    if (::lstat(name.asUTF8(), &st) != 0)
        return false;
    // The file's own permission bits do not stand in the way of unlink.
    return ::unlink(name.asUTF8()) == 0;
}

bool removeDirectory(const Path& folder)
{
    const Path name = toLongPath(folder);
    // A failed open does not end the removal: rmdir below can still remove an empty folder that
    // may not be read.
    const int fd = openRetrying(name.asUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        removeContents(fd);
    return ::rmdir(name.asUTF8()) == 0;
}

bool copyFile(const Path& source, const Path& target)
{
    // Through the engine file system, so that a member of a mounted archive
    // is found as well.
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(source);
    if (!reader || !reader->isOpen()) {
        logError("Failed to open source file '%s'", source.asUTF8());
        return false;
    }
    // The source's identity on disk, when it is a file there.
    struct stat inStat;
    // inStat holds values only when this is true. A source found only inside an archive has no
    // identity on disk, and the comparison below is skipped.
    const bool sourceOnDisk = source.asUTF8() && ::stat(source.asUTF8(), &inStat) == 0;

    Path base;
    // The result is not checked, because a folder that could not be made shows up as a failed open
    // of the target.
    if (target.getBasePath(base) && !pathExists(base))
        createDirectories(base);
    // Opened without truncating, so that a target that is the source itself
    // can be recognised before anything is lost.
    const int out = openRetrying(target.asUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0) {
        logError("Failed to open target file '%s'", target.asUTF8());
        return false;
    }
    struct stat outStat;
    if (::fstat(out, &outStat) != 0) {
        closeFd(out);
        logError("Failed to open target file '%s'", target.asUTF8());
        return false;
    }
    // Device and inode together identify a file, so this also recognises the source under another
    // name, through a hard or symbolic link.
    if (sourceOnDisk && outStat.st_dev == inStat.st_dev && outStat.st_ino == inStat.st_ino) {
        closeFd(out);
        logError("Source and target are the same file '%s'", target.asUTF8());
        return false;
    }
    // A pipe or device cannot be truncated and is written as it is. From here on the old content
    // is gone, and a later failure leaves a partial target.
    if (S_ISREG(outStat.st_mode) && ::ftruncate(out, 0) != 0) {
        closeFd(out);
        logError("Failed to open target file '%s'", target.asUTF8());
        return false;
    }

    std::vector<char> buffer(kCopyBlockSize);
    bool ok = true;
    for (;;) {
        const uint32_t n = reader->read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (n == 0) {
            // A read of 0 can mean the end or an error, and the position decides. For 100000 bytes
            // the reads give 65536, 34464 and 0, with the position at the size; a 0 at position
            // 65536 is a failure.
            if (!isAtEnd(reader)) {
                logError("Failed to read from file '%s'", source.asUTF8());
                ok = false;
            }
            break;
        }
        if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) {
            logError("Failed to write to file '%s'", target.asUTF8());
            ok = false;
            break;
        }
    }
    // close comes first in the condition so that it runs even after an error, and it can itself
    // report a delayed write error. An earlier failure is not logged twice.
    if (::close(out) != 0 && ok) {
        logError("Failed to write to file '%s'", target.asUTF8());
        ok = false;
    }
    return ok;
}

FILE* openFile(const Path& path, const char* mode)
{
    if (!mode)
        return nullptr;
    if (mode[0] != 'r' || std::strchr(mode, '+'))
        return std::fopen(toLongPath(path).asUTF8(), mode);
    // Reading: the open does not wait for a writer, and only a regular file
    // is read (a pipe or a device could block the reader for ever).
    const int fd = openRetrying(toLongPath(path).asUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (!S_ISDIR(st.st_mode))
            logError("'%s' is not a regular file", path.asStringForLogging());
        closeFd(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the FILE owns the descriptor and fclose closes it.
    FILE* file = ::fdopen(fd, mode);
    if (!file)
        closeFd(fd);
    return file;
}

FILE* openFileNoFollow(const Path& path, const char* mode, bool exclusive)
{
    if (!mode)
        return nullptr;
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool append = mode[0] == 'a';
    // O_TRUNC is left out: the file is emptied by ftruncate only once fstat has shown a regular
    // file. Mode "wb" gives O_WRONLY and truncation, "ab+" gives O_RDWR with O_APPEND and keeps
    // the content.
    int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (exclusive)
        flags |= O_EXCL;
    if (append)
        flags |= O_APPEND;
    // 0600 applies only to a file created here; an existing one keeps its permission bits.
    const int fd = openRetrying(toLongPath(path).asUTF8(), flags, 0600);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (!append && ::ftruncate(fd, 0) != 0)) {
        closeFd(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, mode);
    if (!file)
        closeFd(fd);
    return file;
}

void openInputFileStream(std::ifstream& stream, const Path& path, std::ios_base::openmode mode)
{
    // The stream's own open would wait for the writer of a named pipe.
    if (isSpecialFile(path)) {
        logError("'%s' is not a regular file", path.asStringForLogging());
        stream.setstate(std::ios_base::failbit);
        return;
    }
    stream.open(toLongPath(path).asUTF8(), mode | std::ios_base::in);
    if (stream.is_open())
        stream.clear();
    else
        stream.setstate(std::ios_base::failbit);
}

void openOutputFileStream(std::ofstream& stream, const Path& path, std::ios_base::openmode mode)
{
    stream.open(toLongPath(path).asUTF8(), mode | std::ios_base::out);
    if (stream.is_open())
        stream.clear();
    else
        stream.setstate(std::ios_base::failbit);
}

bool listFilesWithExtension(const Path& folder, const Path& extension, std::vector<Path>& out)
{
    // The extension comes without its dot: "txt" gives "*.txt". Case matters, wildcards in the
    // extension take effect, and a file named just ".txt" matches as well.
    const std::string pattern = std::string("*.") + extension.asUTF8();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.asUTF8());
    if (!dir)
        return false;
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is reset in each round because the calls in the loop body may set it. Entries added
        // before an error stay in 'out'.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        if (isDotOrDotDot(entry->d_name) || ::fnmatch(pattern.c_str(), entry->d_name, 0) != 0)
            continue;
        if (!entryIsFolder(dir, entry))
            out.push_back(folder.joinUTF8(entry->d_name));
    }
    ::closedir(dir);
    return ok;
}

std::vector<Path> listDirectory(const Path& folder, bool includeFiles, bool includeFolders)
{
    std::vector<Path> result;
    if (!includeFiles && !includeFolders) {
        logError("Invalid parameters to listDirectory");
        return result;
    }
    // A folder that cannot be opened gives the same empty list as an empty folder, without a log
    // line.
    DIR* dir = ::opendir(toLongPath(folder).asUTF8());
    if (!dir)
        return result;
    while (const dirent* entry = ::readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const bool isFolder = entryIsFolder(dir, entry);
        if ((isFolder && includeFolders) || (!isFolder && includeFiles))
            result.push_back(Path::fromFSEncoding(entry->d_name));
    }
    ::closedir(dir);
    return result;
}

Path getTempDirectory()
{
    const char* env = std::getenv("TMPDIR");
    const Path base = Path::fromFSEncoding(env && *env ? env : "/tmp");
    // The user id keeps users who share a base folder apart: for id 1000 under /tmp the result is
    // "/tmp/trelvo-1000/".
    const Path folder = base.joinUTF8Format("trelvo-%lu", static_cast<unsigned long>(::geteuid()));
    // The checks below use 'folder', without the separator: a trailing "/" would make the system
    // follow a link despite O_NOFOLLOW.
    const Path result = folder.withSeparatorAtEnd();
    if (result.asFSEncodingW().length() >= kMaxTempPathCharacters)
        return Path();

    // An existing entry is not yet accepted, as anybody could have made it; the checks below
    // decide.
    if (::mkdir(folder.asUTF8(), 0700) != 0 && errno != EEXIST) {
        logError("Failed to create folder %s", folder.asUTF8());
        return Path();
    }
    // Checked through a descriptor of the folder itself: no link is followed
    // and nothing can be swapped in between the checks.
    const int fd = openRetrying(folder.asUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // The order matters: st is read only after fstat has filled it.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        closeFd(fd);
        logError("Temporary folder %s is not a private folder of this user, not used", folder.asUTF8());
        return Path();
    }
    // 0077 selects the bits for group and others. Mode 0755 leaves 0055 and is tightened to 0700;
    // mode 0700 leaves 0 and needs no change.
    if ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
        closeFd(fd);
        logError("Temporary folder %s is not a private folder of this user, not used", folder.asUTF8());
        return Path();
    }
    closeFd(fd);
    return result;
}

namespace {

std::mutex& tempPathMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reference itself is unprotected, so callers must hold tempPathMutex for as long as they use
// it.
Path& g_tempPath()
{
    static Path path;
    return path;
}

}  // namespace

void setTempPath(const Path& folder)
{
    std::lock_guard<std::mutex> lock(tempPathMutex());
    g_tempPath() = folder;
}

Path getTempPath()
{
    {
        // The inner scope copies the path under the lock and releases it before getTempDirectory
        // goes to the disk. A folder that was set is returned as given, neither created nor
        // checked.
        std::lock_guard<std::mutex> lock(tempPathMutex());
        if (!g_tempPath().empty())
            return g_tempPath();
    }
    return getTempDirectory();
}

vela::core::stringw toEngineString(const Path& path)
{
    return vela::core::stringw(path.asFSEncodingW().c_str());
}

}  // namespace common
}  // namespace trelvo

namespace trelvo {
namespace common {

bool writeFileAtomically(const Path& path, const void* data, std::size_t length)
{
    // Null data is accepted with length 0 and produces an empty file.
    if (path.empty() || (length > 0 && !data))
        return false;
    Path folder;
    if (path.getBasePath(folder) && !createFolder(folder, true))
        return false;
    // A fresh name beside the target; the mode follows the umask as for any
    // new file.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    // The process id separates processes and the shared counter separates threads and calls, as in
    // "a.cfg.tmp-4711-0". A leftover file of the same name makes O_EXCL fail with EEXIST, and the
    // next number is tried. The file lies beside the target because rename works only within one
    // file system.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = std::string(path.asUTF8()) + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = true;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (ok && written < length) {
        const ssize_t n = ::write(fd, bytes + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.asUTF8()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

}  // namespace common
}  // namespace trelvo

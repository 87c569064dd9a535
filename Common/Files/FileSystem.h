#ifndef TRELVO_COMMON_FILESYSTEM_H
#define TRELVO_COMMON_FILESYSTEM_H

// File-system operations over Path. None of them throws; failures are results
// (false, -1, null, an empty Path or list) plus a log line where noted.

#include <trelvo/Path.h>

#include "engine/core/velaString.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ios>
#include <vector>

namespace trelvo {
namespace common {

// The form handed to the operating system. POSIX needs no long-path prefix:
// the Path as given.
Path toLongPath(const Path& path);

// Creates the folder. true when it exists afterwards (an entry of that name
// that already exists counts as success). With 'recursive' missing parents are
// created first. Logs "Failed to create folder %s" for each level that fails.
bool createFolder(const Path& path, bool recursive);
bool createDirectories(const Path& path);

// true when the path opens for reading and is not a folder; with
// 'requireNonEmpty' it must also hold at least one byte.
bool fileExists(const Path& path, bool requireNonEmpty);
bool pathExists(const Path& path);
// Warns when the path does not exist.
bool isDirectory(const Path& path);
// Byte count, -1 on failure (folders included).
int64_t getFileSize(const Path& path);

// Removes a file (or a symbolic link itself); false when there is none.
bool deleteFile(const Path& path);
// Removes a folder with everything below it. Symbolic links inside are
// removed as links, never followed; a link given as the folder is not
// entered. The result is whether the folder itself was removed.
bool removeDirectory(const Path& folder);
// Byte-exact copy; creates the target's folders. Fails, leaving the target
// untouched, when source and target are the same file.
bool copyFile(const Path& source, const Path& target);

// Writes the bytes into a new file beside the path and renames it over the
// path once every byte is on disk, so the path holds either its old content
// or all of the new. Creates missing folders. false (the path untouched, the
// temporary file removed) when the file cannot be created or written.
bool writeFileAtomically(const Path& path, const void* data, std::size_t length);

// Whether the path names a regular file (after symbolic links); never blocks.
bool isRegularFile(const Path& path);
// Whether the path names something that is neither a regular file nor a
// folder (a named pipe, a device, a socket); never blocks.
bool isSpecialFile(const Path& path);

// fopen of the path; null on failure. The caller closes the stream. For
// reading only a regular file opens ("r" modes without "+"): anything else,
// a named pipe or a device, fails at once with an error line.
FILE* openFile(const Path& path, const char* mode);
// Creates the file for writing without following a symbolic link at its
// name; with 'exclusive' an existing entry makes it fail (O_EXCL), otherwise
// an existing regular file is truncated. Mode "wb" or "w" style text; "+"
// opens for reading too. Meant for files in shared places (the temp folder).
FILE* openFileNoFollow(const Path& path, const char* mode, bool exclusive);

// Open the stream's file with the mode plus input (output); success clears
// the stream's state, failure sets its fail bit. An input stream opens only
// a regular file.
void openInputFileStream(std::ifstream& stream, const Path& path, std::ios_base::openmode mode);
void openOutputFileStream(std::ofstream& stream, const Path& path, std::ios_base::openmode mode);

// Appends to 'out' the full paths of the non-folder entries of 'folder'
// whose names match "*." + extension. true when nothing matched (out
// unchanged) or the listing ran to its end; false when the folder cannot be
// listed or the listing stopped on an error.
bool listFilesWithExtension(const Path& folder, const Path& extension, std::vector<Path>& out);
// Names (not full paths) of the folder's entries, in listing order.
std::vector<Path> listDirectory(const Path& folder, bool includeFiles, bool includeFolders);

// The user's private temporary folder ($TMPDIR or /tmp, then "trelvo-<uid>/"),
// mode 0700, created on first use, with a trailing "/". Empty when it cannot
// be made or is not safe (a symbolic link, or not owned by this user).
Path getTempDirectory();
// The SDK's temporary folder: the one a platform layer set (the Android
// activity's cache folder), else getTempDirectory().
Path getTempPath();
// Sets that folder; the empty path goes back to getTempDirectory().
void setTempPath(const Path& folder);

// The Path's wide form as the engine's string, for the engine's file system.
vela::core::stringw toEngineString(const Path& path);

}  // namespace common

using common::toEngineString;

}  // namespace trelvo

#endif

/*
 * Extracts ZIP archives through minizip below a destination folder, and opens archives for
 * writing. extractAll opens a reader, walks the members in order and passes each to
 * extractCurrentFile, which checks name, type, method and stated size before it creates anything
 * for that member. Folders and files are then reached through directory descriptors, one component
 * at a time. A running byte count, reset when a reader is opened, is shared by the extractions
 * that follow and held against the limit. Writer and reader are separate handles, so one object
 * may hold both.
 */
#include "Common/Files/ZipArchive.h"

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace trelvo {

namespace {

// Also the step in which the extraction limit is checked while a member is being written.
const std::size_t kCopyBlockSize = 8192;

// Code points of the bytes 0x80..0xFF in IBM code page 437.
const unsigned short kCP437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Absolute (a leading separator or a drive letter) or holding a ".."
// component; either separator counts, as archives made elsewhere use both.
bool isUnsafeMemberName(const std::string& name)
{
    if (name.empty())
        return false;
    if (isSeparator(name[0]))
        return true;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return true;
    // Compares whole components, not substrings: "a/../b" is caught at start 2, end 4, while
    // "a..b" is one component of four characters and passes. A trailing ".." is caught too, as a
    // component also ends at the end of the name.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.')
            return true;
        start = end + 1;
    }
    return false;
}

// Serves the log line only; which methods are accepted is decided in extractCurrentFile.
const char* methodName(unsigned long method)
{
    switch (method) {
    case 1: return "Shrink";
    case 6: return "Implode";
    case 9: return "Deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 98: return "PPMd";
    case 99: return "AES encryption";
    default: return "unknown";
    }
}

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// The folders of the member below the destination, each created when
// missing and opened relative to its parent without following a link.
// Answers the innermost folder's descriptor (the caller closes it), or -1.
int openMemberFolder(const std::string& destination, const std::vector<std::string>& folders,
                     const std::string& memberForMessages)
{
    // The destination is opened without O_NOFOLLOW, so it may itself be a link; the rule against
    // links starts with the first folder below it.
    int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    for (const std::string& folder : folders) {
        // An existing entry of any type passes here. The openat that follows sorts them out:
        // O_DIRECTORY refuses a plain file and O_NOFOLLOW refuses a link.
        if (::mkdirat(fd, folder.c_str(), 0777) != 0 && errno != EEXIST) {
            closeFd(fd);
            return -1;
        }
        const int next = ::openat(fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            struct stat st;
            // This lookup only picks the log line; the folder has been refused already, whatever
            // it finds.
            if (::fstatat(fd, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                logError("Not extracting %s: its folder %s is a symbolic link", memberForMessages.c_str(),
                         folder.c_str());
            closeFd(fd);
            return -1;
        }
        // The parent may be closed only now, since the child was opened relative to it. One
        // descriptor is held between rounds, however deep the path.
        closeFd(fd);
        fd = next;
    }
    return fd;
}

// Path components of a member name, without empty and "." ones.
std::vector<std::string> components(const std::string& name)
{
    // "maps//./a.bin" gives "maps" and "a.bin", and "maps/" gives just "maps". Only '/' separates
    // here; a backslash stays part of the component.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace

ZipArchive::ZipArchive()
    : m_zipWriter(nullptr), m_unzipReader(nullptr), m_extractionLimit(DEFAULT_EXTRACTION_LIMIT), m_extracted(0)
{
}

ZipArchive::~ZipArchive()
{
    closeHandles();
}

int ZipArchive::open(const Path& archive, int mode)
{
    // Checked before either handle is touched, so an unknown mode leaves open archives as they
    // were.
    if (mode != MODE_CREATE && mode != MODE_READ && mode != MODE_APPEND)
        return ZIP_ERROR_UNKNOWN_MODE;
    const Path name = common::toLongPath(archive);
    const char* text = name.asUTF8() ? name.asUTF8() : "";

    if (mode == MODE_READ) {
        // A reader opened earlier is replaced, while an open writer is left alone.
        if (m_unzipReader) {
            unzClose(m_unzipReader);
            m_unzipReader = nullptr;
        }
        m_unzipReader = unzOpen64(text);
        // Every successful or failed open for reading starts a new byte budget for the
        // extractCurrentFile calls after it.
        m_extracted = 0;
        return m_unzipReader ? ZIP_OK : ZIP_ERROR_OPEN_READ;
    }

    if (m_zipWriter) {
        zipClose(m_zipWriter, nullptr);
        m_zipWriter = nullptr;
    }
    m_zipWriter = zipOpen64(text, mode == MODE_CREATE ? APPEND_STATUS_CREATE : APPEND_STATUS_ADDINZIP);
    if (!m_zipWriter)
        return mode == MODE_CREATE ? ZIP_ERROR_CREATE : ZIP_ERROR_OPEN_APPEND;
    return ZIP_OK;
}

int ZipArchive::closeHandles()
{
    // minizip frees its handle even when closing fails, so the handle is
    // forgotten either way.
    if (m_zipWriter) {
        // Closing the writer is what puts the central directory into the file, so a failure here
        // means the archive is incomplete.
        const int result = zipClose(m_zipWriter, nullptr);
        m_zipWriter = nullptr;
        if (result != ZIP_OK)
            return result;
    }
    if (m_unzipReader) {
        const int result = unzClose(m_unzipReader);
        m_unzipReader = nullptr;
        if (result != UNZ_OK)
            return result;
    }
    return ZIP_OK;
}

// Same order as closeHandles, with minizip's results turned into this class's codes. After a
// writer failure the writer handle is already null, so a second call goes straight on to the
// reader.
int ZipArchive::close()
{
    if (m_zipWriter) {
        const int result = zipClose(m_zipWriter, nullptr);
        m_zipWriter = nullptr;
        if (result != ZIP_OK)
            return ZIP_ERROR_CLOSE_WRITER;
    }
    if (m_unzipReader) {
        const int result = unzClose(m_unzipReader);
        m_unzipReader = nullptr;
        if (result != UNZ_OK)
            return ZIP_ERROR_CLOSE_READER;
    }
    return ZIP_OK;
}

void ZipArchive::decodeCP437Name(const char* bytes, std::size_t length, std::vector<unsigned int>& codePoints)
{
    codePoints.clear();
    if (!bytes)
        return;
    codePoints.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The unsigned type matters: as a signed char, 0x81 would be negative and pass the ASCII
        // test. As it is, 0x81 takes entry 1 of the table, U+00FC.
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        codePoints.push_back(b < 0x80 ? b : kCP437High[b - 0x80]);
    }
}

// Refusals come first, then the folders, then the member's data stream, then the target file. The
// reader stays on the same member afterwards; moving on is the caller's part. From the opening of
// the folder descriptor on, every return has to release what is open by then: the folder, the
// member stream and the file.
int ZipArchive::extractCurrentFile(const Path& destination)
{
    if (!m_unzipReader)
        return ZIP_ERROR_NO_READER;

    unz_file_info64 info;
    char rawName[MAX_NAME_LENGTH + 1];
    std::memset(rawName, 0, sizeof(rawName));
    if (unzGetCurrentFileInfo64(m_unzipReader, &info, rawName, sizeof(rawName), nullptr, 0, nullptr, 0) != UNZ_OK)
        return ZIP_ERROR_MEMBER_INFO;
    // A longer name would arrive cut short and land under another name.
    if (info.size_filename > MAX_NAME_LENGTH)
        return ZIP_ERROR_MEMBER_INFO;
    // Built from the stated length, which the check above keeps within the buffer; the extra byte
    // of rawName leaves room for a terminator after a name of 255 bytes.
    const std::string nameBytes(rawName, static_cast<std::size_t>(info.size_filename));

    // The test runs on the raw bytes. Decoding by code page 437 cannot bring in a new separator or
    // dot, because bytes below 0x80 stay as they are and the table holds neither character.
    if (isUnsafeMemberName(nameBytes)) {
        logError("Not extracting %s: absolute names and \"..\" are not allowed in an archive", nameBytes.c_str());
        return ZIP_ERROR_UNSAFE_NAME;
    }
    // A symbolic link stored by a Unix archiver: never made, never followed.
    if ((info.version >> 8) == 3 && ((info.external_fa >> 16) & 0170000) == 0120000) {
        logError("Not extracting %s: the member is a symbolic link", nameBytes.c_str());
        return ZIP_ERROR_UNSAFE_NAME;
    }

    Path name;
    // Bit 11 of the ZIP flags marks a UTF-8 name; without it the bytes are taken as code page 437.
    if (info.flag & 0x800) {
        name = Path::fromUTF8(nameBytes.c_str());
    } else {
        std::vector<unsigned int> codePoints;
        decodeCP437Name(nameBytes.data(), nameBytes.size(), codePoints);
        name = Path::fromUCS4(codePoints.data(), static_cast<unsigned int>(codePoints.size()));
    }
    const std::string memberName = name.asUTF8() ? name.asUTF8() : nameBytes;

    // Nothing is written for a member that cannot be read as it is meant.
    if (info.flag & 0x1) {
        logError("Not extracting %s: the member is encrypted", memberName.c_str());
        return ZIP_ERROR_UNSUPPORTED_MEMBER;
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        logError("Not extracting %s: compression method %lu (%s) is not supported", memberName.c_str(),
                 static_cast<unsigned long>(info.compression_method), methodName(info.compression_method));
        return ZIP_ERROR_UNSUPPORTED_MEMBER;
    }
    // The min keeps the unsigned subtraction from wrapping. With 120 bytes written and the limit
    // since lowered to 100, 100 - min(100, 120) leaves 0, where 100 - 120 would give a huge
    // allowance.
    if (info.uncompressed_size > m_extractionLimit - std::min(m_extractionLimit, m_extracted)) {
        logError("Not extracting %s: the archive holds more than the extraction limit of %llu bytes",
                 memberName.c_str(), m_extractionLimit);
        return ZIP_ERROR_SIZE_LIMIT;
    }

    // "maps/a.bin" becomes the folder "maps" and the file "a.bin". "maps/" keeps its part as a
    // folder and leaves fileName empty, which later ends the call once the folder exists.
    std::vector<std::string> folders = components(memberName);
    const bool isFolder = memberName.empty() || memberName.back() == '/';
    std::string fileName;
    if (!isFolder && !folders.empty()) {
        fileName = folders.back();
        folders.pop_back();
    }
    // The destination itself is the caller's: created as it is named.
    if (!common::createDirectories(destination))
        return ZIP_ERROR_CREATE_MEMBER_FOLDER;
    const Path destinationFolder = common::toLongPath(destination);
    const std::string destinationText = destinationFolder.asUTF8() ? destinationFolder.asUTF8() : "";
    // Hands over a descriptor rather than a path, so the file is created in the very folder that
    // was checked, even if a path component is replaced meanwhile.
    const int folderFd = openMemberFolder(destinationText.empty() ? "." : destinationText, folders, memberName);
    if (folderFd < 0)
        return ZIP_ERROR_CREATE_MEMBER_FOLDER;

    // Opened before the target, because opening the target empties an existing file: a member that
    // minizip cannot open must not cost the user that file.
    if (unzOpenCurrentFile(m_unzipReader) != UNZ_OK) {
        closeFd(folderFd);
        return ZIP_ERROR_OPEN_MEMBER;
    }
    if (fileName.empty()) {
        closeFd(folderFd);
        unzCloseCurrentFile(m_unzipReader);
        return ZIP_OK;
    }

    // O_NOFOLLOW makes a link in the file's place an error instead of writing through it. An
    // existing regular file is emptied and overwritten.
    const int fileFd =
        ::openat(folderFd, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fileFd < 0) {
        struct stat st;
        if (::fstatat(folderFd, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            logError("Not extracting %s: a symbolic link is in its place", memberName.c_str());
        closeFd(folderFd);
        unzCloseCurrentFile(m_unzipReader);
        return ZIP_ERROR_OPEN_TARGET;
    }

    int result = ZIP_OK;
    std::vector<char> buffer(kCopyBlockSize);
    for (;;) {
        // A positive result is a byte count, 0 is the end of the member and a negative value is a
        // minizip error.
        const int got = unzReadCurrentFile(m_unzipReader, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            result = ZIP_ERROR_READ_MEMBER;
            break;
        }
        if (got == 0)
            break;
        // The stated size may be false: what is written counts.
        if (static_cast<unsigned long long>(got) > m_extractionLimit - std::min(m_extractionLimit, m_extracted)) {
            // The file is removed by name while its descriptor is still open; the close after the
            // loop then releases it. Blocks already counted for this member stay in m_extracted.
            logError("Not extracting %s: the archive holds more than the extraction limit of %llu bytes",
                     memberName.c_str(), m_extractionLimit);
            ::unlinkat(folderFd, fileName.c_str(), 0);
            result = ZIP_ERROR_SIZE_LIMIT;
            break;
        }
        m_extracted += static_cast<unsigned long long>(got);
        const char* out = buffer.data();
        std::size_t left = static_cast<std::size_t>(got);
        // write may take fewer bytes than asked, so the rest is offered again, and an interrupted
        // call is repeated. Bytes still left after the loop mean that the write failed.
        while (left > 0) {
            const ssize_t written = ::write(fileFd, out, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            out += written;
            left -= static_cast<std::size_t>(written);
        }
        if (left > 0) {
            result = ZIP_ERROR_WRITE_MEMBER;
            break;
        }
    }
    // Some file systems report a failed write only on close. An earlier error is kept, as it is
    // nearer to the cause.
    if (::close(fileFd) != 0 && result == ZIP_OK)
        result = ZIP_ERROR_WRITE_MEMBER;
    closeFd(folderFd);
    if (result != ZIP_OK) {
        unzCloseCurrentFile(m_unzipReader);
        return result;
    }
    // minizip compares the CRC of a fully read member here, so damaged data can show up as this
    // error after the file has been written.
    if (unzCloseCurrentFile(m_unzipReader) != UNZ_OK)
        return ZIP_ERROR_CLOSE_MEMBER;
    return ZIP_OK;
}

int ZipArchive::extractAll(const Path& archive, const Path& destination)
{
    const int opened = open(archive, MODE_READ);
    if (opened != ZIP_OK)
        return opened;

    unz_global_info64 global;
    if (unzGetGlobalInfo64(m_unzipReader, &global) != UNZ_OK) {
        close();
        return ZIP_ERROR_GLOBAL_INFO;
    }
    if (!common::createDirectories(destination)) {
        close();
        return ZIP_ERROR_CREATE_DESTINATION;
    }
    m_extracted = 0;
    bool skipped = false;
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        // Opening leaves the reader on the first member, so no move is made for i = 0; three
        // members need two moves.
        if (i > 0 && unzGoToNextFile(m_unzipReader) != UNZ_OK) {
            close();
            return ZIP_ERROR_NEXT_MEMBER;
        }
        const int result = extractCurrentFile(destination);
        // Only this result lets the loop go on. It is remembered, so that the caller learns that
        // the folder does not hold the whole archive.
        if (result == ZIP_ERROR_UNSAFE_NAME) {
            skipped = true;
            continue;
        }
        if (result != ZIP_OK) {
            close();
            return result;
        }
    }
    // close() also ends a writer that is open on the same object.
    close();
    return skipped ? ZIP_ERROR_UNSAFE_NAME : ZIP_OK;
}

}  // namespace trelvo

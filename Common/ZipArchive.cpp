/*
 * Opens ZIP archives through minizip for writing or reading and unpacks whole archives into a
 * folder. Writer and reader are separate handles, so one object can hold both; opening either kind
 * again first closes the old handle of that kind. extractAll opens the archive, walks its members
 * in order and has extractCurrentFile write out the one the reader stands on. Results travel as
 * int codes, and extraction stops at the first one that is not ZIP_OK.
 */
#include "Common/ZipArchive.h"

#include "Common/FileReader.h"
#include "Common/FileSystem.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstring>
#include <string>

namespace trelvo {

namespace {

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
    std::size_t start = 0;
    // Walks the components between separators. In "a/../b" the second one is ".." and gives true,
    // while "a..b" is a single component of four characters and passes. With start equal to the
    // size, as after the separator in "a/", the last component is empty and the loop ends.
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

}  // namespace

ZipArchive::ZipArchive() : m_zipWriter(nullptr), m_unzipReader(nullptr) {}

ZipArchive::~ZipArchive()
{
    closeHandles();
}

// An unknown mode is refused before any handle is touched. Reading replaces only the reader,
// creating and appending only the writer.
int ZipArchive::open(const Path& archive, int mode)
{
    if (mode != MODE_CREATE && mode != MODE_READ && mode != MODE_APPEND)
        return ZIP_ERROR_UNKNOWN_MODE;
    const Path name = common::toLongPath(archive);
    const char* text = name.asUTF8() ? name.asUTF8() : "";

    if (mode == MODE_READ) {
        if (m_unzipReader) {
            unzClose(m_unzipReader);
            m_unzipReader = nullptr;
        }
        m_unzipReader = unzOpen64(text);
        return m_unzipReader ? ZIP_OK : ZIP_ERROR_OPEN_READ;
    }

    if (m_zipWriter) {
        zipClose(m_zipWriter, nullptr);
        m_zipWriter = nullptr;
    }
    // APPEND_STATUS_CREATE starts a new archive, while APPEND_STATUS_ADDINZIP adds members to one
    // that exists already. The two failures get different error codes.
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

// Unlike closeHandles, which passes on minizip's own result, this one answers with a code that
// tells whether the writer or the reader failed. With nothing open it gives ZIP_OK, so it can be
// called again.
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
        // Plain char may be signed; without the cast a byte from 0x80 up could turn negative and
        // index in front of the table. Byte 0x80 takes entry 0 and byte 0xFF entry 127.
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        codePoints.push_back(b < 0x80 ? b : kCP437High[b - 0x80]);
    }
}

// Works on the member the reader currently stands on and does not move it; extractAll does the
// stepping. Each return after unzOpenCurrentFile has succeeded closes the member first, as the
// reader must not step on with one still open.
int ZipArchive::extractCurrentFile(const Path& destination)
{
    if (!m_unzipReader)
        return ZIP_ERROR_NO_READER;

    unz_file_info64 info;
    char rawName[MAX_NAME_LENGTH + 1];
    // minizip adds no terminator when the name fills the buffer; the extra zeroed byte leaves room
    // for one.
    std::memset(rawName, 0, sizeof(rawName));
    if (unzGetCurrentFileInfo64(m_unzipReader, &info, rawName, sizeof(rawName), nullptr, 0, nullptr, 0) != UNZ_OK)
        return ZIP_ERROR_MEMBER_INFO;
    // A longer name would arrive cut short and land under another name.
    if (info.size_filename > MAX_NAME_LENGTH)
        return ZIP_ERROR_MEMBER_INFO;
    const std::string nameBytes(rawName, static_cast<std::size_t>(info.size_filename));

    // Such a member is skipped, not reported: ZIP_OK lets extractAll go on with the next one. The
    // raw bytes can be tested before decoding, since the code page table yields neither separators
    // nor dots for high bytes.
    if (isUnsafeMemberName(nameBytes))
        return ZIP_OK;

    Path name;
    // Bit 11 of the ZIP flags marks a name stored as UTF-8; without it the bytes are taken as code
    // page 437.
    if (info.flag & 0x800) {
        name = Path::fromUTF8(nameBytes.c_str());
    } else {
        std::vector<unsigned int> codePoints;
        decodeCP437Name(nameBytes.data(), nameBytes.size(), codePoints);
        name = Path::fromUCS4(codePoints.data(), static_cast<unsigned int>(codePoints.size()));
    }

    Path memberFolder = destination;
    Path base;
    if (name.getBasePath(base))
        memberFolder = destination.join(base);
    if (!common::createDirectories(memberFolder))
        return ZIP_ERROR_CREATE_MEMBER_FOLDER;

    if (unzOpenCurrentFile(m_unzipReader) != UNZ_OK)
        return ZIP_ERROR_OPEN_MEMBER;

    const Path fileName = name.getFileNameWithoutDirectory();
    // A member without a file part, such as a folder entry, is done once its folder has been made
    // above.
    if (fileName.empty()) {
        unzCloseCurrentFile(m_unzipReader);
        return ZIP_OK;
    }

    RefCountedPtr<IFileWriter> writer = createSimpleFileWriter(memberFolder.join(fileName));
    if (!writer || !writer->isOpen()) {
        unzCloseCurrentFile(m_unzipReader);
        return ZIP_ERROR_OPEN_TARGET;
    }

    std::vector<char> buffer(kCopyBlockSize);
    for (;;) {
        const int got = unzReadCurrentFile(m_unzipReader, buffer.data(), static_cast<unsigned>(buffer.size()));
        // minizip returns the number of bytes read, 0 at the end of the member and a negative
        // value on an error.
        if (got < 0) {
            unzCloseCurrentFile(m_unzipReader);
            return ZIP_ERROR_READ_MEMBER;
        }
        if (got == 0)
            break;
        if (writer->write(buffer.data(), static_cast<uint32_t>(got)) < static_cast<uint32_t>(got)) {
            unzCloseCurrentFile(m_unzipReader);
            return ZIP_ERROR_WRITE_MEMBER;
        }
    }
    // Lets go of the target file before the member's final check.
    writer.reset();

    // minizip compares the checksum here, after the last byte was read, so damaged data shows up
    // only once the target file has been written.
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
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        // Opening the archive already puts the reader on the first member, so stepping starts with
        // the second. An archive without members leaves just the destination folder and succeeds.
        if (i > 0 && unzGoToNextFile(m_unzipReader) != UNZ_OK) {
            close();
            return ZIP_ERROR_NEXT_MEMBER;
        }
        const int result = extractCurrentFile(destination);
        // Members extracted before the failing one stay in the destination. The result is kept
        // apart from that of close(), which is not looked at.
        if (result != ZIP_OK) {
            close();
            return result;
        }
    }
    close();
    return ZIP_OK;
}

}  // namespace trelvo

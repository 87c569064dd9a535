// Entry writing of trelvo::ZipArchive: only the converter adds entries.
#include "Common/Files/ZipArchive.h"

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"

#include <minizip/zip.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace trelvo {

namespace {

// Deflate at zlib's default level, raw (window bits -15), memory level 8,
// UTF-8 names (flag 0x800), made by 0x24, an all-zero file information.
int openEntry(zipFile zip, const std::string& name)
{
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    return zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0x24,
                                   0x800, 0);
}

}  // namespace

// Writes one entry, from sourceFile when it is given and otherwise from buffer. Returns 0 on
// success, 7 without a writer, 8 when the entry cannot be opened, 11 without a size or memory, 12
// without a reader, 13 when writing fails and 14 when closing fails. Once the entry is open, each
// exit closes it, since minizip holds one open entry at a time.
int ZipArchive::addZipEntry(const Path* sourceFile, const void* buffer, std::size_t length, const Path& entryName)
{
    if (!m_zipWriter)
        return 7;
    // ZIP entry names separate with '/', also where a name came with '\'.
    const Path slashed = entryName.withSlashesAsSeparators();
    std::string name = slashed.asUTF8() ? slashed.asUTF8() : "";
    for (char& c : name)
        if (c == '\\')
            c = '/';
    zipFile zip = static_cast<zipFile>(m_zipWriter);
    if (openEntry(zip, name) != ZIP_OK)
        return 8;

    if (sourceFile) {
        const int64_t size = common::getFileSize(*sourceFile);
        // A negative size gives 0 and ends in code 11. An empty file gets one byte, so the
        // allocation takes place, the first read returns 0 and an empty entry is written.
        const uint32_t bufferSize = size < 0 ? 0 : (static_cast<uint32_t>(size) ? static_cast<uint32_t>(size) : 1u);
        unsigned char* data = bufferSize ? new (std::nothrow) unsigned char[bufferSize] : nullptr;
        if (!data) {
            zipCloseFileInZip(zip);
            return 11;
        }
        RefCountedPtr<IFileReader> reader = createArchiveFileReader(*sourceFile);
        if (!reader || !reader->isOpen()) {
            zipCloseFileInZip(zip);
            delete[] data;
            return 12;
        }
        for (;;) {
            const uint32_t got = reader->read(data, bufferSize);
            if (got == 0)
                break;
            if (zipWriteInFileInZip(zip, data, got) != ZIP_OK) {
                zipCloseFileInZip(zip);
                delete[] data;
                return 13;
            }
        }
        // Closing flushes the remaining compressed data, so its result decides success too.
        const int closed = zipCloseFileInZip(zip);
        delete[] data;
        return closed == ZIP_OK ? 0 : 14;
    }

    // A length of 0 needs no buffer and gives an empty entry. The range is checked before the cast
    // to unsigned could cut the length.
    if (length > 0 &&
        (!buffer || length > 0xFFFFFFFFu || zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(length)) != ZIP_OK)) {
        zipCloseFileInZip(zip);
        return 13;
    }
    return zipCloseFileInZip(zip) == ZIP_OK ? 0 : 14;
}

int ZipArchive::addFileToZip(const Path& file, const Path& folderInZip, const Path& entryName)
{
    Path name = entryName.empty() ? file.getFileNameWithoutDirectory() : entryName;
    if (!folderInZip.empty())
        name = folderInZip.join(name).withSlashesAsSeparators();
    return addZipEntry(&file, nullptr, 0, name);
}

}  // namespace trelvo

#ifndef TRELVO_COMMON_ZIPARCHIVE_H
#define TRELVO_COMMON_ZIPARCHIVE_H

// ZIP files through minizip: extraction of whole archives into a folder, and
// archives opened for writing. Every operation answers a result code (0 is
// success); extraction also logs an error line for each member it refuses.

#include <trelvo/Config.h>
#include <trelvo/Path.h>

#include <cstddef>
#include <vector>

namespace trelvo {

class TRELVO_API ZipArchive {
public:
    enum {
        ZIP_OK = 0,
        ZIP_ERROR_OPEN_READ = 2,
        ZIP_ERROR_CREATE = 3,
        ZIP_ERROR_UNKNOWN_MODE = 4,
        ZIP_ERROR_CLOSE_WRITER = 5,
        ZIP_ERROR_CLOSE_READER = 6,
        ZIP_ERROR_OPEN_APPEND = 9,
        ZIP_ERROR_OPEN_MEMBER = 10,
        ZIP_ERROR_GLOBAL_INFO = 15,
        ZIP_ERROR_NEXT_MEMBER = 16,
        ZIP_ERROR_NO_READER = 17,
        ZIP_ERROR_MEMBER_INFO = 18,
        ZIP_ERROR_CREATE_DESTINATION = 20,
        ZIP_ERROR_CREATE_MEMBER_FOLDER = 21,
        ZIP_ERROR_OPEN_TARGET = 22,
        ZIP_ERROR_READ_MEMBER = 23,
        ZIP_ERROR_WRITE_MEMBER = 24,
        ZIP_ERROR_CLOSE_MEMBER = 25,
        // Members with an absolute name or a ".." component were skipped.
        ZIP_ERROR_UNSAFE_NAME = 26,
        // A member's compression method cannot be read, or it is encrypted.
        ZIP_ERROR_UNSUPPORTED_MEMBER = 27,
        // Extraction would write more than the extraction limit.
        ZIP_ERROR_SIZE_LIMIT = 28,
    };

    // Open modes.
    enum {
        MODE_CREATE = 0,
        MODE_READ = 1,
        MODE_APPEND = 2,
    };

    // Member names are read up to this many bytes; longer ones are refused.
    static const std::size_t MAX_NAME_LENGTH = 255;
    // Bytes one extraction may write unless setExtractionLimit says otherwise.
    static const unsigned long long DEFAULT_EXTRACTION_LIMIT = 4ULL << 30;

    ZipArchive();
    // Closes both handles, ignoring the results.
    ~ZipArchive();

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Mode 0 creates a new archive for writing, 1 opens one for reading (on
    // its first member), 2 opens an existing one for adding members. An
    // unknown mode answers 4 and changes nothing.
    int open(const Path& archive, int mode);
    // Writer first (5 on failure, the reader then stays open), then the
    // reader (6 on failure).
    int close();
    // As close, but answers minizip's own result of the failing close.
    int closeHandles();

    // Writes the reader's current member below the destination folder.
    // Members named absolutely or with a ".." component, and symbolic-link
    // members, are skipped (26);
    // members of a method other than stored or deflated, and encrypted ones,
    // are refused before anything is written for them (27). Folders and the
    // file below the destination are opened one component at a time without
    // following symbolic links: a link in the way refuses the member (21 or
    // 22). Every refusal logs an error line naming the member.
    int extractCurrentFile(const Path& destination);
    // Every member of the archive into the destination, which is created.
    // Stops at the first member that fails; members skipped for their names
    // do not stop it, but the result is then 26 instead of 0.
    int extractAll(const Path& archive, const Path& destination);
    // Most bytes one extractAll (or the extractCurrentFile calls after one
    // open) may write; past it the member is removed again and 28 answered.
    void setExtractionLimit(unsigned long long bytes) { m_extractionLimit = bytes; }
    unsigned long long getExtractionLimit() const { return m_extractionLimit; }

    // One code point per byte: ASCII as it is, the rest by IBM code page 437.
    static void decodeCP437Name(const char* bytes, std::size_t length, std::vector<unsigned int>& codePoints);

    // Entry writing on an archive opened with mode 0 or 2; defined with the
    // model export.
    int addZipEntry(const Path* sourceFile, const void* buffer, std::size_t length, const Path& entryName);
    int addFileToZip(const Path& file, const Path& folderInZip, const Path& entryName);

    // The minizip handles (zipFile, unzFile), null when not open.
    void* getZipWriter() const { return m_zipWriter; }
    void* getUnzipReader() const { return m_unzipReader; }

private:
    void* m_zipWriter;
    void* m_unzipReader;
    unsigned long long m_extractionLimit;
    unsigned long long m_extracted;
};

}  // namespace trelvo

#endif

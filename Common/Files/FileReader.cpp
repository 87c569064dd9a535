/*
 * Provides readers over archive members and memory blocks, a writer over C file streams, and
 * helpers that read lines, whole files and embedded XML data through them. Archive access goes
 * through one shared engine file system, created at first use and guarded by one mutex while files
 * are opened and archives mounted or unmounted. The factories return an empty holder when
 * construction throws, but a file that merely fails to open gives a valid object whose isOpen is
 * false, so callers need both tests.
 */
#include "Common/Files/FileReader.h"

#include "Common/System/EngineLogBridge.h"
#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/System/Mutex.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/MemberLimits.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>

namespace trelvo {

namespace {

// A local static is constructed at its first use, so the mutex is ready even for calls made while
// other globals are being initialized.
common::Mutex& sharedFileSystemMutex()
{
    static common::Mutex mutex(true);
    return mutex;
}

vela::io::IFileSystem* g_sharedFileSystem = nullptr;

// Caller holds the mutex.
vela::io::IFileSystem* sharedFileSystemLocked()
{
    // The log bridge goes in first so that it is in place when the file system is created. If
    // creation returns null, the next call tries again.
    if (!g_sharedFileSystem) {
        common::installEngineLogBridge();
        g_sharedFileSystem = vela::io::createFileSystem();
    }
    return g_sharedFileSystem;
}

}  // namespace

// The lock covers only fetching the pointer. The caller gets no reference of its own and must not
// rely on the pointer after releaseSharedFileSystem.
vela::io::IFileSystem* getSharedFileSystem()
{
    std::lock_guard<common::Mutex> lock(sharedFileSystemMutex());
    return sharedFileSystemLocked();
}

void releaseSharedFileSystem()
{
    // The pointer is taken out under the lock but dropped after it, so the file system is not torn
    // down with the mutex held. A later request creates a new one.
    vela::io::IFileSystem* fileSystem = nullptr;
    {
        std::lock_guard<common::Mutex> lock(sharedFileSystemMutex());
        fileSystem = g_sharedFileSystem;
        g_sharedFileSystem = nullptr;
    }
    if (fileSystem)
        fileSystem->drop();
}

// ---------------------------------------------------------------------------

uint32_t IFileWriter::write(const std::string& text)
{
    // The length is clamped, not wrapped: a text of 4294967306 bytes would otherwise be cast to a
    // length of 10. The returned count tells the caller how much was written.
    return write(text.data(), static_cast<uint32_t>(std::min<std::size_t>(
                                  text.size(), std::numeric_limits<uint32_t>::max())));
}

// ---------------------------------------------------------------------------

ArchiveFileReader::ArchiveFileReader(const Path& path)
    : ArchiveFileReader(path, vela::io::MEMBER_LIMIT_DEFAULT, false)
{
}

// Failure to open does not throw; it leaves m_file null, and the other methods then answer with 0
// or false.
ArchiveFileReader::ArchiveFileReader(const Path& path, int64_t maxSize, bool streamed)
    : m_file(nullptr), m_path(path)
{
    if (m_path.getFileNameWithoutDirectory().empty())
        return;
    // A named pipe or a device is refused here, visibly (the engine refuses
    // it too, but its line may have nowhere to go).
    if (common::isSpecialFile(m_path)) {
        logError("'%s' is not a regular file", m_path.asStringForLogging());
        return;
    }
    const vela::core::stringw name = toEngineString(m_path);
    // The lock is held for opening only; later reads and seeks on the member do not take it.
    std::lock_guard<common::Mutex> lock(sharedFileSystemMutex());
    if (vela::io::IFileSystem* fileSystem = sharedFileSystemLocked())
        m_file = fileSystem->createAndOpenMember(name, maxSize, streamed);
}

ArchiveFileReader::~ArchiveFileReader()
{
    // Gives back the reference received from createAndOpenMember.
    if (m_file)
        m_file->drop();
}

uint32_t ArchiveFileReader::read(void* buffer, uint32_t count)
{
    if (!m_file || !buffer)
        return 0;
    // The engine counts in signed 32 bits: larger requests are served in parts.
    unsigned char* out = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        // A request for 3000000000 bytes becomes parts of 2147483647 and 852516353.
        const uint32_t part =
            std::min<uint32_t>(count - total, static_cast<uint32_t>(std::numeric_limits<int32_t>::max()));
        const int32_t got = m_file->read(out + total, static_cast<int32_t>(part));
        // An error ends the loop like the end of the data, and the bytes read so far are still
        // reported.
        if (got <= 0)
            break;
        total += static_cast<uint32_t>(got);
        // A short part means the data has run out, so no further call is made.
        if (static_cast<uint32_t>(got) < part)
            break;
    }
    return total;
}

bool ArchiveFileReader::seek(int64_t position, bool relative)
{
    return m_file ? m_file->seek(position, relative) : false;
}

int64_t ArchiveFileReader::getSize()
{
    // Without a file both size and position are 0, which makes isAtEnd true for a reader that
    // failed to open.
    return m_file ? m_file->getSize() : 0;
}

int64_t ArchiveFileReader::getPosition()
{
    return m_file ? m_file->getPos() : 0;
}

Path ArchiveFileReader::getPath()
{
    return m_path;
}

bool ArchiveFileReader::isOpen()
{
    return m_file != nullptr;
}

// ---------------------------------------------------------------------------

MemoryReader::MemoryReader(const void* bytes, std::size_t length) : m_data(nullptr), m_position(0), m_size(0)
{
    // A null block counts as empty whatever length says. At least one byte is allocated, so m_data
    // is never null in a constructed reader.
    if (!bytes)
        length = 0;
    // Throws std::bad_alloc; the factory turns that into an empty holder.
    m_data = new unsigned char[length ? length : 1];
    if (length)
        std::memcpy(m_data, bytes, length);
    m_size = static_cast<int64_t>(length);
}

MemoryReader::~MemoryReader()
{
    delete[] m_data;
}

uint32_t MemoryReader::read(void* buffer, uint32_t count)
{
    if (!buffer)
        return 0;
    // seek accepts positions outside the block, so the range is tested here; reading there yields
    // 0 bytes.
    if (m_position < 0 || m_position >= m_size)
        return 0;
    // With 10 bytes, position 8 and a count of 5, this gives 2. The result never exceeds count, so
    // it fits the 32-bit return value.
    const int64_t n = std::min<int64_t>(count, m_size - m_position);
    std::memcpy(buffer, m_data + m_position, static_cast<std::size_t>(n));
    m_position += n;
    return static_cast<uint32_t>(n);
}

bool MemoryReader::seek(int64_t position, bool relative)
{
    if (!relative) {
        m_position = position;
        return true;
    }
    // Saturate instead of overflowing; such a position is outside the block.
    if (position > 0 && m_position > std::numeric_limits<int64_t>::max() - position)
        m_position = std::numeric_limits<int64_t>::max();
    else if (position < 0 && m_position < std::numeric_limits<int64_t>::min() - position)
        m_position = std::numeric_limits<int64_t>::min();
    else
        m_position += position;
    return true;
}

int64_t MemoryReader::getSize()
{
    return m_size;
}

int64_t MemoryReader::getPosition()
{
    return m_position;
}

Path MemoryReader::getPath()
{
    return Path();
}

bool MemoryReader::isOpen()
{
    // The bytes are copied in the constructor, so a reader that exists is ready to use.
    return true;
}

// ---------------------------------------------------------------------------

SimpleFileWriter::SimpleFileWriter(const Path& path, bool append) : m_file(nullptr), m_path(path)
{
    open(path, append);
}

SimpleFileWriter::~SimpleFileWriter()
{
    close();
}

// Can be called repeatedly: m_file is cleared, so open can call it before reopening and the
// destructor can call it again.
void SimpleFileWriter::close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool SimpleFileWriter::open(const Path& path, bool append)
{
    // Set before the checks, so getPath names the requested file even when opening fails.
    m_path = path;
    close();

    // Surrounding blanks are removed, and a path of blanks alone is refused as empty. The trimmed
    // name is the one opened, while m_path keeps the path as given.
    std::string name = path.asUTF8() ? path.asUTF8() : "";
    common::trim(name);
    if (name.empty()) {
        logError("File name is empty");
        return false;
    }

    // An absolute path gives even a bare name such as "out.bin" a folder, which is created when it
    // is missing.
    const Path absolute = Path::fromUTF8(name.c_str()).getAbsolutePath();
    Path folder;
    if (absolute.getBasePath(folder) && !common::createDirectories(folder)) {
        logError("Failed to create directories: %s (file '%s')", folder.asStringForLogging(),
                 path.asStringForLogging());
        return false;
    }

    // "wb" empties an existing file. With "ab" each write goes to the end of the file, whatever
    // position seek has set.
    m_file = common::openFile(absolute, append ? "ab" : "wb");
    if (!m_file) {
        logError("Could not open file for write: %s", name.c_str());
        return false;
    }
    return true;
}

uint32_t SimpleFileWriter::write(const void* data, uint32_t size)
{
    if (!m_file) {
        logError("Writing to file not possible. No file opened.");
        return 0;
    }
    if (!data || size == 0)
        return 0;
    // The item size is 1, so the result counts bytes and a partial write shows as a smaller
    // number.
    return static_cast<uint32_t>(std::fwrite(data, 1, size, m_file));
}

bool SimpleFileWriter::isOpen()
{
    return m_file != nullptr;
}

Path SimpleFileWriter::getPath()
{
    return m_path;
}

int64_t SimpleFileWriter::getPosition()
{
    if (!m_file)
        return 0;
    // ftello reports failure as -1, which is returned as 0.
    const off_t position = ftello(m_file);
    return position < 0 ? 0 : static_cast<int64_t>(position);
}

bool SimpleFileWriter::seek(int64_t position, bool relative)
{
    if (!m_file)
        return false;
    return fseeko(m_file, static_cast<off_t>(position), relative ? SEEK_CUR : SEEK_SET) == 0;
}

// ---------------------------------------------------------------------------

RefCountedPtr<IFileReader> createArchiveFileReader(const Path& path)
{
    try {
        // The holder is not empty even when the file could not be opened; readAll shows the two
        // tests a caller needs.
        return RefCountedPtr<IFileReader>(new ArchiveFileReader(path));
    } catch (const std::exception&) {
        return RefCountedPtr<IFileReader>();
    }
}

RefCountedPtr<IFileReader> createArchiveFileReader(const Path& path, int64_t maxSize, bool streamed)
{
    try {
        return RefCountedPtr<IFileReader>(new ArchiveFileReader(path, maxSize, streamed));
    } catch (const std::exception&) {
        return RefCountedPtr<IFileReader>();
    }
}

RefCountedPtr<IFileReader> createMemoryReader(const void* bytes, std::size_t length)
{
    try {
        return RefCountedPtr<IFileReader>(new MemoryReader(bytes, length));
    } catch (const std::exception&) {
        return RefCountedPtr<IFileReader>();
    }
}

RefCountedPtr<IFileWriter> createSimpleFileWriter(const Path& path)
{
    try {
        // Existing content is discarded, since append is false. The constructor ignores the result
        // of open, so success has to be asked for with isOpen.
        return RefCountedPtr<IFileWriter>(new SimpleFileWriter(path, false));
    } catch (const std::exception&) {
        return RefCountedPtr<IFileWriter>();
    }
}

bool isAtEnd(IFileReader* reader)
{
    // A null reader gives false, so a loop that runs until the end needs its own null test. A
    // position past the end counts as the end.
    return reader && reader->getPosition() >= reader->getSize();
}

bool isAtEnd(const RefCountedPtr<IFileReader>& reader)
{
    return isAtEnd(reader.get());
}

// Works like fgets: the line feed is kept and a long line comes in pieces. With size 4, "abcdef"
// and a line feed arrive as "abc", "def" and the line feed alone. A size of 1 leaves no room for a
// character and gives null.
char* readLine(char* buffer, std::size_t size, RefCountedPtr<IFileReader> reader)
{
    if (!buffer || !reader || size == 0)
        return nullptr;
    std::size_t stored = 0;
    try {
        while (stored + 1 < size) {
            char c = 0;
            if (reader->read(&c, 1) == 0)
                break;
            buffer[stored++] = c;
            if (c == '\n')
                break;
        }
    } catch (const std::exception& e) {
        logError("An exception occurred while reading from file: %s:\n%s", reader->getPath().asStringForLogging(),
                 e.what());
        return nullptr;
    }
    // Nothing was read, so the data is at its end; the buffer has not been terminated in this
    // case.
    if (stored == 0)
        return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

bool readAll(const Path& path, std::vector<unsigned char>& bytes)
{
    return readAll(path, bytes, std::numeric_limits<uint32_t>::max());
}

bool readAll(const Path& path, std::vector<unsigned char>& bytes, int64_t maxSize)
{
    // Read front to back: a deflated member inflates straight into the bytes.
    RefCountedPtr<IFileReader> reader = createArchiveFileReader(
        path, std::min<int64_t>(maxSize, vela::io::MEMBER_LIMIT_DEFAULT), true);
    if (!reader || !reader->isOpen())
        return false;
    const int64_t size = reader->getSize();
    // The reader counts in unsigned 32 bits, so a larger size could not be requested in one call.
    if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<uint32_t>::max())
        return false;
    if (size > maxSize) {
        logError("File %s is larger than the limit of %lld bytes for its content", path.asStringForLogging(),
                 static_cast<long long>(maxSize));
        return false;
    }
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        return false;
    }
    // An empty file skips the read and succeeds, since 0 equals 0. After a short read the result
    // is false, but bytes keeps its new size.
    const uint32_t got = size ? reader->read(bytes.data(), static_cast<uint32_t>(size)) : 0;
    return static_cast<int64_t>(got) == size;
}

const vela::io::IFileList* mountArchive(const Path& archive)
{
    const vela::core::stringw name = toEngineString(archive);
    std::lock_guard<common::Mutex> lock(sharedFileSystemMutex());
    vela::io::IFileSystem* fileSystem = sharedFileSystemLocked();
    if (!fileSystem)
        return nullptr;
    // The result is tested only for success, so the loop below looks for the archive by its
    // absolute path. The list returned belongs to the mounted archive and is not the caller's to
    // drop.
    if (!fileSystem->addFileArchive(name, true, false, vela::io::ArchiveType::Unknown, ""))
        return nullptr;
    const vela::io::path absolute = fileSystem->getAbsolutePath(name);
    for (vela::u32 i = 0; i < fileSystem->getFileArchiveCount(); ++i) {
        vela::io::IFileArchive* mounted = fileSystem->getFileArchive(i);
        if (!mounted)
            continue;
        const vela::io::IFileList* list = mounted->getFileList();
        if (list && list->getPath() == absolute)
            return list;
    }
    return nullptr;
}

bool unmountArchive(const Path& archive)
{
    const vela::core::stringw name = toEngineString(archive);
    std::lock_guard<common::Mutex> lock(sharedFileSystemMutex());
    // Without a file system nothing can be mounted, so none is created here.
    if (!g_sharedFileSystem)
        return false;
    return g_sharedFileSystem->removeFileArchive(g_sharedFileSystem->getAbsolutePath(name));
}

namespace xml {

RefCountedPtr<IFileReader> readBase64Binary(IXml& document, const std::string& xpath, const Path& basePath)
{
    const std::string type = document.getString(xpath, "/@Type");
    std::string text = document.getString(xpath, "/text()");

    if (type != "base64Binary") {
        // For other types the text is a file name, tried under basePath first and then as it
        // stands. The second reader is returned even if it did not open.
        RefCountedPtr<IFileReader> joined = createArchiveFileReader(basePath.join(Path::fromUTF8(text.c_str())));
        if (joined && joined->isOpen())
            return joined;
        return createArchiveFileReader(Path::fromUTF8(text.c_str()));
    }

    if (text.size() > 80 && text[80] == '\n')
        logWarning("Detected old Base64 encoding, using compatiblity workaround");
    // Line feeds never count as data, whichever width the lines have.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());

    std::string decoded;
    try {
        // Four characters decode to at most three bytes, so 400 need 300 and this reserve is
        // enough. Running out of memory here gives an empty holder.
        decoded.reserve(text.size());
    } catch (const std::exception&) {
        return RefCountedPtr<IFileReader>();
    }
    if (!common::base64Decode(text, decoded) || decoded.empty())
        return RefCountedPtr<IFileReader>();
    // The reader copies the bytes, so decoded may go out of scope.
    return createMemoryReader(decoded.data(), decoded.size());
}

}  // namespace xml

}  // namespace trelvo

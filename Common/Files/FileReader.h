#ifndef TRELVO_COMMON_FILEREADER_H
#define TRELVO_COMMON_FILEREADER_H

// Reference-counted readers and writers of files and memory blocks, and the
// shared engine file system through which files (also inside mounted ZIP
// archives) are opened.
//
// Readers and writers never throw. A reader that could not be opened is still
// a valid object whose isOpen() is false.

#include <trelvo/Config.h>
#include <trelvo/Path.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vela {
namespace io {
class IFileList;
class IFileSystem;
class IReadFile;
}  // namespace io
}  // namespace vela

namespace trelvo {

namespace xml {
class IXml;
}  // namespace xml

// Intrusive reference count, 0 after construction. The object deletes itself
// through its virtual destructor when the count drops back to 0. The count is
// a plain integer: one holder must not be copied or released on two threads
// at once.
class TRELVO_API RefCounted {
public:
    RefCounted() : m_refCount(0) {}
    // A copy is a new object with its own count.
    RefCounted(const RefCounted&) : m_refCount(0) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    virtual ~RefCounted() {}

    void addReference() const { ++m_refCount; }
    // Deletes the object when this was the last reference.
    void releaseReference() const
    {
        if (--m_refCount <= 0)
            delete this;
    }
    int getReferenceCount() const { return m_refCount; }

private:
    mutable int m_refCount;
};

// Holds one reference to a RefCounted object (or nothing).
template <class T>
class RefCountedPtr {
public:
    RefCountedPtr() : m_object(nullptr) {}
    explicit RefCountedPtr(T* object) : m_object(object)
    {
        if (m_object)
            m_object->addReference();
    }
    RefCountedPtr(const RefCountedPtr& other) : m_object(other.m_object)
    {
        if (m_object)
            m_object->addReference();
    }
    template <class U>
    RefCountedPtr(const RefCountedPtr<U>& other) : m_object(other.get())
    {
        if (m_object)
            m_object->addReference();
    }
    RefCountedPtr(RefCountedPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~RefCountedPtr() { reset(); }

    RefCountedPtr& operator=(const RefCountedPtr& other)
    {
        RefCountedPtr copy(other);
        swap(copy);
        return *this;
    }
    RefCountedPtr& operator=(RefCountedPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }

    void reset()
    {
        T* object = m_object;
        m_object = nullptr;
        if (object)
            object->releaseReference();
    }
    void reset(T* object)
    {
        RefCountedPtr holder(object);
        swap(holder);
    }
    void swap(RefCountedPtr& other) noexcept
    {
        T* object = m_object;
        m_object = other.m_object;
        other.m_object = object;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object;
};

template <class T, class U>
bool operator==(const RefCountedPtr<T>& a, const RefCountedPtr<U>& b)
{
    return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const RefCountedPtr<T>& a, const RefCountedPtr<U>& b)
{
    return a.get() != b.get();
}

class TRELVO_API IFileReader : public RefCounted {
public:
    ~IFileReader() override {}
    // Copies up to count bytes into buffer; answers how many were copied.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    // From the start, or from the current position when relative.
    virtual bool seek(int64_t position, bool relative) = 0;
    virtual int64_t getSize() = 0;
    virtual int64_t getPosition() = 0;
    virtual Path getPath() = 0;
    virtual bool isOpen() = 0;
};

class TRELVO_API IFileWriter : public RefCounted {
public:
    ~IFileWriter() override {}
    // The text's bytes, through write(data, size).
    virtual uint32_t write(const std::string& text);
    virtual uint32_t write(const void* data, uint32_t size) = 0;
    virtual bool isOpen() = 0;
    virtual Path getPath() = 0;
    virtual int64_t getPosition() = 0;
    virtual bool seek(int64_t position, bool relative) = 0;
};

// A file opened through the shared engine file system: mounted archives in
// the order of mounting first, then the disk.
class TRELVO_API ArchiveFileReader : public IFileReader {
public:
    explicit ArchiveFileReader(const Path& path);
    // For content of at most maxSize bytes (vela::io::MEMBER_LIMIT_*): a larger
    // archive member is not opened (an error line names it). streamed opens
    // a deflated member that inflates while it is read, for callers that
    // read it front to back.
    ArchiveFileReader(const Path& path, int64_t maxSize, bool streamed);
    ~ArchiveFileReader() override;

    ArchiveFileReader(const ArchiveFileReader&) = delete;
    ArchiveFileReader& operator=(const ArchiveFileReader&) = delete;

    uint32_t read(void* buffer, uint32_t count) override;
    bool seek(int64_t position, bool relative) override;
    int64_t getSize() override;
    int64_t getPosition() override;
    Path getPath() override;
    bool isOpen() override;

private:
    vela::io::IReadFile* m_file;
    Path m_path;
};

// Reads a private copy of a block of bytes.
class TRELVO_API MemoryReader : public IFileReader {
public:
    // A null block counts as an empty one.
    MemoryReader(const void* bytes, std::size_t length);
    ~MemoryReader() override;

    MemoryReader(const MemoryReader&) = delete;
    MemoryReader& operator=(const MemoryReader&) = delete;

    uint32_t read(void* buffer, uint32_t count) override;
    bool seek(int64_t position, bool relative) override;
    int64_t getSize() override;
    int64_t getPosition() override;
    Path getPath() override;
    bool isOpen() override;

private:
    unsigned char* m_data;
    int64_t m_position;
    int64_t m_size;
};

// Writes a file on disk, creating its folders.
class TRELVO_API SimpleFileWriter : public IFileWriter {
public:
    SimpleFileWriter(const Path& path, bool append);
    ~SimpleFileWriter() override;

    SimpleFileWriter(const SimpleFileWriter&) = delete;
    SimpleFileWriter& operator=(const SimpleFileWriter&) = delete;

    // Closes an open file first. "wb" truncates, append opens with "ab".
    bool open(const Path& path, bool append);

    using IFileWriter::write;
    uint32_t write(const void* data, uint32_t size) override;
    bool isOpen() override;
    Path getPath() override;
    int64_t getPosition() override;
    bool seek(int64_t position, bool relative) override;

private:
    void close();

    FILE* m_file;
    Path m_path;
};

// Each answers a holder of one reference; empty only when no object could be
// allocated. Check isOpen().
TRELVO_API RefCountedPtr<IFileReader> createArchiveFileReader(const Path& path);
TRELVO_API RefCountedPtr<IFileReader> createArchiveFileReader(const Path& path, int64_t maxSize, bool streamed);
TRELVO_API RefCountedPtr<IFileReader> createMemoryReader(const void* bytes, std::size_t length);
// Truncates or creates the file.
TRELVO_API RefCountedPtr<IFileWriter> createSimpleFileWriter(const Path& path);

// True when the position is at or behind the size (false for no reader).
TRELVO_API bool isAtEnd(IFileReader* reader);
TRELVO_API bool isAtEnd(const RefCountedPtr<IFileReader>& reader);

// Reads one line, the line feed included, of at most size - 1 bytes, and
// terminates it. Null when nothing was read (or on a null buffer or reader).
TRELVO_API char* readLine(char* buffer, std::size_t size, RefCountedPtr<IFileReader> reader);

// The whole file (also inside a mounted archive). False when it cannot be
// opened or read completely.
TRELVO_API bool readAll(const Path& path, std::vector<unsigned char>& bytes);
// As readAll, for content of at most maxSize bytes (also refused on disk).
TRELVO_API bool readAll(const Path& path, std::vector<unsigned char>& bytes, int64_t maxSize);

// Mounts a ZIP (or other engine) archive in the shared engine file system:
// names inside are compared without case, folders inside are kept. Answers
// the archive's file list, valid while it stays mounted, or null.
TRELVO_API const vela::io::IFileList* mountArchive(const Path& archive);
TRELVO_API bool unmountArchive(const Path& archive);

// The shared engine file system, created when missing. Creation, mounting,
// unmounting, opening and release are serialised by one lock. The pointer
// stays valid until releaseSharedFileSystem.
TRELVO_API vela::io::IFileSystem* getSharedFileSystem();
// Drops the library's reference to the shared engine file system and forgets
// it; readers opened through it stay valid. Called at library shutdown.
TRELVO_API void releaseSharedFileSystem();

namespace xml {

// The bytes an element stands for: with the attribute Type "base64Binary" its
// text decoded from Base64 (a MemoryReader); otherwise its text is a file
// name, tried joined to basePath and then as written (an ArchiveFileReader,
// possibly not open). Null when nothing can be read.
TRELVO_API RefCountedPtr<IFileReader> readBase64Binary(IXml& document, const std::string& xpath,
                                                       const Path& basePath);

}  // namespace xml

}  // namespace trelvo

#endif

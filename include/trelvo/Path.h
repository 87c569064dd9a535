#ifndef TRELVO_PATH_H
#define TRELVO_PATH_H

// A file or folder name held as UTF-8 text.
//
// The object is a single owning pointer; a null pointer (default) and an empty
// text both count as empty. Every derivation returns a new Path; nothing but
// getAbsolutePath looks at the file system. "/" is the only separator, both
// where one is looked for and where one is inserted; absolute means a leading
// "/". The file-system encoding is the UTF-8 text itself; the wide forms hold
// one code point per wchar_t.

#include <trelvo/Config.h>
#include <trelvo/STLCompat.h>

#include <string>

namespace trelvo {

class TRELVO_API Path {
public:
    Path();
    Path(const Path& other);
    Path(Path&& other) noexcept;
    ~Path();

    Path& operator=(const Path& other);
    Path& operator=(Path&& other) noexcept;

    /// Construction. A null text gives the empty Path.
    static Path fromUTF8(const char* text);
    static Path fromUTF8Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static Path fromFSEncoding(const char* text);
    static Path fromFSEncoding(const wchar_t* text);
    static Path fromUCS4(const unsigned int* codePoints, unsigned int count);
    static Path fromJNIModifiedUTF8(const char* text);

    /// Queries and conversions.
    bool empty() const;
    bool isAbsolutePath() const;
    const char* asUTF8() const;
    const char* asStringForLogging() const;
    bool equals(const Path& other, bool ignoreTrailingSeparator) const;
    bool operator<(const Path& other) const;
    void toUCS4(stlcompat::Vector<unsigned int>& out) const;
    stlcompat::String asFSEncoding() const;
    stlcompat::StringW asFSEncodingW() const;
    stlcompat::String asJNIModifiedUTF8() const;
    stlcompat::String asJSON() const;
    stlcompat::String asPythonStringRepresentation() const;

    /// Derivations.
    Path join(const Path& other) const;
    Path joinUTF8(const char* component) const;
    Path joinUTF8Format(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    Path withSuffix(const Path& suffix) const;
    Path withSuffixUTF8(const char* suffix) const;
    Path withSuffixUTF8Format(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    Path replaceSuffixUTF8(const char* oldSuffix, const char* newSuffix) const;
    Path withSeparatorAtEnd() const;
    Path withoutSeparatorAtEnd() const;
    Path withPlatformSeparators() const;
    Path withSlashesAsSeparators() const;
    Path getFileExtension() const;
    Path getFileNameWithoutDirectory() const;
    Path withoutDotAndExtension() const;
    bool getBasePath(Path& out) const;
    Path getAbsolutePath() const;

private:
    /// Checks the text as UTF-8 (logging when it is not) and keeps it as given.
    explicit Path(const char* utf8);
    /// Takes the text as it stands, without a check.
    static Path adopt(const std::string& text);

    std::string* m_text;
};

/// Predicate form of Path::equals for searches in containers.
class TRELVO_API PathEquals {
public:
    PathEquals(const Path& path, bool ignoreTrailingSeparator);
    bool operator()(const Path& candidate) const;

private:
    Path m_path;
    bool m_ignoreTrailingSeparator;
};

}  // namespace trelvo

#endif

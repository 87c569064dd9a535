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

/// A file or folder name as owned UTF-8 text (see the notes at the top of
/// this file). Cheap to pass by value; copies own their text.
class TRELVO_API Path {
public:
    Path();
    /// Copies the path.
    Path(const Path& other);
    /// Takes the path over; other is empty afterwards.
    Path(Path&& other) noexcept;
    ~Path();

    /// Copies the path.
    Path& operator=(const Path& other);
    /// Takes the path over; other is empty afterwards.
    Path& operator=(Path&& other) noexcept;

    /// Construction. A null text gives the empty Path; the text is copied.
    /// @{
    /// From UTF-8 text (checked; invalid UTF-8 is logged and kept as given).
    static Path fromUTF8(const char* text);
    /// From printf-style formatted UTF-8 text.
    static Path fromUTF8Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// From the file-system encoding (here the UTF-8 text itself).
    static Path fromFSEncoding(const char* text);
    /// From wide text, one code point per wchar_t.
    static Path fromFSEncoding(const wchar_t* text);
    /// From count code points.
    static Path fromUCS4(const unsigned int* codePoints, unsigned int count);
    /// From Java's modified UTF-8 (0 as two bytes, supplementary characters as surrogate pairs).
    static Path fromJNIModifiedUTF8(const char* text);
    /// @}

    /// Queries and conversions.
    /// @{
    /// Whether there is no text (null or "").
    bool empty() const;
    /// Whether the text starts with "/".
    bool isAbsolutePath() const;
    /// The UTF-8 text, owned by the Path (valid while it lives unchanged); null when empty.
    const char* asUTF8() const;
    /// The text for log lines, owned by the Path.
    const char* asStringForLogging() const;
    /// Byte-wise equality; with ignoreTrailingSeparator a final "/" does not count.
    bool equals(const Path& other, bool ignoreTrailingSeparator) const;
    /// Byte-wise order, for sorted containers.
    bool operator<(const Path& other) const;
    /// Writes the code points of the text into out.
    void toUCS4(stlcompat::Vector<unsigned int>& out) const;
    /// The text in the file-system encoding (UTF-8).
    stlcompat::String asFSEncoding() const;
    /// The text as wide characters, one code point each.
    stlcompat::StringW asFSEncodingW() const;
    /// The text in Java's modified UTF-8.
    stlcompat::String asJNIModifiedUTF8() const;
    /// The text as a quoted JSON string.
    stlcompat::String asJSON() const;
    /// The text as a Python bytes literal (b'...').
    stlcompat::String asPythonStringRepresentation() const;
    /// @}

    /// Derivations; each returns a new Path and leaves this one as it is.
    /// @{
    /// This path, one "/" and other (an empty other leaves the path as it is).
    Path join(const Path& other) const;
    /// As join with a UTF-8 component.
    Path joinUTF8(const char* component) const;
    /// As join with a printf-style formatted component.
    Path joinUTF8Format(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    /// The text with suffix appended (no separator added).
    Path withSuffix(const Path& suffix) const;
    /// As withSuffix with UTF-8 text.
    Path withSuffixUTF8(const char* suffix) const;
    /// As withSuffix with printf-style formatted text.
    Path withSuffixUTF8Format(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    /// The text with oldSuffix at its end replaced by newSuffix; unchanged when it does not end so.
    Path replaceSuffixUTF8(const char* oldSuffix, const char* newSuffix) const;
    /// The text ending in one "/".
    Path withSeparatorAtEnd() const;
    /// The text without a "/" at its end.
    Path withoutSeparatorAtEnd() const;
    /// The text with the platform's separators (here unchanged).
    Path withPlatformSeparators() const;
    /// The text with "/" as separator (here unchanged).
    Path withSlashesAsSeparators() const;
    /// The text after the last "." of the file name; empty when the name has no
    /// "." but a folder part; the whole text when it has neither.
    Path getFileExtension() const;
    /// The text after the last "/" (all of it without one).
    Path getFileNameWithoutDirectory() const;
    /// The text before the last "." of the file name; empty when the name has
    /// no "." but a folder part; the whole text when it has neither.
    Path withoutDotAndExtension() const;
    /// The folder part up to and with the last "/" (a single "/" at the end does
    /// not count) into out; false, out empty, when there is none.
    bool getBasePath(Path& out) const;
    /// The absolute form, relative paths taken from the working folder, with
    /// "." and ".." resolved in the text; the path itself when that fails.
    Path getAbsolutePath() const;
    /// @}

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
    /// Compares with a copy of path.
    PathEquals(const Path& path, bool ignoreTrailingSeparator);
    /// Whether candidate equals the path.
    bool operator()(const Path& candidate) const;

private:
    Path m_path;
    bool m_ignoreTrailingSeparator;
};

}  // namespace trelvo

#endif

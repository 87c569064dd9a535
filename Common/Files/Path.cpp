/*
 * Holds a file path as UTF-8 text in one heap string that the object owns, where a null pointer
 * and an empty string both count as an empty path. Factories convert from wide text, code points
 * and JNI modified UTF-8 into that form, and the as... methods convert back out. Invalid UTF-8 is
 * logged but kept, so later conversions must cope with it. Derivations such as join or withSuffix
 * leave the object alone and return a new path, mostly built through adopt. Apart from
 * getAbsolutePath, which asks for the working directory, the work is on text alone and does not
 * touch the file system.
 */
#include <trelvo/Path.h>

#include "Common/System/Logging.h"
#include "engine/core/velaUtf8.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace trelvo {
namespace {

const char kSeparator = '/';
// Longest formatted text, and the number of characters from which an absolute
// path counts as overlong.
const size_t kFormatBufferSize = 1024;
const size_t kMaxPathCharacters = 1024;

// Gives callers something to bind a const reference to when m_text is null, without building a
// temporary string.
const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

// Decodes UTF-8 up to 'length' (the position of the terminating NUL). Returns
// the index of the first invalid byte, or -1 when the whole text is valid.
// Overlong forms, surrogates and values above 0x10FFFF are accepted.
// In lenient mode an invalid byte becomes U+FFFD and decoding goes on.
long decodeUTF8(const unsigned char* s, size_t length, std::vector<uint32_t>* out, bool lenient)
{
    size_t i = 0;
    while (i < length) {
        const vela::core::Utf8Decoded d = vela::core::decodeUtf8(s + i, length - i, 6);
        if (d.status != vela::core::Utf8Status::Ok) {
            // A sequence cut off by the end is invalid at the terminating NUL.
            if (!lenient)
                return static_cast<long>(i + d.length);
            if (out)
                out->push_back(0xFFFD);
            // Moves on by at least one byte, because a reported length of 0 would otherwise repeat
            // the same position forever.
            i += d.length == 0 ? 1 : d.length;
            continue;
        }
        if (out)
            out->push_back(d.codePoint);
        i += d.length;
    }
    return -1;
}

void reportInvalidUTF8(long index, const char* text)
{
    logError("Invalid UTF-8 string given to trelvo::Path, continuing anyway");
    logError("Invalid UTF-8 string is (invalid at index %d): %s", static_cast<int>(index), text);
}

// Logs when the text is not valid UTF-8; the text itself is kept either way.
void checkUTF8(const char* text)
{
    // Passing no output vector makes this a pure validity check, and strict mode yields the index
    // of the first bad byte.
    const long bad = decodeUTF8(reinterpret_cast<const unsigned char*>(text), std::strlen(text), nullptr, false);
    if (bad >= 0)
        reportInvalidUTF8(bad, text);
}

void encodeCodePoint(uint32_t cp, std::string& out, const char* caller)
{
    // Larger values would need more than the four bytes reserved below, so they are replaced
    // before encoding.
    if (cp > 0x10FFFF) {
        logError("%s: Encoding code points larger than 0x10ffff (four bytes in UTF-8) not implemented. "
                 "Replacing with U+FFFD.",
                 caller);
        cp = 0xFFFD;
    }
    char bytes[4];
    out.append(bytes, vela::core::encodeUtf8(cp, bytes));
}

// printf-style formatting into at most 1023 characters.
std::string formatLimited(const char* format, va_list args)
{
    if (!format)
        return std::string();
    char buffer[kFormatBufferSize];
    // vsnprintf returns the length the whole text would have had, not what it wrote. With a
    // 1024-byte buffer, 1023 fits exactly, while 1024 or more means the text was cut to 1023
    // bytes.
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) >= sizeof(buffer)) {
        logError("Overlong format string expression");
        return std::string(buffer, sizeof(buffer) - 1);
    }
    return std::string(buffer, static_cast<size_t>(n));
}

bool endsWithSeparator(const std::string& s)
{
    return !s.empty() && s.back() == kSeparator;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per
// character: the two bytes C3 A9 count as 1.
size_t countCharacters(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Removes "." and ".." components and repeated separators from an absolute
// text. A trailing separator of a last real component is kept.
std::string normaliseAbsolute(const std::string& text)
{
    // Works as a stack: a name is pushed and ".." pops the one before it. For example
    // "/a/./b//../c/" pushes a and b, pops b, pushes c and ends with a separator, giving "/a/c/".
    std::vector<std::string> parts;
    size_t pos = 0;
    bool trailing = false;
    // The test is <= so that a text ending with a separator yields one last empty part. For "/a/"
    // the final round starts at position 3, the size, and sets trailing.
    while (pos <= text.size()) {
        size_t next = text.find(kSeparator, pos);
        if (next == std::string::npos)
            next = text.size();
        const std::string part = text.substr(pos, next - pos);
        const bool last = next == text.size();
        if (part.empty()) {
            // Only an empty last part (text ends with a separator) matters.
            trailing = last && !parts.empty();
        } else if (part == ".") {
            trailing = false;
        } else if (part == "..") {
            // At the root there is nothing to pop, so "/../a" gives "/a".
            if (!parts.empty())
                parts.pop_back();
            trailing = false;
        } else {
            parts.push_back(part);
            trailing = false;
        }
        pos = next + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        out += kSeparator;
        out += part;
    }
    // When every component has cancelled out, as in "/a/..", the root itself remains.
    if (out.empty())
        return std::string(1, kSeparator);
    if (trailing)
        out += kSeparator;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Path::Path() : m_text(nullptr) {}

// A null argument leaves m_text null, while "" allocates an empty string. Both answer true to
// empty().
Path::Path(const char* utf8) : m_text(nullptr)
{
    if (!utf8)
        return;
    checkUTF8(utf8);
    m_text = new std::string(utf8);
}

Path::Path(const Path& other) : m_text(other.m_text ? new std::string(*other.m_text) : nullptr) {}

// Takes over the string and leaves the source with null, which is a valid empty path, so its
// destructor deletes nothing.
Path::Path(Path&& other) noexcept : m_text(other.m_text)
{
    other.m_text = nullptr;
}

Path::~Path()
{
    delete m_text;
}

Path& Path::operator=(const Path& other)
{
    if (this == &other)
        return *this;
    // Three cases: the source has no text, so ours is dropped; both have text, so our string is
    // reused; or only the source has text, so a new string is allocated.
    if (!other.m_text) {
        delete m_text;
        m_text = nullptr;
    } else if (m_text) {
        *m_text = *other.m_text;
    } else {
        m_text = new std::string(*other.m_text);
    }
    return *this;
}

Path& Path::operator=(Path&& other) noexcept
{
    // Without this test a self-move would delete the very string it is about to take.
    if (this != &other) {
        delete m_text;
        m_text = other.m_text;
        other.m_text = nullptr;
    }
    return *this;
}

// Wraps text that is already in the internal form, without the UTF-8 check the public constructor
// makes. The string is allocated even for empty text, so m_text is not null afterwards.
Path Path::adopt(const std::string& text)
{
    Path p;
    p.m_text = new std::string(text);
    return p;
}

Path Path::fromUTF8(const char* text)
{
    return Path(text);
}

// The text is limited to 1023 bytes by formatLimited, and a null format gives an empty path.
Path Path::fromUTF8Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatLimited(format, args);
    va_end(args);
    return Path(text.c_str());
}

// Empty input gives a path with null m_text here, whereas fromUTF8("") holds an allocated empty
// string. The two compare equal.
Path Path::fromFSEncoding(const char* text)
{
    if (!text || !*text)
        return Path();
    return Path(text);
}

Path Path::fromFSEncoding(const wchar_t* text)
{
    if (!text) {
        logError("trelvo::Path::fromFSEncoding(const wchar_t*) argument was NULL");
        return Path();
    }
    if (!*text)
        return Path();
    std::string out;
    // Each wchar_t is taken as one whole code point; neighbouring units are not combined. Values
    // above 0x10FFFF come out as U+FFFD with an error line.
    for (const wchar_t* w = text; *w; ++w)
        encodeCodePoint(static_cast<uint32_t>(*w), out, "Path::fromFSEncoding");
    return adopt(out);
}

Path Path::fromUCS4(const unsigned int* codePoints, unsigned int count)
{
    if (!codePoints || count == 0)
        return Path();
    std::string out;
    // Stops at count or at the first zero, whichever comes first: {0x61, 0, 0x62} with count 3
    // gives "a".
    for (unsigned int i = 0; i < count && codePoints[i] != 0; ++i)
        encodeCodePoint(codePoints[i], out, "Path::fromUCS4");
    return adopt(out);
}

// Modified UTF-8 differs from plain UTF-8 in two ways handled here: NUL is written as C0 80, and a
// code point above 0xFFFF is written as two three-byte surrogates. The scan rewrites a private
// copy in place. Bad bytes are remembered in invalid and logged once at the end, and the text is
// still used.
Path Path::fromJNIModifiedUTF8(const char* text)
{
    if (!text)
        return Path();
    std::string copy(text);
    long invalid = -1;
    size_t i = 0;
    // Captures copy by reference, so the bounds test follows the current size after the text has
    // been shortened.
    auto isCont = [&](size_t k) { return k < copy.size() && (static_cast<unsigned char>(copy[k]) & 0xC0) == 0x80; };
    while (i < copy.size()) {
        const unsigned char b = static_cast<unsigned char>(copy[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            if (b == 0xC0 && i + 1 < copy.size() && static_cast<unsigned char>(copy[i + 1]) == 0x80) {
                // The encoded NUL ends the text.
                copy.resize(i);
                break;
            }
            if (i + 1 >= copy.size()) {
                invalid = static_cast<long>(copy.size());
                break;
            }
            // Records the position but does not stop, so surrogate pairs further on are still
            // converted.
            if (!(static_cast<unsigned char>(copy[i + 1]) & 0x80))
                invalid = static_cast<long>(i + 1);
            i += 2;
            continue;
        }
        if ((b & 0xF0) == 0xE0) {
            // A pair takes six bytes, so all of i to i + 5 must exist and have the right form.
            // Otherwise the bytes fall through to the ordinary three-byte check.
            if (b == 0xED && i + 5 < copy.size() && isCont(i + 1) && isCont(i + 2) &&
                static_cast<unsigned char>(copy[i + 3]) == 0xED && isCont(i + 4) && isCont(i + 5)) {
                const unsigned char h1 = static_cast<unsigned char>(copy[i + 1]);
                const unsigned char l1 = static_cast<unsigned char>(copy[i + 4]);
                // A second byte of A0..AF marks a high surrogate (D800..DBFF) and B0..BF a low one
                // (DC00..DFFF). Only a high one followed by a low one is merged.
                if (h1 >= 0xA0 && h1 <= 0xAF && l1 >= 0xB0 && l1 <= 0xBF) {
                    const uint32_t high =
                        0xD000u | (static_cast<uint32_t>(h1 & 0x3F) << 6) | (static_cast<unsigned char>(copy[i + 2]) & 0x3F);
                    const uint32_t low =
                        0xD000u | (static_cast<uint32_t>(l1 & 0x3F) << 6) | (static_cast<unsigned char>(copy[i + 5]) & 0x3F);
                    // Each half carries ten bits of the value above 0x10000. For ED A0 BD ED B8 80
                    // the halves are D83D and DE00, so cp is 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    const uint32_t cp = 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
                    std::string four;
                    encodeCodePoint(cp, four, "fromJNIModifiedUTF8");
                    // Normally six bytes shrink to four here, so i must advance by the new length
                    // and not by 6.
                    copy.replace(i, 6, four);
                    i += four.size();
                    continue;
                }
            }
            bool truncated = false;
            for (size_t k = i + 1; k <= i + 2; ++k) {
                if (k >= copy.size()) {
                    // The terminating NUL stands where a continuation byte belongs.
                    invalid = static_cast<long>(copy.size());
                    truncated = true;
                    break;
                }
                if (!(static_cast<unsigned char>(copy[k]) & 0x80))
                    invalid = static_cast<long>(k);
            }
            if (truncated)
                break;
            i += 3;
            continue;
        }
        // Reached for a stray continuation byte or a lead byte of F0 and up, as modified UTF-8 has
        // no four-byte form. The rest of the text is left as it was.
        invalid = static_cast<long>(i);
        break;
    }
    if (invalid >= 0) {
        logError("Invalid modified JNI UTF-8 string given to trelvo::Path, continuing anyway");
        logError("Invalid modified JNI UTF-8 string is (invalid at index %d): %s", static_cast<int>(invalid), text);
    }
    // The constructor runs the plain UTF-8 check on the converted text, so text that is still
    // invalid is logged there too.
    return Path(copy.c_str());
}

// ---------------------------------------------------------------------------
// Queries and conversions

bool Path::empty() const
{
    return !m_text || m_text->empty();
}

bool Path::isAbsolutePath() const
{
    return !empty() && (*m_text)[0] == kSeparator;
}

// Never returns null. The pointer refers to the path's own string, so it must not be used after
// the path is changed or destroyed.
const char* Path::asUTF8() const
{
    return m_text ? m_text->c_str() : "";
}

const char* Path::asStringForLogging() const
{
    return asUTF8();
}

bool Path::equals(const Path& other, bool ignoreTrailingSeparator) const
{
    const bool e1 = empty();
    const bool e2 = other.empty();
    // Settled before m_text is dereferenced below, since either pointer may be null when its path
    // is empty.
    if (e1 || e2)
        return e1 && e2;
    if (!ignoreTrailingSeparator)
        return *m_text == *other.m_text;
    // Leaves at most one separator out of each length: "/a/" equals "/a", but "/a//" does not, as
    // 3 and 2 bytes remain.
    size_t n1 = m_text->size();
    size_t n2 = other.m_text->size();
    if (endsWithSeparator(*m_text))
        --n1;
    if (endsWithSeparator(*other.m_text))
        --n2;
    return n1 == n2 && m_text->compare(0, n1, *other.m_text, 0, n2) == 0;
}

// Null and empty text sort alike, so the order agrees with equals() when trailing separators
// count: "a" and "a/" are different keys.
bool Path::operator<(const Path& other) const
{
    // std::string compares through char_traits<char>, which orders bytes unsigned.
    const std::string& a = m_text ? *m_text : emptyText();
    const std::string& b = other.m_text ? *other.m_text : emptyText();
    return a.compare(b) < 0;
}

void Path::toUCS4(stlcompat::Vector<unsigned int>& out) const
{
    out.clear();
    if (empty())
        return;
    std::vector<uint32_t> cps;
    // Strict decoding stops at the first invalid byte. The code points before it are still
    // delivered, and the error is logged.
    const long bad = decodeUTF8(reinterpret_cast<const unsigned char*>(m_text->c_str()), m_text->size(), &cps, false);
    if (bad >= 0)
        reportInvalidUTF8(bad, m_text->c_str());
    for (uint32_t cp : cps)
        out.push_back(cp);
}

stlcompat::String Path::asFSEncoding() const
{
    return stlcompat::String(m_text ? *m_text : emptyText());
}

stlcompat::StringW Path::asFSEncodingW() const
{
    if (empty())
        return stlcompat::StringW();
    // ASCII text (nearly every path) widens unit by unit, as decoding would.
    const std::string& text = *m_text;
    // A zero is excluded because StringW is built from a C string below and would end there.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c != 0 && static_cast<unsigned char>(c) < 0x80; })) {
        const std::wstring wide(text.begin(), text.end());
        return stlcompat::StringW(wide.c_str());
    }
    std::vector<uint32_t> cps;
    // Each decoding step consumes at least one byte, so the byte count is enough room for all code
    // points.
    cps.reserve(m_text->size());
    // Lenient mode replaces bad bytes with U+FFFD and goes on, unlike toUCS4, and reports nothing.
    decodeUTF8(reinterpret_cast<const unsigned char*>(m_text->c_str()), m_text->size(), &cps, true);
    std::wstring wide;
    wide.reserve(cps.size());
    for (uint32_t cp : cps) {
        // A code point that no wide text can hold (or an overlong NUL) is replaced.
        if (cp == 0 || cp > 0x10FFFF)
            cp = 0xFFFD;
        wide += static_cast<wchar_t>(cp);
    }
    return stlcompat::StringW(wide.c_str());
}

// The counterpart of fromJNIModifiedUTF8: four-byte sequences become two three-byte surrogates,
// and other bytes are copied unchanged.
stlcompat::String Path::asJNIModifiedUTF8() const
{
    if (empty())
        return stlcompat::String("");
    const std::string& s = *m_text;
    std::string out;
    // The largest growth is from four bytes to six, so half as much again is enough.
    out.reserve(s.size() + s.size() / 2);
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // A four-byte lead too close to the end is copied as it stands, which keeps the reads
        // below inside the string.
        if ((b & 0xF8) == 0xF0 && i + 3 < s.size()) {
            const uint32_t cp = (static_cast<uint32_t>(b & 0x07) << 18) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(s[i + 3]) & 0x3F));
            out += static_cast<char>(0xED);
            // Only this byte needs 0x10000 subtracted, because the lower bits are the same either
            // way. For U+1F600 the six bytes are ED A0 BD ED B8 80.
            out += static_cast<char>(0xA0 + (((cp - 0x10000u) >> 16) & 0xF));
            out += static_cast<char>(0x80 + ((cp >> 10) & 0x3F));
            out += static_cast<char>(0xED);
            out += static_cast<char>(0xB0 + ((cp >> 6) & 0xF));
            out += static_cast<char>(0x80 + (cp & 0x3F));
            i += 4;
            continue;
        }
        out += static_cast<char>(b);
        ++i;
    }
    return stlcompat::String(out);
}

stlcompat::String Path::asJSON() const
{
    std::string out("\"");
    if (m_text) {
        for (unsigned char c : *m_text) {
            switch (c) {
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof(hex), "\\u00%02X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
    }
    out += '"';
    return stlcompat::String(out);
}

// Yields a Python expression made of printable ASCII only: a bytes literal that is decoded when
// evaluated. The bytes C3 A9 become b'\xc3\xa9'.decode('utf-8').
stlcompat::String Path::asPythonStringRepresentation() const
{
    std::string out("b'");
    if (m_text) {
        for (unsigned char c : *m_text) {
            if (c == '\\') {
                out += "\\\\";
            } else if (c == '\'') {
                out += "\\'";
            } else if (c >= 0x20 && c <= 0x7E) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02x", c);
                out += hex;
            }
        }
    }
    out += "'.decode('utf-8')";
    return stlcompat::String(out);
}

// ---------------------------------------------------------------------------
// Derivations

Path Path::join(const Path& other) const
{
    return joinUTF8(other.asUTF8());
}

// Puts one separator at the joint: "a" or "a/" joined with "b" or "/b" gives "a/b" in all four
// cases. A component that starts with a separator is therefore appended and does not replace the
// path.
Path Path::joinUTF8(const char* component) const
{
    if (!component || !*component)
        return *this;
    if (empty())
        return fromUTF8(component);
    std::string out(*m_text);
    if (endsWithSeparator(out)) {
        out += (component[0] == kSeparator) ? component + 1 : component;
    } else {
        if (component[0] != kSeparator)
            out += kSeparator;
        out += component;
    }
    return adopt(out);
}

Path Path::joinUTF8Format(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    const std::string text = formatLimited(format, args);
    va_end(args);
    return joinUTF8(text.c_str());
}

// Appends without adding a separator, so "a" with ".txt" gives "a.txt". The suffix is known to be
// non-empty at the adopt call, hence its m_text is not null.
Path Path::withSuffix(const Path& suffix) const
{
    if (suffix.empty())
        return *this;
    return adopt(asUTF8() + *suffix.m_text);
}

Path Path::withSuffixUTF8(const char* suffix) const
{
    if (!suffix)
        return *this;
    checkUTF8(suffix);
    if (empty())
        return adopt(suffix);
    return adopt(*m_text + suffix);
}

Path Path::withSuffixUTF8Format(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    const std::string text = formatLimited(format, args);
    va_end(args);
    return withSuffixUTF8(text.c_str());
}

Path Path::replaceSuffixUTF8(const char* oldSuffix, const char* newSuffix) const
{
    if (empty())
        return *this;
    const std::string oldS(oldSuffix ? oldSuffix : "");
    const std::string& s = *m_text;
    // The length is compared first, because the unsigned subtraction would wrap for a suffix
    // longer than the path. An empty old suffix matches every text, so the new one is simply
    // appended.
    if (s.size() < oldS.size() || s.compare(s.size() - oldS.size(), oldS.size(), oldS) != 0)
        return *this;
    return adopt(s.substr(0, s.size() - oldS.size()) + (newSuffix ? newSuffix : ""));
}

Path Path::withSeparatorAtEnd() const
{
    // An empty path stays empty; adding a separator would turn it into the root.
    if (empty() || endsWithSeparator(*m_text))
        return *this;
    return adopt(*m_text + kSeparator);
}

// Removes a single separator: "a//" becomes "a/".
Path Path::withoutSeparatorAtEnd() const
{
    if (empty())
        return Path();
    if (endsWithSeparator(*m_text))
        return adopt(m_text->substr(0, m_text->size() - 1));
    return *this;
}

// The platform separator is already '/', so the text needs no change. An empty path is returned
// with null m_text.
Path Path::withPlatformSeparators() const
{
    if (empty())
        return Path();
    return *this;
}

Path Path::withSlashesAsSeparators() const
{
    if (empty())
        return Path();
    return *this;
}

Path Path::getFileExtension() const
{
    if (empty())
        return Path();
    const std::string& s = *m_text;
    // Searching from the end finds the last dot, so "dir/a.tar.gz" gives "gz". Stopping at a
    // separator keeps a dot in a directory name, as in "v1.2/readme", from being taken for an
    // extension.
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] == '.')
            return adopt(s.substr(i + 1));
        if (s[i] == kSeparator)
            return Path();
    }
    return *this;
}

// Returns what follows the last separator: "/a/b" gives "b", and "dir/" gives an empty text.
Path Path::getFileNameWithoutDirectory() const
{
    if (empty())
        return Path();
    const size_t pos = m_text->rfind(kSeparator);
    if (pos == std::string::npos)
        return *this;
    return adopt(m_text->substr(pos + 1));
}

Path Path::withoutDotAndExtension() const
{
    if (empty())
        return Path();
    const std::string& s = *m_text;
    for (size_t i = s.size(); i-- > 0;) {
        // Cuts at the last dot only: "dir/a.tar.gz" gives "dir/a.tar".
        if (s[i] == '.')
            return adopt(s.substr(0, i));
        if (s[i] == kSeparator)
            return Path();
    }
    return *this;
}

// Writes the parent directory with its separator: "/a/b/" gives "/a/" and "/a" gives "/". When
// there is none, as for "a/", out is emptied and the result is false.
bool Path::getBasePath(Path& out) const
{
    if (empty() || m_text->size() < 2) {
        out = Path();
        return false;
    }
    // The last byte is never examined, so one trailing separator is skipped.
    const std::string& s = *m_text;
    for (size_t i = s.size() - 1; i-- > 0;) {
        if (s[i] == kSeparator) {
            // The new path is complete before out is assigned, so out may be the same object as
            // this one.
            out = adopt(s.substr(0, i + 1));
            return true;
        }
    }
    out = Path();
    return false;
}

// Resolves the text only; symbolic links are not followed and nothing has to exist. In the
// directory "/work/app", "../data/" becomes "/work/data/".
Path Path::getAbsolutePath() const
{
    if (empty())
        return *this;
    std::string combined;
    if (isAbsolutePath()) {
        combined = *m_text;
    } else {
        // With a null buffer getcwd allocates one of the needed size, which has to be released
        // with free.
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return *this;
        combined = cwd;
        std::free(cwd);
        combined += kSeparator;
        combined += *m_text;
    }
    const std::string full = normaliseAbsolute(combined);
    // The limit applies to characters, not bytes, after normalising: 1023 pass, while 1024 are
    // logged and the path is returned unresolved.
    if (countCharacters(full) >= kMaxPathCharacters) {
        logError("Overlong path %s", m_text->c_str());
        return *this;
    }
    return adopt(full);
}

// ---------------------------------------------------------------------------

PathEquals::PathEquals(const Path& path, bool ignoreTrailingSeparator)
    : m_path(path), m_ignoreTrailingSeparator(ignoreTrailingSeparator)
{
}

// The path and the flag are fixed at construction, so the object can serve as a predicate for
// searches such as std::find_if.
bool PathEquals::operator()(const Path& candidate) const
{
    return m_path.equals(candidate, m_ignoreTrailingSeparator);
}

}  // namespace trelvo

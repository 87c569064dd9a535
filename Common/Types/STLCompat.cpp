/*
 * Implements strings that own a NUL-terminated heap array, with malloc and free behind a pair of
 * storage functions. A null array stands for no text and has length 0, and c_str() then points to
 * a static empty string. Copies go through duplicate(), which logs a failed allocation and returns
 * null, so the string ends up empty instead of throwing. The stored length decides where the text
 * ends, so a String can hold NUL characters.
 */
#include <trelvo/STLCompat.h>

#include "Common/System/Logging.h"

#include <cstdlib>
#include <cwchar>
#include <ostream>

namespace trelvo {
namespace stlcompat {

void* allocateStorage(unsigned long bytes)
{
    // malloc(0) may return null, which callers would take for a failure.
    if (bytes == 0)
        bytes = 1;
    return std::malloc(bytes);
}

void releaseStorage(void* storage)
{
    std::free(storage);
}

void reportAllocationFailure(unsigned long elements, unsigned long elementSize)
{
    logError("Could not allocate storage for %lu elements of %lu bytes", elements, elementSize);
}

namespace {

const char kEmpty[1] = {'\0'};
const wchar_t kEmptyW[1] = {L'\0'};

// A copy of count characters plus a NUL, or null when the storage cannot be had.
template <class C>
C* duplicate(const C* text, unsigned long count)
{
    // Keeps (count + 1) * sizeof(C) from wrapping to a small size. For char only the largest
    // unsigned long is refused; for wider characters the limit is lower in proportion.
    if (count >= ~0UL / sizeof(C)) {
        reportAllocationFailure(count, sizeof(C));
        return nullptr;
    }
    C* copy = static_cast<C*>(allocateStorage((count + 1) * sizeof(C)));
    if (!copy) {
        reportAllocationFailure(count + 1, sizeof(C));
        return nullptr;
    }
    if (count > 0)
        std::memcpy(copy, text, count * sizeof(C));
    copy[count] = C(0);
    return copy;
}

}  // namespace

constexpr unsigned long String::npos;

// ---------------------------------------------------------------------------
// String

String::String() : m_data(nullptr), m_length(0)
{
}

String::String(const char* text) : m_data(nullptr), m_length(0)
{
    // A null pointer leaves the string without storage, while "" gets an array holding just the
    // NUL. Both have length 0 and compare equal.
    if (text)
        assign(text, std::strlen(text));
}

// Copies exactly count characters, embedded NULs included, so text must have at least that many.
String::String(const char* text, unsigned long count) : m_data(nullptr), m_length(0)
{
    if (text)
        assign(text, count);
}

String::String(const String& other) : m_data(nullptr), m_length(0)
{
    if (other.m_data)
        assign(other.m_data, other.m_length);
}

String::String(const std::string& text) : m_data(nullptr), m_length(0)
{
    if (!text.empty())
        assign(text.data(), text.size());
}

String::~String()
{
    releaseStorage(m_data);
}

void String::assign(const char* text, unsigned long count)
{
    // If the copy fails, the old text is released all the same and the string becomes empty.
    char* copy = duplicate(text, count);
    releaseStorage(m_data);
    m_data = copy;
    m_length = copy ? count : 0;
}

String& String::operator=(const String& other)
{
    if (this == &other)
        return *this;
    if (other.m_data) {
        assign(other.m_data, other.m_length);
    } else {
        releaseStorage(m_data);
        m_data = nullptr;
        m_length = 0;
    }
    return *this;
}

String& String::operator=(const char* text)
{
    // assign copies before it frees, so text may lie in our own array.
    if (text) {
        assign(text, std::strlen(text));
    } else {
        releaseStorage(m_data);
        m_data = nullptr;
        m_length = 0;
    }
    return *this;
}

String& String::operator=(const std::string& text)
{
    if (text.empty()) {
        releaseStorage(m_data);
        m_data = nullptr;
        m_length = 0;
    } else {
        assign(text.data(), text.size());
    }
    return *this;
}

// Never null. The pointer into the string's own array holds until the next assignment or
// destruction.
const char* String::c_str() const
{
    return m_data ? m_data : kEmpty;
}

unsigned long String::length() const
{
    return m_length;
}

unsigned long String::size() const
{
    return m_length;
}

bool String::empty() const
{
    return m_length == 0;
}

const char& String::operator[](unsigned long i) const
{
    // An index at or past the end yields a shared NUL, so reading at length() works even without
    // storage.
    if (i >= m_length)
        return kEmpty[0];
    return m_data[i];
}

String String::substr(unsigned long pos, unsigned long n) const
{
    if (pos >= m_length)
        return String();
    // n is compared with what is left instead of adding it to pos, which could overflow when n is
    // npos. For "hello", pos 3 and n = npos leave 2 characters: "lo".
    unsigned long rest = m_length - pos;
    return String(m_data + pos, n < rest ? n : rest);
}

int String::compare(const char* text, unsigned long count) const
{
    unsigned long common = m_length < count ? m_length : count;
    for (unsigned long i = 0; i < common; ++i) {
        // Bytes compare as unsigned, so the order does not depend on whether char is signed: 0xE9
        // sorts after 'z'. When one text is a prefix of the other the shorter sorts first, so "ab"
        // against "abc" gives -1.
        unsigned char a = static_cast<unsigned char>(m_data[i]);
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (m_length == count)
        return 0;
    return m_length < count ? -1 : 1;
}

int String::compare(const String& other) const
{
    return compare(other.c_str(), other.m_length);
}

int String::compare(const char* text) const
{
    if (!text)
        text = kEmpty;
    return compare(text, std::strlen(text));
}

int String::compare(const std::string& text) const
{
    return compare(text.data(), text.size());
}

String::operator std::string() const
{
    if (!m_data)
        return std::string();
    return std::string(m_data, m_length);
}

bool operator==(const String& a, const String& b)
{
    if (a.length() == 0 && b.length() == 0)
        return true;
    if (a.length() != b.length())
        return false;
    return std::memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

bool operator!=(const String& a, const String& b)
{
    return !(a == b);
}

bool operator==(const String& a, const char* b)
{
    if (!b)
        b = kEmpty;
    const unsigned long n = a.length();
    const char* s = a.c_str();
    for (unsigned long i = 0; i < n; ++i) {
        // Stopping at b's NUL keeps the loop inside b. It also means that a String with an
        // embedded NUL equals no C string.
        if (b[i] == '\0' || b[i] != s[i])
            return false;
    }
    // b must end here as well: "ab" against "abc" passes the loop but finds 'c'.
    return b[n] == '\0';
}

bool operator!=(const String& a, const char* b)
{
    return !(a == b);
}

bool operator==(const char* a, const String& b)
{
    return b == a;
}

bool operator!=(const char* a, const String& b)
{
    return !(b == a);
}

std::ostream& operator<<(std::ostream& os, const String& s)
{
    // write sends all the characters, NULs included, and ignores the stream's field width.
    os.write(s.c_str(), static_cast<std::streamsize>(s.length()));
    return os;
}

// ---------------------------------------------------------------------------
// StringW

StringW::StringW() : m_data(nullptr), m_length(0)
{
}

StringW::StringW(const wchar_t* text) : m_data(nullptr), m_length(0)
{
    if (!text)
        return;
    unsigned long n = std::wcslen(text);
    m_data = duplicate(text, n);
    // The length follows the allocation, so a failed copy gives an empty string, not a length
    // without an array.
    m_length = m_data ? n : 0;
}

StringW::StringW(const StringW& other) : m_data(nullptr), m_length(0)
{
    if (!other.m_data)
        return;
    m_data = duplicate(other.m_data, other.m_length);
    m_length = m_data ? other.m_length : 0;
}

StringW::~StringW()
{
    releaseStorage(m_data);
}

StringW& StringW::operator=(const StringW& other)
{
    if (this == &other)
        return *this;
    // The copy is made before the old array is freed. If it fails, the old text is lost and the
    // string is empty.
    wchar_t* copy = other.m_data ? duplicate(other.m_data, other.m_length) : nullptr;
    releaseStorage(m_data);
    m_data = copy;
    m_length = copy ? other.m_length : 0;
    return *this;
}

const wchar_t* StringW::c_str() const
{
    return m_data ? m_data : kEmptyW;
}

unsigned long StringW::length() const
{
    return m_length;
}

// Exported vector instantiations of this library's own element types.
template class Vector<int>;
// An explicit instantiation generates the class's members here even if nothing in this file calls
// them.
template class Vector<unsigned int>;
template class Vector<String>;

}  // namespace stlcompat
}  // namespace trelvo

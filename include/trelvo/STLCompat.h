#ifndef TRELVO_STLCOMPAT_H
#define TRELVO_STLCOMPAT_H

// Strings and vectors with a fixed layout that cross the library boundary in
// place of std::string and std::vector.
//
//   String   { char* data; unsigned long length; }
//   StringW  { wchar_t* data; unsigned long length; }
//   Vector<T>{ T* data; unsigned long capacity; unsigned long size; }
//
// All storage is obtained and released by the library (allocateStorage /
// releaseStorage), whatever runtime the application uses.
//
// Vector<T> element copies
// ------------------------
// Elements are always relocated as bytes (growth, remove). Whether a new copy
// of an element (copy constructor, push_back, conversions) is a byte copy or
// runs T's copy constructor, and whether T's destructor runs on remove/clear,
// is chosen by the trait CopiedAsBytes<T>:
//   - value == true : copies are byte copies, no destructor runs;
//   - value == false: copies use T's copy constructor, the destructor runs.
// The default is std::is_trivially_copyable<T>. A type that owns heap data
// (Camera, TrackingValues, ...) is non-trivial and so gets the copy
// constructor by default; a type that must be byte copied although it is not
// trivially copyable specialises the trait next to its own declaration:
//
//   namespace trelvo { namespace stlcompat {
//   template <> struct CopiedAsBytes<MyType> { static const bool value = true; };
//   } }
//
// Element types exported by the library are instantiated in the library
// (an "extern template class Vector<X>;" in the header that declares X plus a
// "template class Vector<X>;" in one of its .cpp files).

#include <trelvo/Config.h>

#include <cstring>
#include <functional>
#include <iosfwd>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace trelvo {
namespace stlcompat {

/// Raw storage of the library's own heap; null when the request cannot be met.
TRELVO_API void* allocateStorage(unsigned long bytes);
/// Gives storage of allocateStorage back; null does nothing.
TRELVO_API void releaseStorage(void* storage);
/// Reports a request for storage that failed (logged by the library).
TRELVO_API void reportAllocationFailure(unsigned long elements, unsigned long elementSize);

/// A byte string that crosses the library boundary in place of std::string
/// (a pointer and a length; the library's heap). Copies own their bytes.
class TRELVO_API String {
public:
    /// "Up to the end" for substr.
    static constexpr unsigned long npos = ~0UL;

    String();
    /// A copy of a zero-terminated text (null: empty).
    String(const char* text);
    /// A copy of count bytes of text.
    String(const char* text, unsigned long count);
    /// Copies the text.
    String(const String& other);
    /// A copy of a standard string.
    String(const std::string& text);
    ~String();

    /// Copies the text.
    String& operator=(const String& other);
    /// Copies the text (null: empty).
    String& operator=(const char* text);
    /// Copies the text.
    String& operator=(const std::string& text);

    /// The bytes with a terminating zero, owned by the String (valid while it
    /// lives unchanged); "" when empty.
    const char* c_str() const;
    /// The number of bytes.
    unsigned long length() const;
    /// The number of bytes.
    unsigned long size() const;
    /// Whether there are no bytes.
    bool empty() const;
    /// Byte i (i below length()).
    const char& operator[](unsigned long i) const;
    /// At most n bytes from pos on; empty when pos is past the end.
    String substr(unsigned long pos, unsigned long n = npos) const;

    /// Byte-wise comparison: negative, 0 or positive.
    /// @{
    int compare(const String& other) const;
    int compare(const char* text) const;
    int compare(const std::string& text) const;
    /// @}

    /// A standard string with the same bytes.
    operator std::string() const;

private:
    int compare(const char* text, unsigned long count) const;
    void assign(const char* text, unsigned long count);

    char* m_data;
    unsigned long m_length;
};

TRELVO_API bool operator==(const String& a, const String& b);
TRELVO_API bool operator!=(const String& a, const String& b);
TRELVO_API bool operator==(const String& a, const char* b);
TRELVO_API bool operator!=(const String& a, const char* b);
TRELVO_API bool operator==(const char* a, const String& b);
TRELVO_API bool operator!=(const char* a, const String& b);
TRELVO_API std::ostream& operator<<(std::ostream& os, const String& s);

/// The wide-character counterpart of String (one code point per wchar_t).
class TRELVO_API StringW {
public:
    StringW();
    /// A copy of a zero-terminated wide text (null: empty).
    StringW(const wchar_t* text);
    /// Copies the text.
    StringW(const StringW& other);
    ~StringW();

    /// Copies the text.
    StringW& operator=(const StringW& other);

    /// The characters with a terminating zero, owned by the StringW.
    const wchar_t* c_str() const;
    /// The number of characters.
    unsigned long length() const;

private:
    wchar_t* m_data;
    unsigned long m_length;
};

/// Whether Vector copies elements of T with memcpy (specialised for records
/// that own no heap data).
template <class T>
struct CopiedAsBytes {
    static const bool value = std::is_trivially_copyable<T>::value;  ///< true: elements may be copied as bytes
};

/// A vector that crosses the library boundary in place of std::vector (three
/// words: data, capacity, size; the library's heap). Copies own their
/// elements. A failed allocation is logged and leaves the vector unchanged.
template <class T>
class TRELVO_API Vector {
public:
    Vector();
    /// Copies the elements.
    Vector(const Vector& other);
    /// Takes the elements over; other is empty afterwards.
    Vector(Vector&& other);
    /// A copy of a standard vector.
    Vector(const std::vector<T>& other);
    ~Vector();

    /// Copies the elements.
    Vector& operator=(const Vector& other);
    /// Takes the elements over; other is empty afterwards.
    Vector& operator=(Vector&& other);
    /// Copies the elements of a standard vector.
    Vector& operator=(const std::vector<T>& other);

    /// A standard vector with copies of the elements.
    operator std::vector<T>() const;

    /// Element i (i below size(); not checked).
    /// @{
    T& operator[](unsigned long i);
    const T& operator[](unsigned long i) const;
    /// @}

    /// The number of elements.
    unsigned long size() const;
    /// Whether there are none.
    bool empty() const;

    /// Appends a copy of value (also when value is an element of this vector).
    /// @{
    void push_back(const T& value);
    void push_back(T&& value);
    /// @}
    /// Removes element i; an index past the end does nothing.
    void remove(unsigned long i);
    /// Removes every element and frees the storage.
    void clear();
    /// As clear (pointer elements are not deleted).
    void deleteAll();

private:
    /// Grows the storage to hold at least n elements (capacity floor(4n/3)).
    /// False when the storage could not be obtained; the vector is unchanged.
    bool ensureSize(unsigned long n);
    /// Fresh storage of exactly 'capacity' slots holding copies of 'count'
    /// elements of 'src'; false (and the vector left empty) on failure.
    bool copyFrom(const T* src, unsigned long count, unsigned long capacity);
    static void copyConstruct(T* slot, const T& value);
    static void destroy(T* element);

    T* m_data;
    unsigned long m_capacity;
    unsigned long m_size;
};

// ---------------------------------------------------------------------------
// Vector<T> members (not inline: exported instantiations live in the library).

template <class T>
void Vector<T>::copyConstruct(T* slot, const T& value)
{
    if (CopiedAsBytes<T>::value)
        std::memcpy(static_cast<void*>(slot), static_cast<const void*>(&value), sizeof(T));
    else
        ::new (static_cast<void*>(slot)) T(value);
}

template <class T>
void Vector<T>::destroy(T* element)
{
    if (!CopiedAsBytes<T>::value)
        element->~T();
}

template <class T>
Vector<T>::Vector() : m_data(nullptr), m_capacity(0), m_size(0)
{
}

template <class T>
Vector<T>::Vector(const Vector& other) : m_data(nullptr), m_capacity(0), m_size(0)
{
    if (other.m_data)
        copyFrom(other.m_data, other.m_size, other.m_capacity);
}

template <class T>
Vector<T>::Vector(Vector&& other) : m_data(other.m_data), m_capacity(other.m_capacity), m_size(other.m_size)
{
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_size = 0;
}

template <class T>
Vector<T>::Vector(const std::vector<T>& other) : m_data(nullptr), m_capacity(0), m_size(0)
{
    if (!other.empty())
        copyFrom(other.data(), other.size(), other.size());
}

template <class T>
Vector<T>::~Vector()
{
    clear();
}

template <class T>
Vector<T>& Vector<T>::operator=(const Vector& other)
{
    if (this == &other)
        return *this;
    clear();
    if (other.m_data && other.m_size > 0)
        copyFrom(other.m_data, other.m_size, other.m_capacity);
    return *this;
}

template <class T>
Vector<T>& Vector<T>::operator=(Vector&& other)
{
    if (this == &other)
        return *this;
    clear();
    m_data = other.m_data;
    m_capacity = other.m_capacity;
    m_size = other.m_size;
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_size = 0;
    return *this;
}

template <class T>
Vector<T>& Vector<T>::operator=(const std::vector<T>& other)
{
    // The source may be a copy of our own elements: build first, then swap.
    Vector fresh(other);
    *this = static_cast<Vector&&>(fresh);
    return *this;
}

template <class T>
Vector<T>::operator std::vector<T>() const
{
    if (m_size == 0)
        return std::vector<T>();
    return std::vector<T>(m_data, m_data + m_size);
}

template <class T>
T& Vector<T>::operator[](unsigned long i)
{
    return m_data[i];
}

template <class T>
const T& Vector<T>::operator[](unsigned long i) const
{
    return m_data[i];
}

template <class T>
unsigned long Vector<T>::size() const
{
    return m_size;
}

template <class T>
bool Vector<T>::empty() const
{
    return m_size == 0;
}

template <class T>
void Vector<T>::push_back(const T& value)
{
    std::less<const T*> before;
    const bool inside = m_data && !before(&value, m_data) && before(&value, m_data + m_size);
    if (inside && m_size + 1 > m_capacity) {
        // Growing frees the storage the argument lives in: copy it first.
        T* slot = static_cast<T*>(allocateStorage(sizeof(T)));
        if (!slot) {
            reportAllocationFailure(1, sizeof(T));
            return;
        }
        copyConstruct(slot, value);
        if (ensureSize(m_size + 1)) {
            std::memcpy(static_cast<void*>(m_data + m_size), static_cast<const void*>(slot), sizeof(T));
            ++m_size;
        } else {
            destroy(slot);
        }
        releaseStorage(slot);
        return;
    }
    if (!ensureSize(m_size + 1))
        return;
    copyConstruct(m_data + m_size, value);
    ++m_size;
}

template <class T>
void Vector<T>::push_back(T&& value)
{
    push_back(static_cast<const T&>(value));
}

template <class T>
void Vector<T>::remove(unsigned long i)
{
    if (i >= m_size)
        return;
    destroy(m_data + i);
    if (i + 1 < m_size)
        std::memmove(static_cast<void*>(m_data + i), static_cast<const void*>(m_data + i + 1),
                     (m_size - i - 1) * sizeof(T));
    --m_size;
}

template <class T>
void Vector<T>::clear()
{
    for (unsigned long i = 0; i < m_size; ++i)
        destroy(m_data + i);
    releaseStorage(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
}

template <class T>
void Vector<T>::deleteAll()
{
    clear();
}

template <class T>
bool Vector<T>::ensureSize(unsigned long n)
{
    if (n == 0 || m_capacity >= n)
        return true;
    const unsigned long maxCount = ~0UL / sizeof(T);
    // floor(4n/3) without overflowing 4n.
    unsigned long capacity = n + n / 3;
    if (capacity < n || capacity > maxCount) {
        reportAllocationFailure(n, sizeof(T));
        return false;
    }
    T* storage = static_cast<T*>(allocateStorage(capacity * sizeof(T)));
    if (!storage) {
        reportAllocationFailure(capacity, sizeof(T));
        return false;
    }
    if (m_size > 0)
        std::memcpy(static_cast<void*>(storage), static_cast<const void*>(m_data), m_size * sizeof(T));
    releaseStorage(m_data);
    m_data = storage;
    m_capacity = capacity;
    return true;
}

template <class T>
bool Vector<T>::copyFrom(const T* src, unsigned long count, unsigned long capacity)
{
    if (capacity < count)
        capacity = count;
    if (capacity == 0)
        return true;
    if (capacity > ~0UL / sizeof(T)) {
        reportAllocationFailure(capacity, sizeof(T));
        return false;
    }
    T* storage = static_cast<T*>(allocateStorage(capacity * sizeof(T)));
    if (!storage) {
        reportAllocationFailure(capacity, sizeof(T));
        return false;
    }
    for (unsigned long i = 0; i < count; ++i)
        copyConstruct(storage + i, src[i]);
    m_data = storage;
    m_capacity = capacity;
    m_size = count;
    return true;
}

extern template class Vector<int>;
extern template class Vector<unsigned int>;
extern template class Vector<String>;

}  // namespace stlcompat
}  // namespace trelvo

#endif

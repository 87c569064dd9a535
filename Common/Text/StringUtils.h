#ifndef TRELVO_COMMON_STRINGUTILS_H
#define TRELVO_COMMON_STRINGUTILS_H

// Text helpers over the standard string types (bytes, UTF-8 by convention).
// None of them keeps state or throws.

#include <cstddef>
#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

namespace trelvo {
namespace common {

// Removes leading and trailing space, \n, \r, \t and \v.
void trim(std::string& text);
// Removes leading and trailing characters of 'characters'.
void trimCharacters(std::string& text, const std::string& characters);

// Appends the pieces of 'text' between any of the 'delimiters' to *out (not
// cleared; null does nothing). Empty pieces are kept only with keepEmpty,
// except the last piece, which is always appended.
void split(const std::string& text, const std::string& delimiters, std::vector<std::string>* out,
           bool keepEmpty = false);

bool startsWith(const std::string& text, const std::string& prefix, bool ignoreCase = false);
bool endsWith(const std::string& text, const std::string& suffix);
bool contains(const std::string& text, const std::string& part);

// -1, 0 or 1, comparing upper-cased bytes as signed characters.
int compareNoCase(const std::string& a, const std::string& b);
bool equalsNoCase(const std::string& a, const std::string& b);
std::string toLower(const std::string& text);

// Replaces every occurrence of 'search'; inserted text is not searched again.
void replaceAll(std::string& text, const std::string& search, const std::string& replacement);

// The text behind the last dot, or the whole text without a dot.
std::string getExtension(const std::string& text);
// The text behind / before the first "?".
std::string getQueryString(const std::string& url);
std::string stripQueryString(const std::string& url);

// Appends text as a JSON string literal (quotes included).
void toJSONString(const std::string& text, std::string& out);
void toJSONString(const std::string& text, std::ostream& out);

// Percent-encoding: A-Z a-z 0-9 - . _ stay, space becomes "+", the rest %XX.
std::string urlEncode(const std::string& text);
std::string urlEncode(const char* data, std::size_t length);
std::string urlDecode(const std::string& text);
// 'out' holds at least 3 * length + 1 bytes; returns the bytes written (NUL not counted).
std::size_t percentEncode(char* out, const char* in, std::size_t length);
// 'out' holds at least length + 1 bytes and may be 'in' itself.
std::size_t percentDecode(char* out, const char* in, std::size_t length);

// Replaces 'out' with the Base64 text; lines of 64 characters each ended by
// "\n" unless singleLine.
void base64Encode(const void* data, std::size_t length, std::string& out, bool singleLine);
void base64Encode(const std::string& text, std::string& out);
// Appends the decoded bytes to 'out' (line feeds in text are ignored).
// False, with nothing appended, when the text is not Base64.
bool base64Decode(const std::string& text, std::string& out);

// MD5 digest as 32 lower-case hexadecimal digits.
std::string md5Hex(const std::string& text);
// Two lower-case hexadecimal digits, high digit first.
void byteToHex(unsigned char byte, char* out);

std::string wideToUTF8(const std::wstring& text);
// Text in the multi-byte encoding of the current locale; empty on failure.
std::string wideToANSI(const std::wstring& text);

// Stream-extraction parsing (leading white space skipped, trailing text ignored).
bool stringToInt(const std::string& text, int& value);
unsigned int stringToUnsigned(const std::string& text);
// The float at the start of the text; 0 when none reads.
float stringToFloat(const std::string& text);

// Formats through a string stream with the given precision and notation.
template <class T>
std::string toString(T value, int precision = 6, bool fixed = false)
{
    std::ostringstream os;
    os.precision(precision);
    if (fixed)
        os << std::fixed;
    os << value;
    return os.str();
}

// True when *value is not equal to itself; false for null.
bool isNaN(const float* value);

}  // namespace common
}  // namespace trelvo

#endif

/*
 * Offers byte-wise text helpers for trimming, splitting, comparing, quoting, encoding and number
 * parsing. The std::string versions of percent coding size a buffer and leave the work to
 * percentEncode and percentDecode, and both toJSONString overloads feed one template that writes
 * through a callable. Base64 runs on OpenSSL, after a strict check of the text when decoding.
 * Number parsers extract from a string stream and fall back to 0.
 */
#include "Common/Text/StringUtils.h"

#include "Common/Text/MD5.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <type_traits>

#include "engine/core/velaUtf8.h"

namespace trelvo {
namespace common {

namespace {

const char kWhiteSpace[] = " \n\r\t\v";
const char kUpperHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

char lowerByte(char c)
{
    // Going through unsigned char is required, as std::tolower is undefined for negative values
    // other than EOF.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Upper-cased byte as a signed character (bytes >= 0x80 stay as they are).
int upperSigned(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80)
        return std::toupper(u);
    // Byte 0xE4 becomes -28 and so sorts before the ASCII characters.
    return static_cast<signed char>(u);
}

// The value 0 to 15 of a hex digit in either case, or -1, by which percentDecode recognises a "%"
// that starts no escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool keepsItself(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// Appends the JSON literal of text through put(char).
template <class Put>
void writeJSON(const std::string& text, Put put)
{
    put('"');
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20) {
            put('\\');
            put('u');
            put('0');
            put('0');
            put(kUpperHex[u >> 4]);
            put(kUpperHex[u & 0xF]);
        } else if (c == '"' || c == '\\') {
            put('\\');
            put(c);
        } else {
            put(c);
        }
    }
    put('"');
}

bool isBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Whole quanta of four, alphabet letters only, and "=" only as the last one or two.
bool isWellFormedBase64(const std::string& text)
{
    if (text.size() % 4 != 0)
        return false;
    std::size_t letters = text.size();
    while (letters > 0 && text[letters - 1] == '=')
        --letters;
    // "QUI=" has one padding character and passes; "Q===" has three and fails.
    if (text.size() - letters > 2)
        return false;
    for (std::size_t i = 0; i < letters; ++i) {
        if (!isBase64Letter(text[i]))
            return false;
    }
    return true;
}

}  // namespace

void trim(std::string& text)
{
    trimCharacters(text, kWhiteSpace);
}

void trimCharacters(std::string& text, const std::string& characters)
{
    std::size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // This search cannot fail, because the one above has already found a character to keep.
    std::size_t last = text.find_last_not_of(characters);
    text = text.substr(first, last - first + 1);
}

void split(const std::string& text, const std::string& delimiters, std::vector<std::string>* out, bool keepEmpty)
{
    if (!out)
        return;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (delimiters.find(text[i]) == std::string::npos)
            continue;
        // Splitting "a,,b," at "," gives "a", "b" and ""; with keepEmpty the empty piece between
        // the two commas is added as well.
        if (i > start || keepEmpty)
            out->push_back(text.substr(start, i - start));
        start = i + 1;
    }
    // After a final delimiter start equals text.size(), where substr still returns an empty
    // string. An empty text therefore yields one empty piece.
    out->push_back(text.substr(start));
}

bool startsWith(const std::string& text, const std::string& prefix, bool ignoreCase)
{
    if (text.size() < prefix.size())
        return false;
    if (ignoreCase)
        return toLower(text.substr(0, prefix.size())) == toLower(prefix);
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    if (suffix.empty())
        return true;
    // Without this check the subtraction below would wrap around for a suffix longer than the
    // text.
    if (text.size() < suffix.size())
        return false;
    return text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

int compareNoCase(const std::string& a, const std::string& b)
{
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        int ca = upperSigned(a[i]);
        int cb = upperSigned(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // With an equal common part the shorter text sorts first: "ab" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    return compareNoCase(a, b) == 0;
}

std::string toLower(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerByte(c);
    return out;
}

void replaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    // An empty search string is found at every position, so the loop below would not end.
    if (search.empty())
        return;
    std::size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Stepping over the inserted text is what ends the loop when the replacement contains the
        // search string, as in "a" to "aa".
        pos += replacement.size();
    }
}

std::string getExtension(const std::string& text)
{
    std::size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return text;
    // "a.tar.gz" gives "gz", and a text ending in a dot gives an empty string.
    return text.substr(dot + 1);
}

std::string getQueryString(const std::string& url)
{
    std::size_t q = url.find('?');
    if (q == std::string::npos)
        return std::string();
    // A second "?" stays part of the query: "p?a=1?b" gives "a=1?b".
    return url.substr(q + 1);
}

std::string stripQueryString(const std::string& url)
{
    std::size_t q = url.find('?');
    if (q == std::string::npos)
        return url;
    return url.substr(0, q);
}

void toJSONString(const std::string& text, std::string& out)
{
    writeJSON(text, [&out](char c) { out.push_back(c); });
}

void toJSONString(const std::string& text, std::ostream& out)
{
    writeJSON(text, [&out](char c) { out.put(c); });
}

// One input byte can become three, so out must not overlap in. "a b/" becomes "a+b%2F", 6 bytes
// plus the NUL.
std::size_t percentEncode(char* out, const char* in, std::size_t length)
{
    std::size_t o = 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (keepsItself(c)) {
            out[o++] = static_cast<char>(c);
        } else if (c == ' ') {
            out[o++] = '+';
        } else {
            out[o++] = '%';
            out[o++] = kUpperHex[c >> 4];
            out[o++] = kUpperHex[c & 0xF];
        }
    }
    out[o] = '\0';
    return o;
}

// Each step reads at least as many bytes as it writes, and the NUL comes after the last read; this
// is what allows decoding in place.
std::size_t percentDecode(char* out, const char* in, std::size_t length)
{
    std::size_t i = 0;
    std::size_t o = 0;
    // An escape needs three bytes, so the digit reads stay inside the input. As i does not pass
    // length, the unsigned difference cannot wrap. Up to two bytes remain for the loop below,
    // which leaves a cut-off "%4" as it is.
    while (length - i >= 3) {
        char c = in[i];
        if (c == '%') {
            int hi = hexValue(in[i + 1]);
            int lo = hexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out[o++] = static_cast<char>(hi * 16 + lo);
                i += 3;
            } else {
                // Only the "%" is consumed, and the bytes after it are looked at again: "%%41"
                // gives "%A".
                out[o++] = '%';
                ++i;
            }
        } else {
            out[o++] = c == '+' ? ' ' : c;
            ++i;
        }
    }
    for (; i < length; ++i)
        out[o++] = in[i] == '+' ? ' ' : in[i];
    out[o] = '\0';
    return o;
}

std::string urlEncode(const char* data, std::size_t length)
{
    if (!data || length == 0)
        return std::string();
    // Room for the worst case of three bytes per input byte plus the NUL; resize then cuts it to
    // the count returned.
    std::string out(3 * length + 1, '\0');
    out.resize(percentEncode(&out[0], data, length));
    return out;
}

std::string urlEncode(const std::string& text)
{
    return urlEncode(text.data(), text.size());
}

std::string urlDecode(const std::string& text)
{
    std::string out(text);
    out.push_back('\0');  // room for the terminator
    // Decodes in place. The length passed is that of the original text, so the added terminator is
    // not decoded.
    out.resize(percentDecode(&out[0], out.data(), text.size()));
    return out;
}

void base64Encode(const void* data, std::size_t length, std::string& out, bool singleLine)
{
    // The output is emptied before the input is read, so data must not point into out.
    out.clear();
    if (!data || length == 0)
        return;
    if (singleLine) {
        // The block encoder writes no line breaks; whole groups of 3 bytes per call.
        const std::size_t chunk = std::size_t(3) << 28;
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        // Four letters for each started group of 3 bytes, plus the NUL that EVP_EncodeBlock
        // writes: 4 bytes need 4 * 2 + 1 = 9.
        out.resize(4 * ((length + 2) / 3) + 1);
        std::size_t written = 0;
        for (std::size_t done = 0; done < length;) {
            // A full chunk of 805306368 bytes gives 1073741824 letters, so both numbers fit an
            // int. As the chunk is a multiple of 3, padding can appear only at the very end.
            const std::size_t n = std::min(chunk, length - done);
            written += static_cast<std::size_t>(
                EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[written]), bytes + done, static_cast<int>(n)));
            done += n;
        }
        out.resize(written);
        return;
    }
    BIO* b64 = BIO_new(BIO_f_base64());
    BIO* mem = BIO_new(BIO_s_mem());
    if (!b64 || !mem) {
        // BIO_free accepts null, so whichever of the two was created is released.
        BIO_free(b64);
        BIO_free(mem);
        return;
    }
    if (singleLine)
        BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    // Data written to the filter comes out encoded in the memory BIO. From here on BIO_free_all on
    // the chain releases both.
    BIO* chain = BIO_push(b64, mem);
    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < length) {
        std::size_t chunk = length - done;
        // BIO_write takes an int length, so a long input goes in pieces of at most 1073741824
        // bytes. It may also accept less than offered, hence the advance by n.
        if (chunk > (1u << 30))
            chunk = 1u << 30;
        int n = BIO_write(chain, bytes + done, static_cast<int>(chunk));
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // The flush pushes out the last incomplete group with its padding, so it has to come before
    // the memory is read.
    if (ok && BIO_flush(chain) == 1) {
        char* text = nullptr;
        // The pointer refers to memory owned by the BIO, so the text is copied before the chain is
        // freed.
        long n = BIO_get_mem_data(mem, &text);
        if (n > 0 && text)
            out.assign(text, static_cast<std::size_t>(n));
    }
    BIO_free_all(chain);
}

void base64Encode(const std::string& text, std::string& out)
{
    base64Encode(text.data(), text.size(), out, false);
}

bool base64Decode(const std::string& text, std::string& out)
{
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        // Only line feeds are dropped; a carriage return stays and makes the check below fail.
        if (c != '\n')
            line.push_back(c);
    }
    // A text that is empty or holds only line feeds succeeds and adds nothing.
    if (line.empty())
        return true;
    if (!isWellFormedBase64(line) || line.size() > static_cast<std::size_t>(INT_MAX))
        return false;

    // The BIO reads straight from line without copying, so line must stay unchanged until the
    // chain is freed.
    BIO* mem = BIO_new_mem_buf(line.data(), static_cast<int>(line.size()));
    BIO* b64 = BIO_new(BIO_f_base64());
    if (!mem || !b64) {
        BIO_free(mem);
        BIO_free(b64);
        return false;
    }
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    BIO* chain = BIO_push(b64, mem);
    // Four letters give at most three bytes, so the text length is more than enough room.
    std::string decoded(line.size(), '\0');
    std::size_t got = 0;
    bool ok = true;
    while (got < decoded.size()) {
        int n = BIO_read(chain, &decoded[got], static_cast<int>(decoded.size() - got));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    BIO_free_all(chain);
    // The check above leaves at least two letters, so the search finds one. "QUI=" has 4
    // characters and 1 padding character, so exactly 4 / 4 * 3 - 1 = 2 bytes must have come out.
    std::size_t padding = line.size() - line.find_last_not_of('=') - 1;
    if (!ok || got != line.size() / 4 * 3 - padding)
        return false;
    out.append(decoded, 0, got);
    return true;
}

std::string md5Hex(const std::string& text)
{
    unsigned char digest[kMD5DigestBytes];
    // Failure gives an empty string here, whereas md5HexDigits fills in zeros.
    if (!md5Digest(text.data(), text.size(), digest))
        return std::string();
    std::string hex(2 * kMD5DigestBytes, '0');
    for (std::size_t i = 0; i < kMD5DigestBytes; ++i)
        byteToHex(digest[i], &hex[2 * i]);
    return hex;
}

void byteToHex(unsigned char byte, char* out)
{
    out[0] = kLowerHex[byte >> 4];
    out[1] = kLowerHex[byte & 0xF];
}

std::string wideToUTF8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        // Where wchar_t is signed, a negative value turns into a large one and is caught by the
        // range check, which substitutes U+FFFD.
        unsigned long c = static_cast<unsigned long>(static_cast<std::make_unsigned<wchar_t>::type>(w));
        if (c > 0x10FFFF)
            c = 0xFFFD;
        char bytes[4];
        out.append(bytes, vela::core::encodeUtf8(static_cast<vela::u32>(c), bytes));
    }
    return out;
}

std::string wideToANSI(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    std::mbstate_t state{};
    const wchar_t* src = text.c_str();
    // With a null destination the call only counts the bytes, without the NUL. It returns -1 when
    // a character has no form in the locale's encoding.
    std::size_t n = std::wcsrtombs(nullptr, &src, 0, &state);
    if (n == static_cast<std::size_t>(-1))
        return std::string();
    std::string out(n + 1, '\0');
    // The second pass must start afresh, from the initial shift state and the first character.
    state = std::mbstate_t{};
    src = text.c_str();
    std::size_t written = std::wcsrtombs(&out[0], &src, out.size(), &state);
    if (written == static_cast<std::size_t>(-1))
        return std::string();
    out.resize(written);
    return out;
}

bool stringToInt(const std::string& text, int& value)
{
    std::istringstream is(text);
    int parsed = 0;
    // A number outside the range of int also fails the extraction, so "99999999999" gives false
    // and 0.
    if (!(is >> parsed)) {
        value = 0;
        return false;
    }
    value = parsed;
    return true;
}

unsigned int stringToUnsigned(const std::string& text)
{
    std::istringstream is(text);
    unsigned int parsed = 0;
    // The result 0 can mean either a parsed zero or a failure; stringToInt tells the two apart.
    if (!(is >> parsed))
        return 0;
    return parsed;
}

float stringToFloat(const std::string& text)
{
    std::istringstream is(text);
    float value = 0;
    if (!(is >> value))
        return 0;
    return value;
}

bool isNaN(const float* value)
{
    if (!value)
        return false;
    // This relies on IEEE comparison; options such as -ffast-math allow the compiler to reduce it
    // to false.
    return *value != *value;
}

}  // namespace common
}  // namespace trelvo

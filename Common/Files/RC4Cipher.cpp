/*
 * Applies RC4 to a buffer in place and keeps the shared key used for map files. cryptMapFileData
 * takes a copy of that key under a mutex and hands the copy to a fresh cipher, so a key change in
 * another thread cannot disturb a running pass. Each pass rebuilds the state from the key, which
 * is why a second pass with the same key undoes the first.
 */
#include "Common/Files/RC4Cipher.h"

#include "Common/System/Logging.h"

#include <mutex>
#include <utility>

namespace trelvo {

namespace {

// Built-in map-file key: 256 fixed bytes from a xorshift sequence.
std::vector<unsigned char> builtInKey()
{
    std::vector<unsigned char> key(256);
    unsigned int x = 0x7265C4A1u;
    for (unsigned char& byte : key) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<unsigned char>(x >> 24);
    }
    return key;
}

std::mutex& keyMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold keyMutex() while they use the reference: it leads to the one shared vector, built
// from the default on first use.
std::vector<unsigned char>& currentKey()
{
    static std::vector<unsigned char> key = builtInKey();
    return key;
}

}  // namespace

RC4Cipher::RC4Cipher() : key(nullptr), keyLength(0)
{
    for (int i = 0; i < 256; ++i)
        S[i] = static_cast<unsigned char>(i);
}

void RC4Cipher::reset()
{
    key = nullptr;
}

bool RC4Cipher::crypt(const unsigned char* key_, int keyLength_, unsigned char* data, int dataLength)
{
    if (keyLength_ > 256) {
        logError("Key length > 256");
        return false;
    }
    if (!key_ || keyLength_ < 1) {
        logError("Empty Key Input");
        return false;
    }
    key = key_;
    keyLength = keyLength_;

    for (int i = 0; i < 256; ++i)
        S[i] = static_cast<unsigned char>(i);
    // Key scheduling: a short key repeats through the modulo, so with a 5-byte key step 7 uses
    // key[2].
    unsigned int j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + S[i] + key[i % keyLength]) & 0xFF;
        std::swap(S[i], S[j]);
    }

    if (!data || dataLength < 1) {
        logError("Empty Plaintext Input");
        return false;
    }

    unsigned int i = 0;
    j = 0;
    // The first 256 rounds only stir the state; round 256 is the one that changes data[0]. The sum
    // is 64-bit because a length near the int maximum plus 256 would overflow an int.
    const long long total = static_cast<long long>(dataLength) + 256;
    for (long long n = 0; n < total; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + S[i]) & 0xFF;
        std::swap(S[i], S[j]);
        if (n >= 256)
            data[n - 256] ^= S[(S[i] + S[j]) & 0xFF];
    }
    return true;
}

std::vector<unsigned char> getMapFileKey()
{
    std::lock_guard<std::mutex> lock(keyMutex());
    return currentKey();
}

bool setMapFileKey(const unsigned char* key, int keyLength)
{
    if (!key || keyLength < 1 || keyLength > 256)
        return false;
    std::lock_guard<std::mutex> lock(keyMutex());
    currentKey().assign(key, key + keyLength);
    return true;
}

void resetMapFileKey()
{
    std::lock_guard<std::mutex> lock(keyMutex());
    currentKey() = builtInKey();
}

bool cryptMapFileData(unsigned char* data, int dataLength)
{
    const std::vector<unsigned char> key = getMapFileKey();
    RC4Cipher cipher;
    cipher.reset();
    return cipher.crypt(key.data(), static_cast<int>(key.size()), data, dataLength);
}

}  // namespace trelvo

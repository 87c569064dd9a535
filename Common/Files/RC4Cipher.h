#ifndef TRELVO_COMMON_RC4CIPHER_H
#define TRELVO_COMMON_RC4CIPHER_H

// The file cipher of the SLAM map files: RC4 with the first 256 key-stream
// bytes dropped. Enciphering and deciphering are the same operation.

#include <vector>

namespace trelvo {

class RC4Cipher {
public:
    RC4Cipher();

    // Forgets the key; call on a new cipher object before use.
    void reset();

    // Enciphers or deciphers 'data' in place with the key (1 to 256 bytes).
    // false, with the data unchanged, for a missing or too long key or empty data.
    bool crypt(const unsigned char* key, int keyLength, unsigned char* data, int dataLength);

private:
    unsigned char S[256];
    const unsigned char* key;
    int keyLength;
};

// The key of the map files: a setting whose default is the built-in 256-byte
// key, so that files written with the default stay readable. Never logged.
std::vector<unsigned char> getMapFileKey();
// false (setting unchanged) for a null key or a length outside 1..256.
bool setMapFileKey(const unsigned char* key, int keyLength);
void resetMapFileKey();

// Enciphers or deciphers a whole map-file buffer in place with the current key.
bool cryptMapFileData(unsigned char* data, int dataLength);

}  // namespace trelvo

#endif

#ifndef TRELVO_TESTS_COMMON_PROTO_WIRE_TEST_SUPPORT_H
#define TRELVO_TESTS_COMMON_PROTO_WIRE_TEST_SUPPORT_H

// Byte helpers for the wire-format tests of the message types.
#include <cstdio>
#include <initializer_list>
#include <string>

namespace trelvo_test {

// "0A 03 61" style: upper-case hex, one space between bytes.
inline std::string hex(const std::string& bytes)
{
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof(buffer), out.empty() ? "%02X" : " %02X", c);
        out += buffer;
    }
    return out;
}

inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

}  // namespace trelvo_test

#endif

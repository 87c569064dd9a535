/*
 * Converts numbers to text, trims strings in place through a caller-supplied character test, and
 * escapes text for XML, with no state kept between calls.
 */
#include "Tracking/Configuration/StringHelpers.h"

#include "Common/Text/StringUtils.h"

#include <cstdio>

namespace trelvo {

std::string intToString(int value)
{
    char buffer[100];
    std::snprintf(buffer, sizeof(buffer), "%i", value);
    return std::string(buffer);
}

std::string doubleToString(double value, int precision, bool fixed)
{
    return common::toString(value, precision, fixed);
}

void trimLeft(std::string& text, int (*predicate)(int))
{
    std::string::size_type first = 0;
    // The cast matters because isspace-style functions accept only unsigned char values or EOF,
    // and a plain char may be negative. Empty or fully matching text ends up empty.
    while (first < text.size() && predicate(static_cast<unsigned char>(text[first])) != 0)
        ++first;
    text.erase(0, first);
}

void trimRight(std::string& text, int (*predicate)(int))
{
    std::string::size_type end = text.size();
    while (end > 0 && predicate(static_cast<unsigned char>(text[end - 1])) != 0)
        --end;
    text.erase(end);
}

void trim(std::string& text, int (*predicate)(int))
{
    // Cutting the tail first leaves fewer characters for the front erase to move.
    trimRight(text, predicate);
    trimLeft(text, predicate);
}

std::string escapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input means the ampersands of inserted entities are not escaped again: a<b
    // gives a&lt;b.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace trelvo

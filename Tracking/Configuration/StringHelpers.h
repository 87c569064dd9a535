#ifndef TRELVO_TRACKING_STRINGHELPERS_H
#define TRELVO_TRACKING_STRINGHELPERS_H

// Small text helpers of the configuration writers.

#include <string>

namespace trelvo {

// "%i" text of the value.
std::string intToString(int value);
// The value through a string stream with that precision; fixed notation
// when asked, else the stream's default (general) notation.
std::string doubleToString(double value, int precision, bool fixed);

// Remove the leading / trailing / both kinds of characters for which
// predicate gives non-zero (callers pass isspace).
void trimLeft(std::string& text, int (*predicate)(int));
void trimRight(std::string& text, int (*predicate)(int));
void trim(std::string& text, int (*predicate)(int));

// The text with &, <, >, " and ' replaced by their entities, for element
// text and attribute values of generated XML.
std::string escapeXml(const std::string& text);

}  // namespace trelvo

#endif

#ifndef TRELVO_COMMON_XMLENTITYLIMIT_H
#define TRELVO_COMMON_XMLENTITYLIMIT_H

// How far a parsed document's entity references expand. Documents are parsed
// without entity substitution, but libxml2's XPath string functions and tree
// walkers expand references in full: a small internal subset can make them
// produce gigabytes.

#include <cstddef>

struct _xmlDoc;

namespace trelvo {
namespace xml {

// True when no internal entity of the document expands past limit bytes and
// all entity references in its tree (text and attributes) together expand to
// at most limit bytes.
bool entityExpansionWithin(_xmlDoc* document, std::size_t limit);

}  // namespace xml
}  // namespace trelvo

#endif

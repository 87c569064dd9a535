#ifndef TRELVO_COMMON_XMLLIBRARY_H
#define TRELVO_COMMON_XMLLIBRARY_H

// Counted use of libxml2's process-wide parser state. Every XML object and
// every SDK object holds one use; the state is initialised with the first use
// and released (xmlCleanupParser) when the last one goes, so a document that
// is still alive never loses the state under it. An owner that starts threads
// using XML holds its use until they have ended (libxml2 keeps per-thread state
// that a release under a live thread cannot free).

namespace trelvo {
namespace xml {

void acquireXmlLibrary();
void releaseXmlLibrary();

// Process-wide settings every XML object writes: whitespace-only text between
// elements is dropped on parsing, formatted output is indented by one tab.
void applyXmlGlobalSettings();

// The current number of uses.
int getXmlLibraryUseCount();

// Holds one use for its lifetime.
class XmlLibraryUse {
public:
    XmlLibraryUse() { acquireXmlLibrary(); }
    ~XmlLibraryUse() { releaseXmlLibrary(); }
    XmlLibraryUse(const XmlLibraryUse&) = delete;
    XmlLibraryUse& operator=(const XmlLibraryUse&) = delete;
};

}  // namespace xml
}  // namespace trelvo

#endif

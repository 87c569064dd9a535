/*
 * Counts the users of libxml2 under one mutex: the step from 0 to 1 runs xmlInitParser, the step
 * from 1 to 0 xmlCleanupParser.
 */
#include "Common/Xml/XmlLibrary.h"

#include <libxml/globals.h>
#include <libxml/parser.h>

#include <mutex>

namespace trelvo {
namespace xml {

namespace {

std::mutex& useMutex()
{
    static std::mutex mutex;
    return mutex;
}

int g_uses = 0;

}  // namespace

void applyXmlGlobalSettings()
{
    // Static because libxml2 keeps the pointer, not a copy.
    static const char kIndent[] = "\t";
    xmlKeepBlanksDefault(0);
    xmlTreeIndentString = kIndent;
    // The two settings above act on the calling thread; these are what new threads start with.
    xmlThrDefKeepBlanksDefaultValue(0);
    xmlThrDefTreeIndentString(kIndent);
}

void acquireXmlLibrary()
{
    std::lock_guard<std::mutex> lock(useMutex());
    if (g_uses++ == 0)
        xmlInitParser();
}

void releaseXmlLibrary()
{
    std::lock_guard<std::mutex> lock(useMutex());
    if (g_uses <= 0)
        return;  // unbalanced release: nothing to give back
    if (--g_uses == 0)
        xmlCleanupParser();
}

int getXmlLibraryUseCount()
{
    std::lock_guard<std::mutex> lock(useMutex());
    return g_uses;
}

}  // namespace xml
}  // namespace trelvo

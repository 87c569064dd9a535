/*
 * Parses a text with libxml2 only to learn whether it is well formed, and turns the first error
 * into one line of text. The parser context carries a pointer to a FirstError on the caller's
 * stack, which the error callback fills while the parse runs. Afterwards describeXmlSyntaxError
 * picks the message from there, else from the context's last error, else a fixed one.
 */
#include "Common/Xml/XmlWellFormed.h"

#include "Common/Xml/XmlLibrary.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

namespace trelvo {
namespace xml {

namespace {

// The parser goes on after the first fatal error and reports what follows
// from it (an unclosed tag at the end of the text, say); the first error is
// where the document breaks.
struct FirstError {
    bool seen = false;
    int line = 0;
    std::string message;
};

void keepFirstError(void* data, xmlErrorPtr error)
{
    // libxml2 passes the parser context as data here, so the record is reached through its
    // _private field. Warnings lie below XML_ERR_ERROR and are passed over.
    xmlParserCtxtPtr context = static_cast<xmlParserCtxtPtr>(data);
    FirstError* first = context ? static_cast<FirstError*>(context->_private) : nullptr;
    if (!first || first->seen || !error || error->level < XML_ERR_ERROR)
        return;
    first->seen = true;
    first->line = error->line;
    first->message = error->message ? error->message : "";
}

std::string describe(int line, std::string message)
{
    // libxml2 ends its messages with a newline, which would break the one-line answer.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (message.empty())
        message = "the text is no XML document";
    return "line " + std::to_string(line > 0 ? line : 1) + ": " + message;
}

}  // namespace

std::string describeXmlSyntaxError(const char* text, std::size_t size)
{
    if (!text || size == 0)
        return "line 1: the text is empty";
    // xmlCtxtReadMemory takes the size as an int, so a larger one would not survive the cast
    // below.
    if (size > static_cast<std::size_t>(INT_MAX))
        return "line 1: the text is too long";
    XmlLibraryUse use;
    applyXmlGlobalSettings();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return "line 1: no parser could be made";
    FirstError first;
    context->_private = &first;
    if (context->sax)
        context->sax->serror = keepFirstError;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr document = xmlCtxtReadMemory(context, text, static_cast<int>(size), nullptr, nullptr, options);
    std::string answer;
    if (!document || !context->wellFormed) {
        // This error belongs to the context and must be read before xmlFreeParserCtxt.
        const xmlError* last = xmlCtxtGetLastError(context);
        if (first.seen)
            answer = describe(first.line, first.message);
        else if (last && last->message)
            answer = describe(last->line, last->message);
        else
            answer = "line 1: the text is no XML document";
    }
    if (document)
        xmlFreeDoc(document);
    context->_private = nullptr;
    xmlFreeParserCtxt(context);
    return answer;
}

}  // namespace xml
}  // namespace trelvo

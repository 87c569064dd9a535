#include "Common/Xml/XmlWellFormed.h"

#include "Common/Xml/XmlLibrary.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

namespace trelvo {
namespace xml {

std::string describeXmlSyntaxError(const char* text, std::size_t size)
{
    if (!text || size == 0)
        return "line 1: the text is empty";
    if (size > static_cast<std::size_t>(INT_MAX))
        return "line 1: the text is too long";
    XmlLibraryUse use;
    applyXmlGlobalSettings();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return "line 1: no parser could be made";
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr document = xmlCtxtReadMemory(context, text, static_cast<int>(size), nullptr, nullptr, options);
    std::string answer;
    if (!document || !context->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(context);
        if (error && error->message) {
            std::string message = error->message;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                message.pop_back();
            answer = "line " + std::to_string(error->line > 0 ? error->line : 1) + ": " + message;
        } else {
            answer = "line 1: the text is no XML document";
        }
    }
    if (document)
        xmlFreeDoc(document);
    xmlFreeParserCtxt(context);
    return answer;
}

}  // namespace xml
}  // namespace trelvo

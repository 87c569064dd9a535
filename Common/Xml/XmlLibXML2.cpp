/*
 * Keeps one libxml2 tree together with an XPath context bound to it, and turns XPath results into
 * strings, numbers, vectors and markup. A load drops the old tree, parses, checks entity
 * expansion, brings element and attribute names into one case form and then creates the context.
 * Queries must use that same form, so paths and names pass through modeXPath() and modeName()
 * first. Most getters build on evaluate(), whose accepted results hold a number or at least one
 * node. Without a document or context, queries give empty or zero values instead of failing.
 */
#include "Common/Xml/XmlLibXML2.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/XmlEntityLimit.h"
#include "Common/Xml/XmlLibrary.h"

#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace trelvo {
namespace xml {

namespace {

// Memory input is repaired where possible, files must be well formed. Neither
// substitutes entities, loads a DTD or touches the network; libxml2's own
// diagnostics stay quiet (our messages go through the log).
const int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
const int kMemoryParseOptions = kParseOptions | XML_PARSE_RECOVER;

// Bounds on resolving entity references in text: nesting and total length.
const int kMaxEntityDepth = 40;
// In bytes. load() passes the same number to entityExpansionWithin(), so the acceptance check and
// the text getters share one bound.
const std::size_t kMaxTextLength = 10000000;


const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

const char* C(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

// Installed on each XPath context so that a malformed expression prints nothing; callers notice it
// as a null result.
void ignoreXPathError(void*, xmlErrorPtr)
{
}

void applyGlobalSettings()
{
    applyXmlGlobalSettings();
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of non-ASCII UTF-8 text can be where char is signed.
std::string lowerBytes(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Lower-cases everything outside single-quoted literals; the quotes stay.
std::string lowerOutsideQuotes(const std::string& text)
{
    // For example, Item[@Name='Big One'] becomes item[@name='Big One']: the path follows the
    // lowered tree while the compared value keeps its case.
    std::string out(text);
    bool inside = false;
    for (char& c : out) {
        if (c == '\'')
            inside = !inside;
        if (!inside)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Also serves as the null test. For a namespace entry, the type is the one field that may be read
// through the xmlNode pointer, since the object behind it is really an xmlNs.
bool isTreeNode(const xmlNode* node)
{
    // Namespace entries of a node set are not tree nodes.
    return node && node->type != XML_NAMESPACE_DECL;
}

// Declared early because lists and entity references recurse into each other.
void appendListText(xmlDocPtr doc, const xmlNode* node, std::string& out, int depth);

// The replacement text of an entity reference, resolved through the document's
// declarations (the parser leaves references in place).
void appendEntityText(xmlDocPtr doc, const xmlNode* reference, std::string& out, int depth)
{
    // Depth grows by one for each entity entered, not for nested elements, so an entity that
    // refers to itself stops after 40 levels.
    if (depth >= kMaxEntityDepth)
        return;
    // The declaration's child list is preferred because it can hold further references and
    // elements; the reference's own content is the fallback when no declaration is found.
    xmlEntityPtr entity = xmlGetDocEntity(doc, reference->name);
    if (entity)
        appendListText(doc, entity->children, out, depth + 1);
    else if (reference->content && out.size() < kMaxTextLength)
        out.append(C(reference->content),
                   std::min(std::strlen(C(reference->content)), kMaxTextLength - out.size()));
}

// The text content of one node: its own text, or the text of all descendants.
void appendNodeText(xmlDocPtr doc, const xmlNode* node, std::string& out, int depth)
{
    if (!isTreeNode(node))
        return;
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        // The size test comes first so that the subtraction cannot wrap. With 9999990 bytes
        // already in out, a 25-byte node adds just its first 10 bytes.
        if (node->content && out.size() < kMaxTextLength)
            out.append(C(node->content), std::min(std::strlen(C(node->content)), kMaxTextLength - out.size()));
        break;
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
        appendListText(doc, node->children, out, depth);
        break;
    case XML_ENTITY_REF_NODE:
        appendEntityText(doc, node, out, depth);
        break;
    default:
        break;
    }
}

// The text of a node list from 'node' on: text and CDATA content, elements'
// descendant text, entity references resolved (bounded).
void appendListText(xmlDocPtr doc, const xmlNode* node, std::string& out, int depth)
{
    // Comments and processing instructions inside a list add nothing, although appendNodeText()
    // does return their text when started on one directly: the content of <a>x<!--y-->z</a> gives
    // "xz".
    for (; isTreeNode(node) && out.size() < kMaxTextLength; node = node->next) {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (node->content)
                out.append(C(node->content),
                           std::min(std::strlen(C(node->content)), kMaxTextLength - out.size()));
            break;
        case XML_ENTITY_REF_NODE:
            appendEntityText(doc, node, out, depth);
            break;
        case XML_ELEMENT_NODE:
            appendNodeText(doc, node, out, depth);
            break;
        default:
            break;
        }
    }
}

// Covers the given node and the siblings after it, whereas nodeText() covers that single node and
// what lies below it.
std::string listText(xmlDocPtr doc, const xmlNode* list)
{
    std::string out;
    appendListText(doc, list, out, 0);
    return out;
}

std::string nodeText(xmlDocPtr doc, const xmlNode* node)
{
    std::string out;
    appendNodeText(doc, node, out, 0);
    return out;
}

// Replaces a node's content with literal text: markup characters in the text
// stay characters (element and attribute content would otherwise be parsed).
void setLiteralContent(xmlDocPtr doc, xmlNodePtr node, const std::string& text)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
        // xmlNodeSetContent() parses entity references for elements and attributes, so "A&B" goes
        // in as "A&amp;B" and is stored as "A&B" again. If encoding fails, the node keeps its old
        // content.
        xmlChar* encoded = xmlEncodeSpecialChars(doc, X(text.c_str()));
        if (encoded) {
            xmlNodeSetContent(node, encoded);
            xmlFree(encoded);
        }
        break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        // These node types store the string as it is; encoding it here would leave a visible
        // "&amp;" in the text.
        xmlNodeSetContent(node, X(text.c_str()));
        break;
    default:
        break;
    }
}

// Calls rename for each element and its attributes, then descends, and goes on through the
// following siblings. An attribute can be passed as xmlNodePtr because both structs begin with the
// same fields, name among them. Entity declarations and references are not entered, so element
// names inside replacement text keep their case.
template <class F>
void forEachName(xmlNodePtr node, F&& rename)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            rename(node);
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
                rename(reinterpret_cast<xmlNodePtr>(attribute));
            forEachName(node->children, rename);
        } else if (node->type == XML_DOCUMENT_NODE) {
            forEachName(node->children, rename);
        }
    }
}

// Blank text gives an empty string, as begin runs up to end. For "  ab " begin stops at 2 and end
// at 4, which leaves "ab".
std::string trimmedSpace(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// The unnamed pointer selects the overload by result type and is never read; getVector() passes a
// typed null pointer.
Vector3d makeVector(const float* v, Vector3d*)
{
    return Vector3d(v[0], v[1], v[2]);
}

Vector4d makeVector(const float* v, Vector4d*)
{
    return Vector4d(v[0], v[1], v[2], v[3]);
}

// Reads a leading number and ignores what follows: "12px" gives 12, and "3.7" read as int gives 3.
// Empty text, text without a number and values out of range for T all give 0.
template <class T>
T readNumber(const std::string& text)
{
    std::istringstream in(text);
    T value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

std::string nodeDump(xmlDocPtr doc, xmlNodePtr node)
{
    std::string out;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return out;
    // Level 0 and format 0 write the node without added indentation. A failed dump returns an
    // empty string.
    if (xmlNodeDump(buffer, doc, node, 0, 0) >= 0 && xmlBufferContent(buffer))
        out.assign(C(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

// Parses a file read through its own descriptor, so the name is used exactly
// as given (no URI unescaping, no "-" for standard input).
xmlDocPtr parseFile(const Path& path)
{
    const char* name = path.asUTF8();
    if (!name || !*name)
        return nullptr;
    // O_NONBLOCK keeps open() from waiting when the name is a FIFO without a writer. The flag is
    // cleared again once the file is known to be a regular one.
    int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info;
    xmlDocPtr doc = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // xmlReadFd() leaves the descriptor open, so it is closed below on every path. The name is
        // passed just as the document's URL.
        doc = xmlReadFd(fd, name, nullptr, kParseOptions);
    }
    ::close(fd);
    return doc;
}

}  // namespace

// Splits at white space and starts a new line when the next word would pass width. Each word is
// followed by a blank, which counts too: at width 10, "aaa bbb cccc" gives "aaa bbb " and "cccc ".
// A word longer than width stays whole on its own line, and text without words gives no lines.
std::vector<std::string> wrapWords(const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string word;
    std::string line;
    while (in >> word) {
        // The signed comparison matters because addComment() can pass a negative width for deep
        // nodes; each word then gets its own line.
        if (!line.empty() && static_cast<long>(line.size() + word.size()) > static_cast<long>(width)) {
            lines.push_back(line);
            line.clear();
        }
        line += word;
        line += ' ';
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The caller owns the returned object and must delete it.
IXml* createXml(bool caseInsensitive)
{
    return new XML_libXML2(caseInsensitive);
}

XML_libXML2::XML_libXML2(bool caseInsensitive)
    : IXml(caseInsensitive), m_document(nullptr), m_context(nullptr)
{
    // Must come before any other libxml2 use in this object; the destructor gives it back last,
    // after the tree is freed.
    acquireXmlLibrary();
    applyGlobalSettings();
    // The new document has no root element yet. addNode() with the path "/" can create one, since
    // it accepts the document node as parent.
    m_document = xmlNewDoc(X("1.0"));
    if (m_document)
        createContext();
}

XML_libXML2::~XML_libXML2()
{
    freeDocument();
    releaseXmlLibrary();
}

void XML_libXML2::freeDocument()
{
    // The context points into the document, so it goes first. Both pointers are nulled, so a
    // second call does nothing.
    if (m_context) {
        xmlXPathFreeContext(m_context);
        m_context = nullptr;
    }
    if (m_document) {
        xmlFreeDoc(m_document);
        m_document = nullptr;
    }
}

// Needs m_document to be set. On failure the document stays in place and the caller decides what
// happens to it.
bool XML_libXML2::createContext()
{
    m_context = xmlXPathNewContext(m_document);
    if (!m_context)
        return false;
    m_context->error = ignoreXPathError;
    xmlXPathContextSetCache(m_context, 1, 100, 0);
    return true;
}

// Takes ownership of document: it is either kept in m_document or freed before returning false.
// Callers run freeDocument() first, because m_document is overwritten here without being released.
bool XML_libXML2::load(xmlDocPtr document, bool caseInsensitive, const char* fileForMessages)
{
    if (!document) {
        if (fileForMessages)
            logError("Error: unable to parse file '%s'", fileForMessages);
        return false;
    }
    // No entity reference may reach XPath or a tree walker that expands it
    // past what the text getters deliver.
    if (!entityExpansionWithin(document, kMaxTextLength)) {
        logError("XML document refused: its entity references expand to more than %zu bytes%s%s",
                 kMaxTextLength, fileForMessages ? " in " : "", fileForMessages ? fileForMessages : "");
        xmlFreeDoc(document);
        return false;
    }
    // Must be set before the renaming below, which works on m_document. In case-sensitive mode
    // <item id="1"> becomes <Item Id="1">, so paths must use the capital letters.
    m_document = document;
    if (caseInsensitive)
        lowerCaseNames();
    else
        capitalizeNames();
    // Changed after the checks above, so a refused document leaves the earlier mode in force.
    m_caseInsensitive = caseInsensitive;
    if (!createContext()) {
        if (fileForMessages)
            logError("Error: unable to create new XPath context\n");
        xmlFreeDoc(m_document);
        m_document = nullptr;
        return false;
    }
    return true;
}

bool XML_libXML2::loadFromMemory(const char* text, int size, bool caseInsensitive)
{
    // The old document is dropped before the arguments are looked at, so a failed load leaves the
    // object empty rather than with its former content.
    freeDocument();
    applyGlobalSettings();
    if (!text || size <= 0)
        return false;
    return load(xmlReadMemory(text, size, nullptr, nullptr, kMemoryParseOptions), caseInsensitive, nullptr);
}

bool XML_libXML2::loadFromFile(const Path& path, bool caseInsensitive)
{
    freeDocument();
    applyGlobalSettings();
    // A null name becomes "" because load() takes a null name to mean a memory load and would then
    // not log the parse failure.
    const char* name = path.asUTF8() ? path.asUTF8() : "";
    return load(parseFile(path), caseInsensitive, name);
}

bool XML_libXML2::saveToFile(const Path& path)
{
    // Stays -1 when there is no document, no name or no open file, so those cases and a failed
    // dump share one error message.
    int written = -1;
    const char* name = path.asUTF8();
    if (m_document && name && *name) {
        applyGlobalSettings();
        // The file is opened here so that its name is taken literally.
        if (FILE* file = std::fopen(name, "wb")) {
            written = xmlDocFormatDump(file, m_document, 1);
            // Buffered data may not reach the file until fclose(), so a failure there, such as a
            // full disk, counts as a failed save.
            if (std::fclose(file) != 0)
                written = -1;
        }
    }
    if (written < 0) {
        logError("Error while writing XML file");
        return false;
    }
    return true;
}

// The caller receives a new[] array and must release it with delete[]. It is a copy because
// libxml2's own memory has to go back through xmlFree(). A terminating zero is added but not
// counted in size; without a document the text is empty and size is 0.
void XML_libXML2::saveToBuffer(char** text, int* size)
{
    xmlChar* memory = nullptr;
    int length = 0;
    if (m_document) {
        applyGlobalSettings();
        xmlDocDumpFormatMemory(m_document, &memory, &length, 1);
    }
    if (!memory)
        length = 0;
    char* out = new char[static_cast<std::size_t>(length) + 1];
    if (length > 0)
        std::memcpy(out, memory, static_cast<std::size_t>(length));
    out[length] = '\0';
    if (memory)
        xmlFree(memory);
    if (text)
        *text = out;
    else
        delete[] out;
    if (size)
        *size = length;
}

// Keeps quoted literals as they are, unlike modeName(), which lowers the whole string. In
// case-sensitive mode both return their input unchanged, so the caller must supply the capitals
// that loading gave the names.
std::string XML_libXML2::modeXPath(const std::string& xpath) const
{
    return m_caseInsensitive ? lowerOutsideQuotes(xpath) : xpath;
}

std::string XML_libXML2::modeName(const std::string& name) const
{
    return m_caseInsensitive ? lowerBytes(name) : name;
}

// The caller must free a non-null result with xmlXPathFreeObject(). Boolean, string and empty
// node-set results are freed here and reported as null, so callers may read nodeTab[0] of a node
// set without checking its size.
xmlXPathObjectPtr XML_libXML2::evaluate(const std::string& xpath)
{
    if (!m_document || !m_context)
        return nullptr;
    // The temporary string behind the pointer lives until the end of this statement, long enough
    // for the evaluation.
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(modeXPath(xpath).c_str()), m_context);
    if (!result)
        return nullptr;
    if (result->type == XPATH_NUMBER)
        return result;
    if (result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr > 0)
        return result;
    xmlXPathFreeObject(result);
    return nullptr;
}

xmlNodePtr XML_libXML2::firstNode(const std::string& xpath)
{
    // The node stays valid after the result is freed: it belongs to the tree.
    xmlXPathObjectPtr result = evaluate(xpath);
    if (!result)
        return nullptr;
    xmlNodePtr node = nullptr;
    // A number result or a namespace entry in front gives null.
    if (result->type == XPATH_NODESET && isTreeNode(result->nodesetval->nodeTab[0]))
        node = result->nodesetval->nodeTab[0];
    xmlXPathFreeObject(result);
    return node;
}

std::string XML_libXML2::valueText(const std::string& xpath)
{
    xmlXPathObjectPtr result = evaluate(xpath);
    if (!result)
        return std::string();
    std::string text;
    if (result->type == XPATH_NUMBER) {
        std::ostringstream out;
        // Twenty digits let readNumber() recover the same double: 3 prints as "3" and 0.1 as
        // "0.10000000000000000555". This is how getInt("count(...)") works.
        out.precision(20);
        out << result->floatval;
        text = out.str();
    } else {
        xmlNodePtr node = result->nodesetval->nodeTab[0];
        if (isTreeNode(node)) {
            // Elements and attributes keep their text in child nodes. For a matched text node the
            // list begins at the node itself, so the text of its later siblings is included.
            if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)
                text = listText(m_document, node->children);
            else
                text = listText(m_document, node);
        }
    }
    xmlXPathFreeObject(result);
    return text;
}

int XML_libXML2::getNodeCount(const std::string& xpath)
{
    xmlXPathObjectPtr result = evaluate(xpath);
    if (!result)
        return 0;
    // A numeric expression has no nodes and gives 0, so count(...) belongs in getInt() instead.
    int count = result->type == XPATH_NODESET ? result->nodesetval->nodeNr : 0;
    xmlXPathFreeObject(result);
    return count;
}

std::string XML_libXML2::getAttribute(const char* xpath, const char* name)
{
    if (!xpath || !name)
        return std::string();
    xmlNodePtr node = firstNode(xpath);
    if (!node || node->type != XML_ELEMENT_NODE)
        return std::string();
    std::string out;
    // xmlGetProp() returns an allocated copy with entity references expanded; the check in load()
    // bounds its length. A missing attribute and an empty one both give "".
    if (xmlChar* value = xmlGetProp(node, X(modeName(name).c_str()))) {
        out = C(value);
        xmlFree(value);
    }
    return out;
}

void XML_libXML2::setAttributeOn(const std::string& xpath, const std::string& name, const std::string& value)
{
    xmlNodePtr node = firstNode(xpath);
    if (!node || node->type != XML_ELEMENT_NODE)
        return;
    // Creates the attribute or replaces its value. xmlSetProp() takes the value as plain text, so
    // no encoding is needed here.
    xmlSetProp(node, X(modeName(name).c_str()), X(value.c_str()));
}

void XML_libXML2::setAttribute(const char* xpath, const std::string& name, const std::string& value)
{
    if (xpath)
        setAttributeOn(xpath, name, value);
}

void XML_libXML2::addAttribute(const std::string& xpath, const std::string& name, const std::string& value)
{
    setAttributeOn(xpath, name, value);
}

float XML_libXML2::getFloat(const std::string& prefix, const std::string& path)
{
    // Prefix and path are joined as they stand, so any "/" between them must be part of one of the
    // two.
    return readNumber<float>(valueText(prefix + path));
}

float XML_libXML2::getFloat(const char* xpath)
{
    return xpath ? readNumber<float>(valueText(xpath)) : 0.0f;
}

double XML_libXML2::getDouble(const std::string& prefix, const std::string& path)
{
    return readNumber<double>(valueText(prefix + path));
}

double XML_libXML2::getDouble(const char* xpath)
{
    return xpath ? readNumber<double>(valueText(xpath)) : 0.0;
}

int XML_libXML2::getInt(const std::string& prefix, const std::string& path)
{
    return readNumber<int>(valueText(prefix + path));
}

int XML_libXML2::getInt(const char* xpath)
{
    return xpath ? readNumber<int>(valueText(xpath)) : 0;
}

std::string XML_libXML2::getString(const std::string& prefix, const std::string& path)
{
    std::string text = valueText(prefix + path);
    common::trim(text);
    return text;
}

std::string XML_libXML2::getString(const char* xpath)
{
    if (!xpath)
        return std::string();
    std::string text = valueText(xpath);
    common::trim(text);
    return text;
}

// Fills the vector from child elements with one-letter names; <P><X>1</X><Z>3</Z></P> gives (1, 0,
// 3). Missing parts stay 0, a repeated part takes its last value, and with three components W is
// ignored.
template <class V>
V XML_libXML2::getVector(const std::string& xpath, int components)
{
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const char kNames[] = "XYZW";
    xmlNodePtr node = firstNode(xpath);
    // The children pointer of an entity reference leads to the entity's declaration, not to a list
    // of child elements.
    if (node && node->type != XML_ENTITY_REF_NODE) {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || !child->name || !child->children)
                continue;
            const xmlNode* first = child->children;
            if ((first->type != XML_TEXT_NODE && first->type != XML_CDATA_SECTION_NODE) || !first->content)
                continue;
            std::string name = C(child->name);
            if (name.size() != 1)
                continue;
            // Loading lowered the names in this mode, so the letter is raised again to match
            // kNames.
            if (m_caseInsensitive)
                name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            for (int i = 0; i < components; ++i) {
                if (name[0] == kNames[i])
                    values[i] = readNumber<float>(C(first->content));
            }
        }
    }
    return makeVector(values, static_cast<V*>(nullptr));
}

Vector3d XML_libXML2::getVector3d(const std::string& prefix, const std::string& path)
{
    return getVector<Vector3d>(prefix + path, 3);
}

Vector3d XML_libXML2::getVector3d(const char* xpath)
{
    return xpath ? getVector<Vector3d>(xpath, 3) : Vector3d(0.0f, 0.0f, 0.0f);
}

Vector4d XML_libXML2::getVector4d(const std::string& prefix, const std::string& path)
{
    return getVector<Vector4d>(prefix + path, 4);
}

Vector4d XML_libXML2::getVector4d(const char* xpath)
{
    return xpath ? getVector<Vector4d>(xpath, 4) : Vector4d(0.0f, 0.0f, 0.0f, 0.0f);
}

// Reads children of the first matched node by name, either "Child" for its text or "Child/@Attr"
// for an attribute. Names not found are absent from the map, and the last of several children with
// the same name wins. With no usable result, values is left as it was.
void XML_libXML2::getValues(const char* xpath, const std::vector<std::string>& names,
                            std::map<std::string, std::string>& values)
{
    if (!xpath)
        return;
    // Match form -> requested form.
    std::map<std::string, std::string> wanted;
    // Results are stored under the spelling the caller used. Two names that differ just in case
    // share one entry in case-insensitive mode, and the later one takes it.
    for (const std::string& name : names)
        wanted[m_caseInsensitive ? lowerOutsideQuotes(name) : name] = name;

    xmlXPathObjectPtr result = evaluate(xpath);
    if (!result)
        return;
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        return;
    }
    // Namespace entries are copies owned by the result: test before freeing it.
    xmlNodePtr node = isTreeNode(result->nodesetval->nodeTab[0]) ? result->nodesetval->nodeTab[0] : nullptr;
    xmlXPathFreeObject(result);

    std::map<std::string, std::string> found;
    if (isTreeNode(node) && node->type != XML_ENTITY_REF_NODE) {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || !child->name)
                continue;
            const std::string childName = C(child->name);
            auto match = wanted.find(childName);
            // Takes the first content node alone: for <a>x<b/>y</a> the value is "x".
            if (match != wanted.end() && child->children)
                found[match->second] = trimmedSpace(nodeText(m_document, child->children));
            for (xmlAttrPtr attribute = child->properties; attribute; attribute = attribute->next) {
                if (!attribute->name)
                    continue;
                auto attributeMatch = wanted.find(childName + "/@" + C(attribute->name));
                if (attributeMatch != wanted.end())
                    found[attributeMatch->second] =
                        trimmedSpace(listText(m_document, attribute->children));
            }
        }
    }
    values.clear();
    for (const auto& entry : found)
        values.insert(entry);
}

// Adds one map per matched node, in node-set order. A node that is not an element still adds an
// empty map, so positions in entries match positions in the node set. Text is not trimmed here,
// unlike in getValues().
void XML_libXML2::getValuesOfEach(const char* xpath, const std::vector<std::string>& names,
                                  std::vector<std::map<std::string, std::string>>& entries)
{
    entries.clear();
    if (!xpath)
        return;
    xmlXPathObjectPtr result = evaluate(xpath);
    if (!result)
        return;
    if (result->type == XPATH_NODESET) {
        entries.reserve(static_cast<std::size_t>(result->nodesetval->nodeNr));
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            const xmlNode* node = result->nodesetval->nodeTab[i];
            std::map<std::string, std::string> values;
            if (isTreeNode(node) && node->type == XML_ELEMENT_NODE) {
                for (const std::string& name : names) {
                    // "Pos/X" splits into outer "Pos" and inner "X". Without a slash, substr()
                    // takes the whole name as outer.
                    const std::size_t slash = name.find('/');
                    const std::string outer = modeName(name.substr(0, slash));
                    // The first child of that name, as an XPath step finds it.
                    const xmlNode* child = node->children;
                    while (child && (child->type != XML_ELEMENT_NODE || !child->name || outer != C(child->name)))
                        child = child->next;
                    if (!child)
                        continue;
                    if (slash == std::string::npos) {
                        values[name] = listText(m_document, child->children);
                        continue;
                    }
                    // A component: the last such child whose first content is text.
                    const std::string inner = modeName(name.substr(slash + 1));
                    // There is no break, so a later matching part overwrites an earlier one.
                    for (const xmlNode* part = child->children; part; part = part->next) {
                        if (part->type != XML_ELEMENT_NODE || !part->name || inner != C(part->name) || !part->children)
                            continue;
                        const xmlNode* first = part->children;
                        if ((first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE) && first->content)
                            values[name] = C(first->content);
                    }
                }
            }
            entries.push_back(std::move(values));
        }
    }
    xmlXPathFreeObject(result);
}

// Runs fn on a separate document for each matched element, so changes made through element do not
// reach this tree. Returns false as soon as fn does or a copy fails; having nothing to visit
// counts as success.
bool XML_libXML2::forEachElement(const char* xpath, const std::function<bool(IXml& element)>& fn)
{
    if (!xpath || !fn)
        return true;
    xmlXPathObjectPtr result = evaluate(xpath);
    if (!result)
        return true;
    // Collected first so that the XPath result can be freed before fn runs. The pointers still
    // lead into this tree, so fn must not reload this object or remove elements yet to be visited.
    std::vector<xmlNodePtr> nodes;
    if (result->type == XPATH_NODESET)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            if (isTreeNode(result->nodesetval->nodeTab[i]) && result->nodesetval->nodeTab[i]->type == XML_ELEMENT_NODE)
                nodes.push_back(result->nodesetval->nodeTab[i]);
    xmlXPathFreeObject(result);
    for (xmlNodePtr node : nodes) {
        XML_libXML2 element(m_caseInsensitive);
        // Drops the empty document made by the constructor, since the copy takes its place.
        element.freeDocument();
        xmlDocPtr copy = xmlNewDoc(X("1.0"));
        if (!copy)
            return false;
        // Entity references of the copy resolve through this document's
        // declarations, borrowed for the copy's life.
        copy->intSubset = m_document->intSubset;
        // The declarations must already be attached, because copying an entity reference looks the
        // entity up in the target document.
        xmlNodePtr root = xmlDocCopyNode(node, copy, 1);
        if (root)
            xmlDocSetRootElement(copy, root);
        element.m_document = copy;
        element.m_caseInsensitive = m_caseInsensitive;
        const bool ok = root && element.createContext() && fn(element);
        // Detached before element is destroyed, as freeing the copy would otherwise free the
        // declarations this document still owns.
        copy->intSubset = nullptr;
        if (!ok)
            return false;
    }
    return true;
}

void XML_libXML2::setContent(const std::string& xpath, const std::string& text)
{
    xmlNodePtr node = firstNode(xpath);
    // For an element, the new text replaces all of its children, nested elements included.
    if (node)
        setLiteralContent(m_document, node, text);
}

void XML_libXML2::addNode(const std::string& parentXpath, const std::string& name, const std::string& text)
{
    xmlNodePtr parent = firstNode(parentXpath);
    if (!parent || (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE))
        return;
    xmlNodePtr element = xmlNewNode(nullptr, X(modeName(name).c_str()));
    if (!element)
        return;
    if (!text.empty())
        setLiteralContent(m_document, element, text);
    // On success the tree owns the element; otherwise it is still ours to free.
    if (!xmlAddChild(parent, element))
        xmlFreeNode(element);
}

void XML_libXML2::addComment(const std::string& xpath, const std::string& comment)
{
    xmlNodePtr node = firstNode(xpath);
    if (!node)
        return;
    // Counts the node and its ancestors below the document: for /Root/Item depth is 2, so lines
    // wrap at 76 - 8 = 68 and continuation lines start with three tabs.
    int depth = 0;
    for (xmlNodePtr up = node; up && up->type != XML_DOCUMENT_NODE; up = up->parent)
        ++depth;
    const std::vector<std::string> lines = wrapWords(comment, 76 - 4 * depth);
    if (lines.empty()) {
        logError("addComment: You have tried to add an empty comment. ");
        return;
    }
    // Only nodes inside the tree have a place for a sibling in front.
    if (node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_NODE || !node->parent)
        return;
    std::string text = "\t" + lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        text += '\n';
        text.append(static_cast<std::size_t>(depth) + 1, '\t');
        text += lines[i];
    }
    xmlNodePtr note = xmlNewComment(X(text.c_str()));
    // As in addNode(), the comment belongs to the tree once inserted and is freed here if that
    // fails.
    if (note && !xmlAddPrevSibling(node, note))
        xmlFreeNode(note);
}

std::string XML_libXML2::getXml(const std::string& xpath, bool includeNode)
{
    if (!m_document || !m_context)
        return std::string();
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(modeXPath(xpath).c_str()), m_context);
    if (!result)
        return std::string();
    std::string out;
    // Requires exactly one match; none or several give an empty string. For <a>x<b/></a> the
    // result is the whole element with includeNode and "x<b/>" without it.
    if (result->type == XPATH_NODESET && result->nodesetval && result->nodesetval->nodeNr == 1) {
        xmlNodePtr node = result->nodesetval->nodeTab[0];
        if (isTreeNode(node)) {
            if (includeNode) {
                out = nodeDump(m_document, node);
            } else if (node->type != XML_ENTITY_REF_NODE) {
                for (xmlNodePtr child = node->children; child; child = child->next)
                    out += nodeDump(m_document, child);
            }
        }
    }
    xmlXPathFreeObject(result);
    return out;
}

// Changes just the first byte of each name, so "itemList" becomes "ItemList". m_caseInsensitive is
// not touched; load() is what keeps the mode and the names in step.
void XML_libXML2::capitalizeNames()
{
    if (!m_document)
        return;
    forEachName(reinterpret_cast<xmlNodePtr>(m_document), [](xmlNodePtr node) {
        if (!node->name || !node->name[0] || std::isupper(node->name[0]))
            return;
        std::string name = C(node->name);
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        // xmlNodeSetName() copies the string, so the local name may go out of scope.
        xmlNodeSetName(node, X(name.c_str()));
    });
}

void XML_libXML2::lowerCaseNames()
{
    if (!m_document)
        return;
    forEachName(reinterpret_cast<xmlNodePtr>(m_document), [](xmlNodePtr node) {
        if (!node->name)
            return;
        // A copy is taken because setting the new name can release the old one. Names already in
        // lower case are left alone.
        const std::string name = C(node->name);
        const std::string lowered = lowerBytes(name);
        if (lowered != name)
            xmlNodeSetName(node, X(lowered.c_str()));
    });
}

}  // namespace xml
}  // namespace trelvo

/*
 * Builds a libxml2 tree through owning wrapper objects and writes it to a file. Nodes are created
 * loose, then handed to a parent with addChild() or to the document with setRootNode(), which also
 * passes on their ownership. A wrapper frees its own element, so ownership among the wrappers and
 * links in the tree have to change together.
 */
#include "Common/Xml/XmlDocument.h"

#include "Common/Xml/XmlLibrary.h"

#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstdio>

namespace trelvo {
namespace xml {

namespace {

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

}  // namespace

IXmlNode::IXmlNode(const std::string& name)
    : m_element(xmlNewNode(nullptr, X(name.c_str()))), m_isRoot(false)
{
    acquireXmlLibrary();
}

IXmlNode::~IXmlNode()
{
    // Children go first: each unlinks its element, otherwise xmlFreeNode below would free the
    // whole subtree and the children would free it again.
    for (IXmlNode* child : m_children)
        delete child;
    m_children.clear();
    if (m_element) {
        xmlUnlinkNode(m_element);
        xmlFreeNode(m_element);
    }
    releaseXmlLibrary();
}

void IXmlNode::setAttribute(const std::string& name, const std::string& value)
{
    if (m_element)
        xmlSetProp(m_element, X(name.c_str()), X(value.c_str()));
}

void IXmlNode::setContent(const std::string& text)
{
    if (!m_element)
        return;
    // The new content replaces the child elements: free them through their
    // owners first, so no node object keeps a freed element.
    for (IXmlNode* child : m_children)
        delete child;
    m_children.clear();
    // xmlNodeSetContent reads entity references in its input, so the text is escaped first; a bare
    // & would be taken for the start of one.
    xmlChar* encoded = xmlEncodeSpecialChars(nullptr, X(text.c_str()));
    if (encoded) {
        xmlNodeSetContent(m_element, encoded);
        xmlFree(encoded);
    }
}

void IXmlNode::addChild(IXmlNode* child)
{
    if (!child || child == this || !m_element || !child->m_element)
        return;
    // A node that already has an owner stays with it.
    if (child->m_isRoot || child->m_element->parent)
        return;
    // Refuses an ancestor as child, which would close a loop in the tree. A refused child stays
    // with the caller.
    for (xmlNodePtr up = m_element; up; up = up->parent) {
        if (up == child->m_element)
            return;
    }
    m_children.push_back(child);
    xmlAddChild(m_element, child->m_element);
}

IXmlDocument::IXmlDocument() : m_document(nullptr), m_root(nullptr)
{
    acquireXmlLibrary();
    applyXmlGlobalSettings();
    m_document = xmlNewDoc(X("1.0"));
}

IXmlDocument::~IXmlDocument()
{
    // The root goes before the document, as xmlFreeDoc frees the elements still linked to it and
    // the wrappers would free them a second time.
    delete m_root;
    m_root = nullptr;
    if (m_document)
        xmlFreeDoc(m_document);
    releaseXmlLibrary();
}

void IXmlDocument::setRootNode(IXmlNode* node)
{
    if (!node || node == m_root)
        return;
    if (m_root || !m_document || node->m_isRoot || !node->m_element || node->m_element->parent) {
        if (!node->m_isRoot && node->m_element && !node->m_element->parent)
            delete node;  // unowned: this call was its owner
        return;
    }
    m_root = node;
    node->m_isRoot = true;
    xmlDocSetRootElement(m_document, node->m_element);
}

bool IXmlDocument::save(const Path& path, bool formatted)
{
    const char* name = path.asUTF8();
    if (!m_document || !name || !*name)
        return false;
    // The file is opened here so that its name is taken literally.
    FILE* file = std::fopen(name, "wb");
    if (!file)
        return false;
    xmlOutputBufferPtr output = xmlOutputBufferCreateFile(file, xmlFindCharEncodingHandler("UTF-8"));
    int written = -1;
    // xmlSaveFormatFileTo closes the output buffer but leaves the FILE open, hence the fclose
    // below.
    if (output)
        written = xmlSaveFormatFileTo(output, m_document, "UTF-8", formatted ? 1 : 0);
    // Buffered bytes may be written only now, so a failed close counts as a failed save.
    if (std::fclose(file) != 0)
        written = -1;
    return written >= 0;
}

}  // namespace xml
}  // namespace trelvo

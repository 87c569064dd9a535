#ifndef TRELVO_COMMON_XMLDOCUMENT_H
#define TRELVO_COMMON_XMLDOCUMENT_H

// Builder of new XML documents from owned nodes.

#include <trelvo/Path.h>

#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace trelvo {
namespace xml {

// An element under construction; owns its children.
class IXmlNode {
public:
    explicit IXmlNode(const std::string& name);
    virtual ~IXmlNode();

    IXmlNode(const IXmlNode&) = delete;
    IXmlNode& operator=(const IXmlNode&) = delete;

    void setAttribute(const std::string& name, const std::string& value);
    // Replaces the content with the text, taken literally ("&" and "<" stay
    // characters).
    void setContent(const std::string& text);
    // Takes ownership of child (null is ignored) and appends it.
    void addChild(IXmlNode* child);

private:
    friend class IXmlDocument;

    _xmlNode* m_element;
    std::vector<IXmlNode*> m_children;
    bool m_isRoot;
};

// A new document of version "1.0"; owns its root node.
class IXmlDocument {
public:
    IXmlDocument();
    virtual ~IXmlDocument();

    IXmlDocument(const IXmlDocument&) = delete;
    IXmlDocument& operator=(const IXmlDocument&) = delete;

    // Takes ownership of node and makes it the root; once per document (a
    // further call, or a node that already has a parent, is refused and the
    // node deleted).
    void setRootNode(IXmlNode* node);
    // Writes the document as UTF-8, indented when formatted.
    bool save(const Path& path, bool formatted);

private:
    _xmlDoc* m_document;
    IXmlNode* m_root;
};

}  // namespace xml
}  // namespace trelvo

#endif

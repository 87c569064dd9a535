#ifndef TRELVO_COMMON_XMLLIBXML2_H
#define TRELVO_COMMON_XMLLIBXML2_H

// IXml over libxml2. Documents are parsed without entity substitution, DTD
// loading or network access.

#include "Common/Xml/Xml.h"

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathContext;
struct _xmlXPathObject;

namespace trelvo {
namespace xml {

class XML_libXML2 : public IXml {
public:
    explicit XML_libXML2(bool caseInsensitive);
    ~XML_libXML2() override;

    XML_libXML2(const XML_libXML2&) = delete;
    XML_libXML2& operator=(const XML_libXML2&) = delete;

    bool loadFromMemory(const char* text, int size, bool caseInsensitive) override;
    bool loadFromFile(const Path& path, bool caseInsensitive) override;
    bool saveToFile(const Path& path) override;
    void saveToBuffer(char** text, int* size) override;

    int getNodeCount(const std::string& xpath) override;
    std::string getAttribute(const char* xpath, const char* name) override;
    void setAttribute(const char* xpath, const std::string& name, const std::string& value) override;

    float getFloat(const std::string& prefix, const std::string& path) override;
    float getFloat(const char* xpath) override;
    double getDouble(const std::string& prefix, const std::string& path) override;
    double getDouble(const char* xpath) override;
    Vector3d getVector3d(const std::string& prefix, const std::string& path) override;
    Vector3d getVector3d(const char* xpath) override;
    Vector4d getVector4d(const std::string& prefix, const std::string& path) override;
    Vector4d getVector4d(const char* xpath) override;

    void getValues(const char* xpath, const std::vector<std::string>& names,
                   std::map<std::string, std::string>& values) override;
    void getValuesOfEach(const char* xpath, const std::vector<std::string>& names,
                         std::vector<std::map<std::string, std::string>>& entries) override;
    bool forEachElement(const char* xpath, const std::function<bool(IXml& element)>& fn) override;

    int getInt(const std::string& prefix, const std::string& path) override;
    int getInt(const char* xpath) override;
    std::string getString(const std::string& prefix, const std::string& path) override;
    std::string getString(const char* xpath) override;

    void setContent(const std::string& xpath, const std::string& text) override;
    void addNode(const std::string& parentXpath, const std::string& name, const std::string& text) override;
    void addAttribute(const std::string& xpath, const std::string& name, const std::string& value) override;
    void addComment(const std::string& xpath, const std::string& comment) override;

    std::string getXml(const std::string& xpath, bool includeNode) override;

    void capitalizeNames() override;
    void lowerCaseNames() override;

private:
    bool load(_xmlDoc* document, bool caseInsensitive, const char* fileForMessages);
    void freeDocument();
    bool createContext();

    // The XPath in the object's mode (lowered outside single quotes).
    std::string modeXPath(const std::string& xpath) const;
    // The attribute or element name in the object's mode.
    std::string modeName(const std::string& name) const;

    // An accepted result (a number, or a node set with a node), else null.
    _xmlXPathObject* evaluate(const std::string& xpath);
    // The first node of an accepted node-set result, else null.
    _xmlNode* firstNode(const std::string& xpath);
    // The value text of an expression (empty without a result).
    std::string valueText(const std::string& xpath);
    void setAttributeOn(const std::string& xpath, const std::string& name, const std::string& value);
    template <class V>
    V getVector(const std::string& xpath, int components);

    _xmlDoc* m_document;
    _xmlXPathContext* m_context;
};

}  // namespace xml
}  // namespace trelvo

#endif

#ifndef TRELVO_COMMON_XML_H
#define TRELVO_COMMON_XML_H

// XPath-addressed XML documents.
//
// Every read takes an XPath and returns a typed value (0, an empty string or a
// zero vector when nothing matches); every edit takes the XPath of the node to
// change and changes the first node found. In case-insensitive mode element
// and attribute names are lower-cased after loading, and every XPath a caller
// passes is lower-cased outside single-quoted literals; otherwise the first
// letter of every name is upper-cased after loading.
//
// One object is used by one thread at a time.

#include <trelvo/Path.h>
#include <trelvo/Vectors.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trelvo {
namespace xml {

class IXml {
public:
    virtual ~IXml() {}

    // Loads a document, replacing the current one. Memory input is parsed in
    // recover mode; files must be well formed. After a failure the object holds
    // no document until the next successful load.
    virtual bool loadFromMemory(const char* text, int size, bool caseInsensitive) = 0;
    virtual bool loadFromFile(const Path& path, bool caseInsensitive) = 0;

    // Writes the document formatted (indented by tabs).
    virtual bool saveToFile(const Path& path) = 0;
    // *text receives a new zero-terminated array (delete[] it), *size its length
    // without the zero byte. Without a document: an empty text of size 0.
    virtual void saveToBuffer(char** text, int* size) = 0;

    virtual int getNodeCount(const std::string& xpath) = 0;
    virtual std::string getAttribute(const char* xpath, const char* name) = 0;
    virtual void setAttribute(const char* xpath, const std::string& name, const std::string& value) = 0;

    // The (prefix, path) forms evaluate prefix + path.
    virtual float getFloat(const std::string& prefix, const std::string& path) = 0;
    virtual float getFloat(const char* xpath) = 0;
    virtual double getDouble(const std::string& prefix, const std::string& path) = 0;
    virtual double getDouble(const char* xpath) = 0;
    virtual Vector3d getVector3d(const std::string& prefix, const std::string& path) = 0;
    virtual Vector3d getVector3d(const char* xpath) = 0;
    virtual Vector4d getVector4d(const std::string& prefix, const std::string& path) = 0;
    virtual Vector4d getVector4d(const char* xpath) = 0;

    // Several named values of one entry: names are child elements ("Threshold")
    // or a child's attribute ("Sensor/@Type"). values is replaced by the names
    // found, keyed as requested; without a match for xpath it is left as it was.
    virtual void getValues(const char* xpath, const std::vector<std::string>& names,
                           std::map<std::string, std::string>& values) = 0;
    // The texts of several values of every element the xpath selects, in
    // document order, read in one pass (a long list costs linear time). A
    // name is a child element ("Index": its text, as getString reads it
    // untrimmed) or a child's child ("Translation/X": the text a vector
    // component is read from). entries gets one map per element; names not
    // found are missing from it.
    virtual void getValuesOfEach(const char* xpath, const std::vector<std::string>& names,
                                 std::vector<std::map<std::string, std::string>>& entries) = 0;
    // Calls fn once for every element the xpath selects, in document order,
    // with a document of its own whose root is a copy of that element (the
    // same mode; names as they are here), so that each entry of a long list
    // is read with short XPaths instead of positional ones that cost the
    // list's length each. Stops at the first call that returns false; the
    // result is false then, true otherwise.
    virtual bool forEachElement(const char* xpath, const std::function<bool(IXml& element)>& fn) = 0;

    virtual int getInt(const std::string& prefix, const std::string& path) = 0;
    virtual int getInt(const char* xpath) = 0;
    virtual std::string getString(const std::string& prefix, const std::string& path) = 0;
    virtual std::string getString(const char* xpath) = 0;

    virtual void setContent(const std::string& xpath, const std::string& text) = 0;
    virtual void addNode(const std::string& parentXpath, const std::string& name, const std::string& text) = 0;
    virtual void addAttribute(const std::string& xpath, const std::string& name, const std::string& value) = 0;
    // Inserts a word-wrapped comment just above the node.
    virtual void addComment(const std::string& xpath, const std::string& comment) = 0;

    // The single node matched, serialised (includeNode) or its inner XML.
    virtual std::string getXml(const std::string& xpath, bool includeNode) = 0;

    virtual void capitalizeNames() = 0;
    virtual void lowerCaseNames() = 0;

protected:
    explicit IXml(bool caseInsensitive) : m_caseInsensitive(caseInsensitive) {}

    bool m_caseInsensitive;
};

// A new document object in the given mode; the caller owns it.
IXml* createXml(bool caseInsensitive);

// Splits text at white space into lines of at most width + 1 characters, each
// ended by one blank; a longer word stands alone on its line.
std::vector<std::string> wrapWords(const std::string& text, int width);

}  // namespace xml
}  // namespace trelvo

#endif

// The XPath XML layer over arbitrary bytes in both name modes: queries, edits
// and output on whatever the recovering parser builds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"

using namespace trelvo::xml;

namespace {

// XPaths taken from the input's last line when it has one, else fixed ones.
std::vector<std::string> queries(const std::string& text)
{
    // The fixed set covers elements, attributes, text, namespaces, comments, a numeric result, the
    // document node and a path that often matches nothing.
    std::vector<std::string> out = {"/*",       "//*",  "/*/*[1]", "//@*", "//text()", "count(//*)",
                                    "/*/x",     "//namespace::*", "//*[@Type='A']", "/", "//comment()"};
    // Lets the fuzzer vary the XPath too: "<a/>" followed by a newline and "//b" adds the query
    // "//b". A text ending in a newline adds none. The line still belongs to the text that is
    // parsed, and the query is cut at 200 characters.
    const std::size_t newline = text.rfind('\n');
    if (newline != std::string::npos && newline + 1 < text.size())
        out.push_back(text.substr(newline + 1, 200));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  trelvo::setGlobalLogLevel(2);
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Each name mode gets a document of its own, so the edits made in one pass don't show in the
  // other.
  for (bool caseInsensitive : {true, false}) {
    IXml* xml = createXml(caseInsensitive);
    if (xml->loadFromMemory(text.data(), static_cast<int>(text.size()), caseInsensitive)) {
      // The queries all run before the edits below, on the tree as it was parsed.
      for (const std::string& xpath : queries(text)) {
        xml->getNodeCount(xpath);
        xml->getString(xpath.c_str());
        xml->getFloat("", xpath);
        xml->getInt(xpath.c_str());
        xml->getAttribute(xpath.c_str(), "Type");
        xml->getVector4d(xpath.c_str());
        std::map<std::string, std::string> values;
        xml->getValues(xpath.c_str(), {"X", "Sensor/@Type"}, values);
        xml->getXml(xpath, true);
        xml->getXml(xpath, false);
        std::vector<std::map<std::string, std::string>> entries;
        xml->getValuesOfEach(xpath.c_str(), {"X", "T/Y"}, entries);
        // Each element as a document of its own, entity references included.
        xml->forEachElement(xpath.c_str(), [](IXml& element) {
          element.getString("/*");
          element.getVector3d("/*/*");
          char* copy = nullptr;
          int n = 0;
          element.saveToBuffer(&copy, &n);
          delete[] copy;
          return true;
        });
      }
      // The text holds "&" and "<", which have to be escaped when the document is written.
      xml->setContent("//*[1]", "a & b < c");
      xml->addNode("/*", "Added", "text");
      xml->addAttribute("//*[last()]", "Name", "v");
      xml->addComment("//*[last()]", "a comment that is long enough to wrap over more than one line of text");
      xml->lowerCaseNames();
      xml->capitalizeNames();
      char* out = nullptr;
      int length = 0;
      // Saved last, so the output includes the edits and both renamings.
      xml->saveToBuffer(&out, &length);
      delete[] out;
    }
    delete xml;
  }
  return 0;
}

// Documents whose entity references would expand without bound are refused
// when they are loaded; modest entities keep working.
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace trelvo {
namespace {

// Ten levels, each entity ten references of the one before: 10^10 bytes.
std::string laughs(int levels)
{
    std::string dtd = "<!ENTITY l0 \"lol\">";
    // Level 0 is declared above, so the loop begins at 1. laughs(10) declares l0 to l9, and each
    // level multiplies by ten: l9 stands for 10^9 copies of "lol".
    for (int i = 1; i < levels; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    return dtd;
}

// Growth without nesting: one long entity used many times. With 10000 bytes and 40000 references
// the text comes to 400 MB, so a limit on nesting depth alone would not catch it.
std::string referencedManyTimes(std::size_t entityBytes, int references)
{
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY big \"" + std::string(entityBytes, 'x') +
                      "\">]><r>";
    for (int i = 0; i < references; ++i)
        doc += "&big;";
    return doc + "</r>";
}

// The same growth inside an attribute value, which has to be counted like element text: 2000
// references of 10000 bytes make 20 MB.
std::string attributeReferences(std::size_t entityBytes, int references)
{
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY big \"" + std::string(entityBytes, 'x') +
                      "\">]><r a=\"";
    for (int i = 0; i < references; ++i)
        doc += "&big;";
    return doc + "\"/>";
}

TEST(XmlEntityLimitTest, ExpansionBombsAreRefusedAtLoad)
{
    // The second case declares the nested entities but uses none of them, and must be refused all
    // the same.
    const struct {
        const char* what;
        std::string document;
    } cases[] = {
        {"nested entities, referenced",
         "<?xml version=\"1.0\"?><!DOCTYPE r [" + laughs(10) + "]><TrackingData>&l9;</TrackingData>"},
        {"nested entities, only declared", "<?xml version=\"1.0\"?><!DOCTYPE r [" + laughs(10) + "]><r/>"},
        {"10 KB entity referenced 40000 times (400 KB document)", referencedManyTimes(10000, 40000)},
        {"references in attributes", attributeReferences(10000, 2000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<xml::IXml> doc(xml::createXml(false));
        testing::internal::CaptureStderr();
        // The clock covers the load and both queries, so neither may do the expansion that the
        // refusal is there to avoid.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(doc->loadFromMemory(c.document.data(), static_cast<int>(c.document.size()), false));
        // Nothing is left for XPath to expand.
        EXPECT_EQ("", doc->getString("string(/)"));
        EXPECT_EQ(0, doc->getInt("string-length(/)"));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_LT(seconds, 1.0);
        // The search text stops before the number, so the limit can change without touching this
        // test.
        EXPECT_NE(std::string::npos, log.find("XML document refused: its entity references expand to more than"))
            << log;
    }
}

TEST(XmlEntityLimitTest, ModestEntitiesStillExpand)
{
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY who \"world\"><!ENTITY greet "
                             "\"hello &who;\">]><r><a>&greet;!</a><b x=\"&who;\"/></r>";
    std::unique_ptr<xml::IXml> doc(xml::createXml(false));
    // greet contains who, so one level of nesting must still resolve: "hello " + "world" + "!" is
    // 12 characters. Names are queried as /R/A because this mode capitalises the first letter of
    // each name on load.
    ASSERT_TRUE(doc->loadFromMemory(text.data(), static_cast<int>(text.size()), false));
    EXPECT_EQ("hello world!", doc->getString("/R/A"));
    EXPECT_EQ(12, doc->getInt("string-length(/R/A)"));

    // Just below the limit in total: 2 x 4 MB.
    const std::string large = referencedManyTimes(4000000, 2);
    // The same object is loaded a second time, and the count below must come from the new document
    // alone.
    ASSERT_TRUE(doc->loadFromMemory(large.data(), static_cast<int>(large.size()), false));
    EXPECT_EQ(8000000, doc->getInt("string-length(/R)"));
}

}  // namespace
}  // namespace trelvo

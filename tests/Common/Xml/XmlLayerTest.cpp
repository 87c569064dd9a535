/*
 * Exercises the XML layer through its public interface: loading, XPath queries, editing, saving,
 * building documents and reading embedded binary data. Most tests load a short text into a fresh
 * document with load(), query or edit it, and compare the result directly or through the text that
 * dump() returns. Many run in both name modes: one capitalises the first letter of names in the
 * tree and takes paths as written, the other lowers names and paths alike. Tests that need files
 * use a TempDir, which removes them at the end. Messages on stderr are part of the checked
 * behaviour, so captures are opened just before the call that may print.
 */
#include "Common/Files/FileReader.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Common/Xml/XmlDocument.h"
#include "Common/Xml/XmlLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

using trelvo::Path;
using trelvo::Vector3d;
using trelvo::Vector4d;
using namespace trelvo::xml;

namespace {

// createXml hands over ownership, so the result goes straight into a unique_ptr. The mode is given
// twice, at creation and at load. A failed load is reported but does not stop the caller, which
// goes on with an empty document.
std::unique_ptr<IXml> load(const std::string& text, bool caseInsensitive)
{
    std::unique_ptr<IXml> xml(createXml(caseInsensitive));
    EXPECT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), caseInsensitive)) << text;
    return xml;
}

std::string dump(IXml& xml)
{
    // saveToBuffer allocates the text with new[], so it must be released with delete[]. The length
    // comes from size; nothing here counts on a terminating zero.
    char* text = nullptr;
    int size = -1;
    xml.saveToBuffer(&text, &size);
    std::string out(text, static_cast<std::size_t>(size));
    delete[] text;
    return out;
}

// A private folder for files of one test.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/trelvo-xmltest-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "/tmp";
    }
    ~TempDir()
    {
        // rmdir removes only an empty folder, so the files must go first. Only names obtained
        // through file() are known here; a file created another way would keep the folder alive.
        for (const std::string& file : m_files)
            std::remove(file.c_str());
        rmdir(m_path.c_str());
    }
    // Registers the name for removal and returns the full path, but creates nothing. Removing a
    // file that was never written does no harm, so names of missing files can be asked for too.
    std::string file(const std::string& name)
    {
        m_files.push_back(m_path + "/" + name);
        return m_files.back();
    }
    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that does not exist reads as an empty string, which one test uses to show that a file
    // was not created.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// The two Param names differ only in case, which makes visible whether a value in a query was
// lowered.
const char kTracking[] =
    "<TrackingData><Sensor Type=\"X\">"
    "<Param Name=\"Abc\">upper</Param><Param Name=\"abc\">lower</Param>"
    "</Sensor></TrackingData>";

}  // namespace

TEST(XmlLayer, CaseInsensitiveXPathLowersOutsideSingleQuotes)
{
    struct Case {
        const char* xpath;
        const char* expected;
    } cases[] = {
        {"/TrackingData/Sensor/@Type", "X"},
        {"/trackingdata/SENSOR/@TYPE", "X"},
        {"/TRACKINGDATA/sEnSoR/@tYpE", "X"},
        // Single quotes keep the literal; double quotes are lowered with the rest.
        {"/TrackingData/Sensor/Param[@Name='Abc']", "upper"},
        {"/TrackingData/Sensor/Param[@Name='abc']", "lower"},
        {"/TrackingData/Sensor/Param[@Name=\"Abc\"]", "lower"},
        {"/TrackingData/Sensor/Param[@Name='ABC']", ""},
        {"/TrackingData/Missing", ""},
    };
    // Lowering applies to names in the tree, not to values, so the attribute still reads "X" and
    // both "Abc" and "abc" remain. That is why 'ABC' finds nothing.
    auto xml = load(kTracking, true);
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, xml->getString(c.xpath)) << c.xpath;
    EXPECT_EQ("X", xml->getAttribute("/TRACKINGDATA/Sensor", "TYPE"));
    // The two-argument getters join their parts into one path and lower the result as a whole.
    EXPECT_EQ("X", xml->getString("/TrackingData/", "SENSOR/@Type"));
}

TEST(XmlLayer, NameNormalisationPerMode)
{
    const std::string text =
        "<camera><focalLength x=\"1\">5</focalLength><_hidden/><Sensor/></camera>";
    struct Case {
        bool caseInsensitive;
        const char* xpath;
        int count;
    } cases[] = {
        {false, "/Camera/FocalLength", 1},
        {false, "/camera", 0},
        {false, "/Camera/FocalLength/@X", 1},
        {false, "/Camera/_hidden", 1},
        {false, "/Camera/Sensor", 1},
        {true, "/camera/focallength/@x", 1},
        {true, "/CAMERA/FocalLength", 1},
        {true, "/Camera/_HIDDEN", 1},
    };
    // With the mode off, only the tree is changed: camera becomes Camera and x becomes X, a
    // leading underscore stays, and the query /camera finds nothing because the path is taken as
    // written. With the mode on, both sides are lowered and any spelling matches.
    for (const Case& c : cases) {
        auto xml = load(text, c.caseInsensitive);
        EXPECT_EQ(c.count, xml->getNodeCount(c.xpath)) << c.xpath << " mode " << c.caseInsensitive;
    }
    // Caller text stays lowered in case-insensitive mode, whatever the tree holds.
    auto xml = load(text, true);
    // The tree now has capitals while queries are still lowered, so the two no longer meet.
    // Lowering the names again restores the match.
    xml->capitalizeNames();
    EXPECT_EQ(0, xml->getNodeCount("/Camera/FocalLength"));
    xml->lowerCaseNames();
    EXPECT_EQ(1, xml->getNodeCount("/Camera/FocalLength"));
}

TEST(XmlLayer, TypedGettersReadTheTextOrZero)
{
    auto xml = load(
        "<Root><A>abc</A><B>1.5xyz</B><C> 42 </C><D>  text \n</D><E>-7.25</E>"
        "<Camera/><Camera/><F>2<![CDATA[5]]></F></Root>",
        false);
    struct Case {
        const char* xpath;
        float asFloat;
        int asInt;
        const char* asString;
    } cases[] = {
        {"/Root/Missing", 0.0f, 0, ""},
        {"/Root/A", 0.0f, 0, "abc"},
        {"/Root/B", 1.5f, 1, "1.5xyz"},
        {"/Root/C", 42.0f, 42, "42"},
        {"/Root/D", 0.0f, 0, "text"},
        {"/Root/E", -7.25f, -7, "-7.25"},
        {"/Root/E/text()", -7.25f, -7, "-7.25"},
        {"/Root/F", 25.0f, 25, "25"},
        {"count(/Root/Camera)", 2.0f, 2, "2"},
        {"1 div 4", 0.25f, 0, "0.25"},
        {"string(/Root/A)", 0.0f, 0, ""},  // string results are no result
    };
    // Numbers are read from the start of the text and the rest is ignored: "1.5xyz" gives 1.5,
    // "abc" gives 0. Integers drop the fraction, so -7.25 becomes -7. Text and CDATA are joined
    // before reading, which makes 2 and 5 into 25. XPath results that are numbers are accepted as
    // well.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.asFloat, xml->getFloat(c.xpath)) << c.xpath;
        // The double can be compared with the float from the table because values such as 1.5,
        // 7.25 and 0.25 are exact in both types.
        EXPECT_DOUBLE_EQ(static_cast<double>(c.asFloat), xml->getDouble(c.xpath)) << c.xpath;
        EXPECT_EQ(c.asInt, xml->getInt(c.xpath)) << c.xpath;
        EXPECT_EQ(c.asString, xml->getString(c.xpath)) << c.xpath;
    }
    // Only node sets are counted. count() returns a number, so the node count is 0 although the
    // number is 2; a malformed path gives 0 too.
    EXPECT_EQ(0, xml->getNodeCount("count(/Root/Camera)"));
    EXPECT_EQ(2, xml->getNodeCount("/Root/Camera"));
    EXPECT_EQ(0, xml->getNodeCount("/Root/[bad"));
    EXPECT_EQ(42, xml->getInt("/Root/", "C"));
}

TEST(XmlLayer, VectorsFromNamedChildren)
{
    struct Case {
        const char* text;
        bool caseInsensitive;
        Vector4d expected;
    } cases[] = {
        {"<P><x>1</x><Z>3</Z></P>", false, Vector4d(1, 0, 3, 0)},
        {"<P><x>1</x><Z>3</Z></P>", true, Vector4d(1, 0, 3, 0)},
        {"<P><X>1</X><X>2</X><W>4</W><XY>9</XY><Y/></P>", false, Vector4d(2, 0, 0, 4)},
        {"<P><X>a</X><Y> 5 </Y></P>", true, Vector4d(0, 5, 0, 0)},
        {"<P/>", false, Vector4d(0, 0, 0, 0)},
    };
    // Each component comes from the child of that name. A missing or unreadable child gives 0, the
    // later of two equal names wins (X is 2, not 1), and XY is not taken for X. Lower-case x works
    // in both modes because loading adjusts the names.
    for (const Case& c : cases) {
        auto xml = load(c.text, c.caseInsensitive);
        const Vector4d v4 = xml->getVector4d("/P");
        EXPECT_EQ(c.expected.x, v4.x) << c.text;
        EXPECT_EQ(c.expected.y, v4.y) << c.text;
        EXPECT_EQ(c.expected.z, v4.z) << c.text;
        EXPECT_EQ(c.expected.w, v4.w) << c.text;
        const Vector3d v3 = xml->getVector3d("", "/P");
        EXPECT_TRUE(v3 == Vector3d(c.expected.x, c.expected.y, c.expected.z)) << c.text;
    }
    auto xml = load("<P><X>1</X></P>", false);
    // A path without a node and an expression that yields a number both give the zero vector, not
    // an error.
    EXPECT_TRUE(xml->getVector3d("/Missing") == Vector3d(0, 0, 0));
    EXPECT_TRUE(xml->getVector3d("count(/P)") == Vector3d(0, 0, 0));
}

TEST(XmlLayer, GetValuesFindsChildrenAndTheirAttributes)
{
    const std::string text =
        "<Entry><Threshold>  0.5 \n</Threshold><Sensor Type=\" Fast \"/><Empty/>"
        "<Threshold2/></Entry>";
    const std::vector<std::string> names = {"Threshold", "Sensor/@Type", "Empty", "Absent"};
    for (bool caseInsensitive : {false, true}) {
        auto xml = load(text, caseInsensitive);
        // The map starts with a foreign entry to show that it is emptied once the node is found.
        // Empty and absent children then get no entry at all, so a caller must look a key up
        // before using it.
        std::map<std::string, std::string> values = {{"stale", "x"}};
        xml->getValues("/Entry", names, values);
        const std::map<std::string, std::string> expected = {{"Threshold", "0.5"}, {"Sensor/@Type", "Fast"}};
        EXPECT_EQ(expected, values) << "mode " << caseInsensitive;

        // When the node itself is missing, the map is left as it was, so earlier values or
        // defaults survive.
        std::map<std::string, std::string> untouched = {{"keep", "1"}};
        xml->getValues("/Nothing", names, untouched);
        EXPECT_EQ(1u, untouched.count("keep"));
    }
    // Requested keys keep their spelling in case-insensitive mode.
    auto xml = load(text, true);
    std::map<std::string, std::string> values;
    // The lookup is lowered but the key is not: the result is stored under "THRESHOLD", exactly as
    // asked for.
    xml->getValues("/ENTRY", {"THRESHOLD"}, values);
    ASSERT_EQ(1u, values.count("THRESHOLD"));
    EXPECT_EQ("0.5", values["THRESHOLD"]);
}

// Every entry's values in one pass read as the per-entry getters read them.
TEST(XmlLayer, GetValuesOfEachReadsLikeTheGettersPerEntry)
{
    const std::string text =
        "<A><F><I> 3 </I><T><X>1.5</X><Y>-2</Y><X>7</X></T></F>"
        "<F><T><Z>4</Z></T><I>9</I><I>10</I></F><G/><F/></A>";
    const std::vector<std::string> names = {"I", "T/X", "T/Y", "T/Z"};
    for (bool caseInsensitive : {false, true}) {
        SCOPED_TRACE(caseInsensitive);
        auto xml = load(text, caseInsensitive);
        std::vector<std::map<std::string, std::string>> entries = {{{"stale", "x"}}};
        xml->getValuesOfEach("/A/F", names, entries);
        ASSERT_EQ(3u, entries.size());
        for (int i = 0; i < 3; ++i) {
            // XPath positions start at 1, so entry i of the vector corresponds to /A/F[i + 1].
            const std::string base = "/A/F[" + std::to_string(i + 1) + "]/";
            // A missing key counts as 0, the value the getters give for a missing node. std::stof
            // skips leading blanks, so " 3 " reads as 3.
            auto number = [&](const char* name) {
                const auto it = entries[i].find(name);
                return it == entries[i].end() ? 0.0f : std::stof(it->second);
            };
            EXPECT_EQ(xml->getInt(base, "I"), static_cast<int>(number("I"))) << i;
            const Vector3d v = xml->getVector3d(base, "T");
            EXPECT_TRUE(v == Vector3d(number("T/X"), number("T/Y"), number("T/Z"))) << i;
        }
        // The text keeps its blanks here, unlike getValues, which trims. A caller that compares
        // strings has to allow for that.
        EXPECT_EQ(" 3 ", entries[0]["I"]);
        EXPECT_EQ("7", entries[0]["T/X"]);
        // An element without any of the names still gets its own empty map; otherwise later
        // entries would shift and no longer line up with the elements.
        EXPECT_EQ(0u, entries[2].size());
        // With no match the vector is emptied, where getValues would have left its map alone.
        xml->getValuesOfEach("/Nothing", names, entries);
        EXPECT_TRUE(entries.empty());
    }
}

// Each selected element as a document of its own reads as the element did
// in the whole document, entity references included; false stops the walk.
TEST(XmlLayer, ForEachElementHandsOutCopiesInOrder)
{
    const std::string text = "<!DOCTYPE A [<!ENTITY e \"hello\">]>"
                             "<A><F Name=\"1\"><T>x &e;</T></F><G/><F Name=\"2\"><T>y</T></F><F Name=\"3\"/></A>";
    for (bool caseInsensitive : {false, true}) {
        SCOPED_TRACE(caseInsensitive);
        auto xml = load(text, caseInsensitive);
        std::vector<std::string> seen;
        // Inside the callback the element is the root of its own document, so paths start at /F
        // and not at /A/F.
        EXPECT_TRUE(xml->forEachElement("/A/F", [&](IXml& element) {
            seen.push_back(element.getAttribute("/F", "Name") + ":" + element.getString("/F/T"));
            EXPECT_EQ(1, element.getNodeCount("/F"));
            return true;
        }));
        EXPECT_EQ((std::vector<std::string>{"1:" + xml->getString("/A/F[1]/T"), "2:y", "3:"}), seen);
        // The comparison above would also pass if the entity were lost on both sides, so its text
        // is checked for directly.
        EXPECT_NE(seen[0].find("hello"), std::string::npos) << seen[0];
        int calls = 0;
        // The callback returns true on the first call and false on the second, so the third
        // element must not be visited and the walk reports false.
        EXPECT_FALSE(xml->forEachElement("/A/F", [&](IXml&) { return ++calls < 2; }));
        EXPECT_EQ(2, calls);
        // Without a match the callback does not run, so the false it would return has no effect
        // and the walk counts as complete.
        EXPECT_TRUE(xml->forEachElement("/Nothing", [](IXml&) { return false; }));
        // The document itself is unchanged.
        EXPECT_EQ(3, xml->getNodeCount("/A/F"));
    }
}

TEST(XmlLayer, WrapWordsKeepsLinesWithinWidth)
{
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 10, {}},
        {"  \n\t ", 10, {}},
        {"one two three", 6, {"one ", "two ", "three "}},
        {"one two three", 7, {"one two ", "three "}},
        {" one\ntwo\tthree ", 13, {"one two three "}},
        {"abcdefghijkl x", 5, {"abcdefghijkl ", "x "}},
        {"a b", -4, {"a ", "b "}},
    };
    // Each word is written with a space after it, and that last space is not counted in the width.
    // "one two " therefore fits into 7 but not into 6. A word longer than the width gets a line of
    // its own and is not split, which also covers a negative width: one word per line.
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, wrapWords(c.text, c.width)) << c.text << " / " << c.width;
}

TEST(XmlLayer, AddCommentWrapsAboveTheNode)
{
    std::string comment;
    for (int i = 0; comment.size() < 200; ++i)
        comment += "w" + std::to_string(i) + " ";
    // Cutting at 199 leaves a lone "w", and the added z makes the last word "wz". The text is now
    // 200 characters long and does not end in a space, so the space added by wrapping can be told
    // apart below.
    comment.resize(199);
    comment += "z";

    struct Case {
        const char* xpath;
        int depth;
    } cases[] = {{"/Root", 1}, {"/Root/Child", 2}, {"/Root/Child/Leaf", 3}};
    for (const Case& c : cases) {
        auto xml = load("<Root><Child><Leaf/></Child></Root>", false);
        xml->addComment(c.xpath, comment);
        // The comment must sit before the node as its sibling. For /Root that places it outside
        // the root element, at the top of the document.
        const std::string node = xml->getXml(std::string(c.xpath) + "/preceding-sibling::comment()", true);
        ASSERT_GT(node.size(), 7u) << c.xpath;
        const std::string body = node.substr(4, node.size() - 7);  // inside <!-- -->
        std::istringstream lines(body);
        std::string line;
        int index = 0;
        // The room for text shrinks by four columns per level: 72, 68 and 64 for the three cases.
        const std::size_t width = static_cast<std::size_t>(76 - 4 * c.depth);
        const std::string indent(static_cast<std::size_t>(c.depth) + 1, '\t');
        std::string words;
        while (std::getline(lines, line)) {
            // The first line follows the comment opening directly and has a single tab; the lines
            // after it are indented one level deeper than the node's depth.
            const std::string prefix = index == 0 ? "\t" : indent;
            ASSERT_EQ(prefix, line.substr(0, prefix.size())) << c.xpath << " line " << index;
            const std::string content = line.substr(prefix.size());
            // One more than the width, for the space that ends each line.
            EXPECT_LE(content.size(), width + 1) << c.xpath;
            EXPECT_EQ(' ', content.back());
            words += content;
            ++index;
        }
        EXPECT_GT(index, 2);
        // Joined without their indents, the lines must give back the whole text, so no word was
        // lost, split or repeated.
        EXPECT_EQ(comment + " ", words);
    }

    auto xml = load("<Root/>", false);
    testing::internal::CaptureStderr();
    // Only the blank comment is reported. The call after it has no node to attach to and stays
    // silent, so the captured text holds a single message.
    xml->addComment("/Root", " \n ");
    xml->addComment("/Missing", "text");
    EXPECT_EQ("ERROR: addComment: You have tried to add an empty comment. \n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, xml->getNodeCount("//comment()"));
}

TEST(XmlLayer, EditsChangeTheFirstNode)
{
    auto xml = load("<Root><Item>a</Item><Item>b</Item></Root>", true);
    // Both Item elements match, but only the first is changed; the second must still read "b"
    // below.
    xml->setContent("/ROOT/ITEM", "changed");
    xml->setAttribute("/Root/Item", "Name", "First");
    xml->addAttribute("/Root/Item[2]", "Kind", "Second");
    xml->addNode("/Root", "NewNode", "text");
    xml->addNode("/Root", "EmptyNode", "");
    // Edits on a path without a match do nothing and raise no error.
    xml->setContent("/Nothing", "ignored");
    xml->addNode("/Nothing", "Lost", "x");

    EXPECT_EQ("changed", xml->getString("/Root/Item[1]"));
    EXPECT_EQ("b", xml->getString("/Root/Item[2]"));
    EXPECT_EQ("First", xml->getAttribute("/Root/Item[1]", "name"));
    EXPECT_EQ("Second", xml->getString("/Root/Item[2]/@kind"));
    EXPECT_EQ("text", xml->getString("/Root/newnode"));
    EXPECT_EQ(1, xml->getNodeCount("/root/emptynode"));
    // Names added in case-insensitive mode are lowered.
    EXPECT_NE(std::string::npos, dump(*xml).find("<newnode>text</newnode>"));
    EXPECT_NE(std::string::npos, dump(*xml).find("name=\"First\""));

    // With true the node's own tags are part of the result, with false only its content is. A path
    // that matches two nodes gives an empty string instead of choosing one.
    EXPECT_EQ("<item name=\"First\">changed</item>", xml->getXml("/Root/Item[1]", true));
    EXPECT_EQ("changed", xml->getXml("/Root/Item[1]", false));
    EXPECT_EQ("", xml->getXml("/Root/Item", true));  // two nodes

    // Namespace entries of a node set are no tree nodes: nothing reads or edits them.
    auto spaced = load("<Root xmlns:p=\"urn:p\"><p:Item>v</p:Item></Root>", false);
    const std::string ns = "/Root/namespace::*";
    // Two entries: the declared prefix p and the xml prefix that is in scope in every document.
    EXPECT_EQ(2, spaced->getNodeCount(ns));
    EXPECT_EQ("", spaced->getString(ns.c_str()));
    EXPECT_EQ("", spaced->getAttribute(ns.c_str(), "p"));
    spaced->setContent(ns, "x");
    spaced->addNode(ns, "Child", "x");
    spaced->addComment(ns, "note");
    spaced->setAttribute(ns.c_str(), "A", "1");
    EXPECT_TRUE(spaced->getVector3d(ns.c_str()) == Vector3d(0, 0, 0));
    std::map<std::string, std::string> values;
    spaced->getValues(ns.c_str(), {"Item"}, values);
    EXPECT_TRUE(values.empty());
    // The unchanged text shows that none of the edits above reached the tree.
    EXPECT_EQ("<Root xmlns:p=\"urn:p\"><p:Item>v</p:Item></Root>", spaced->getXml("/Root", true));
}

TEST(XmlLayer, NewDocumentGetsItsRootThroughSlash)
{
    std::unique_ptr<IXml> xml(createXml(false));
    // A new document has no root element yet, and "/" is the way to add it. Elements can be added
    // below it only afterwards.
    xml->addNode("/", "Calibration", "");
    xml->addNode("/Calibration", "Width", "640");
    EXPECT_EQ(640, xml->getInt("/Calibration/Width"));
    const std::string text = dump(*xml);
    EXPECT_NE(std::string::npos, text.find("<?xml version=\"1.0\"?>"));
    EXPECT_NE(std::string::npos, text.find("\n\t<Width>640</Width>\n")) << text;
}

TEST(XmlLayer, ContentTextSurvivesRoundTrip)
{
    const std::vector<std::string> texts = {"a & b < c > d", "&amp; stays", "\"quoted\" 'single'",
                                            "<Tag attr=\"1\"/>", "&#65;"};
    for (const std::string& value : texts) {
        auto xml = load("<Root><Value/></Root>", false);
        // The value is plain text, not markup. "&amp; stays" must read back with its five
        // characters of entity text, and "&#65;" must not turn into A, so each ampersand has to be
        // escaped on writing.
        xml->setContent("/Root/Value", value);
        xml->addNode("/Root", "Added", value);
        xml->setAttribute("/Root/Value", "Attr", value);
        // A path to an attribute can be edited like an element. The added "!" shows that the later
        // text replaced the one set just before.
        xml->setContent("/Root/Value/@Attr", value + "!");
        EXPECT_EQ(value, xml->getString("/Root/Value")) << value;

        auto reloaded = load(dump(*xml), false);
        EXPECT_EQ(value, reloaded->getString("/Root/Value")) << value;
        EXPECT_EQ(value, reloaded->getString("/Root/Added")) << value;
        EXPECT_EQ(value + "!", reloaded->getAttribute("/Root/Value", "Attr")) << value;
    }
}

TEST(XmlLayer, MemoryRecoversWhileFilesMustBeWellFormed)
{
    TempDir dir;
    const std::string broken = "<Root><Open>text</Root>";
    // Text from memory is repaired where possible: the unclosed Open element does not make the
    // load fail. The same text in a file is refused below.
    auto xml = load(broken, false);
    EXPECT_EQ(1, xml->getNodeCount("/Root"));

    const std::string path = dir.file("broken.xml");
    TempDir::write(path, broken);
    testing::internal::CaptureStderr();
    // The failed load also drops the document held before. The object is then without a tree,
    // which differs from a newly created one: even adding a root through "/" has no effect.
    EXPECT_FALSE(xml->loadFromFile(Path::fromUTF8(path.c_str()), false));
    EXPECT_EQ("ERROR: Error: unable to parse file '" + path + "'\n", testing::internal::GetCapturedStderr());
    // No document now: queries find nothing, edits change nothing.
    EXPECT_EQ(0, xml->getNodeCount("/Root"));
    xml->addNode("/", "Root", "");
    EXPECT_EQ(0, xml->getNodeCount("/Root"));
    EXPECT_EQ("", dump(*xml));

    struct Case {
        const char* text;
        int size;
    } failures[] = {{"", 0}, {"<a/>", -1}, {nullptr, 4}};
    for (const Case& c : failures) {
        std::unique_ptr<IXml> other(createXml(true));
        EXPECT_FALSE(other->loadFromMemory(c.text, c.size, true)) << (c.text ? c.text : "null");
    }
    std::unique_ptr<IXml> other(createXml(true));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(other->loadFromFile(Path::fromUTF8(dir.file("missing.xml").c_str()), true));
    // libxml2 takes "-" as standard input, so passing it on would make the load wait for input
    // instead of failing.
    EXPECT_FALSE(other->loadFromFile(Path::fromUTF8("-"), true));
    testing::internal::GetCapturedStderr();
}

TEST(XmlLayer, FilesKeepTheirNamesLiterally)
{
    TempDir dir;
    // libxml2 would read "%41" as "A"; the file names stay as given.
    const std::string path = dir.file("a%41 b.xml");
    // The name that "%41" would turn into. It is registered as well, so the file would be cleaned
    // up if it did appear.
    const std::string unescaped = dir.file("aA b.xml");
    auto xml = load("<root><v>1</v></root>", false);
    ASSERT_TRUE(xml->saveToFile(Path::fromUTF8(path.c_str())));
    // The names were capitalised on load, so the saved file contains Root and V although the input
    // had root and v.
    EXPECT_NE(std::string::npos, TempDir::read(path).find("<Root>\n\t<V>1</V>\n</Root>"));
    EXPECT_EQ("", TempDir::read(unescaped));

    std::unique_ptr<IXml> reread(createXml(true));
    ASSERT_TRUE(reread->loadFromFile(Path::fromUTF8(path.c_str()), true));
    EXPECT_EQ(1, reread->getInt("/ROOT/V"));

    testing::internal::CaptureStderr();
    // The path goes through a regular file as if it were a folder, so opening it fails whatever
    // rights the test runs with.
    EXPECT_FALSE(xml->saveToFile(Path::fromUTF8((path + "/not/a/folder.xml").c_str())));
    EXPECT_EQ("ERROR: Error while writing XML file\n", testing::internal::GetCapturedStderr());
}

TEST(XmlLayer, OutsideXmlIsNotExpandedOrFetched)
{
    TempDir dir;
    const std::string secret = dir.file("secret.txt");
    TempDir::write(secret, "SECRET");
    // The entity names a local file. The file really exists and can be read, so the missing text
    // below shows that it was not loaded, not that it could not be found.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret +
                                 "\">]><r><v>&x;</v></r>";
    const std::string external_dtd = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file://" + secret +
                                     "\"><r><v>plain</v></r>";
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a0 \"lollollollollol\">";
    // Ten levels again, a0 to a9, so the last one stands for 10^9 copies of the first text.
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><r><v>&a9;</v></r>";

    const std::string file = dir.file("external.xml");
    TempDir::write(file, external);

    auto xml = load(external, false);
    EXPECT_EQ(std::string::npos, xml->getString("/R/V").find("SECRET"));
    EXPECT_EQ(std::string::npos, dump(*xml).find("SECRET"));
    std::unique_ptr<IXml> fromFile(createXml(false));
    // Files are parsed more strictly, so refusing the document is accepted too. If it loads, the
    // text must not contain the file's content.
    if (fromFile->loadFromFile(Path::fromUTF8(file.c_str()), false)) {
        EXPECT_EQ(std::string::npos, fromFile->getString("/R/V").find("SECRET"));
    }

    xml = load(external_dtd, false);
    // The reference to the outside DTD is passed over, and the document's own content stays
    // readable.
    EXPECT_EQ("plain", xml->getString("/R/V"));

    // Internal entities are resolved when text is read, but never beyond the bound.
    std::unique_ptr<IXml> bomb(createXml(false));
    if (bomb->loadFromMemory(laughs.data(), static_cast<int>(laughs.size()), false)) {
        // Both ways of reading text are held to the same bound, as each could expand the entity on
        // its own.
        EXPECT_LE(bomb->getString("/R/V").size(), 10000000u);
        std::map<std::string, std::string> values;
        bomb->getValues("/R", {"V"}, values);
        EXPECT_LE(values["V"].size(), 10000000u);
    }
    auto simple = load("<!DOCTYPE r [<!ENTITY who \"world\">]><r><v>hello &who;</v></r>", false);
    EXPECT_EQ("hello world", simple->getString("/R/V"));
}

TEST(XmlLayer, DocumentBuilderWritesOwnedNodes)
{
    TempDir dir;
    struct Case {
        bool formatted;
        const char* expected;
    } cases[] = {
        {true, "<Header Version=\"2\">\n\t<Url>http://x/?a=1&amp;b=&lt;2&gt;</Url>\n\t<Size/>\n</Header>"},
        {false, "<Header Version=\"2\"><Url>http://x/?a=1&amp;b=&lt;2&gt;</Url><Size/></Header>"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.formatted ? "formatted.xml" : "plain.xml");
        {
            // The document takes over the root node, and the root its children, so nothing is
            // deleted here. The block ends the document before the file is read back.
            IXmlDocument document;
            IXmlNode* root = new IXmlNode("Header");
            root->setAttribute("Version", "1");
            // Setting the same name again replaces the value; the expected text has Version once,
            // with 2.
            root->setAttribute("Version", "2");
            IXmlNode* url = new IXmlNode("Url");
            url->setContent("http://x/?a=1&b=<2>");
            root->addChild(url);
            root->addChild(new IXmlNode("Size"));
            // Adding a child a second time must be ignored, or the node would be written twice and
            // freed twice. Adding the root to itself would make the tree endless.
            root->addChild(url);   // already owned: ignored
            root->addChild(root);  // itself: ignored
            document.setRootNode(root);
            document.setRootNode(new IXmlNode("Second"));  // once per document
            EXPECT_TRUE(document.save(Path::fromUTF8(path.c_str()), c.formatted));
            EXPECT_FALSE(document.save(Path::fromUTF8((path + "/x/y.xml").c_str()), c.formatted));
        }
        const std::string text = TempDir::read(path);
        // The declaration must be the very first text in the file, with the encoding named.
        EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << text;
        EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
        auto xml = load(text, false);
        EXPECT_EQ("http://x/?a=1&b=<2>", xml->getString("/Header/Url"));
    }

    // Content set on a node replaces (and frees) the children it owned.
    IXmlNode parent("Parent");
    parent.addChild(new IXmlNode("Child"));
    parent.setContent("text");
    parent.addChild(new IXmlNode("Later"));
}

TEST(XmlLayer, LibraryStateIsCountedPerUser)
{
    // Counts are taken relative to this value, since other users of the library may already exist
    // in the process.
    const int before = getXmlLibraryUseCount();
    {
        std::unique_ptr<IXml> a(createXml(false));
        IXmlDocument document;
        // The loaded-document type and the builder type each hold one use for their lifetime; the
        // explicit XmlLibraryUse below makes three.
        EXPECT_EQ(before + 2, getXmlLibraryUseCount());
        XmlLibraryUse sdk;
        EXPECT_EQ(before + 3, getXmlLibraryUseCount());
    }
    EXPECT_EQ(before, getXmlLibraryUseCount());
    // The state comes back for the next user after a full release.
    auto xml = load(kTracking, true);
    EXPECT_EQ("X", xml->getString("/trackingdata/sensor/@type"));
    xml.reset();

    // Threads whose uses come and go while the owner (as an SDK object does)
    // holds one across their lifetime.
    std::unique_ptr<XmlLibraryUse> owner(new XmlLibraryUse);
    std::vector<std::thread> threads;
    // Sized before the threads start and written at a separate index by each, so it needs no lock.
    // It is read only after all threads are joined.
    std::vector<int> answers(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &answers] {
            for (int i = 0; i < 50; ++i) {
                // Even threads ignore case, odd ones do not. A and B are capitals already, so the
                // same path works in both modes.
                std::unique_ptr<IXml> own(createXml(t % 2 == 0));
                const std::string text = "<A><B>" + std::to_string(i) + "</B></A>";
                own->loadFromMemory(text.data(), static_cast<int>(text.size()), t % 2 == 0);
                if (own->getInt("/A/B") == i)
                    ++answers[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(4, 50), answers);
    EXPECT_EQ(before + 1, getXmlLibraryUseCount());
    owner.reset();
    EXPECT_EQ(before, getXmlLibraryUseCount());
}

TEST(XmlLayer, Base64PayloadsAndFileReferences)
{
    TempDir dir;
    std::string bytes;
    // 37 is odd, so the 150 bytes are all different, with zeros and values above 127 among them.
    // They encode to 200 characters without padding, since 150 is divisible by 3.
    for (int i = 0; i < 150; ++i)
        bytes += static_cast<char>((i * 37) & 0xFF);
    std::string current;  // lines of 64
    trelvo::common::base64Encode(bytes.data(), bytes.size(), current, false);
    std::string single;
    trelvo::common::base64Encode(bytes.data(), bytes.size(), single, true);
    std::string old;  // the older writer broke lines after 80 characters
    // The 200 characters become lines of 80, 80 and 40.
    for (std::size_t i = 0; i < single.size(); i += 80)
        old += single.substr(i, 80) + "\n";
    const std::string payloadFile = dir.file("payload.bin");
    TempDir::write(payloadFile, "FILE");
    // Keeps the trailing slash, so the file name can be appended directly. The table stores a
    // pointer into this string, which must therefore outlive the loop.
    const std::string base = payloadFile.substr(0, payloadFile.rfind('/') + 1);

    struct Case {
        const char* name;
        std::string element;
        const char* basePath;
        bool readable;
        std::string expected;
        bool warning;
    } cases[] = {
        {"short", "<Data Type=\"base64Binary\">QUJD</Data>", "", true, "ABC", false},
        {"64-column lines", "<Data Type=\"base64Binary\">\n" + current + "</Data>", "", true, bytes, false},
        {"single line", "<Data Type=\"base64Binary\">" + single + "</Data>", "", true, bytes, false},
        {"80-column lines", "<Data Type=\"base64Binary\">" + old + "</Data>", "", true, bytes, true},
        {"empty payload", "<Data Type=\"base64Binary\"></Data>", "", false, "", false},
        {"not base64", "<Data Type=\"base64Binary\">!!!!</Data>", "", false, "", false},
        {"file beside base", "<Data>payload.bin</Data>", base.c_str(), true, "FILE", false},
        {"file as written", "<Data>" + payloadFile + "</Data>", "/nonexistent/", true, "FILE", false},
        {"type is case-sensitive", "<Data Type=\"Base64Binary\">payload.bin</Data>", base.c_str(), true, "FILE",
         false},
        {"missing file", "<Data>missing.bin</Data>", base.c_str(), false, "", false},
    };
    for (const Case& c : cases) {
        // Only the exact type "base64Binary" means embedded data; any other content is taken as a
        // file name, tried beside the base path and also as written. The attribute value keeps its
        // case even though names are lowered, so "Base64Binary" leads to the file.
        auto xml = load("<Root>" + c.element + "</Root>", true);
        testing::internal::CaptureStderr();
        trelvo::RefCountedPtr<trelvo::IFileReader> reader =
            trelvo::xml::readBase64Binary(*xml, "/Root/Data", Path::fromUTF8(c.basePath));
        const std::string log = testing::internal::GetCapturedStderr();
        // Just the 80-column layout triggers the message, and its data must still decode to the
        // same bytes. An empty or undecodable payload stays silent and is seen only in the reader.
        EXPECT_EQ(c.warning ? "Warning: Detected old Base64 encoding, using compatiblity workaround\n" : "", log)
            << c.name;
        // A null reader and one that is not open both count as unreadable, so callers have to test
        // for both.
        const bool readable = reader && reader->isOpen();
        ASSERT_EQ(c.readable, readable) << c.name;
        if (!readable)
            continue;
        std::string content(static_cast<std::size_t>(reader->getSize()), '\0');
        EXPECT_EQ(content.size(), reader->read(&content[0], static_cast<unsigned>(content.size()))) << c.name;
        EXPECT_EQ(c.expected, content) << c.name;
    }
}

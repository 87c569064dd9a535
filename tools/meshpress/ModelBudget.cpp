/*
 * Judges a model by counting what its text declares, without building any mesh data.
 * checkModelBudget picks the route by file extension. COLLADA text runs through TagScanner and
 * attribute into a flat list of DaeNode, whose graph is then walked for cycles, depth and expanded
 * size. OBJ text runs through forEachLine, and the MTL files it names go through countMtl. Either
 * route hands back a BudgetCheck whose problem holds the first broken rule found, and no state is
 * kept between calls.
 */
#include "tools/meshpress/ModelBudget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace meshpress {

namespace {

// Values declared by a COLLADA "count" attribute; beyond it an importer
// would reserve gigabytes for a few bytes of text.
const unsigned long long kMaxDeclaredCount = 1ull << 24;

// Maps only A to Z, so the bytes of UTF-8 letters pass unchanged and the result does not depend on
// the locale.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// False for anything but a readable regular file (a folder opens as a
// stream on Linux but cannot be read).
bool readFile(const std::string& path, std::string& out)
{
    std::error_code error;
    // A path holding a NUL would be cut short at that byte by system calls that take C strings, so
    // another file could be opened than the one named.
    if (path.find('\0') != std::string::npos || !std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    // An empty file sets the fail bit of text, not of in, so it still counts as read and gives an
    // empty string.
    text << in.rdbuf();
    if (in.bad())
        return false;
    out = text.str();
    return true;
}

std::string quoted(const std::string& s)
{
    // Keeps messages short when a file holds huge names: a name of 100 bytes shows its first 80
    // followed by three dots.
    return "\"" + (s.size() > 80 ? s.substr(0, 80) + "..." : s) + "\"";
}

// ---- COLLADA ------------------------------------------------------------

struct Tag {
    std::string name;  // without a namespace prefix
    // Points into the scanned text itself, so a Tag must not be used after that text is gone; name
    // is a copy.
    const char* attributes = nullptr;
    std::size_t attributesLength = 0;
    bool end = false;
    bool selfClosing = false;
};

// The value of attribute `name` in the tag's attribute text, or false.
bool attribute(const Tag& tag, const char* name, std::string& value)
{
    const std::size_t n = std::strlen(name);
    const char* p = tag.attributes;
    const char* e = p + tag.attributesLength;
    while (p < e) {
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '/'))
            ++p;
        const char* keyStart = p;
        while (p < e && *p != '=' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        const std::size_t keyLength = static_cast<std::size_t>(p - keyStart);
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        // A key with no '=' is dropped and the scan goes on at the next one: in a b="1" the key a
        // is passed over and b is read.
        if (p >= e || *p != '=') {
            if (p == keyStart)
                ++p;
            continue;
        }
        ++p;
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        // An unquoted value is not accepted. The scan resumes on it as if it were a key, so in a=b
        // c="1" both a and b are dropped and c is still found.
        if (p >= e || (*p != '"' && *p != '\''))
            continue;
        const char quote = *p++;
        const char* valueStart = p;
        while (p < e && *p != quote)
            ++p;
        if (keyLength == n && std::memcmp(keyStart, name, n) == 0) {
            value.assign(valueStart, static_cast<std::size_t>(p - valueStart));
            return true;
        }
        // Steps over the closing quote, which would otherwise become the first character of the
        // next key.
        if (p < e)
            ++p;
    }
    return false;
}

// Walks the tags of an XML text; comments, CDATA, processing instructions
// and declarations are passed over.
class TagScanner {
public:
    // Keeps pointers to the caller's buffer without copying it; the text needs no terminating NUL,
    // since reads are bounded by e.
    TagScanner(const char* data, std::size_t size) : p(data), e(data + size) {}

    bool next(Tag& tag)
    {
        for (;;) {
            // When no '<' is left p becomes null, so next must not be called again once it has
            // returned false.
            p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(e - p)));
            if (!p)
                return false;
            // The comment and CDATA tests must come before the plain "<!" test, which matches both
            // openers and would stop at the first '>' inside them.
            if (startsWith("<!--")) {
                skipPast("-->");
                continue;
            }
            if (startsWith("<![CDATA[")) {
                skipPast("]]>");
                continue;
            }
            if (startsWith("<?")) {
                skipPast("?>");
                continue;
            }
            if (startsWith("<!")) {
                skipDeclaration();
                continue;
            }
            ++p;
            // The caller reuses one Tag for the whole text, so the end and selfClosing flags of
            // the previous tag have to be cleared here.
            tag = Tag();
            if (p < e && *p == '/') {
                tag.end = true;
                ++p;
            }
            const char* nameStart = p;
            while (p < e && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '>' && *p != '/')
                ++p;
            tag.name.assign(nameStart, static_cast<std::size_t>(p - nameStart));
            const std::size_t colon = tag.name.rfind(':');
            // Drops the namespace prefix, so "dae:node" and "node" compare equal in the checks.
            if (colon != std::string::npos)
                tag.name.erase(0, colon + 1);
            const char* attributesStart = p;
            char quote = 0;
            // A '>' inside a quoted value does not end the tag: name="a>b" stays whole. A quote
            // that is never closed makes the tag run to the end of the text.
            while (p < e && (quote || *p != '>')) {
                if (quote && *p == quote)
                    quote = 0;
                else if (!quote && (*p == '"' || *p == '\''))
                    quote = *p;
                ++p;
            }
            tag.attributes = attributesStart;
            tag.attributesLength = static_cast<std::size_t>(p - attributesStart);
            // The length test matters for a tag with no attribute text: in "</>" the character
            // before p is the slash of the end tag, not a self-closing one.
            tag.selfClosing = p > attributesStart && p[-1] == '/';
            if (p < e)
                ++p;
            return true;
        }
    }

private:
    bool startsWith(const char* text) const
    {
        const std::size_t n = std::strlen(text);
        // The length is compared first so that memcmp cannot read beyond e near the end of the
        // text.
        return static_cast<std::size_t>(e - p) >= n && std::memcmp(p, text, n) == 0;
    }
    void skipPast(const char* text)
    {
        const std::size_t n = std::strlen(text);
        const char* q = p + 1;
        while (q + n <= e && std::memcmp(q, text, n) != 0)
            ++q;
        // Without a terminator the rest of the text is consumed, so the next search finds nothing
        // and the scan ends.
        p = q + n <= e ? q + n : e;
    }
    void skipDeclaration()
    {
        int brackets = 0;
        ++p;
        // A DOCTYPE may hold further declarations between brackets, each with its own '>'. Only a
        // '>' outside all brackets ends the skip.
        while (p < e && (brackets > 0 || *p != '>')) {
            if (*p == '[')
                ++brackets;
            else if (*p == ']' && brackets > 0)
                --brackets;
            ++p;
        }
        if (p < e)
            ++p;
    }

    const char* p;
    const char* e;
};

// Nodes refer to each other by index into the node list, since pointers would break when the
// vector grows. Instance targets stay as ids until the scan is over, because an id may be declared
// after its use.
struct DaeNode {
    std::string id;
    std::string name;
    bool topLevel = false;
    std::vector<int> children;        // nested nodes
    std::vector<std::string> instances;  // instance_node targets (ids)
};

// Keeps node counts from overflowing, because instancing can multiply them at each level: 64
// levels that each instance the next one twice would exceed 64 bits. Both operands are at most
// cap, so with a cap of 65537, 40000 + 40000 gives 65537.
unsigned long long saturatingAdd(unsigned long long a, unsigned long long b, unsigned long long cap)
{
    return a + b > cap ? cap : a + b;
}

std::string nodeLabel(const DaeNode& node)
{
    return quoted(!node.id.empty() ? node.id : node.name);
}

}  // namespace

BudgetCheck checkColladaText(const char* data, std::size_t size, const ModelBudget& budget)
{
    BudgetCheck check;
    std::vector<DaeNode> nodes;
    std::vector<int> open;  // nodes whose element is open
    unsigned long long depth = 0, materials = 0, images = 0, floats = 0;
    // With the default node depth of 1024 this is 2112, so a full chain of nodes still leaves 1088
    // levels for the other elements around and inside it.
    const unsigned long long maxElementDepth = 2 * budget.maxNodeDepth + 64;
    TagScanner scanner(data, size);
    Tag tag;
    std::string value;
    while (scanner.next(tag)) {
        if (tag.end) {
            // An end tag lowers the depth whatever its name is, and a surplus one at depth 0 is
            // ignored, so the counter cannot wrap.
            if (depth > 0)
                --depth;
            if (tag.name == "node" && !open.empty())
                open.pop_back();
            continue;
        }
        // A self-closing element has no end tag to lower the depth again, so it must not raise it.
        if (!tag.selfClosing && ++depth > maxElementDepth) {
            check.problem = "its elements are nested more than " + std::to_string(maxElementDepth) + " deep";
            return check;
        }
        if (attribute(tag, "count", value)) {
            // Text that is no number counts as 0. A number too large for the type gives the
            // largest value and "-1" wraps to it, so both are refused by the limit below.
            const unsigned long long count = std::strtoull(value.c_str(), nullptr, 10);
            if (count > kMaxDeclaredCount) {
                check.problem = "its element <" + tag.name + "> declares a count of " + value + ", above " +
                                std::to_string(kMaxDeclaredCount);
                return check;
            }
            if (tag.name == "float_array")
                floats += count;
        }
        if (tag.name == "node") {
            DaeNode node;
            attribute(tag, "id", node.id);
            attribute(tag, "name", node.name);
            node.topLevel = open.empty();
            const int index = static_cast<int>(nodes.size());
            // The parent is the innermost open node; other elements in between do not matter.
            if (!open.empty())
                nodes[static_cast<std::size_t>(open.back())].children.push_back(index);
            nodes.push_back(node);
            // A self-closing node gets no end tag. If it were opened, the siblings after it would
            // be recorded as its children.
            if (!tag.selfClosing)
                open.push_back(index);
            if (open.size() > budget.maxNodeDepth) {
                check.problem = "its nodes are nested more than " + std::to_string(budget.maxNodeDepth) +
                                " deep, the most a model may have";
                return check;
            }
        } else if (tag.name == "instance_node") {
            // Only references within the same document count: "#wheel" is stored as "wheel", while
            // a URL that does not start with '#' adds nothing to the graph.
            if (!open.empty() && attribute(tag, "url", value) && !value.empty() && value[0] == '#')
                nodes[static_cast<std::size_t>(open.back())].instances.push_back(value.substr(1));
        } else if (tag.name == "material") {
            ++materials;
        } else if (tag.name == "image") {
            ++images;
        }
    }
    if (materials > budget.maxMaterials) {
        check.problem = "it holds " + std::to_string(materials) + " materials, more than the " +
                        std::to_string(budget.maxMaterials) + " a model may have";
        return check;
    }
    if (images > budget.maxTextures) {
        check.problem = "it holds " + std::to_string(images) + " images, more than the " +
                        std::to_string(budget.maxTextures) + " textures a model may have";
        return check;
    }
    // The division rounds down: with the default limit of 4194304, 12582914 values still pass and
    // 12582915 are refused.
    if (floats / 3 > budget.maxVertices) {
        check.problem = "it holds " + std::to_string(floats) + " float values, more than the " +
                        std::to_string(budget.maxVertices) + " vertices a model may have";
        return check;
    }

    // The node graph: nested nodes and instanced nodes are children. Each
    // node's depth and expanded count is worked out once, without recursion.
    std::unordered_map<std::string, int> byId;
    // When two nodes share an id, emplace keeps the first, so references lead to the earlier node.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].id.empty())
            byId.emplace(nodes[i].id, static_cast<int>(i));
    std::vector<std::vector<int>> edges(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        edges[i] = nodes[i].children;
        for (const std::string& target : nodes[i].instances) {
            auto it = byId.find(target);
            // A target that no node declares adds no edge and is not reported here.
            if (it != byId.end())
                edges[i].push_back(it->second);
        }
    }
    // One above the limit, so a capped total still differs from a model that holds exactly
    // maxNodes.
    const unsigned long long countCap = budget.maxNodes + 1;
    // ACTIVE marks the nodes on the current path. Meeting one again closes a cycle, while meeting
    // a DONE node only means that it is shared, and its stored depth and count are reused.
    enum { UNSEEN, ACTIVE, DONE };
    std::vector<char> state(nodes.size(), UNSEEN);
    std::vector<unsigned long long> nodeDepth(nodes.size(), 0), nodeCount(nodes.size(), 0);
    std::vector<std::pair<int, std::size_t>> stack;
    unsigned long long total = 0, deepest = 0;
    for (std::size_t root = 0; root < nodes.size(); ++root) {
        if (state[root] == UNSEEN) {
            stack.emplace_back(static_cast<int>(root), 0);
            state[root] = ACTIVE;
            while (!stack.empty()) {
                const int n = stack.back().first;
                std::size_t& next = stack.back().second;
                if (next < edges[static_cast<std::size_t>(n)].size()) {
                    // The index is advanced before the push below: emplace_back may move the
                    // stack's storage, after which the reference next is no longer valid. The
                    // continue fetches it afresh.
                    const int child = edges[static_cast<std::size_t>(n)][next++];
                    if (state[static_cast<std::size_t>(child)] == ACTIVE) {
                        check.problem = "its node " + nodeLabel(nodes[static_cast<std::size_t>(child)]) +
                                        " contains itself (through node " + nodeLabel(nodes[static_cast<std::size_t>(n)]) +
                                        "): the node graph has a cycle";
                        return check;
                    }
                    if (state[static_cast<std::size_t>(child)] == UNSEEN) {
                        state[static_cast<std::size_t>(child)] = ACTIVE;
                        stack.emplace_back(child, 0);
                    }
                    continue;
                }
                // Reached once all children are DONE. A leaf gets depth 1 and count 1; a node that
                // instances the same leaf twice has two edges to it and gets depth 2 and count 3.
                unsigned long long d = 0, c = 1;
                for (int child : edges[static_cast<std::size_t>(n)]) {
                    d = std::max(d, nodeDepth[static_cast<std::size_t>(child)]);
                    c = saturatingAdd(c, nodeCount[static_cast<std::size_t>(child)], countCap);
                }
                nodeDepth[static_cast<std::size_t>(n)] = d + 1;
                nodeCount[static_cast<std::size_t>(n)] = c;
                state[static_cast<std::size_t>(n)] = DONE;
                stack.pop_back();
            }
        }
        // Nested nodes are already included in their parents, so only top-level ones are added.
        // This stands outside the UNSEEN test because a top-level node may have been finished
        // earlier as an instance target, and it still counts by itself.
        if (nodes[root].topLevel) {
            total = saturatingAdd(total, nodeCount[root], countCap);
            deepest = std::max(deepest, nodeDepth[root]);
        }
    }
    // The scan limited only written nesting; this depth also follows instance references, which
    // can chain shallow nodes into a deep tree.
    if (deepest > budget.maxNodeDepth) {
        check.problem = "its nodes are nested " + std::to_string(deepest) + " deep, more than the " +
                        std::to_string(budget.maxNodeDepth) + " a model may have";
        return check;
    }
    if (total > budget.maxNodes) {
        // The total is capped, so the message cannot give the real number.
        check.problem = "it expands to more than " + std::to_string(budget.maxNodes) + " nodes";
        return check;
    }
    return check;
}

// ---- OBJ and MTL ----------------------------------------------------------

namespace {

struct MtlCounts {
    bool found = false;
    unsigned long long materials = 0;
    unsigned long long textures = 0;
    // Line of a statement that stands before the first material (0: none);
    // the importer cannot take such a file.
    unsigned long long orphanLine = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Ends a statement for the importer: a NUL or a carriage return splits a
// line as a line feed does.
bool isLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0' || c == '\f';
}

// Calls f(statement start, statement end, line number) for every statement,
// leading blanks skipped; lines are counted by their line feeds.
template <class F>
void forEachLine(const char* data, std::size_t size, F f)
{
    const char* p = data;
    const char* e = data + size;
    unsigned long long line = 1;
    while (p < e) {
        const char* lineEnd = p;
        while (lineEnd < e && !isLineEnd(*lineEnd))
            ++lineEnd;
        const char* q = p;
        while (q < lineEnd && isBlank(*q))
            ++q;
        // Blank lines are passed on too, with start equal to end, so f must check the length
        // before it reads a character.
        f(q, lineEnd, line);
        // A "\r\n" pair ends two statements, the second one empty, but raises the line number
        // once.
        if (lineEnd < e && *lineEnd == '\n')
            ++line;
        p = lineEnd + 1;
    }
}

// Needs a blank after the word, so "newmtlx" does not match, nor does a bare "newmtl" at the end
// of its statement.
bool keyword(const char* p, const char* e, const char* word)
{
    const std::size_t n = std::strlen(word);
    return static_cast<std::size_t>(e - p) > n && std::memcmp(p, word, n) == 0 && isBlank(p[n]);
}

MtlCounts countMtl(const std::string& path)
{
    MtlCounts counts;
    std::string text;
    if (!readFile(path, text))
        return counts;
    counts.found = true;
    // A UTF-8 byte order mark is no statement.
    const std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    forEachLine(text.data() + start, text.size() - start, [&](const char* p, const char* e, unsigned long long line) {
        if (keyword(p, e, "newmtl")) {
            ++counts.materials;
            return;
        }
        // Keeps only the first such line. Empty statements and '#' comments may stand before the
        // first newmtl.
        if (p < e && *p != '#' && !counts.materials && !counts.orphanLine)
            counts.orphanLine = line;
        // Any statement with the prefix map_ and more text after it counts as one texture, such as
        // "map_Kd a.png". The comparison is case-sensitive.
        if (keyword(p, e, "bump") || keyword(p, e, "disp") || keyword(p, e, "decal") || keyword(p, e, "refl") ||
            keyword(p, e, "norm") || (e - p > 4 && std::memcmp(p, "map_", 4) == 0))
            ++counts.textures;
    });
    return counts;
}

// Blanks inside the text survive, so a library name such as "my file.mtl" stays one name.
std::string trimmed(const char* p, const char* e)
{
    while (p < e && isBlank(*p))
        ++p;
    while (e > p && isBlank(e[-1]))
        --e;
    return std::string(p, static_cast<std::size_t>(e - p));
}

}  // namespace

BudgetCheck checkObjText(const char* data, std::size_t size, const std::string& folder, const std::string& defaultMtl,
                         const ModelBudget& budget)
{
    BudgetCheck check;
    unsigned long long positions = 0, groups = 0, materials = 0, textures = 0;
    std::map<std::string, MtlCounts> libraries;
    std::vector<std::string> libraryNames;
    forEachLine(data, size, [&](const char* p, const char* e, unsigned long long) {
        // The blank after the letter keeps "vn" and "vt" lines out of the position count.
        if (e - p >= 2 && p[0] == 'v' && isBlank(p[1]))
            ++positions;
        else if (e - p >= 2 && (p[0] == 'g' || p[0] == 'o') && isBlank(p[1]))
            ++groups;
        else if (keyword(p, e, "mtllib"))
            libraryNames.push_back(trimmed(p + 6, e));
    });
    for (const std::string& name : libraryNames) {
        if (name.empty())
            continue;
        const std::string path = !name.empty() && name[0] == '/' ? name : folder + name;
        // Each path is read and warned about once, but its counts are added for every mtllib line:
        // two lines naming a file with 3000 materials give 6000, above the default limit.
        auto it = libraries.find(path);
        if (it == libraries.end()) {
            it = libraries.emplace(path, countMtl(path)).first;
            if (!it->second.found) {
                std::string warning = "the material file " + quoted(name) + " named by the model is missing";
                // The default file is not tried when it is the very path that has just failed.
                if (!defaultMtl.empty() && defaultMtl != path) {
                    MtlCounts fallback = countMtl(defaultMtl);
                    if (fallback.found) {
                        // Stored under the missing path, so later mtllib lines with that name use
                        // the fallback's counts as well.
                        it->second = fallback;
                        warning += ", " + quoted(defaultMtl) + " is read instead";
                    }
                }
                if (!it->second.found)
                    warning += ": its materials' colours and textures are lost";
                check.warnings.push_back(warning);
            }
        }
        materials += it->second.materials;
        textures += it->second.textures;
        if (it->second.orphanLine && check.problem.empty())
            check.problem = "its material file " + quoted(name) + " has a statement on line " +
                            std::to_string(it->second.orphanLine) + ", before its first newmtl";
    }
    // Returned only after the loop, so the warnings about all named libraries are already
    // collected.
    if (!check.problem.empty())
        return check;
    if (positions > budget.maxVertices)
        check.problem = "it holds " + std::to_string(positions) + " positions, more than the " +
                        std::to_string(budget.maxVertices) + " vertices a model may have";
    else if (groups > budget.maxNodes)
        check.problem = "it holds " + std::to_string(groups) + " groups and objects, more than the " +
                        std::to_string(budget.maxNodes) + " nodes a model may have";
    else if (materials > budget.maxMaterials)
        check.problem = "its material files hold " + std::to_string(materials) + " materials, more than the " +
                        std::to_string(budget.maxMaterials) + " a model may have";
    else if (textures > budget.maxTextures)
        check.problem = "its material files name " + std::to_string(textures) + " texture maps, more than the " +
                        std::to_string(budget.maxTextures) + " a model may have";
    return check;
}

BudgetCheck checkModelBudget(const std::string& modelPath, const ModelBudget& budget)
{
    const std::size_t dot = modelPath.rfind('.');
    const std::size_t slash = modelPath.rfind('/');
    // A dot before the last slash belongs to a folder: "models.v2/car" has no extension.
    const std::string extension =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : lower(modelPath.substr(dot + 1));
    if (extension != "dae" && extension != "obj")
        return BudgetCheck();
    std::string text;
    if (!readFile(modelPath, text))
        return BudgetCheck();
    if (extension == "dae")
        return checkColladaText(text.data(), text.size(), budget);
    const std::string folder = slash == std::string::npos ? "" : modelPath.substr(0, slash + 1);
    // An extension was found, so dot is a valid position here: "models/car.obj" gives the folder
    // "models/" and the default "models/car.mtl".
    const std::string defaultMtl = modelPath.substr(0, dot) + ".mtl";
    return checkObjText(text.data(), text.size(), folder, defaultMtl, budget);
}

}  // namespace meshpress

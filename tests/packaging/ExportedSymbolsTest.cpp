// The shared library exports its public API and nothing else: every defined
// dynamic symbol of libTrelvoSDK.so must belong to a class or function that the
// sources mark for export (TRELVO_API, or the JNI and Unity export macros for
// plain-named entry points). The marked names are read from the sources
// themselves, so new public declarations need no change here.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Compares two lists: the names marked for export in the sources, and the symbols nm reports for
// the built library. scanSources() tokenizes each source file and collect() gathers its marked
// names into PublicNames. definedDynamicSymbols() reads the library, and demangle() and entityOf()
// reduce each symbol to a qualified name that isPublic() can look up. The ExportedSymbols fixture
// computes both lists once for its tests, while the helper tests check the parsing on fixed text.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Compared with whole tokens. Macros are not expanded, so a marker counts only where it is spelled
// out.
const char* const kExportMarkers[] = {"TRELVO_API", "JNIEXPORT", "UNITY_INTERFACE_EXPORT"};

bool isExportMarker(const std::string& token)
{
    for (const char* m : kExportMarkers)
        if (token == m)
            return true;
    return false;
}

// Names the sources mark for export.
struct PublicNames {
    std::set<std::string> classes;    // qualified, e.g. "trelvo::Path"
    std::set<std::string> functions;  // qualified, e.g. "trelvo::stlcompat::operator=="
    std::set<std::string> cNames;     // plain names of extern "C" entry points
};

// ---- A small C++ tokenizer: identifiers, "::", strings, single punctuation.

std::vector<std::string> tokenize(const std::string& text)
{
    // One pass over the text. Whitespace, comments and preprocessor lines yield no token.
    std::vector<std::string> tokens;
    const size_t n = text.size();
    size_t i = 0;
    // True until the first other character of a line, so that "#" starts a directive only there.
    bool lineStart = true;
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {  // preprocessor line, with continuations
            // A backslash before the newline continues the directive, so both are stepped over and
            // a macro body of several lines yields no tokens. The final newline is left for the
            // main loop, which sets lineStart again.
            while (i < n && text[i] != '\n') {
                if (text[i] == '\\' && i + 1 < n && text[i + 1] == '\n')
                    ++i;
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // An unterminated comment takes the rest of the text.
            i = end == std::string::npos ? n : end + 2;
            continue;
        }
        if (c == 'R' && i + 1 < n && text[i + 1] == '"') {  // raw string literal
            const size_t open = text.find('(', i + 2);
            if (open == std::string::npos)
                break;
            // The delimiter between the quote and "(" is part of the end mark: R"x( ends only at
            // )x". The contents are dropped, as quotes and braces in them would upset the scan.
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = text.find(close, open);
            i = end == std::string::npos ? n : end + close.size();
            tokens.push_back("\"\"");
            continue;
        }
        if (c == '"' || c == '\'') {
            // Strings keep their text and quotes because collect() looks for the token "C" in its
            // quotes. Character literals all become an empty pair of quotes.
            std::string literal(1, c);
            ++i;
            while (i < n && text[i] != c) {
                // Copies the backslash here and the escaped character below, so an escaped quote
                // doesn't end the literal.
                if (text[i] == '\\' && i + 1 < n)
                    literal += text[i++];
                literal += text[i++];
            }
            literal += c;
            ++i;
            tokens.push_back(c == '"' ? literal : "''");
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            tokens.push_back(text.substr(i, j - i));
            i = j;
            continue;
        }
        // The apostrophe is accepted as a digit separator. Otherwise 1'000 would open a character
        // literal and swallow the code after it.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.' || text[j] == '\''))
                ++j;
            tokens.push_back(text.substr(i, j - i));
            i = j;
            continue;
        }
        // One token, so that a single ":" in a class head can only mean the start of the base
        // clause.
        if (c == ':' && i + 1 < n && text[i + 1] == ':') {
            tokens.push_back("::");
            i += 2;
            continue;
        }
        tokens.push_back(std::string(1, c));
        ++i;
    }
    return tokens;
}

bool isIdentifier(const std::string& t)
{
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

// One open brace. collect() pushes an entry for each "{" it passes and pops one for each "}", so
// the stack mirrors the nesting. OTHER stands for function bodies, enums and the like.
struct Scope {
    enum Kind { NAMESPACE, CLASS, EXTERN_C, OTHER } kind;
    std::string name;
};

std::string qualify(const std::vector<Scope>& scopes, const std::string& name)
{
    // Joins the enclosing names from the outside in: Shown inside namespace trelvo gives
    // "trelvo::Shown". Unnamed namespaces, extern "C" blocks and other braces add nothing.
    std::string q;
    for (const Scope& s : scopes)
        if ((s.kind == Scope::NAMESPACE || s.kind == Scope::CLASS) && !s.name.empty())
            q += s.name + "::";
    return q + name;
}

bool inExternC(const std::vector<Scope>& scopes)
{
    for (const Scope& s : scopes)
        if (s.kind == Scope::EXTERN_C)
            return true;
    return false;
}

// Collects the marked declarations of one file.
void collect(const std::vector<std::string>& t, PublicNames& out)
{
    // Each branch below either consumes a construct or leaves its ending token to the main loop,
    // so that no brace is missed and scopes stays in step.
    std::vector<Scope> scopes;
    bool externCDeclaration = false;  // extern "C" without braces: up to the next ; or {
    const size_t n = t.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& tok = t[i];
        if (tok == "namespace") {
            std::string name;
            size_t j = i + 1;
            while (j < n && (isIdentifier(t[j]) || t[j] == "::"))
                name += t[j++];
            // Only a namespace with a body opens a scope; a using directive or an alias ends in
            // another token. A nested name such as a::b is kept as one scope with that name.
            if (j < n && t[j] == "{") {
                scopes.push_back({Scope::NAMESPACE, name});
                i = j;
            }
            continue;
        }
        if (tok == "extern" && i + 1 < n && t[i + 1] == "\"C\"") {
            if (i + 2 < n && t[i + 2] == "{") {
                scopes.push_back({Scope::EXTERN_C, ""});
                i += 2;
            } else {
                // Covers a declaration such as extern "C" TRELVO_API int PlainEntry(void); where
                // no brace marks the extent.
                externCDeclaration = true;
                ++i;
            }
            continue;
        }
        if (tok == "enum") {  // enum bodies hold no declarations of interest
            // Reading the head here also keeps the "class" of "enum class" away from the class
            // branch below.
            size_t j = i + 1;
            while (j < n && t[j] != "{" && t[j] != ";")
                ++j;
            if (j < n && t[j] == "{")
                scopes.push_back({Scope::OTHER, ""});
            i = j;
            continue;
        }
        if (tok == "class" || tok == "struct" || tok == "union") {
            // Head up to "{" (a definition), ";" (a declaration or explicit
            // instantiation) or a template-parameter end.
            size_t j = i + 1;
            bool marked = false;
            std::string name;
            // Commas and ">" inside template arguments don't end the head, as in a base Other<int,
            // 2>.
            int angle = 0;
            // Identifiers after the ":" name bases, so they must not replace the class name.
            bool baseClause = false;
            while (j < n) {
                const std::string& h = t[j];
                if (angle == 0 && (h == "{" || h == ";"))
                    break;
                // These tokens show that "class" was no class head, as in template <class A, class
                // B = int>, where A ends at "," and B at "=".
                if (angle == 0 && !baseClause && (h == ">" || h == "," || h == "=" || h == ")"))
                    break;
                if (h == "<")
                    ++angle;
                else if (h == ">")
                    --angle;
                else if (angle == 0 && h == ":")
                    baseClause = true;
                else if (isExportMarker(h))
                    marked = true;
                else if (angle == 0 && !baseClause && isIdentifier(h) && h != "final" && h != "alignas")
                    name = h;
                ++j;
            }
            if (j < n && t[j] == "{") {
                // name is the last plain identifier of the head. Markers are left out, so "class
                // TRELVO_API Shown" yields Shown.
                if (marked && !name.empty())
                    out.classes.insert(qualify(scopes, name));
                // Pushed for unmarked classes too, since their "}" pops a scope like any other.
                scopes.push_back({Scope::CLASS, name});
                i = j;
            } else if (j < n && t[j] == ";") {
                if (marked && !name.empty())
                    out.classes.insert(qualify(scopes, name));
                i = j;
            } else {
                // One back, so that the loop's ++i lands on the token that ended the head and it
                // is handled normally.
                i = j - 1;
            }
            continue;
        }
        if (tok == "{") {
            scopes.push_back({Scope::OTHER, ""});
            externCDeclaration = false;
            continue;
        }
        // Both sides of an #if are tokenized, so braces may not balance. The check keeps a surplus
        // "}" from popping an empty stack.
        if (tok == "}") {
            if (!scopes.empty())
                scopes.pop_back();
            continue;
        }
        if (tok == ";") {
            externCDeclaration = false;
            continue;
        }
        // Reached only for markers outside a class head, as the class branch consumes its own.
        if (isExportMarker(tok)) {
            // A function (name before the first "(") or a variable.
            size_t j = i + 1;
            std::string name;
            int angle = 0;
            // The last identifier before "(" is the name: in TRELVO_API Shown* CreateShown(int a =
            // 1) it is first Shown, then CreateShown. The loop stops at "(", so the "=" of the
            // default value is never reached.
            while (j < n && t[j] != ";" && t[j] != "{" && t[j] != "=") {
                if (t[j] == "operator") {
                    name = "operator";
                    size_t k = j + 1;
                    // operator() is handled first, because its own "(" would otherwise pass for
                    // the parameter list.
                    if (k < n && t[k] == "(" && k + 1 < n && t[k + 1] == ")") {
                        name += "()";
                        k += 2;
                    } else {
                        while (k < n && t[k] != "(") {
                            name += isIdentifier(t[k]) && name != "operator" ? " " + t[k] : t[k];
                            ++k;
                        }
                    }
                    j = k;
                    break;
                }
                if (t[j] == "<")
                    ++angle;
                else if (t[j] == ">")
                    --angle;
                else if (angle == 0 && t[j] == "(")
                    break;
                else if (angle == 0 && isIdentifier(t[j]) && !isExportMarker(t[j]))
                    name = t[j];
                ++j;
            }
            if (!name.empty()) {
                // Names with C linkage appear unmangled in the symbol table, so they are stored
                // without their scopes.
                if (externCDeclaration || inExternC(scopes))
                    out.cNames.insert(name);
                else
                    out.functions.insert(qualify(scopes, name));
            }
            // i has stayed on the marker, so the main loop still meets the ";" or "{" that ends
            // the declaration.
            continue;
        }
    }
}

PublicNames scanSources(const fs::path& root)
{
    PublicNames names;
    // Compared at the top level only; a deeper folder named tests is scanned. Top-level names that
    // begin with "build" are skipped, and so is a folder at any depth that holds a CMakeCache.txt.
    const std::set<std::string> skipped = {"tests", "bench", "examples", ".git"};
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    // The error_code form reports a failure instead of throwing. The walk then ends, and the names
    // gathered so far are returned.
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::path& p = it->path();
        if (it->is_directory(ec)) {
            const std::string base = p.filename().string();
            // Test, benchmark and sample code, and build folders.
            if ((it.depth() == 0 && (skipped.count(base) || base.rfind("build", 0) == 0)) ||
                fs::exists(p / "CMakeCache.txt"))
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = p.extension().string();
        if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc")
            continue;
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        collect(tokenize(text.str()), names);
    }
    return names;
}

// ---- The library's dynamic symbols.

std::vector<std::string> definedDynamicSymbols(const std::string& library)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe's write end becomes standard output. The child doesn't need the read
    // end and closes it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {"nm", "-D", "--defined-only", library};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn. The list
    // has to end with a null pointer.
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "nm", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    if (rc == 0) {
        char buffer[65536];
        ssize_t got;
        // read() returns 0 only when no write end is open, which is why the parent has closed its
        // own copy above. The pipe is emptied before waitpid(), since nm would block on a full
        // pipe and never exit.
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    // Without a started child there is nothing to wait for, so rc is tested first. A failure of
    // any kind gives an empty list, which the tests using it reject.
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<std::string> names;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // A usual line has address, type letter and name. With only two fields, the second is the
        // name and has landed in type.
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.push_back(name);
        else if (!address.empty() && !type.empty() && name.empty())
            names.push_back(type);  // an absolute symbol without address column
    }
    return names;
}

std::string demangle(const std::string& name)
{
    int status = 0;
    // The returned buffer comes from malloc, hence free(). A name that can't be demangled is
    // returned unchanged.
    char* d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !d)
        return name;
    std::string out(d);
    std::free(d);
    return out;
}

// The qualified entity a demangled symbol belongs to, without template
// arguments, parameters and return type: "trelvo::Path::append",
// "trelvo::stlcompat::operator==", "trelvo::ITrelvoSDK".
std::string entityOf(std::string d)
{
    const char* const prefixes[] = {"typeinfo name for ", "typeinfo for ",       "vtable for ",
                                    "VTT for ",           "construction vtable for ", "virtual thunk to ",
                                    "non-virtual thunk to ", "covariant return thunk to ", "guard variable for "};
    // Starts over after each match, because prefixes can be stacked. It ends after a pass in which
    // none matches.
    for (bool again = true; again;) {
        again = false;
        for (const char* p : prefixes) {
            const std::string prefix(p);
            if (d.compare(0, prefix.size(), prefix) == 0) {
                d = d.substr(prefix.size());
                again = true;
            }
        }
    }
    // ABI tags ("name[abi:cxx11]") are not part of the name.
    for (size_t tag = d.find("[abi:"); tag != std::string::npos; tag = d.find("[abi:", tag)) {
        const size_t close = d.find(']', tag);
        if (close == std::string::npos)
            break;
        d.erase(tag, close + 1 - tag);
    }
    // "construction vtable for Base-in-Derived" belongs to Derived.
    const size_t in = d.find("-in-");
    // The 4 is the length of "-in-".
    if (in != std::string::npos)
        d = d.substr(in + 4);

    // Keep the operator name itself, whatever its characters.
    std::string op;
    size_t opPos = std::string::npos;
    // Accepts "operator" only as a whole word: it must start the text or follow ":" or a space,
    // and no letter, digit or underscore may come after it. A function named operatorCount is not
    // taken for an operator.
    for (size_t p = d.find("operator"); p != std::string::npos; p = d.find("operator", p + 1)) {
        const bool startOk = p == 0 || d[p - 1] == ':' || d[p - 1] == ' ';
        const char after = p + 8 < d.size() ? d[p + 8] : '\0';
        if (startOk && !(std::isalnum(static_cast<unsigned char>(after)) || after == '_')) {
            opPos = p;
            break;
        }
    }
    std::string head = d;
    if (opPos != std::string::npos) {
        // Starts behind the eight letters of "operator". The "()" of a call operator is stepped
        // over first, so that the search below finds the parameter list.
        size_t end = opPos + 8;
        if (d.compare(end, 2, "()") == 0)
            end += 2;
        while (end < d.size() && d[end] != '(' && d[end] != '<')
            ++end;
        // A "<" directly after "operator" is part of the name, so operator<<(std::ostream&) is
        // read up to its "(". In operator==<int>(...) the "<" opens template arguments and the
        // name ends before it.
        if (end < d.size() && d[end] == '<' && (d.compare(end, 2, "<<") == 0 || d.compare(end, 2, "<=") == 0 ||
                                                 end == opPos + 8))
            while (end < d.size() && d[end] != '(')
                ++end;
        op = d.substr(opPos, end - opPos);
        head = d.substr(0, opPos);
    }
    // Strip template arguments and everything from the parameter list on.
    std::string plain;
    // Counts open "<" and "(" together; only characters at depth 0 are kept. Without an operator
    // the first "(" outside template arguments ends the name, which also drops a trailing const. A
    // function's static variable is thereby credited to the function:
    // trelvo::getShared()::instance gives trelvo::getShared.
    int depth = 0;
    for (char c : head) {
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (depth == 0)
            plain += c;
        if (depth == 1 && c == '(' && opPos == std::string::npos)
            break;
    }
    // The return type of a function template comes first.
    const size_t space = plain.rfind(' ');
    if (space != std::string::npos && opPos == std::string::npos)
        plain = plain.substr(space + 1);
    else if (opPos != std::string::npos) {
        const size_t s = plain.rfind(' ');
        if (s != std::string::npos)
            plain = plain.substr(s + 1);
    }
    return plain + op;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A marked function must match exactly, while a marked class covers its members and nested types.
// The added "::" keeps trelvo::Path from also admitting trelvo::PathOrString.
bool isPublic(const std::string& entity, const PublicNames& names)
{
    if (names.functions.count(entity))
        return true;
    for (const std::string& c : names.classes)
        if (entity == c || startsWith(entity, c + "::"))
            return true;
    return false;
}

// Symbols the linker defines in every shared object.
bool isLinkerSymbol(const std::string& name)
{
    return name == "_init" || name == "_fini" || name == "_edata" || name == "_end" || name == "__bss_start";
}

// Holds the results in static members, so the source scan and the nm run happen once for the
// suite. The helper tests belong to another suite and need neither.
class ExportedSymbols : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        names_ = new PublicNames(scanSources(TRELVO_SOURCE_DIR));
        symbols_ = new std::vector<std::string>(definedDynamicSymbols(TRELVO_SDK_LIBRARY));
    }
    static void TearDownTestSuite()
    {
        delete names_;
        delete symbols_;
    }
    static PublicNames* names_;
    static std::vector<std::string>* symbols_;
};

PublicNames* ExportedSymbols::names_ = nullptr;
std::vector<std::string>* ExportedSymbols::symbols_ = nullptr;

TEST(ExportedSymbolsHelpers, EntityOfDemangledNames)
{
    EXPECT_EQ(entityOf("trelvo::Path::append(char const*)"), "trelvo::Path::append");
    EXPECT_EQ(entityOf("typeinfo for trelvo::ITrelvoSDK"), "trelvo::ITrelvoSDK");
    EXPECT_EQ(entityOf("non-virtual thunk to trelvo::X::f() const"), "trelvo::X::f");
    EXPECT_EQ(entityOf("trelvo::stlcompat::operator==(trelvo::stlcompat::String const&, char const*)"),
              "trelvo::stlcompat::operator==");
    EXPECT_EQ(entityOf("trelvo::stlcompat::operator<<(std::ostream&, trelvo::stlcompat::String const&)"),
              "trelvo::stlcompat::operator<<");
    EXPECT_EQ(entityOf("trelvo::stlcompat::Vector<int>::operator[](unsigned long)"),
              "trelvo::stlcompat::Vector::operator[]");
    // The return type goes at the last space left once the template arguments are removed.
    EXPECT_EQ(entityOf("void std::vector<trelvo::Path, std::allocator<trelvo::Path> >::_M_realloc_insert<"
                       "trelvo::Path const&>(int)"),
              "std::vector::_M_realloc_insert");
    EXPECT_EQ(entityOf("trelvo::stlcompat::String::npos"), "trelvo::stlcompat::String::npos");
    EXPECT_EQ(entityOf("trelvo::common::toText[abi:cxx11](int)"), "trelvo::common::toText");
    EXPECT_EQ(entityOf("trelvo::Path::operator new(unsigned long)"), "trelvo::Path::operator new");
    EXPECT_EQ(entityOf("guard variable for trelvo::getShared()::instance"), "trelvo::getShared");
    EXPECT_EQ(entityOf("construction vtable for trelvo::ITrelvoSDK-in-trelvo::TrelvoSDKWin32"),
              "trelvo::TrelvoSDKWin32");
}

// The sample mixes marked declarations with things that must not count: a #define of the marker,
// an unmarked class, template parameters and a marker in a comment.
TEST(ExportedSymbolsHelpers, CollectsMarkedDeclarations)
{
    PublicNames names;
    collect(tokenize("#define TRELVO_API x\n"
                     "namespace trelvo {\n"
                     "class Hidden { void f(); };\n"
                     "class TRELVO_API Shown : public Hidden, private Other<int, 2> { struct Inner {}; };\n"
                     "template <class A, class B = int> struct Pair;\n"
                     "namespace stlcompat {\n"
                     "template <class T> class TRELVO_API Vector { T* data; };\n"
                     "TRELVO_API bool operator==(const Shown& a, const char* b); // TRELVO_API in a comment\n"
                     "}\n"
                     "TRELVO_API Shown* CreateShown(int a = 1);\n"
                     "}\n"
                     "extern \"C\" TRELVO_API int PlainEntry(void);\n"
                     "extern \"C\" {\n"
                     "JNIEXPORT void JNICALL Java_com_example_Native_call(JNIEnv* env);\n"
                     "}\n"),
            names);
    // Inner is not listed by itself; isPublic() admits it as part of trelvo::Shown.
    EXPECT_EQ(names.classes, (std::set<std::string>{"trelvo::Shown", "trelvo::stlcompat::Vector"}));
    EXPECT_EQ(names.functions, (std::set<std::string>{"trelvo::stlcompat::operator==", "trelvo::CreateShown"}));
    EXPECT_EQ(names.cNames, (std::set<std::string>{"PlainEntry", "Java_com_example_Native_call"}));
}

// Guards the other direction: a library that exported nothing of its API would have no foreign
// symbols either.
TEST_F(ExportedSymbols, TheLibraryExportsItsEntryPoints)
{
    ASSERT_FALSE(symbols_->empty()) << "nm -D --defined-only " << TRELVO_SDK_LIBRARY << " listed nothing";
    std::vector<std::string> entities;
    for (const std::string& s : *symbols_)
        entities.push_back(entityOf(demangle(s)));
    // Functions, and classes of which something is exported.
    for (const std::string needed : {"trelvo::CreateTrelvoSDKWin32", "trelvo::CreateSensorsComponent",
                                     "trelvo::ITrelvoSDK::getVersion", "trelvo::ITrelvoSDK::setLogLevel",
                                     "trelvo::ITrelvoSDKCallback", "trelvo::Path",
                                     "trelvo::stlcompat::allocateStorage"}) {
        // A class counts as exported if the class itself or one of its members appears, for
        // instance through its vtable or a single method.
        const bool found = std::any_of(entities.begin(), entities.end(), [&](const std::string& e) {
            return e == needed || startsWith(e, needed + "::");
        });
        EXPECT_TRUE(found) << needed << " is not exported";
    }
    // Checks the source scan as well, with a function known to be marked.
    EXPECT_TRUE(names_->functions.count("trelvo::CreateTrelvoSDKWin32"));
}

TEST_F(ExportedSymbols, OnlyThePublicApiIsExported)
{
    // An empty list would let the test pass without checking anything.
    ASSERT_FALSE(symbols_->empty());
    std::vector<std::string> foreign;
    for (const std::string& s : *symbols_) {
        if (isLinkerSymbol(s))
            continue;
        // Mangled C++ names start with "_Z". Other names must be among the marked C entry points,
        // spelled exactly the same.
        if (!startsWith(s, "_Z")) {
            if (!names_->cNames.count(s))
                foreign.push_back(s);
            continue;
        }
        const std::string d = demangle(s);
        if (!isPublic(entityOf(d), *names_))
            foreign.push_back(d + "  [" + s + "]");
    }
    std::string list;
    // Lists at most 40 names to keep the message readable; the message also gives the full count.
    for (size_t i = 0; i < foreign.size() && i < 40; ++i)
        list += "  " + foreign[i] + "\n";
    EXPECT_TRUE(foreign.empty()) << foreign.size() << " of " << symbols_->size()
                                 << " exported symbols are not marked for export, e.g.:\n"
                                 << list;
}

}  // namespace

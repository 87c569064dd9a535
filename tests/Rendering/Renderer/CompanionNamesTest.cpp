#include "Rendering/Renderer/CompanionNames.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace {

std::wstring wide(const vela::io::path& p)
{
    return std::wstring(p.c_str(), p.size());
}

// Every layer's suffix with every extension, in the order they are tried,
// for bases in a folder and bare; a base made again after another one gets
// its own names, not the other's.
TEST(CompanionNames, NamesEachLayerAndExtensionOfTheBase)
{
    const char* suffixes[] = {"", "_normal", "_specular", "_reflective"};
    const char* extensions[] = {".jpg", ".png", ".bmp"};
    const struct {
        const char* base;
        const char* folder;
        const char* stem;
    } cases[] = {{"/d/e/wood", "/d/e/", "wood"}, {"stone", "", "stone"}, {"/d/e/wood", "/d/e/", "wood"},
                 {"t/\xC3\xA9t\xC3\xA9", "t/", "\xC3\xA9t\xC3\xA9"}};
    CompanionNames names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        names.prepare(c.base);
        EXPECT_TRUE(names.exact());
        EXPECT_EQ(names.folder(), c.folder);
        for (int l = 0; l < CompanionNames::kLayers; ++l)
            for (int e = 0; e < CompanionNames::kExtensions; ++e) {
                const std::string file = std::string(c.stem) + suffixes[l] + extensions[e];
                EXPECT_EQ(names.fileName(l, e), file);
                EXPECT_EQ(vela::io::toNativePath(names.candidate(l, e)), std::string(c.folder) + file);
            }
    }
}

TEST(CompanionNames, BaseOfAName)
{
    const struct {
        const char* name;
        const char* base;
    } cases[] = {{"a/b.c", "a/b"}, {"a/b.", "a/b"}, {"a.b/c", "a.b/c"}, {"a.b\\c", "a.b\\c"},
                 {"c.tar.gz", "c.tar"}, {"plain", "plain"}, {".hidden", ""},  {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CompanionNames::withoutExtension(c.name), c.base) << c.name;
}

// Bytes that are not UTF-8 still name their files exactly (the engine's
// names keep them); a base with a zero byte decodes only up to it, and so
// does every candidate, which then names no file of the folder exactly.
TEST(CompanionNames, UndecodableAndCutBases)
{
    CompanionNames names;
    names.prepare("/d/\xFFwood");
    EXPECT_TRUE(names.exact());
    EXPECT_EQ(names.fileName(1, 0), "\xFFwood_normal.jpg");
    EXPECT_EQ(vela::io::toNativePath(names.candidate(1, 0)), "/d/\xFFwood_normal.jpg");

    names.prepare(std::string("/d/wo\0od", 8));
    EXPECT_FALSE(names.exact());
    for (int l = 0; l < CompanionNames::kLayers; ++l)
        for (int e = 0; e < CompanionNames::kExtensions; ++e)
            EXPECT_EQ(wide(names.candidate(l, e)), L"/d/wo");
    names.prepare("/d/wood");
    EXPECT_TRUE(names.exact());
    EXPECT_EQ(wide(names.candidate(3, 2)), L"/d/wood_reflective.bmp");
}

}  // namespace
}  // namespace trelvo

/*
 * Checks how text found in content is sorted into URLs and local paths, and how a relative
 * reference or a base folder is worked out from it. Most cases are tables of literal inputs run
 * through one function. The resolving case instead builds on itself: it writes files below the
 * temp folder first, so that existing and missing names can both be tried against an empty base
 * and a folder base.
 */
#include "World/Content/URLClassification.h"

#include "Common/Files/FileSystem.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace trelvo;
using namespace trelvo::world;

TEST(URLClassification, SupportedURLs)
{
    struct Case {
        const char* text;
        bool url;
    } cases[] = {{"www.example.com", true}, {"MailTo:a@b", true}, {"TEL:123", true}, {"sms:1", true},
                 {"HTTPS://x", true},       {"custom://x", true}, {"Route:daddr=1,2", true}, {"models/a.obj", false},
                 {"", false},               {"/abs/file.png", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.url, isSupportedURL(c.text)) << c.text;
}

TEST(URLClassification, StreamingMedia)
{
    // The extension must end the text: "movie.MP4" passes in capitals, but "movie.mp4?x=1" fails
    // because a query follows it. "movie.mp3" fails for want of a scheme.
    struct Case {
        const char* text;
        bool streaming;
    } cases[] = {{"http://h/movie.MP4", true}, {"https://h/a.aac", true}, {"http://h/movie.mp4?x=1", false},
                 {"movie.mp3", false},          {"http://h/a.wav", false}, {"http://h/noext", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.streaming, isStreamingMediaURL(c.text)) << c.text;
    EXPECT_FALSE(isStreamingMediaURL(nullptr));
}

TEST(URLClassification, ResolveAgainstURLAndPathBases)
{
    PathOrURL a = resolvePathOrURL("my%20file.png", PathOrURL("http://h/dir/"));
    EXPECT_TRUE(a.isURL());
    EXPECT_EQ("http://h/dir/my file.png", std::string(a.asURL()));
    // A base without a closing slash is still taken as a folder: "dir" is kept and a slash added,
    // not replaced by the file name.
    PathOrURL b = resolvePathOrURL("my%20file.png", PathOrURL("http://h/dir"));
    EXPECT_EQ("http://h/dir/my file.png", std::string(b.asURL()));
    EXPECT_EQ("http://x/y", std::string(resolvePathOrURL("http://x/y", PathOrURL("http://h/")).asURL()));

    const Path folder = common::getTempPath().joinUTF8("resolve");
    common::createDirectories(folder);
    const Path file = folder.joinUTF8("tex.png");
    std::ofstream(file.asUTF8()) << "png";
    PathOrURL local = resolvePathOrURL(file.asUTF8(), PathOrURL());
    EXPECT_TRUE(local.isPath());
    // With no base, a name that matches no file comes back as a URL even though it has no scheme.
    PathOrURL missing = resolvePathOrURL("nowhere/missing.png", PathOrURL());
    EXPECT_TRUE(missing.isURL());
    // A query is not cut off for a folder base. tex.png exists there, yet the result keeps "?v=2"
    // as part of the name.
    PathOrURL query = resolvePathOrURL("tex.png?v=2", PathOrURL(folder));
    ASSERT_TRUE(query.isPath());
    EXPECT_EQ(folder.joinUTF8("tex.png?v=2").asUTF8(), std::string(query.asPath().asUTF8()));
    std::ofstream(folder.joinUTF8("a b.png").asUTF8()) << "png";
    PathOrURL decoded = resolvePathOrURL("a%20b.png", PathOrURL(folder));
    EXPECT_EQ(folder.joinUTF8("a b.png").asUTF8(), std::string(decoded.asPath().asUTF8()));
    PathOrURL joined = resolvePathOrURL("other.png", PathOrURL(folder));
    EXPECT_EQ(folder.joinUTF8("other.png").asUTF8(), std::string(joined.asPath().asUTF8()));
}

TEST(URLClassification, BaseFolders)
{
    struct Case {
        const char* text;
        const char* folder;
    } cases[] = {{"", ""},
                 {"http://h/scenes/scene.xml", "http://h/scenes/"},
                 {"http://h/scenes/", "http://h/scenes/"},
                 {"http://h/scenes/page", "http://h/scenes/page/"},
                 {"http://h/a/run?id=3", "http://h/a/"},
                 {"http://h/a?x=1/b", ""},
                 {"http://h/api.php?path=x", "http://h/"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.folder, getBaseFolder(c.text)) << c.text;
}

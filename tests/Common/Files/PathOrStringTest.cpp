/*
 * Runs one set of typed tests against both PathOrString and PathOrURL, checking how a value that
 * holds a path or a text reports its kind, converts to the other kind and is copied. The tests
 * reach the tested type through a traits struct, which supplies the accessors and the exact
 * messages that differ between the two. Asking for the other kind still returns the content but
 * writes an error to stderr, so such calls run between CaptureStderr and GetCapturedStderr. The
 * fixture holds the global log level at 1 meanwhile.
 */
#include <trelvo/PathOrString.h>

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <string>

using trelvo::Path;
using trelvo::PathOrString;
using trelvo::PathOrURL;
using trelvo::stlcompat::String;

namespace {

// The two types differ only in the name of the text accessors and messages.
struct StringTraits {
    using Type = PathOrString;
    static bool isText(const Type& v) { return v.isString(); }
    static String asText(const Type& v) { return v.asString(); }
    static std::string emptyText() { return "<empty PathOrString>"; }
    // Compared with the captured stderr in full, so quotes and the final newline count too.
    static std::string pathOnText(const std::string& t)
    {
        return "ERROR: Called PathOrString::asPath on an instance that was created from the string '" + t + "'\n";
    }
    static std::string textOnPath(const std::string& p)
    {
        return "ERROR: Called PathOrString::asString on an instance that was created from the path '" + p + "'\n";
    }
};

// Needs the same member names as StringTraits, because the test bodies are compiled against both.
struct URLTraits {
    using Type = PathOrURL;
    static bool isText(const Type& v) { return v.isURL(); }
    static String asText(const Type& v) { return v.asURL(); }
    static std::string emptyText() { return "<empty PathOrURL>"; }
    static std::string pathOnText(const std::string& t)
    {
        return "ERROR: Called PathOrURL::asPath on an instance that was created from the URL '" + t + "'\n";
    }
    static std::string textOnPath(const std::string& p)
    {
        return "ERROR: Called PathOrURL::asURL on an instance that was created from the path '" + p + "'\n";
    }
};

template <class Traits>
class PathOrTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The level is global, so without restoring it in TearDown later tests would inherit the 1
        // set here.
        m_level = trelvo::getLogLevel();
        trelvo::setGlobalLogLevel(1);
    }
    void TearDown() override { trelvo::setGlobalLogLevel(m_level); }
    int m_level = 1;
};

using Kinds = ::testing::Types<StringTraits, URLTraits>;
// TypeParam is the traits struct, not the tested type, which is why the tests begin by naming
// TypeParam::Type.
TYPED_TEST_SUITE(PathOrTextTest, Kinds);

TYPED_TEST(PathOrTextTest, DefaultHoldsNothing)
{
    using T = typename TypeParam::Type;
    const T v;
    ::testing::internal::CaptureStderr();
    // A default value counts as both kinds at once, so neither accessor has a wrong kind to report
    // and the log stays empty.
    EXPECT_TRUE(v.isPath());
    EXPECT_TRUE(TypeParam::isText(v));
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(v.asPath().empty());
    EXPECT_TRUE(TypeParam::asText(v).empty());
    EXPECT_EQ(TypeParam::emptyText(), v.asStringForLogging());
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

TYPED_TEST(PathOrTextTest, TextForms)
{
    using T = typename TypeParam::Type;
    const T fromChars("tracking.xml");
    const T fromString(String("tracking.xml"));
    const T fromNull(static_cast<const char*>(nullptr));
    for (const T* v : {&fromChars, &fromString}) {
        EXPECT_FALSE(v->isPath());
        EXPECT_TRUE(TypeParam::isText(*v));
        EXPECT_FALSE(v->empty());
        EXPECT_EQ(std::string("tracking.xml"), std::string(TypeParam::asText(*v)));
        EXPECT_STREQ("tracking.xml", v->asStringForLogging());
        ::testing::internal::CaptureStderr();
        EXPECT_STREQ("tracking.xml", v->asPath().asUTF8());
        EXPECT_EQ(TypeParam::pathOnText("tracking.xml"), ::testing::internal::GetCapturedStderr());
    }
    // Empty text keeps its kind: isPath() is false here, but true for a default value.
    EXPECT_TRUE(T(String()).empty());
    EXPECT_FALSE(T(String()).isPath());
    EXPECT_TRUE(fromNull.empty());
    EXPECT_TRUE(TypeParam::isText(fromNull));
}

TYPED_TEST(PathOrTextTest, PathForms)
{
    using T = typename TypeParam::Type;
    const T v(Path::fromUTF8("/data/a.zip"));
    EXPECT_TRUE(v.isPath());
    EXPECT_FALSE(TypeParam::isText(v));
    EXPECT_FALSE(v.empty());
    EXPECT_STREQ("/data/a.zip", v.asPath().asUTF8());
    EXPECT_STREQ("/data/a.zip", v.asStringForLogging());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(std::string("/data/a.zip"), std::string(TypeParam::asText(v)));
    EXPECT_EQ(TypeParam::textOnPath("/data/a.zip"), ::testing::internal::GetCapturedStderr());

    // Braces make this a variable; with parentheses it would declare a function.
    const T emptyPath{Path()};
    EXPECT_TRUE(emptyPath.empty());
    EXPECT_TRUE(emptyPath.isPath());
    EXPECT_FALSE(TypeParam::isText(emptyPath));
}

TYPED_TEST(PathOrTextTest, CopiesAreDeepAndIndependent)
{
    using T = typename TypeParam::Type;
    T a(Path::fromUTF8("p"));
    T b("text");
    T c(a);
    c = b;  // path replaced by text
    EXPECT_FALSE(c.isPath());
    EXPECT_EQ(std::string("text"), std::string(TypeParam::asText(c)));
    b = a;  // text replaced by path
    EXPECT_TRUE(b.isPath());
    EXPECT_STREQ("p", b.asPath().asUTF8());
    {
        // The source dies at the end of this block, so a must own its content by then.
        T scoped(Path::fromUTF8("gone"));
        a = scoped;
    }
    EXPECT_STREQ("gone", a.asPath().asUTF8());
    a = a;  // self-assignment
    EXPECT_STREQ("gone", a.asPath().asUTF8());
    // Assigning a default value has to bring back the state of being both kinds, not just an empty
    // path.
    a = T();
    EXPECT_TRUE(a.isPath() && TypeParam::isText(a) && a.empty());
}

}  // namespace

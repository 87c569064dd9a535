#include "Common/Xml/XmlWellFormed.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace xml {
namespace {

TEST(XmlWellFormedTest, NamesTheLineOfTheFault)
{
    struct Case {
        std::string text;
        std::string answer;  // a prefix of the answer; "" for well-formed text
    };
    const Case cases[] = {
        {"<a><b>x</b></a>", ""},
        {"<?xml version=\"1.0\"?>\n<a>\n\t<b/>\n</a>\n", ""},
        {"<a>\n<b>\n</c>\n</a>", "line 3: Opening and ending tag mismatch: b line 2 and c"},
        {"<a>\n<b>", "line 2: "},
        // The first fault, not what follows from it at the end of the text.
        {"<?xml version=\"1.0\"?>\n<T>\n<S>\n<s>\n<i>x</I>\n</s>\n</S>\n",
         "line 5: Opening and ending tag mismatch: i line 5 and I"},
        {"<a>\n<b c=\"1\" c=\"2\"/>\n<d>\n", "line 2: Attribute c redefined"},
        {"<a/><b/>", "line 1: Extra content at the end of the document"},
        {"<a>&undefined;</a>", "line 1: Entity 'undefined' not defined"},
        {"plain words", "line 1: Start tag expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string answer = describeXmlSyntaxError(c.text.data(), c.text.size());
        if (c.answer.empty())
            EXPECT_EQ(answer, "");
        else
            EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
    }
    EXPECT_EQ(describeXmlSyntaxError(nullptr, 0), "line 1: the text is empty");
}

}  // namespace
}  // namespace xml
}  // namespace trelvo

// White-space-only text dropped at load, next to every kind of node that can
// end a text, with xml:space in and out of scope, in entity content copied to
// places of either setting, and the default namespace that serialization
// marks with xmlns="" for elements in no namespace.
#include <gtest/gtest.h>

#include "tests/unit/engine_test_support.h"

namespace tvx::engine::test {
namespace {

struct Case {
  const char* what;
  std::u16string text;
  const char* serialized;
};

TEST(EngineBlankText, DroppedWhereTheTreeSaysSo) {
  const Case cases[] = {
      {"before and after comments and instructions",
       u"<r> <!--c--> <?p d?>\t<a/>\r\n</r>", "<r><!--c--><?p d?><a/></r>\r\n"},
      {"before CDATA, kept inside it", u"<r> <![CDATA[ ]]> </r>", "<r><![CDATA[ ]]></r>\r\n"},
      {"text with content keeps its blanks", u"<r> x <a/> y </r>", "<r> x <a/> y </r>\r\n"},
      {"nested preserve and default",
       u"<r xml:space='preserve'> <a> <b xml:space='default'> <c> </c> </b> </a> </r>",
       "<r xml:space=\"preserve\"> <a> <b xml:space=\"default\"><c/></b> </a> </r>\r\n"},
      {"a value other than preserve is default", u"<r xml:space='Preserve'> <a/> </r>",
       "<r xml:space=\"Preserve\"><a/></r>\r\n"},
      {"character references are text", u"<r>&#32;<a/>&#x20;x</r>", "<r><a/> x</r>\r\n"},
      {"entity content copied to a default place first, then a preserving one",
       u"<!DOCTYPE r [<!ENTITY e '<a/> <b/>'>]><r><d>&e;</d><p xml:space='preserve'>&e;</p></r>",
       "<!DOCTYPE r [\n<!ENTITY e \"<a/> <b/>\">\n]>\r\n"
       "<r><d><a/><b/></d><p xml:space=\"preserve\"><a/> <b/></p></r>\r\n"},
      {"entity content copied to a preserving place first",
       u"<!DOCTYPE r [<!ENTITY e '<a/> <b/>'>]><r><p xml:space='preserve'>&e;</p><d>&e;</d></r>",
       "<!DOCTYPE r [\n<!ENTITY e \"<a/> <b/>\">\n]>\r\n"
       "<r><p xml:space=\"preserve\"><a/> <b/></p><d><a/><b/></d></r>\r\n"},
      {"a default namespace deep inside marks no-namespace children",
       u"<r><s xmlns='urn:x'> <t xmlns=''> <u/> </t></s></r>",
       "<r><s xmlns=\"urn:x\"><t xmlns=\"\"><u/></t></s></r>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Document> doc = Parse(c.text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Serialized(*doc), c.serialized);
  }
}

}  // namespace
}  // namespace tvx::engine::test

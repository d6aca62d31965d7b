// The one-pass division of a combined image against the SAX pass it stands
// in for: wherever it divides, it must find the same boundary and write the
// same records (units, lines, levels, codes, messages, the stop's line and
// column); where it cannot be sure, it must leave the image to the SAX pass
// without a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "libtarvex/tarvex_domdoc.h"
#include "libtarvex/divider.h"
#include "tests/support/capture.h"

namespace tvx::test {
namespace {

struct Case {
  const char* name;
  std::string image;
  bool onePass;  // whether the one-pass division takes it
};

const std::string kText4k(5000, 't');
const std::string kText80k(80000, 'u');

const Case kCases[] = {
    {"Plain", "<cmd><a>1</a></cmd>DATA", true},
    {"NoAppData", "<cmd><a x=\"1\"/></cmd>", true},
    {"AttributesAndEntities", "<cmd a='&lt;&#x41;&amp;' b=\"q&quot;\"><i k='v'>&gt;&#65;</i></cmd>\x01\x02", true},
    {"LineBreaks", "<cmd>\n  <a>1</a>\r\n  <b/>\r\t\n</cmd>tail", true},
    {"CrOnly", "<cmd>\r<a>\r\r</a>\r</cmd>x", true},
    {"DeclarationCommentsAndInstructions",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!-- c -->\n<?pi data?>\n<cmd><!--x--><?p q?></cmd>Z",
     true},
    {"Doctype",
     "<!DOCTYPE cmd [\n<!ENTITY e \"<x>in</x>\">\n<!ATTLIST cmd d CDATA 'dv'>\n]>\n<cmd>&e;&e;</cmd>DATA",
     true},
    {"AsciiCData", "<cmd><![CDATA[a<b>\nc]]><z/></cmd>DATA", true},
    {"MultibyteText", "<cmd>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80<a t='\xC3\xA9'>\xE4\xB8\xAD</a></cmd>D", true},
    {"MultibyteNames", "<cmd><\xC3\xA9l \xC3\xA4ttr='1'>x</\xC3\xA9l></cmd>D", true},
    {"MultibyteCData", "<cmd><![CDATA[\xC3\xA9\xE2\x82\xAC\nx]]></cmd>D", true},
    {"MultibyteComment", "<cmd><!-- \xC3\xA9\xE2\x82\xAC --></cmd>D", true},
    {"CDataAndMultibyteOnEarlierLines", "<cmd>\xC3\xA9<![CDATA[x]]>\n</cmd>D", true},
    {"DefaultNamespace", "<cmd xmlns=\"urn:a\" xmlns:p=\"urn:p\"><p:a p:x=\"1\"/><b/></cmd>D", true},
    {"WhiteSpaceInTags", "<cmd  a = '1'\n b=\"2\" ><a\t/></cmd>D", true},
    {"LongTextOverChunks", "<cmd><a>" + kText4k + "</a>\n<b>" + kText80k + "</b></cmd>D", true},
    {"ManyLines", "<cmd>" + std::string(300, '\n') + "<a/></cmd>D", true},
    {"LeadingWhiteSpace", "\n \t<cmd> <a/> </cmd>D", true},
    {"AttributeValuesWithBreaks", "<cmd a='x\ny\r\nz\tw'><b c=\"&#10;&#9;\"/></cmd>D", true},
    {"XmlSpacePreserve", "<cmd xml:space='preserve'>\n <a> </a>\n</cmd>D", true},
    {"ExternalDtdNamedOnly", "<!DOCTYPE cmd SYSTEM \"none.dtd\">\n<cmd></cmd>D", true},
    {"EndTagOnlyInAppData", "<cmd/>ab</cmd>", false},
    // Left to the SAX pass.
    {"NestedCmd", "<cmd><cmd>in</cmd><b/></cmd>DATA", false},
    // The reader counts CDATA columns in bytes, a load in characters.
    {"MultibyteCDataOnTheStopsLine", "<cmd><![CDATA[\xC3\xA9%]]></cmd>D", false},
    {"CDataAndMultibyteOnTheStopsLine", "<cmd><![CDATA[x]]>\xC3\xA9</cmd>D", false},
    {"EndTagInComment", "<cmd><!-- </cmd> --></cmd>DATA", false},
    {"EndTagWithSpace", "<cmd></cmd >DATA", false},
    {"OtherRoot", "<foo/>ab</cmd>", false},
    {"ByteOrderMark", "\xEF\xBB\xBF<cmd></cmd>D", false},
    {"InvalidUtf8", "<cmd>\xFF</cmd>D", false},
    {"NulInXml", std::string("<cmd>\0</cmd>D", 13), false},
    {"Malformed", "<cmd><a></cmd>D", false},
    {"UndeclaredEntity", "<cmd>&nope;</cmd>D", false},
    // Left unread by both ways.
    {"ExternalEntity",
     "<!DOCTYPE cmd [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><cmd>&x;</cmd>D", true},
};

class OnePassDivision : public ::testing::TestWithParam<Case> {};

// Compares everything but the source line, which differs only if the two
// ways write their records from different places.
void ExpectSameRecords(const std::vector<Record>& onePass, const std::vector<Record>& sax) {
  ASSERT_EQ(onePass.size(), sax.size()) << Dump(onePass) << "\nagainst\n" << Dump(sax);
  for (size_t i = 0; i < sax.size(); ++i) {
    SCOPED_TRACE(Dump({sax[i]}));
    EXPECT_EQ(onePass[i].file, sax[i].file);
    EXPECT_EQ(onePass[i].line, sax[i].line);
    EXPECT_EQ(onePass[i].level, sax[i].level);
    EXPECT_EQ(onePass[i].code, sax[i].code);
    EXPECT_EQ(onePass[i].messageUtf8(), sax[i].messageUtf8());
  }
}

TEST_P(OnePassDivision, DividesAsTheSaxPassOrLeavesTheImageToIt) {
  const Case& c = GetParam();
  const auto* data = reinterpret_cast<const uint8_t*>(c.image.data());

  ClearRecords();
  CTarvex_DomDoc doc;
  ImageBoundary quick;
  const bool taken = DivideAndLoadInOnePass(data, c.image.size(), doc, quick);
  const std::vector<Record> quickRecords = TakeRecords();
  EXPECT_EQ(taken, c.onePass);
  if (!taken) {
    EXPECT_TRUE(quickRecords.empty()) << Dump(quickRecords);
    return;
  }

  ImageBoundary sax;
  ASSERT_EQ(FindImageBoundary(data, c.image.size(), sax), RC_OK);
  const std::vector<Record> saxRecords = TakeRecords();
  EXPECT_EQ(quick.xmlSize, sax.xmlSize);
  EXPECT_EQ(quick.hasAppData, sax.hasAppData);
  ExpectSameRecords(quickRecords, saxRecords);
}

INSTANTIATE_TEST_SUITE_P(Images, OnePassDivision, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvx::test

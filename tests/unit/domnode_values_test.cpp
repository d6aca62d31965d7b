// The node handle's text, value and attribute routines, called directly:
// the first-text-child write that only the traverser reaches, and the
// routines' own argument checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "libtarvex/tarvex_domnode.h"
#include "tests/support/capture.h"

namespace tvx::test {
namespace {

// Handles are released as the library releases them: their block may come
// from the document's pool.
struct HandleRelease {
  // unique_ptr calls its deleter just for a non-null pointer, so the null handle that At gives for
  // a failed selection never gets here.
  void operator()(CTarvex_DomNode* handle) const noexcept { DestroyTarvexDomNode(handle); }
};
using HandlePtr = std::unique_ptr<CTarvex_DomNode, HandleRelease>;

using engine::Ref;

constexpr char kUnit[] = "libtarvex/tarvex_domdoc";
constexpr uint16_t kError = 101;
constexpr uint16_t kWarning = 100;

class NodeValues : public ::testing::Test {
 protected:
  // The fatal assertions leave Load alone, not the test that called it. Records are cleared last,
  // so that a test which counts records sees those of its own calls and none from parsing.
  void Load(const char16_t* xml) {
    ASSERT_EQ(engine::Document::Create(doc_), engine::kOk);
    bool ok = false;
    doc_->LoadXML(xml, ok);
    ASSERT_TRUE(ok) << Utf8(xml);
    ClearRecords();
  }

  // A handle of the first node the expression selects.
  HandlePtr At(const char16_t* xpath) {
    Ref<engine::NodeList> list;
    Ref<engine::Node> node;
    EXPECT_EQ(doc_->SelectNodes(xpath, list), engine::kOk) << Utf8(xpath);
    // When nothing is selected, node stays null: the expectation below marks the test as failed
    // without stopping it, and the caller gets a null handle.
    if (list) list->GetItem(0, node);
    EXPECT_TRUE(node) << Utf8(xpath);
    HandlePtr handle(node ? CreateTarvexDomNode(node.get()) : nullptr);
    ClearRecords();
    return handle;
  }

  // The node's children as "t:text", "c:cdata" or "e:name", joined by '|'.
  static std::u16string Shape(CTarvex_DomNode& handle) {
    Ref<engine::NodeList> children;
    EXPECT_EQ(handle.Node()->GetChildNodes(children), engine::kOk);
    int64_t length = 0;
    children->GetLength(length);
    std::u16string out;
    for (int64_t i = 0; i < length; ++i) {
      Ref<engine::Node> child;
      children->GetItem(i, child);
      int32_t type = 0;
      child->GetNodeType(type);
      std::u16string text;
      if (type == engine::kElementNode) {
        child->GetNodeName(text);
      } else {
        child->GetText(text);
      }
      if (!out.empty()) out += u'|';
      // Whatever is neither text nor CDATA gets the tag "e:", so a comment or processing
      // instruction would look like an element. The documents loaded here contain neither.
      out += (type == engine::kTextNode ? u"t:" : type == engine::kCDataNode ? u"c:" : u"e:");
      out += text;
    }
    return out;
  }

  Ref<engine::Document> doc_;
};

// The first text-or-CDATA child keeps its kind; the flag only decides for a
// new child, which is appended after the other content.
TEST_F(NodeValues, TextChildWriteKeepsTheKindAlreadyThere) {
  struct Case {
    const char16_t* xml;
    const char16_t* value;
    int32_t isCDATA;
    const char16_t* shape;
  };
  // In the first row the flag asks for CDATA, but the first child of either kind is the text
  // "old", so it is rewritten as text and the CDATA "c" stays. In the second the element b is
  // passed over and "tail" is left alone. A null value empties the child and does not remove it,
  // which gives "t:".
  const Case cases[] = {
      {u"<r>old<![CDATA[c]]></r>", u"new", 1, u"t:new|c:c"},
      {u"<r><b/><![CDATA[old]]>tail</r>", u"new", 0, u"e:b|c:new|t:tail"},
      {u"<r><b/></r>", u"new", 1, u"e:b|c:new"},
      {u"<r><b/></r>", u"new", 0, u"e:b|t:new"},
      {u"<r/>", u"v", 0, u"t:v"},
      {u"<r>old</r>", nullptr, 0, u"t:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.xml));
    Load(c.xml);
    auto r = At(u"/r");
    EXPECT_EQ(r->SetTextChildValue(c.value, c.isCDATA), 0u);
    EXPECT_EQ(Shape(*r), c.shape);
  }
}

TEST_F(NodeValues, RoutinesCheckTheirOwnArguments) {
  Load(u"<r a=\"1\">v</r>");
  auto r = At(u"/r");
  auto a = At(u"/r/@a");
  // The '#' is a marker: finding it again after the calls shows that a refused read leaves the
  // buffer alone.
  char16_t buf[4] = {u'#'};

  // The two getters return a length, so a refusal shows as 0; the setters below return a code, and
  // a null argument gives 2.
  EXPECT_EQ(r->GetNodeValue(buf, 4, nullptr), 0u);
  EXPECT_EQ(r->GetNodeText(buf, 4, nullptr), 0u);
  EXPECT_EQ(r->SetNodeValueAsCDATA(nullptr), 2u);
  EXPECT_EQ(a->PutAttributeValueOnNode(nullptr), 2u);
  EXPECT_EQ(r->SetAttributeOnNode(nullptr, u"v"), 2u);
  EXPECT_EQ(r->SetAttributeOnNode(u"n", nullptr), 2u);
  EXPECT_EQ(buf[0], u'#');

  const auto records = TakeRecords();
  ASSERT_EQ(records.size(), 6u) << Dump(records);
  const std::u16string expected[] = {u"pErrCode is NULL.", u"pErrCode is NULL.",
                                     u"pValue is NULL.", u"pAttributeValue is NULL.",
                                     u"bad parameter. pAttributeName[0x",
                                     u"bad parameter. pAttributeName[0x"};
  // rfind from position 0 can match just at the start, so this is a prefix test. The last two
  // messages go on with pointer values, which change from run to run.
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].message.rfind(expected[i], 0), 0u) << records[i].messageUtf8();
    EXPECT_EQ(records[i].level, kError);
    EXPECT_EQ(records[i].code, 0);
    EXPECT_EQ(records[i].file, kUnit);
  }
  EXPECT_NE(records[4].message.find(u"] pAttributeValue[0x"), std::u16string::npos);
  EXPECT_EQ(Shape(*r), u"t:v");
}

TEST_F(NodeValues, AttributeMapOnlyForElements) {
  Load(u"<r a=\"1\" b=\"2\">v</r>");
  uint32_t code = 99;
  // The handle from At is a temporary that is destroyed at the end of this statement, so the list
  // has to stay valid without it for the length check below.
  auto map = At(u"/r")->GetAttributeList(&code);
  ASSERT_TRUE(map);
  EXPECT_EQ(code, 0u);
  int64_t length = 0;
  EXPECT_EQ(map->GetLength(length), engine::kOk);
  EXPECT_EQ(length, 2);

  auto text = At(u"/r/text()");
  code = 99;
  // A text node has no attribute list, which counts as a failure with code 1 but is recorded as a
  // warning, not an error.
  EXPECT_FALSE(text->GetAttributeList(&code));
  EXPECT_EQ(code, 1u);
  const auto records = TakeRecords();
  ASSERT_EQ(records.size(), 1u) << Dump(records);
  EXPECT_EQ(records[0].message, u"pAttributeList is NULL.");
  EXPECT_EQ(records[0].level, kWarning);
  EXPECT_EQ(records[0].code, 0);
}

TEST_F(NodeValues, AttributeValueOfTextAndCDataNodes) {
  Load(u"<r>t<![CDATA[c]]></r>");
  // The text() step selects CDATA sections too, so the second match under r is the section holding
  // "c".
  const std::pair<const char16_t*, char16_t> nodes[] = {{u"/r/text()[1]", u't'},
                                                        {u"/r/text()[2]", u'c'}};
  for (const auto& [xpath, expected] : nodes) {
    auto node = At(xpath);
    uint32_t code = 99;
    // Two units are just enough for one character and its terminator. The returned length, 1,
    // leaves the terminator out.
    char16_t buf[2] = {u'#', u'#'};
    EXPECT_EQ(node->GetAttributeValueOnNode(buf, 2, &code), 1u);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(buf[0], expected);
    EXPECT_EQ(buf[1], u'\0');
  }
  auto r = At(u"/r");
  uint32_t code = 99;
  // An element has no node value in the DOM, so there is no string to give, even to a size query:
  // the result is 0 with code 1 and one error record.
  EXPECT_EQ(r->GetAttributeValueOnNode(nullptr, 0, &code), 0u);
  EXPECT_EQ(code, 1u);
  const auto records = TakeRecords();
  ASSERT_EQ(records.size(), 1u) << Dump(records);
  EXPECT_EQ(records[0].message, u"elementValue.vt is not VT_BSTR. vt[1]");
  EXPECT_EQ(records[0].level, kError);
}

TEST_F(NodeValues, RemovingByNameOnlyOnElements) {
  Load(u"<r a=\"1\">v</r>");
  auto r = At(u"/r");
  auto text = At(u"/r/text()");
  EXPECT_EQ(r->RemoveAttributeOnNode(u"a"), 0u);
  // Removing an attribute that is already gone also returns 0 and writes no record; the three
  // records counted below come from the three failing calls that follow.
  EXPECT_EQ(r->RemoveAttributeOnNode(u"a"), 0u);
  // A null name is not caught by an argument check: it gives 1, the code for a failed operation,
  // and not 2.
  EXPECT_EQ(r->RemoveAttributeOnNode(nullptr), 1u);
  EXPECT_EQ(text->RemoveAttributeOnNode(u"a"), 1u);
  EXPECT_EQ(text->SetNodeText(u"x"), 1u);
  const auto records = TakeRecords();
  ASSERT_EQ(records.size(), 3u) << Dump(records);
  EXPECT_EQ(records[0].message, u"removeAttribute() failed.");
  EXPECT_EQ(records[1].message, u"QueryInterface() failed.");
  EXPECT_EQ(records[2].message, u"QueryInterface() failed.");
  EXPECT_EQ(Shape(*r), u"t:v");
}

}  // namespace
}  // namespace tvx::test

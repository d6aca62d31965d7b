// XPath 1.0 to any result type (TvxEvaluate and the result functions) and
// one node's markup (TvxSerializeNode).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "tests/unit/ext_test_support.h"
#include "tests/unit/flat_doc_fixture.h"

namespace tvx::test {
namespace {

// The value of v holds a double quote inside single quotes, so markup written with double quotes
// has to escape it. t mixes escaped text, CDATA and a comment to show that each keeps its own
// form.
constexpr char kDocument[] =
    "<r xmlns:p='urn:p'><a n='1'>x</a><a n='2'>y</a><p:b>z</p:b><t v='a\"b'>a&lt;&amp;<![CDATA[c]]><!--k--></t></r>";

// A result the test owns.
struct OwnedResult {
  HTVXRESULT h = nullptr;
  // Runs also when an ASSERT leaves the test early. h may still be null then, which TvxFreeResult
  // accepts without a record.
  ~OwnedResult() { TvxFreeResult(h); }
};

std::u16string ResultString(HTVXRESULT r) {
  return TvxString([&](TVCHAR* b, uint64_t n, uint32_t* c) { return TvxGetResultString(r, b, n, c); });
}

// Unlike the string functions, the serializer adds no NUL: a buffer of exactly the reported size
// is enough, so out is not made one larger.
std::string Markup(PNODE node) {
  uint32_t code = 99;
  const uint64_t size = TvxSerializeNode(node, nullptr, 0, &code);
  EXPECT_EQ(code, RC_OK);
  std::string out(size, '#');
  EXPECT_EQ(TvxSerializeNode(node, reinterpret_cast<uint8_t*>(out.data()), out.size(), &code), size);
  EXPECT_EQ(code, RC_OK);
  return out;
}

class ExtXPathTest : public FlatDocTest {
 protected:
  void SetUp() override { Load(kDocument); }
};

// One expression with the answer expected from each result function, since a result of one type
// can also be read as the others. count stays 0 for anything but a node set.
struct EvaluationCase {
  const char16_t* xpath;
  const char16_t* namespaces;
  uint32_t type;
  int32_t boolean;
  double number;  // NAN: not a number
  const char16_t* string;
  uint64_t count;
};

TEST_F(ExtXPathTest, EveryResultTypeWithItsConversions) {
  // Conversions follow XPath 1.0. A node set is true when not empty and takes its string from the
  // first node, so //a gives "x" and no number, while //a/@n gives "1" and 1. The sum row is (1 +
  // 2) / 2 = 1.5, and //a/@n = 2 is true because one of the nodes matches. The prefix q finds p:b
  // because names are compared by namespace URI, not by prefix.
  const EvaluationCase cases[] = {
      {u"count(//a)", nullptr, TVX_RESULT_NUMBER, 1, 2, u"2", 0},
      {u"sum(//a/@n) div 2", nullptr, TVX_RESULT_NUMBER, 1, 1.5, u"1.5", 0},
      {u"1 div 0", nullptr, TVX_RESULT_NUMBER, 1, INFINITY, u"Infinity", 0},
      {u"0 div 0", nullptr, TVX_RESULT_NUMBER, 0, NAN, u"NaN", 0},
      {u"//a", nullptr, TVX_RESULT_NODESET, 1, NAN, u"x", 2},
      {u"//a/@n", nullptr, TVX_RESULT_NODESET, 1, 1, u"1", 2},
      {u"//none", nullptr, TVX_RESULT_NODESET, 0, NAN, u"", 0},
      {u"string(//a[2])", nullptr, TVX_RESULT_STRING, 1, NAN, u"y", 0},
      {u"concat('', '')", nullptr, TVX_RESULT_STRING, 0, NAN, u"", 0},
      {u"//a/@n = 2", nullptr, TVX_RESULT_BOOLEAN, 1, 1, u"true", 0},
      {u"not(/r)", nullptr, TVX_RESULT_BOOLEAN, 0, 0, u"false", 0},
      {u"//p:b", u"xmlns:p='urn:p'", TVX_RESULT_NODESET, 1, NAN, u"z", 1},
      {u"count(//q:b)", u" xmlns:q=\"urn:p\"  xmlns='urn:ignored' ", TVX_RESULT_NUMBER, 1, 1, u"1", 0},
      {u"//namespace::*", nullptr, TVX_RESULT_NODESET, 0, NAN, u"", 0},  // namespace nodes left out
  };
  for (const EvaluationCase& c : cases) {
    SCOPED_TRACE(Utf8(c.xpath));
    OwnedResult r;
    ASSERT_EQ(TvxEvaluate(doc_, nullptr, c.xpath, c.namespaces, &r.h), RC_OK);
    uint32_t type = 0;
    // The start values -1 and 99 occur in no expected answer, so an output left unwritten shows
    // up.
    int32_t boolean = -1;
    double number = 0;
    uint32_t code = 99;
    EXPECT_EQ(TvxGetResultType(r.h, &type), RC_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(TvxGetResultBoolean(r.h, &boolean), RC_OK);
    EXPECT_EQ(boolean, c.boolean);
    EXPECT_EQ(TvxGetResultNumber(r.h, &number), RC_OK);
    // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(number)) << number;
    } else {
      EXPECT_EQ(number, c.number);
    }
    EXPECT_EQ(Utf8(ResultString(r.h)), Utf8(c.string));
    // Asking for the count of a result that is no node set is not an error: it gives 0 with RC_OK,
    // whereas TvxGetResultNode refuses such a result.
    EXPECT_EQ(TvxGetResultNodeCount(r.h, &code), c.count);
    EXPECT_EQ(code, RC_OK);
  }
  ExpectNoRecord();
}

std::u16string StringOf(PNODE node) {
  return TvxString([&](TVCHAR* b, uint64_t n, uint32_t* c) { return TvxGetNodeString(node, b, n, c); });
}

TEST_F(ExtXPathTest, NodesComeInDocumentOrderAsNewHandlesThatOutliveTheDocument) {
  OwnedResult r;
  // The union names the second element first; the nodes must still come in document order, "x"
  // before "y".
  ASSERT_EQ(TvxEvaluate(doc_, nullptr, u"//a[2] | //a[1]", nullptr, &r.h), RC_OK);
  Handles nodes(2);
  // at() yields a reference to the slot, so each new handle is stored where Handles will delete
  // it.
  for (uint64_t i = 0; i < 2; ++i) ASSERT_EQ(TvxGetResultNode(r.h, i, &nodes.at(i)), RC_OK);
  PNODE beyond = reinterpret_cast<PNODE>(1);
  // Indexes start at 0, so with two nodes 2 is the first one out of range.
  EXPECT_EQ(TvxGetResultNode(r.h, 2, &beyond), RC_BAD_PARAMETER);
  EXPECT_EQ(beyond, nullptr);
  ExpectOneArgumentRecord();
  Release();  // the document goes; the result and the handles stay valid
  EXPECT_EQ(StringOf(nodes[0]), u"x");
  EXPECT_EQ(StringOf(nodes[1]), u"y");
  // The result can still hand out a handle after the document is deleted. This one is in no
  // Handles array, so the test deletes it.
  PNODE again = nullptr;
  ASSERT_EQ(TvxGetResultNode(r.h, 1, &again), RC_OK);
  EXPECT_EQ(StringOf(again), u"y");
  DeleteNode(again);
  ExpectNoRecord();
}

TEST_F(ExtXPathTest, AContextNodeIsTheStartOfRelativePaths) {
  PNODE second = One(u"a[2]");
  OwnedResult r;
  // A context node is enough without a document. @n of the second a gives "2" and its parent's
  // name "r", hence "2r".
  ASSERT_EQ(TvxEvaluate(nullptr, second, u"concat(@n, name(..))", nullptr, &r.h), RC_OK);
  EXPECT_EQ(ResultString(r.h), u"2r");
  OwnedResult same;
  // Passing both is accepted, as the context belongs to that document.
  ASSERT_EQ(TvxEvaluate(doc_, second, u"string(.)", nullptr, &same.h), RC_OK);
  EXPECT_EQ(ResultString(same.h), u"y");
  ExpectNoRecord();
}

TEST_F(ExtXPathTest, ATraverserDocumentIsEvaluatedAsWell) {
  HTVXDOC xp = nullptr;
  HXPTRAVERSER root = nullptr;
  ASSERT_NO_FATAL_FAILURE(CreateTraverserDoc("<cmd><a/><a/></cmd>", &xp, &root));
  OwnedResult r;
  ASSERT_EQ(TvxEvaluate(xp, nullptr, u"count(/cmd/a)", nullptr, &r.h), RC_OK);
  double number = 0;
  EXPECT_EQ(TvxGetResultNumber(r.h, &number), RC_OK);
  EXPECT_EQ(number, 2);
  // The result is freed only when r leaves the scope, so it outlives the traverser document it
  // came from.
  xpCloseDoc(xp);
}

TEST_F(ExtXPathTest, AMalformedExpressionOrNamespaceListFailsWithOneRecord) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"1 +", nullptr},
      {u"//a[", nullptr},
      {u"//p:b", nullptr},           // prefix not declared
      {u"nosuch()", nullptr},        // unknown function
      {u"//a", u"xmlns:p=urn:p"},    // value not quoted
      {u"//a", u"xmlns:p=''"},       // a prefix bound to no namespace
  };
  // In the last two rows the expression itself is valid, so the namespace list alone must make the
  // call fail, although //a uses no prefix. The output starts non-null to show that a failure
  // clears it.
  for (const auto& [xpath, namespaces] : cases) {
    SCOPED_TRACE(Utf8(xpath));
    HTVXRESULT r = reinterpret_cast<HTVXRESULT>(1);
    EXPECT_EQ(TvxEvaluate(doc_, nullptr, xpath, namespaces, &r), RC_FAILED);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(TakeRecords().size(), 1u);
  }
}

TEST_F(ExtXPathTest, RefusedArgumentsGiveCodeTwoAndOneRecord) {
  HTVXRESULT r = reinterpret_cast<HTVXRESULT>(1);
  EXPECT_EQ(TvxEvaluate(doc_, nullptr, nullptr, nullptr, &r), RC_BAD_PARAMETER);
  EXPECT_EQ(r, nullptr);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxEvaluate(doc_, nullptr, u"1", nullptr, nullptr), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxEvaluate(nullptr, nullptr, u"1", nullptr, &r), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();

  // A context of another document, and a namespace declaration as context.
  uint32_t code = 99;
  const std::string other = "<o/>";
  HTVXDOC otherDoc = CreateDocByBin(reinterpret_cast<const uint8_t*>(other.data()), other.size(), 0, &code);
  ASSERT_EQ(code, RC_OK);
  ClearRecords();
  EXPECT_EQ(TvxEvaluate(otherDoc, root_, u"1", nullptr, &r), RC_BAD_PARAMETER);
  EXPECT_EQ(TakeRecords().size(), 1u);
  DeleteDoc(otherDoc);
  // One slot is enough: xmlns:p is the only attribute written on r, so attributes[0] is the
  // namespace declaration.
  Handles attributes(1);
  uint64_t count = 0;
  GetAttributes(root_, attributes.data(), 1, &count, &code);
  ASSERT_EQ(code, RC_OK);
  ClearRecords();
  EXPECT_EQ(TvxEvaluate(nullptr, attributes[0], u"1", nullptr, &r), RC_BAD_PARAMETER);
  EXPECT_EQ(TakeRecords().size(), 1u);

  // A valid number result, so the refusals below come from a null output or from asking for a node
  // of something that is no node set.
  OwnedResult ok;
  ASSERT_EQ(TvxEvaluate(doc_, nullptr, u"1", nullptr, &ok.h), RC_OK);
  uint32_t type = 0;
  int32_t boolean = 0;
  EXPECT_EQ(TvxGetResultType(nullptr, &type), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetResultType(ok.h, nullptr), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetResultBoolean(nullptr, &boolean), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetResultNumber(ok.h, nullptr), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  code = 99;
  EXPECT_EQ(TvxGetResultString(nullptr, nullptr, 0, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  code = 99;
  EXPECT_EQ(TvxGetResultNodeCount(nullptr, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  PNODE node = reinterpret_cast<PNODE>(1);
  EXPECT_EQ(TvxGetResultNode(ok.h, 0, &node), RC_BAD_PARAMETER);  // not a node set
  EXPECT_EQ(node, nullptr);
  ExpectOneArgumentRecord();
  TvxFreeResult(nullptr);
  ExpectNoRecord();
}

TEST_F(ExtXPathTest, NodeMarkupOfEveryKind) {
  PNODE t = One(u"t");
  // Attribute values are written in double quotes whatever the source used, so the inner quote
  // becomes &quot;. The CDATA section and the comment come back as they were.
  EXPECT_EQ(Markup(t), "<t v=\"a&quot;b\">a&lt;&amp;<![CDATA[c]]><!--k--></t>");
  EXPECT_EQ(Markup(One(u"a[1]")), "<a n=\"1\">x</a>");
  // An attribute's markup is name and quoted value alone, without the space that precedes it in a
  // tag.
  EXPECT_EQ(Markup(One(u"a[1]/@n")), "n=\"1\"");
  EXPECT_EQ(Markup(One(u"t/@v")), "v=\"a&quot;b\"");
  // text()[1] ends where the CDATA section begins, so only "a<&" is written, escaped again.
  EXPECT_EQ(Markup(One(u"t/text()[1]")), "a&lt;&amp;");
  EXPECT_EQ(Markup(One(u"t/comment()")), "<!--k-->");
  Handles attributes(1);
  uint64_t count = 0;
  uint32_t code = 99;
  GetAttributes(root_, attributes.data(), 1, &count, &code);
  EXPECT_EQ(Markup(attributes[0]), "xmlns:p=\"urn:p\"");
  // Load first releases the old document and all handles in owned_, so t must not be used from
  // here on. attributes is a separate array and is deleted at the end of the scope.
  Load("<?xml version='1.0'?><d>1</d>");
  PNODE top = nullptr;
  ASSERT_EQ(TvxGetRelative(root_, TVX_PARENT, &top), RC_OK);
  owned_.Push(top);
  // Serializing the document node puts a line break after the declaration and after the root
  // element; the declaration keeps its single quotes.
  EXPECT_EQ(Markup(top), "<?xml version='1.0'?>\n<d>1</d>\n");
  ExpectNoRecord();
}

TEST_F(ExtXPathTest, NodeMarkupKeepsAShortBufferUntouched) {
  uint8_t buf[4] = {'#', '#', '#', '#'};
  uint32_t code = 99;
  // The markup <a n="1">x</a> has 9 + 1 + 4 = 14 bytes. The full size is returned although the
  // buffer holds 4, and no partial markup is written.
  EXPECT_EQ(TvxSerializeNode(One(u"a[1]"), buf, sizeof buf, &code), 14u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(buf[0], '#');
  EXPECT_EQ(TvxSerializeNode(nullptr, buf, sizeof buf, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxSerializeNode(root_, buf, sizeof buf, nullptr), 0u);
  ExpectOneArgumentRecord();
}

}  // namespace
}  // namespace tvx::test

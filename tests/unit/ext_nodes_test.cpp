// Node kinds, names, string-values and navigation steps of the extension:
// every node kind reached, no record for any ordinary answer, refused
// arguments with one record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "tests/unit/ext_test_support.h"
#include "tests/unit/flat_doc_fixture.h"

namespace tvx::test {
namespace {

// No whitespace stands between the nodes inside r, so each sibling step lands on a named node; a
// space or line break added there could become a text node and shift the walk. The string-value of
// r is "tc", the text "t" plus the CDATA "c": the comment and the instruction add nothing to it.
constexpr char kDocument[] =
    "<?xml version='1.0'?><!--top--><r a='1' xmlns:p='urn:p'><!--in--><p:e>t<![CDATA[c]]></p:e>"
    "<?pi data?></r>";

class ExtNodesTest : public FlatDocTest {
 protected:
  // The asserts in Load are fatal, and gtest skips the test body after a fatal failure in SetUp,
  // so tests use doc_ and root_ unchecked.
  void SetUp() override { Load(kDocument); }

  // One step that must find a node; the handle is owned by the test.
  PNODE Step(PNODE from, uint32_t relation) {
    PNODE found = reinterpret_cast<PNODE>(1);
    EXPECT_EQ(TvxGetRelative(from, relation, &found), RC_OK);
    EXPECT_NE(found, nullptr) << relation;
    // owned_ deletes the handle in Release, that is at TearDown or at the next Load, so a caller
    // must not delete it itself.
    owned_.Push(found);
    return found;
  }
  // The end of an axis is an ordinary answer: RC_OK with a null handle.
  void ExpectNone(PNODE from, uint32_t relation) {
    // The non-null start value proves that the call writes the null itself; starting from nullptr,
    // a call that left the output alone would pass as well.
    PNODE found = reinterpret_cast<PNODE>(1);
    EXPECT_EQ(TvxGetRelative(from, relation, &found), RC_OK);
    EXPECT_EQ(found, nullptr) << relation;
  }
  // The ASSERT on the kind leaves only this helper, so the calling test goes on with its next
  // step. The expected name labels failures and is empty for nameless kinds such as text and
  // comments.
  void ExpectNode(PNODE node, uint32_t kind, const std::u16string& name,
                  const std::u16string& value) {
    uint32_t got = 0;
    ASSERT_EQ(TvxGetNodeKind(node, &got), RC_OK);
    EXPECT_EQ(got, kind) << Utf8(name);
    // The lambda fixes the node so that TvxString can call twice: first with no buffer for the
    // length, then with room for length + 1 units.
    EXPECT_EQ(Utf8(TvxString([&](TVCHAR* b, uint64_t n, uint32_t* c) {
                return TvxGetNodeName(node, b, n, c);
              })),
              Utf8(name));
    EXPECT_EQ(Utf8(TvxString([&](TVCHAR* b, uint64_t n, uint32_t* c) {
                return TvxGetNodeString(node, b, n, c);
              })),
              Utf8(value))
        << Utf8(name);
  }
};

TEST_F(ExtNodesTest, AWalkReachesEveryKindWithItsNameAndStringValueAndWritesNoRecord) {
  // The root element's parent is the document node, not null; the prolog nodes are reached through
  // it.
  PNODE document = Step(root_, TVX_PARENT);
  ExpectNode(document, TVX_NODE_DOCUMENT, u"", u"tc");
  ExpectNone(document, TVX_PARENT);
  ExpectNone(document, TVX_NEXT_SIBLING);
  // The XML declaration counts as a child here, reported as a processing instruction named "xml"
  // whose string-value is the text after that name. The XPath data model has no such node.
  PNODE declaration = Step(document, TVX_FIRST_CHILD);
  ExpectNode(declaration, TVX_NODE_PROCESSING_INSTRUCTION, u"xml", u"version='1.0'");
  PNODE comment = Step(declaration, TVX_NEXT_SIBLING);
  ExpectNode(comment, TVX_NODE_COMMENT, u"", u"top");
  // The element step passes over the declaration and the comment and reaches r, which is also the
  // last child.
  ExpectNode(Step(document, TVX_FIRST_CHILD_ELEMENT), TVX_NODE_ELEMENT, u"r", u"tc");
  ExpectNode(Step(document, TVX_LAST_CHILD), TVX_NODE_ELEMENT, u"r", u"tc");

  ExpectNode(Step(root_, TVX_FIRST_CHILD), TVX_NODE_COMMENT, u"", u"in");
  PNODE e = Step(root_, TVX_FIRST_CHILD_ELEMENT);
  ExpectNode(e, TVX_NODE_ELEMENT, u"p:e", u"tc");
  PNODE text = Step(e, TVX_FIRST_CHILD);
  ExpectNode(text, TVX_NODE_TEXT, u"", u"t");
  // Text and CDATA stay separate siblings, although together they form the "tc" of their parent.
  PNODE cdata = Step(text, TVX_NEXT_SIBLING);
  ExpectNode(cdata, TVX_NODE_CDATA, u"", u"c");
  ExpectNode(Step(cdata, TVX_PREVIOUS_SIBLING), TVX_NODE_TEXT, u"", u"t");
  ExpectNone(cdata, TVX_NEXT_SIBLING);
  ExpectNone(text, TVX_FIRST_CHILD);
  PNODE pi = Step(root_, TVX_LAST_CHILD);
  ExpectNode(pi, TVX_NODE_PROCESSING_INSTRUCTION, u"pi", u"data");
  ExpectNode(Step(pi, TVX_PREVIOUS_SIBLING), TVX_NODE_ELEMENT, u"p:e", u"tc");
  // The node after p:e is the instruction, so the plain step would find it while the element step
  // finds nothing.
  ExpectNone(e, TVX_NEXT_SIBLING_ELEMENT);
  ExpectNone(pi, TVX_FIRST_CHILD_ELEMENT);
  ExpectNode(Step(e, TVX_PARENT), TVX_NODE_ELEMENT, u"r", u"tc");
  ExpectNoRecord();
}

TEST_F(ExtNodesTest, AttributesAndNamespaceDeclarationsHaveTheirElementAsParentAndNoSiblings) {
  Handles attributes(2);
  uint64_t count = 0;
  uint32_t code = 99;
  GetAttributes(root_, attributes.data(), attributes.size(), &count, &code);
  ASSERT_EQ(code, RC_OK);
  ASSERT_EQ(count, 2u);
  // Drops what the calls so far may have recorded, so the check at the end covers only the
  // extension functions.
  ClearRecords();
  // The namespace declaration comes first in the array although the source text writes a='1'
  // before it.
  ExpectNode(attributes[0], TVX_NODE_ATTRIBUTE, u"xmlns:p", u"urn:p");
  ExpectNode(attributes[1], TVX_NODE_ATTRIBUTE, u"a", u"1");
  for (size_t i = 0; i < 2; ++i) {
    ExpectNode(Step(attributes[i], TVX_PARENT), TVX_NODE_ELEMENT, u"r", u"tc");
    // These are the relations other than TVX_PARENT. The link goes one way: an attribute has a
    // parent but is neither a child nor a sibling of anything.
    for (uint32_t relation : {TVX_FIRST_CHILD, TVX_LAST_CHILD, TVX_NEXT_SIBLING,
                              TVX_PREVIOUS_SIBLING, TVX_FIRST_CHILD_ELEMENT,
                              TVX_NEXT_SIBLING_ELEMENT}) {
      ExpectNone(attributes[i], relation);
    }
  }
  ExpectNoRecord();
}

TEST_F(ExtNodesTest, ARemovedNodeHasNoParent) {
  PNODE e = Step(root_, TVX_FIRST_CHILD_ELEMENT);
  ASSERT_EQ(RemoveElement(e), RC_OK);
  ClearRecords();
  // The handle outlives the removal. Its former parent r and next sibling, the instruction, are no
  // longer reachable, while its name with prefix and its own subtree remain.
  ExpectNone(e, TVX_PARENT);
  ExpectNone(e, TVX_NEXT_SIBLING);
  ExpectNode(e, TVX_NODE_ELEMENT, u"p:e", u"tc");
  ExpectNoRecord();
}

TEST_F(ExtNodesTest, AShortBufferIsLeftUntouchedAndTheLengthReturned) {
  TVCHAR buf[2] = {u'#', u'#'};
  uint32_t code = 99;
  // The returned length leaves out the closing NUL, but the capacity must include it: "tc" needs 3
  // units, so 2 are too few and 3 are enough.
  EXPECT_EQ(TvxGetNodeString(root_, buf, 2, &code), 2u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(buf[0], u'#');
  TVCHAR fits[3];
  EXPECT_EQ(TvxGetNodeString(root_, fits, 3, &code), 2u);
  EXPECT_EQ(code, RC_OK);
  EXPECT_EQ(std::u16string(fits), u"tc");
  ExpectNoRecord();
}

// Each refusal is checked before the next call, because TakeRecords covers everything since the
// last check and two refusals in a row would count as two records.
TEST_F(ExtNodesTest, RefusedArgumentsGiveCodeTwoAndOneRecord) {
  uint32_t kind = 0;
  uint32_t code = 99;
  TVCHAR buf[8];
  PNODE found = reinterpret_cast<PNODE>(1);
  EXPECT_EQ(TvxGetNodeKind(nullptr, &kind), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetNodeKind(root_, nullptr), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetTraverserKind(nullptr, &kind), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetNodeName(nullptr, buf, 8, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  // Without a place for the code, the refusal shows only in the returned 0 and the record.
  EXPECT_EQ(TvxGetNodeName(root_, buf, 8, nullptr), 0u);
  ExpectOneArgumentRecord();
  // Reset, since code still holds RC_BAD_PARAMETER from the earlier call and would satisfy the
  // next check unwritten.
  code = 99;
  EXPECT_EQ(TvxGetNodeString(nullptr, buf, 8, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  for (uint32_t relation : {0u, 8u, 0xFFFFFFFFu}) {
    EXPECT_EQ(TvxGetRelative(root_, relation, &found), RC_BAD_PARAMETER);
    EXPECT_EQ(found, nullptr);
    ExpectOneArgumentRecord();
  }
  EXPECT_EQ(TvxGetRelative(nullptr, TVX_PARENT, &found), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetRelative(root_, TVX_PARENT, nullptr), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
}

TEST(ExtTraverserKind, TellsElementsAttributesAndTextApart) {
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  // An ASSERT inside the helper returns only from the helper; this wrapper ends the test before a
  // null root could be used.
  ASSERT_NO_FATAL_FAILURE(CreateTraverserDoc("<cmd a='1'>text<e/></cmd>", &doc, &root));
  ClearRecords();
  uint32_t kind = 0;
  EXPECT_EQ(TvxGetTraverserKind(root, &kind), RC_OK);
  EXPECT_EQ(kind, TVX_NODE_ELEMENT);
  EXPECT_EQ(TvxGetTraverserKind(xpGetAttribute(root, u"a"), &kind), RC_OK);
  EXPECT_EQ(kind, TVX_NODE_ATTRIBUTE);
  // node() on the child axis selects the text and e but not the attribute, hence 2. The returned
  // traverser stands for the first item, and xpListGetNext gives the second.
  HXPTRAVERSER selected = xpGetChild(root, u"node()");
  ASSERT_EQ(xpListGetCount(selected), 2u);
  EXPECT_EQ(TvxGetTraverserKind(selected, &kind), RC_OK);
  EXPECT_EQ(kind, TVX_NODE_TEXT);
  EXPECT_EQ(TvxGetTraverserKind(xpListGetNext(selected), &kind), RC_OK);
  EXPECT_EQ(kind, TVX_NODE_ELEMENT);
  ExpectNoRecord();
  xpCloseDoc(doc);
}

}  // namespace
}  // namespace tvx::test

// Reading nodes into records: fields, ownership, empty listings and the
// depth bound of the element tree.
#include "api/xphandles.h"
#include "tests/unit/xp_fixture.h"

namespace tvx::test {
namespace {

// Loads nothing by itself: each test calls Load with its own document before it uses root_ or
// Select.
class XpReadingTest : public XpDocTest {};

TEST_F(XpReadingTest, ElementRecordHoldsFirstTextAttributesAndChildElements) {
  Load("<cmd><a x=\"1\">t<b/>u<!--c--><?pi d?></a></cmd>");
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(Select(u"a"), &info), RC_OK);
  EXPECT_EQ(Name(info), u"a");
  // Only the first text counts: "u" after the child b is not joined to "t". The comment and the
  // processing instruction do not appear in the child list either, which holds the single element
  // b.
  EXPECT_EQ(Value(info), u"t");
  EXPECT_EQ(V(info->valueIsCDATA), 0u);
  EXPECT_EQ(V(info->pNamespaceURI), nullptr);
  ASSERT_EQ(V(info->numAttributes), 1u);
  EXPECT_EQ(std::u16string(info->pAttributes[0].pName), u"x");
  EXPECT_EQ(std::u16string(info->pAttributes[0].pValue), u"1");
  ASSERT_EQ(V(info->numChildren), 1u);
  const XP_NODE_INFO& b = info->pChildren[0];
  EXPECT_EQ(Name(&b), u"b");
  EXPECT_EQ(Value(&b), u"");
  EXPECT_EQ(V(b.numAttributes), 0u);
  // An empty list is a zero count together with a null pointer, so the count must be looked at
  // before the array is indexed.
  EXPECT_EQ(V(b.pAttributes), nullptr);
  EXPECT_EQ(V(b.numChildren), 0u);
  EXPECT_EQ(V(b.pChildren), nullptr);
}

TEST_F(XpReadingTest, CdataFlagAndNestedRecords) {
  Load("<cmd><a><![CDATA[<x>]]>t</a><b>t<![CDATA[c]]></b><c><d><e k=\"v\">deep</e></d></c></cmd>");
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(root_, &info), RC_OK);
  ASSERT_EQ(V(info->numChildren), 3u);
  // The flag belongs to the node that gives the value, which is the first text. In a the CDATA
  // section comes first, so the flag is 1; in b the plain "t" comes first, so it stays 0 although
  // a CDATA section follows.
  EXPECT_EQ(V(info->pChildren[0].valueIsCDATA), 1u);
  EXPECT_EQ(Value(&info->pChildren[0]), u"<x>");
  EXPECT_EQ(V(info->pChildren[1].valueIsCDATA), 0u);
  const XP_NODE_INFO& c = info->pChildren[2];
  // One read fills the records of the whole subtree, here three levels below the node that was
  // read.
  ASSERT_EQ(V(c.numChildren), 1u);
  ASSERT_EQ(V(c.pChildren[0].numChildren), 1u);
  const XP_NODE_INFO& e = c.pChildren[0].pChildren[0];
  EXPECT_EQ(Name(&e), u"e");
  EXPECT_EQ(Value(&e), u"deep");
  ASSERT_EQ(V(e.numAttributes), 1u);
  EXPECT_EQ(std::u16string(e.pAttributes[0].pValue), u"v");
}

TEST_F(XpReadingTest, AttributeRecordHasNoListsAndWritesNoListingRecords) {
  Load("<cmd a=\"v\">1</cmd>");
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(xpGetAttribute(root_, u"a"), &info), RC_OK);
  EXPECT_EQ(Name(info), u"a");
  EXPECT_EQ(Value(info), u"v");
  EXPECT_EQ(V(info->valueIsCDATA), 0u);
  EXPECT_EQ(V(info->numAttributes) + V(info->numChildren), 0u);
  EXPECT_FALSE(HasRecord(TakeRecords(), u"there's no node."));
}

TEST_F(XpReadingTest, BareElementWritesTwoNoNodeRecords) {
  Load("<cmd><a/></cmd>");
  HXPTRAVERSER a = Select(u"a");
  // The nonzero error shows that a successful read of a bare element also ends with the error at
  // zero.
  xpModifyNode(a, nullptr, 0);  // last error 101
  ClearRecords();
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(a, &info), RC_OK);
  EXPECT_EQ(CountRecords(TakeRecords(), u"there's no node."), 2u);
  EXPECT_EQ(LastError(), XPERR_NONE);
}

TEST_F(XpReadingTest, EveryReadMakesANewRecordValidUntilClose) {
  Load("<cmd><a>1</a></cmd>");
  XP_NODE_INFO *first = nullptr, *second = nullptr;
  ASSERT_EQ(xpReadNode(root_, &first), RC_OK);
  ASSERT_EQ(xpReadNode(root_, &second), RC_OK);
  // The second read must not reuse the storage of the first, whose name and child are still read
  // below.
  EXPECT_NE(first, second);
  EXPECT_EQ(Name(first), u"cmd");
  EXPECT_EQ(Value(&first->pChildren[0]), u"1");
}

TEST_F(XpReadingTest, NullOutPointerIsRefused) {
  Load("<cmd>1</cmd>");
  EXPECT_EQ(xpReadNode(root_, nullptr), RC_BAD_PARAMETER);
  EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
  ExpectRecord(TakeRecords(), u"xpReadNode: invalid out pointer.", kXpUnit, 101, 0);
}

// A chain of elements below the root, built through flat node handles so
// that the parser's own depth limit does not apply.
class XpDeepTreeTest : public XpDocTest {
 protected:
  void SetUp() override { Load("<cmd>1</cmd>"); }
  // Appends `levels` nested elements below the root.
  void AddChain(uint32_t levels) {
    // The handle of the root comes from the traverser and is not released here. The variable owned
    // holds only handles made in the loop, so it starts as null.
    PNODE parent = xp::Traverser(root_)->NodeHandle();
    PNODE owned = nullptr;
    for (uint32_t i = 0; i < levels; ++i) {
      uint32_t code = 1;
      PNODE child = CreateElement(parent, u"n", nullptr, &code);
      ASSERT_NE(child, nullptr);
      // The previous handle may go only now, because it was the parent in the call above. This
      // releases the handle and leaves the element in the tree, so the chain keeps growing while
      // one handle at most is kept.
      DeleteNode(owned);
      owned = parent = child;
    }
    DeleteNode(owned);
    ClearRecords();
  }
};

TEST_F(XpDeepTreeTest, TreeAtTheDepthLimitIsRead) {
  AddChain(kXpMaxTreeDepth - 1);  // with the root: exactly the limit
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(root_, &info), RC_OK);
  uint32_t depth = 1;
  // Each element of the chain has one child at most, so following the first child visits every
  // level. The count starts at 1 for the root.
  for (const XP_NODE_INFO* p = info; p->numChildren; p = p->pChildren) ++depth;
  EXPECT_EQ(depth, kXpMaxTreeDepth);
}

TEST_F(XpDeepTreeTest, NoElementIsMadeBelowTheDepthLimit) {
  AddChain(kXpMaxTreeDepth - 1);
  // Only the last n has no element child, so the expression selects exactly the end of the chain.
  HXPTRAVERSER deepest = Select(u"//n[not(*)]");
  ASSERT_NE(deepest, nullptr);
  // Starts as success, so that RC_FAILED below must have been written by the call.
  uint32_t code = RC_OK;
  EXPECT_EQ(CreateElement(xp::Traverser(deepest)->NodeHandle(), u"n", nullptr, &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  XP_NODE_INFO* info = nullptr;
  // The tree was already at the limit, so this read shows that the refused element was not
  // attached.
  ASSERT_EQ(xpReadNode(root_, &info), RC_OK);
}

}  // namespace
}  // namespace tvx::test

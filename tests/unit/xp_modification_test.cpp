// Changing documents through traversers: values, removal, attributes and
// element trees from records, with the bounds on caller record trees.
#include <array>
#include <vector>

#include "api/xptraverser.h"
#include "tests/unit/xp_fixture.h"

namespace tvx::test {
namespace {

class XpModifyTest : public XpDocTest {
 protected:
  HXPTRAVERSER SetValue(HXPTRAVERSER t, const char16_t* value, uint32_t cdata) {
    XP_NODE_INFO info{};
    info.pValue = const_cast<TVCHAR*>(value);
    info.valueIsCDATA = cdata;
    return xpModifyNode(t, &info, XP_MODIFY_SET_VALUE);
  }
  std::string XmlText() {
    const std::string image = Image();
    return image;
  }
};

TEST_F(XpModifyTest, SetValueReplacesTheFirstTextChildOfItsKind) {
  Load("<cmd><t>old<x/></t><c><![CDATA[old]]></c><e/><f/></cmd>");
  struct Case {
    const char16_t* path;
    uint32_t cdata;
    const char* xml;  // the element afterwards
  } cases[] = {
      {u"t", 1, "<t>new<x/></t>"},               // text stays text
      {u"c", 0, "<c><![CDATA[new]]></c>"},       // CDATA stays CDATA
      {u"e", 1, "<e><![CDATA[new]]></e>"},       // appended as asked
      {u"f", 0, "<f>new</f>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    HXPTRAVERSER t = Select(c.path);
    EXPECT_EQ(SetValue(t, u"new", c.cdata), t);
    EXPECT_NE(Image().find(c.xml), std::string::npos) << Image();
  }
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(Select(u"e"), &info), RC_OK);
  EXPECT_EQ(V(info->valueIsCDATA), 1u);
}

TEST_F(XpModifyTest, SetValueOfAnAttribute) {
  Load("<cmd a=\"1\">x</cmd>");
  HXPTRAVERSER a = xpGetAttribute(root_, u"a");
  EXPECT_EQ(SetValue(a, u"2", 1), a);
  EXPECT_NE(Image().find("<cmd a=\"2\">"), std::string::npos);
}

TEST_F(XpModifyTest, SetValueRefusals) {
  Load("<cmd>x</cmd>");
  EXPECT_EQ(SetValue(root_, nullptr, 0), nullptr);
  EXPECT_EQ(LastError(), XPERR_FAILED);
  auto records = TakeRecords();
  ASSERT_EQ(records.size(), 1u) << Dump(records);
  EXPECT_EQ(records[0].file, "tarvex/tarvex");
  EXPECT_EQ(records[0].message.rfind(u"Bad parameter. element[0x", 0), 0u);
  EXPECT_NE(records[0].message.find(u"textValue[0x0000000000000000]"), std::u16string::npos);

  EXPECT_EQ(xpModifyNode(root_, nullptr, XP_MODIFY_SET_VALUE), nullptr);
  EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
  ExpectRecord(TakeRecords(), u"no node info input.", kXpUnit, 101, 0);
}

// A string with an unpaired surrogate is refused as one with a control
// character: last error 100, a record, nothing changed.
TEST_F(XpModifyTest, StringsTheXmlCannotHoldAreRefused) {
  Load("<cmd a=\"1\">x</cmd>");
  const std::string before = Image();
  // Built by appending: GCC 12 warns (-Wrestrict) on literal + string at -O2.
  std::u16string lone(u"v");
  lone += char16_t(0xD800);
  const std::u16string control = u"v\x01";
  XP_NODE_INFO child{};
  for (const std::u16string& bad : {lone, control}) {
    SCOPED_TRACE(Utf8(bad.substr(0, 1)) + (bad == lone ? " surrogate" : " control"));
    for (HXPTRAVERSER t : {root_, xpGetAttribute(root_, u"a")}) {
      ClearRecords();
      EXPECT_EQ(SetValue(t, bad.c_str(), 0), nullptr);
      EXPECT_EQ(LastError(), XPERR_FAILED);
      EXPECT_FALSE(TakeRecords().empty());
    }
    child.pName = const_cast<TVCHAR*>(u"c");
    child.pValue = const_cast<TVCHAR*>(bad.c_str());
    EXPECT_EQ(xpModifyNode(root_, &child, XP_MODIFY_ADD_CHILD), nullptr);
    EXPECT_EQ(LastError(), XPERR_FAILED);
    std::u16string xpath(u"//*[@a='");
    xpath += bad;
    xpath += u"']";
    EXPECT_EQ(xpXPathSelectNodes(root_, xpath.c_str(), nullptr), nullptr);
    EXPECT_EQ(LastError(), XPERR_FAILED);
    EXPECT_EQ(Image(), before);
  }
  // A file path with one names no file, not the one with U+FFFD in its place.
  TempDir dir;
  std::u16string path = dir.File16("out");
  path += char16_t(0xDC00);
  EXPECT_NE(xpSerializeDoc(doc_, path.c_str(), nullptr, nullptr, XP_SERIALIZE_FILE), RC_OK);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out") + "\xEF\xBF\xBD"));
  HTVXDOC other = nullptr;
  HXPTRAVERSER otherRoot = nullptr;
  EXPECT_NE(xpCreateDoc(&other, &otherRoot, path.c_str(), nullptr, 0, nullptr), RC_OK);
  xpCloseDoc(other);
}

TEST_F(XpModifyTest, InvalidOperationsAreRefused) {
  Load("<cmd>x</cmd>");
  XP_NODE_INFO info{};
  for (uint32_t op : {0u, 1u, 2u, 3u, 0x3439u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(op);
    xpGetNextSibling(root_);  // last error 0
    ClearRecords();
    EXPECT_EQ(xpModifyNode(root_, &info, op), nullptr);
    EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
    ExpectRecord(TakeRecords(),
                 u"xpModifyNode: invalid operation(" + U16(std::to_string(op)) + u").", kXpUnit,
                 101, 0);
  }
}

TEST_F(XpModifyTest, RemoveReturnsTheNextSiblingElseTheParent) {
  Load("<cmd><a/>text<b/><c k=\"v\" j=\"w\"/></cmd>");
  HXPTRAVERSER a = Select(u"a");
  HXPTRAVERSER next = xpModifyNode(a, nullptr, XP_MODIFY_REMOVE);
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(next, &info), RC_OK);
  EXPECT_EQ(Name(info), u"b");
  ASSERT_EQ(xpReadNode(a, &info), RC_OK);  // the removed node's traverser stays valid
  EXPECT_EQ(Name(info), u"a");

  HXPTRAVERSER c = Select(u"c");
  ASSERT_EQ(xpReadNode(xpModifyNode(xpGetAttribute(c, u"k"), nullptr, XP_MODIFY_REMOVE), &info),
            RC_OK);
  EXPECT_EQ(Name(info), u"c");
  HXPTRAVERSER parent = xpModifyNode(c, nullptr, XP_MODIFY_REMOVE);
  ASSERT_EQ(xpReadNode(parent, &info), RC_OK);
  EXPECT_EQ(Name(info), u"cmd");
  EXPECT_EQ(Image(), "<cmd>text<b/></cmd>");
}

TEST_F(XpModifyTest, RemoveOfADetachedNodeFails) {
  Load("<cmd><a><b/></a></cmd>");
  HXPTRAVERSER a = Select(u"a");
  ASSERT_NE(xpModifyNode(a, nullptr, XP_MODIFY_REMOVE), nullptr);
  ClearRecords();
  EXPECT_EQ(xpModifyNode(a, nullptr, XP_MODIFY_REMOVE), nullptr);
  EXPECT_EQ(LastError(), XPERR_FAILED);
  ExpectRecord(TakeRecords(), u"failed to remove node.", kTravUnit, 101, 1);
}

// A record tree: a with attributes x, y, children b (with c) and d.
struct Tree {
  XP_ATTRIBUTE_INFO attrs[2] = {{const_cast<TVCHAR*>(u"x"), const_cast<TVCHAR*>(u"1")},
                                {const_cast<TVCHAR*>(u"y"), const_cast<TVCHAR*>(u"2")}};
  XP_NODE_INFO c{const_cast<TVCHAR*>(u"c"), const_cast<TVCHAR*>(u"<v>"), 1, nullptr, 0, nullptr, 0,
                 nullptr};
  XP_NODE_INFO children[2] = {
      {const_cast<TVCHAR*>(u"b"), nullptr, 0, nullptr, 1, attrs, 1, &c},
      {const_cast<TVCHAR*>(u"d"), const_cast<TVCHAR*>(u"t"), 0, nullptr, 0, nullptr, 0, nullptr}};
  XP_NODE_INFO a{const_cast<TVCHAR*>(u"a"), const_cast<TVCHAR*>(u"v"), 0, nullptr, 2, attrs, 2,
                 children};
};

TEST_F(XpModifyTest, AddChildBuildsTheWholeTreeAfterExistingChildren) {
  Load("<cmd><old/></cmd>");
  Tree tree;
  HXPTRAVERSER added = xpModifyNode(root_, &tree.a, XP_MODIFY_ADD_CHILD);
  ASSERT_NE(added, nullptr) << Dump(TakeRecords());
  EXPECT_EQ(Image(),
            "<cmd><old/><a x=\"1\" y=\"2\">v<b x=\"1\"><c><![CDATA[<v>]]></c></b><d>t</d></a>"
            "</cmd>");
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(added, &info), RC_OK);
  EXPECT_EQ(Name(info), u"a");
}

TEST_F(XpModifyTest, AddChildWithNamespace) {
  Load("<cmd>1</cmd>");
  XP_NODE_INFO info{};
  info.pName = const_cast<TVCHAR*>(u"p:n");
  info.pNamespaceURI = const_cast<TVCHAR*>(u"urn:p");
  ASSERT_NE(xpModifyNode(root_, &info, XP_MODIFY_ADD_CHILD), nullptr);
  EXPECT_NE(Image().find("<p:n xmlns:p=\"urn:p\"/>"), std::string::npos) << Image();
}

TEST_F(XpModifyTest, AddAttributeAddsOrOverwrites) {
  Load("<cmd a=\"1\">x</cmd>");
  for (const char16_t* value : {u"2", u"3"}) {
    XP_NODE_INFO info{};
    info.pName = const_cast<TVCHAR*>(u"b");
    info.pValue = const_cast<TVCHAR*>(value);
    HXPTRAVERSER b = xpModifyNode(root_, &info, XP_MODIFY_ADD_ATTRIBUTE);
    ASSERT_NE(b, nullptr);
    XP_NODE_INFO* read = nullptr;
    ASSERT_EQ(xpReadNode(b, &read), RC_OK);
    EXPECT_EQ(Value(read), value);
  }
  EXPECT_EQ(Image(), "<cmd a=\"1\" b=\"3\">x</cmd>");
}

TEST_F(XpModifyTest, AddRefusesBadArgumentsAndNamesWithoutChangingTheTree) {
  Load("<cmd a=\"1\">x</cmd>");
  const std::string before = Image();
  HXPTRAVERSER attribute = xpGetAttribute(root_, u"a");
  XP_NODE_INFO good{};
  good.pName = const_cast<TVCHAR*>(u"ok");
  good.pValue = const_cast<TVCHAR*>(u"v");
  XP_NODE_INFO badName = good;
  badName.pName = const_cast<TVCHAR*>(u"x | //*");
  XP_ATTRIBUTE_INFO badAttr[] = {{const_cast<TVCHAR*>(u"a b"), const_cast<TVCHAR*>(u"v")}};
  XP_NODE_INFO childWithBadAttr = good;
  childWithBadAttr.numAttributes = 1;
  childWithBadAttr.pAttributes = badAttr;
  XP_NODE_INFO countWithoutArray = good;
  countWithoutArray.numChildren = 3;
  struct Case {
    const char* what;
    HXPTRAVERSER on;
    const XP_NODE_INFO* info;
    uint32_t op;
    const char16_t* message;
  } cases[] = {
      {"no record", root_, nullptr, XP_MODIFY_ADD_CHILD, u"invalid parameter."},
      {"attribute traverser", attribute, &good, XP_MODIFY_ADD_ATTRIBUTE,
       u"cannot add child or attribute node, because this is an attribute node."},
      {"attribute name", root_, &badName, XP_MODIFY_ADD_ATTRIBUTE, u"invalid attribute name."},
      {"count without array", root_, &countWithoutArray, XP_MODIFY_ADD_CHILD,
       u"invalid node info: a count without its array."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xpGetNextSibling(root_);
    ClearRecords();
    EXPECT_EQ(xpModifyNode(c.on, c.info, c.op), nullptr);
    EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
    ExpectRecord(TakeRecords(), c.message, kTravUnit, 101, 0);
    EXPECT_EQ(Image(), before);
  }
  // A bad attribute name inside a tree stops the build there.
  EXPECT_EQ(xpModifyNode(root_, &childWithBadAttr, XP_MODIFY_ADD_CHILD), nullptr);
  EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
  EXPECT_EQ(CountRecords(TakeRecords(), u"invalid attribute name."), 1u);
}

// Record trees of a given depth, and ones whose child arrays loop back.
class XpRecordTreeBoundTest : public XpModifyTest {
 protected:
  void SetUp() override { Load("<cmd>1</cmd>"); }
  // A chain of `levels` records; chain_[0] is the top.
  void MakeChain(size_t levels) {
    chain_.assign(levels, XP_NODE_INFO{});
    for (size_t i = 0; i < levels; ++i) {
      chain_[i].pName = const_cast<TVCHAR*>(u"n");
      if (i + 1 < levels) {
        chain_[i].numChildren = 1;
        chain_[i].pChildren = &chain_[i + 1];
      }
    }
  }
  std::vector<XP_NODE_INFO> chain_;
};

TEST_F(XpRecordTreeBoundTest, TreeAtTheLimitIsAdded) {
  MakeChain(kXpMaxTreeDepth - 1);  // with the root: exactly the limit
  ASSERT_NE(xpModifyNode(root_, chain_.data(), XP_MODIFY_ADD_CHILD), nullptr);
  HXPTRAVERSER leaves = xpXPathSelectNodes(root_, u"//n[not(*)]", nullptr);
  ASSERT_NE(leaves, nullptr);
  EXPECT_EQ(xpListGetCount(xpXPathSelectNodes(root_, u"//n", nullptr)), kXpMaxTreeDepth - 1);
  // Below the deepest element no record fits, below its parent one.
  const std::string before = Image();
  MakeChain(1);
  ClearRecords();
  EXPECT_EQ(xpModifyNode(leaves, chain_.data(), XP_MODIFY_ADD_CHILD), nullptr);
  EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
  ExpectRecord(TakeRecords(), u"invalid node info: the tree is deeper than 4096 levels.", kTravUnit,
               101, 0);
  EXPECT_EQ(Image(), before);
  EXPECT_NE(xpModifyNode(xpGetParent(leaves), chain_.data(), XP_MODIFY_ADD_CHILD), nullptr);
}

TEST_F(XpRecordTreeBoundTest, DeeperOrCyclicTreesAreRefusedBeforeAnyChange) {
  const std::string before = Image();
  MakeChain(kXpMaxTreeDepth);  // with the root: one level too deep
  XP_NODE_INFO self{};
  self.pName = const_cast<TVCHAR*>(u"loop");
  self.numChildren = 1;
  self.pChildren = &self;
  XP_NODE_INFO pair[2] = {};
  pair[0].pName = pair[1].pName = const_cast<TVCHAR*>(u"p");
  pair[0].numChildren = pair[1].numChildren = 2;  // each lists both: a loop
  pair[0].pChildren = pair[1].pChildren = pair;
  struct Case {
    const char* what;
    const XP_NODE_INFO* tree;
  } cases[] = {{"one level too deep", chain_.data()}, {"self loop", &self}, {"pair loop", pair}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    EXPECT_EQ(xpModifyNode(root_, c.tree, XP_MODIFY_ADD_CHILD), nullptr);
    EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
    ExpectRecord(TakeRecords(), u"invalid node info: the tree is deeper than 4096 levels.",
                 kTravUnit, 101, 0);
    EXPECT_EQ(Image(), before);
  }
}


// Levels of two records whose child arrays are all the same next pair: a
// small graph that describes 2^(levels+1) - 2 elements below the top.
class XpSharedRecordsTest : public XpModifyTest {
 protected:
  void SetUp() override { Load("<cmd>1</cmd>"); }
  void MakeLevels(size_t levels) {
    pairs_.assign(levels, {});
    for (size_t i = 0; i < levels; ++i) {
      for (XP_NODE_INFO& record : pairs_[i]) {
        record = XP_NODE_INFO{};
        record.pName = const_cast<TVCHAR*>(u"s");
        record.pValue = const_cast<TVCHAR*>(u"v");
        if (i + 1 < levels) {
          record.numChildren = 2;
          record.pChildren = pairs_[i + 1].data();
        }
      }
    }
    top_ = XP_NODE_INFO{};
    top_.pName = const_cast<TVCHAR*>(u"top");
    top_.numChildren = 2;
    top_.pChildren = pairs_[0].data();
  }
  std::vector<std::array<XP_NODE_INFO, 2>> pairs_;
  XP_NODE_INFO top_{};
};

TEST_F(XpSharedRecordsTest, SharedRecordsBuildEveryUseBelowTheLimit) {
  MakeLevels(10);
  ASSERT_NE(xpModifyNode(root_, &top_, XP_MODIFY_ADD_CHILD), nullptr);
  EXPECT_EQ(xpListGetCount(xpXPathSelectNodes(root_, u"//s", nullptr)), 2046u);
}

TEST_F(XpSharedRecordsTest, AGraphDescribingTooManyElementsIsRefusedBeforeAnyChange) {
  const std::string before = Image();
  MakeLevels(40);  // 2^41 - 2 elements
  EXPECT_EQ(xpModifyNode(root_, &top_, XP_MODIFY_ADD_CHILD), nullptr);
  EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
  ExpectRecord(TakeRecords(),
               u"invalid node info: the tree describes more than 1000000 elements.", kTravUnit,
               101, 0);
  EXPECT_EQ(Image(), before);
}

}  // namespace
}  // namespace tvx::test

// Traversers: node lists, steps to parents, children, siblings and
// attributes, XPath selection, attribute-name checks and null handles.
#include "tests/unit/xp_fixture.h"

namespace tvx::test {
namespace {

// The literal is split after \xB1 because the next letter, 'a', is a hex digit and would otherwise
// be read as part of the escape. The element a has five attributes and five child elements. One b
// sits inside another, so a count of direct children and a count of descendants give different
// results.
constexpr char kDoc[] =
    "<cmd xmlns:p=\"urn:p\"><a x=\"1\" y=\"2\" p:z=\"3\" \xC3\xB1" "ame=\"4\" \xE5\x90\x8D=\"5\">"
    "<b>1</b><c/><b>2<b>nested</b></b><d/><e/></a><f/></cmd>";

// Every test starts from the same document, with root_ on cmd and a_ on its child a. Many tests
// put a known value into the last error first, make one call, and then look at the result, the
// last error and the log records together.
class XpNavigationTest : public XpDocTest {
 protected:
  void SetUp() override {
    Load(kDoc);
    a_ = Select(u"a");
  }
  // Reads the node and then drops all log records gathered so far, not just those of the read. A
  // test that wants to check records must take them before it calls this.
  std::u16string NameOf(HXPTRAVERSER t) {
    XP_NODE_INFO* info = nullptr;
    EXPECT_EQ(xpReadNode(t, &info), RC_OK);
    ClearRecords();
    return Name(info);
  }
  HXPTRAVERSER a_ = nullptr;
};

TEST_F(XpNavigationTest, ListsCountFromAnyEntryAndEndWithNull) {
  HXPTRAVERSER first = xpGetChild(a_, nullptr);
  ASSERT_NE(first, nullptr);
  std::vector<std::u16string> names;
  for (HXPTRAVERSER t = first; t; t = xpListGetNext(t)) {
    // The count is asked again at each entry and stays 5, so it is the length of the whole list
    // and not the number of entries left.
    EXPECT_EQ(xpListGetCount(t), 5u);
    names.push_back(NameOf(t));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"b", u"c", u"b", u"d", u"e"}));
  EXPECT_EQ(xpListGetCount(root_), 1u);
  EXPECT_EQ(xpListGetNext(root_), nullptr);
}

TEST_F(XpNavigationTest, ChildByNameGivesOnlyDirectChildren) {
  HXPTRAVERSER bs = xpGetChild(a_, u"b");
  ASSERT_NE(bs, nullptr);
  // The nested b is a grandchild of a and is not counted. The second entry is therefore the third
  // child of a, whose own first text is "2".
  EXPECT_EQ(xpListGetCount(bs), 2u);
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(xpListGetNext(bs), &info), RC_OK);
  EXPECT_EQ(Value(info), u"2");
}

TEST_F(XpNavigationTest, EmptyListingsGiveNullWithLastErrorZero) {
  HXPTRAVERSER c = Select(u"a/c");
  HXPTRAVERSER x = xpGetAttribute(a_, u"x");
  ASSERT_NE(x, nullptr);
  // The lambdas capture nothing, so they convert to plain function pointers and one table can hold
  // calls to different functions.
  struct Case {
    const char* what;
    HXPTRAVERSER (*call)(HXPTRAVERSER);
    HXPTRAVERSER on;
  } cases[] = {
      {"children of an empty element", [](HXPTRAVERSER t) { return xpGetChild(t, nullptr); }, c},
      {"children of an attribute", [](HXPTRAVERSER t) { return xpGetChild(t, nullptr); }, x},
      {"attributes of an element without any",
       [](HXPTRAVERSER t) { return xpGetAttribute(t, nullptr); }, c},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Starting from a nonzero error is what gives the later check its meaning: a call that left
    // the error alone would still show 101.
    xpModifyNode(root_, nullptr, 0);  // sets the last error to 101
    ClearRecords();
    EXPECT_EQ(k.call(k.on), nullptr);
    EXPECT_EQ(LastError(), XPERR_NONE);
    ExpectRecord(TakeRecords(), u"there's no node.", kTravUnit, 105, 0);
  }
}

TEST_F(XpNavigationTest, AttributesOfAnAttributeFail) {
  HXPTRAVERSER x = xpGetAttribute(a_, u"x");
  ClearRecords();
  EXPECT_EQ(xpGetAttribute(x, nullptr), nullptr);
  // An attribute cannot be asked for attributes at all, so this is a failure. Asking it for
  // children, as in the table of the test above, is only an empty listing with last error zero.
  EXPECT_EQ(LastError(), XPERR_FAILED);
  ExpectRecord(TakeRecords(), u"failed to get number of nodes.", kTravUnit, 101, 1);
}

TEST_F(XpNavigationTest, AttributeByNameAcceptsQualifiedNamesOnly) {
  // This selection is made for its side effect: it declares the prefix p, which the lookup of p:z
  // below relies on. The expression "." selects the root itself, so the result is not null.
  ASSERT_NE(xpXPathSelectNodes(root_, u".", u"xmlns:p='urn:p'"), nullptr);
  struct Good {
    const char16_t* name;
    const char16_t* value;
  } good[] = {{u"x", u"1"}, {u"p:z", u"3"}, {u"ñame", u"4"}, {u"名", u"5"}};
  for (const Good& g : good) {
    SCOPED_TRACE(Utf8(g.name));
    HXPTRAVERSER t = xpGetAttribute(a_, g.name);
    ASSERT_NE(t, nullptr) << Dump(TakeRecords());
    EXPECT_EQ(xpListGetCount(t), 1u);
    XP_NODE_INFO* info = nullptr;
    ASSERT_EQ(xpReadNode(t, &info), RC_OK);
    EXPECT_EQ(Name(info), g.name);
    EXPECT_EQ(Value(info), g.value);
  }
  // Anything else could make "@" + name select other nodes.
  for (const char16_t* bad : {u"x | //*", u"x|//b", u"", u"1x", u"-x", u"a:b:c", u":x", u"x:",
                              u"@x", u"x y", u"x[1]", u"*", u"x/..", u"\xD800x"}) {
    SCOPED_TRACE(Utf8(bad));
    ClearRecords();
    // Here e is the last child of a, so the step finds nothing and resets the error. The records
    // are cleared once more afterwards because exactly one record is expected from the attribute
    // call.
    xpGetNextSibling(Select(u"a/e"));  // sets the last error to 0
    ClearRecords();
    EXPECT_EQ(xpGetAttribute(a_, bad), nullptr);
    EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
    const auto records = TakeRecords();
    ExpectRecord(records, u"invalid attribute name.", kTravUnit, 101, 0);
    EXPECT_EQ(records.size(), 1u) << Dump(records);
  }
}

TEST_F(XpNavigationTest, MissingAttributeGivesNullWithLastErrorZero) {
  // Puts a nonzero error in place, so that the zero below must come from the lookup. A well-formed
  // name that matches nothing is no error, unlike the malformed names above.
  xpModifyNode(root_, nullptr, 0);
  EXPECT_EQ(xpGetAttribute(a_, u"nope"), nullptr);
  EXPECT_EQ(LastError(), XPERR_NONE);
}

TEST_F(XpNavigationTest, NextSiblingSkipsTextAndEndsWithLastErrorZero) {
  HXPTRAVERSER b = Select(u"a/b");
  HXPTRAVERSER c = xpGetNextSibling(b);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(NameOf(c), u"c");
  xpModifyNode(root_, nullptr, 0);
  EXPECT_EQ(xpGetNextSibling(Select(u"a/e")), nullptr);
  EXPECT_EQ(LastError(), XPERR_NONE);
  // An attribute has no siblings, and the last error stays as it was.
  xpModifyNode(root_, nullptr, 0);
  EXPECT_EQ(xpGetNextSibling(xpGetAttribute(a_, u"x")), nullptr);
  EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
}

TEST_F(XpNavigationTest, ParentsOfAttributesElementsAndTheDocumentNode) {
  EXPECT_EQ(NameOf(xpGetParent(xpGetAttribute(a_, u"y"))), u"a");
  EXPECT_EQ(NameOf(xpGetParent(a_)), u"cmd");
  // The step from cmd still succeeds and gives the document node. Only the next step up has
  // nowhere to go, and that counts as a failure and not as an empty result with error zero.
  HXPTRAVERSER documentNode = xpGetParent(root_);
  ASSERT_NE(documentNode, nullptr);
  EXPECT_EQ(NameOf(documentNode), u"#document");
  EXPECT_NE(xpGetParent(root_), documentNode);  // every step makes a new traverser
  ClearRecords();
  EXPECT_EQ(xpGetParent(documentNode), nullptr);
  EXPECT_EQ(LastError(), XPERR_FAILED);
  ExpectRecord(TakeRecords(), u"failed to get parent node.", kTravUnit, 101, 1);
}

TEST_F(XpNavigationTest, SelectionResultsAndFailures) {
  // From the root, //b finds the two direct children and the nested one, so 3. From a_, b/text()
  // finds "1" and "2" but not "nested", which is a text of b/b, so 2.
  HXPTRAVERSER all = xpXPathSelectNodes(root_, u"//b", nullptr);
  EXPECT_EQ(xpListGetCount(all), 3u);
  HXPTRAVERSER text = xpXPathSelectNodes(a_, u"b/text()", nullptr);
  EXPECT_EQ(xpListGetCount(text), 2u);

  xpModifyNode(root_, nullptr, 0);
  ClearRecords();
  // A valid expression without a match gives null, resets the error to zero and writes a single
  // record at level 100. The expressions in the loop below also give null, but with XPERR_FAILED.
  EXPECT_EQ(xpXPathSelectNodes(root_, u"zzz", nullptr), nullptr);
  EXPECT_EQ(LastError(), XPERR_NONE);
  auto records = TakeRecords();
  ASSERT_EQ(records.size(), 1u) << Dump(records);
  EXPECT_EQ(records[0].level, 100);
  EXPECT_EQ(records[0].file, "tarvex/tarvex");

  // The cast gives all list entries one type. A bare nullptr has a type of its own, and the
  // element type of the list could not be deduced.
  for (const char16_t* bad : {static_cast<const char16_t*>(nullptr), u"a[", u"///"}) {
    SCOPED_TRACE(bad ? Utf8(bad) : "null");
    ClearRecords();
    EXPECT_EQ(xpXPathSelectNodes(root_, bad, nullptr), nullptr);
    EXPECT_EQ(LastError(), XPERR_FAILED);
    records = TakeRecords();
    const Record* r = FindRecord(records, u"failed to get number of selected element nodes.");
    ASSERT_NE(r, nullptr) << Dump(records);
    EXPECT_NE(r->code, 0);
    EXPECT_EQ(r->file, kTravUnit);
  }
}

TEST_F(XpNavigationTest, NamespaceDeclarationsStayForLaterSelections) {
  ASSERT_NE(xpXPathSelectNodes(a_, u"@p:z", u"xmlns:p='urn:p'"), nullptr);
  // Without declarations the earlier ones stay in force. The next line starts from another
  // traverser and goes through another function, so the setting is not tied to a_ or to one call.
  EXPECT_NE(xpXPathSelectNodes(a_, u"@p:z", nullptr), nullptr);
  EXPECT_NE(xpGetChild(root_, u"a/@p:z"), nullptr);
}

TEST_F(XpNavigationTest, SelectionNamespacesAreBoundedAndTheLaterDeclarationWins) {
  // The attribute p:z is in urn:p, so the match below shows that the second of the two
  // declarations for p is used. Trailing spaces pad the string to exactly 65536 characters, which
  // is still accepted.
  std::u16string declarations = u"xmlns:p='urn:other' xmlns:p='urn:p'";
  declarations.resize(65536, u' ');
  EXPECT_NE(xpXPathSelectNodes(a_, u"@p:z", declarations.c_str()), nullptr);
  // One more space makes 65537 characters. The call is then refused even though @x needs no
  // prefix, and the last line of the test shows that p keeps its earlier meaning.
  declarations += u' ';
  ClearRecords();
  EXPECT_EQ(xpXPathSelectNodes(a_, u"@x", declarations.c_str()), nullptr);
  EXPECT_EQ(LastError(), XPERR_FAILED);
  ExpectRecord(TakeRecords(), u"selection namespaces are longer than 65536 characters.",
               kTravUnit, 101, 0);
  EXPECT_NE(xpXPathSelectNodes(a_, u"@p:z", nullptr), nullptr) << "the earlier setting stays";
}

TEST_F(XpNavigationTest, NullTraverserGivesOneRecordAndNoLastErrorChange) {
  xpModifyNode(root_, nullptr, 0);
  const uint32_t processError = xpGetLastError(nullptr);
  ClearRecords();
  XP_NODE_INFO* info = nullptr;
  XP_NODE_INFO record{};
  // The flag nonNull is true when a function returned anything but its refusal value: null for
  // pointers, 0 for the count and RC_BAD_PARAMETER for the read. The calls run while the table is
  // being built, so all records must be taken after it.
  struct Case {
    const char16_t* function;
    bool nonNull;
  } cases[] = {
      {u"xpGetParent", xpGetParent(nullptr) != nullptr},
      {u"xpGetChild", xpGetChild(nullptr, u"a") != nullptr},
      {u"xpGetNextSibling", xpGetNextSibling(nullptr) != nullptr},
      {u"xpGetAttribute", xpGetAttribute(nullptr, u"x") != nullptr},
      {u"xpListGetCount", xpListGetCount(nullptr) != 0},
      {u"xpListGetNext", xpListGetNext(nullptr) != nullptr},
      {u"xpReadNode", xpReadNode(nullptr, &info) != RC_BAD_PARAMETER},
      {u"xpModifyNode", xpModifyNode(nullptr, &record, XP_MODIFY_SET_VALUE) != nullptr},
      {u"xpXPathSelectNodes", xpXPathSelectNodes(nullptr, u".", nullptr) != nullptr},
  };
  const auto records = TakeRecords();
  // One record for each call, so a function that reported the same null twice would be noticed
  // here.
  EXPECT_EQ(records.size(), std::size(cases)) << Dump(records);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.function));
    EXPECT_FALSE(c.nonNull);
    ExpectRecord(records, std::u16string(c.function) + u": invalid node-traverser.", kXpUnit, 101,
                 0);
  }
  EXPECT_EQ(info, nullptr);
  // Still the value set at the start of the test: a null traverser leads to no document whose
  // error could be changed.
  EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
  EXPECT_EQ(xpGetLastError(nullptr), processError);
}

TEST_F(XpNavigationTest, TraverserFunctionsNeverTouchTheProcessLastError) {
  HTVXDOC none = nullptr;
  // The missing arguments make creation fail, which puts a known value into the process-wide last
  // error. The calls below end in different ways on the document's side (failure, bad name, bad
  // expression, empty listing), and none may disturb it.
  xpCreateDoc(&none, nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(xpGetLastError(nullptr), XPERR_INVALID_PARAMETER);
  xpGetParent(xpGetParent(root_));
  xpGetAttribute(a_, u"bad name");
  xpXPathSelectNodes(root_, u"a[", nullptr);
  xpGetChild(Select(u"a/c"), nullptr);
  EXPECT_EQ(xpGetLastError(nullptr), XPERR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace tvx::test

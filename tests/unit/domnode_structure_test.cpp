// Node object and structural node routines, against real engine documents
// (and wrapped engine nodes where an engine failure has to be forced).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <type_traits>
#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/tarvex_domnode.h"
#include "tests/unit/node_test_support.h"

namespace tvx::test {
namespace {

using engine::Ref;
using NodeRef = Ref<engine::Node>;
using Handle = std::unique_ptr<CTarvex_DomNode>;

// The engine reports two kinds of bad outcome, and the expected records tell them apart. kFail is
// the status of the failures these tests force, while kFalse is what gets recorded when a child,
// sibling or parent simply does not exist.
constexpr int32_t kFail = engine::kFail;
constexpr int32_t kFalse = engine::kFalse;

// Checks with EXPECT because gtest's ASSERT macros need a function that returns void. A parse
// failure therefore marks the test as failed but still hands back a document, and the caller
// carries on with it.
Ref<engine::Document> LoadDoc(const char16_t* xml) {
  Ref<engine::Document> doc;
  EXPECT_EQ(engine::Document::Create(doc), engine::kOk);
  bool ok = false;
  EXPECT_FALSE(engine::Failed(doc->LoadXML(xml, ok)));
  EXPECT_TRUE(ok) << Utf8(xml);
  return doc;
}

// Gives the first match of the XPath. With no match the expectation names the path and the result
// is null, so a mistyped path shows up here before it causes trouble in the calling test.
NodeRef Select(engine::Document* doc, const char16_t* xpath) {
  Ref<engine::NodeList> list;
  NodeRef node;
  EXPECT_EQ(doc->SelectNodes(xpath, list), engine::kOk) << Utf8(xpath);
  if (list) list->GetItem(0, node);
  EXPECT_TRUE(node) << Utf8(xpath);
  return node;
}

// Maps null to a fixed string, so a test can compare "no node" and "wrong node" with the same
// EXPECT_EQ and still get a readable message.
std::u16string NameOf(engine::Node* node) {
  std::u16string name;
  if (node == nullptr) return u"(none)";
  node->GetNodeName(name);
  return name;
}

// The engine status is not looked at; the value starts at 0 for the case where the call does not
// write it.
int32_t TypeOf(engine::Node* node) {
  int32_t type = 0;
  node->GetNodeType(type);
  return type;
}

// The serialization without its final CR LF.
std::string XmlOf(engine::Document* doc) {
  std::string bytes;
  EXPECT_EQ(doc->Serialize(bytes), engine::kOk);
  // The size test must come first: on a string shorter than two bytes, size() - 2 would wrap
  // around and compare() would throw out_of_range.
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) bytes.resize(bytes.size() - 2);
  return bytes;
}

// Fixture for the tests that work on one document. A test calls Load(), takes handles with At(),
// acts, then compares the records and the serialized tree. Both helpers clear the record log, so a
// later ExpectRecords() sees just what the tested calls wrote.
class NodeTest : public ::testing::Test {
 protected:
  void Load(const char16_t* xml) {
    doc_ = LoadDoc(xml);
    ClearRecords();
  }
  // The local reference ends with this function, and the returned handle keeps the node by its own
  // reference. Since this also empties the log, check any records still of interest before calling
  // it in the middle of a test.
  Handle At(const char16_t* xpath) {
    NodeRef node = Select(doc_.get(), xpath);
    Handle h(CreateTarvexDomNode(node.get()));
    ClearRecords();
    return h;
  }
  std::string Xml() { return XmlOf(doc_.get()); }

  Ref<engine::Document> doc_;
};

// ---- the object and its factory -------------------------------------------

TEST(NodeObject, IsAVptrAndOneReference) {
  // Two 8-byte words on a 64-bit build: the virtual table pointer and the node reference. Adding a
  // data member to the class breaks this assertion. The virtual destructor matters wherever a
  // handle is deleted through a CTarvex_DomNode pointer, as Handle does.
  static_assert(sizeof(CTarvex_DomNode) == 16);
  static_assert(std::has_virtual_destructor_v<CTarvex_DomNode>);
}

TEST(NodeObject, FactoryRefusesAnEmptyNodeAndLeavesNothingAllocated) {
  ClearRecords();
  EXPECT_EQ(CreateTarvexDomNode(nullptr), nullptr);
  // Records come innermost first: the check that found the null pointer, then the factory step
  // that gave up because of it.
  ExpectRecords(kNodeUnit, {{u"pNode is NULL.", kErr, 0}, {u"InitializeWrapper() failed.", kErr, 0}});
}

TEST(NodeObject, FactoryReportsAnAllocationFailure) {
  auto doc = LoadDoc(u"<r/>");
  NodeRef root = Select(doc.get(), u"/r");
  ClearRecords();
  {
    // The inner block limits the lifetime of the failure object to the factory call. A count of 1
    // also shows that the factory tries the allocation once and does not retry.
    FailHandleAllocations failing;
    EXPECT_EQ(CreateTarvexDomNode(root.get()), nullptr);
    EXPECT_EQ(failing.failed(), 1);
  }
  ExpectRecords(kNodeUnit, {{u"new CTarvex_DomNode() failed.", kErr, 0}});
}

// Two handles on one node are separate objects that share the node, and each holds its own
// reference. Ownership is tested by dropping the plain reference, the document and one handle in
// turn, then navigating up and down from the handle that is left.
TEST(NodeObject, HandleKeepsItsNodeAfterEveryOtherReferenceIsGone) {
  auto doc = LoadDoc(u"<r><a><b/></a></r>");
  NodeRef a = Select(doc.get(), u"/r/a");
  Handle first(CreateTarvexDomNode(a.get()));
  Handle second(CreateTarvexDomNode(a.get()));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->Node(), a.get());
  a.reset();
  doc.reset();  // the document object is gone; the handles still reach the tree

  second.reset();  // deleting one handle leaves the other intact
  uint32_t code = 99;
  char16_t name[8] = {};
  // The returned length leaves out the terminator: "a" gives 1 although two units are written.
  EXPECT_EQ(first->GetNodeName(name, 8, &code), 1u);
  EXPECT_EQ(std::u16string(name), u"a");
  NodeRef child = first->GetFirstChildOnNode(&code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(NameOf(child.get()), u"b");
  NodeRef parent = first->GetParentNodeOnNode(&code);
  EXPECT_EQ(NameOf(parent.get()), u"r");
  // Empties the log without judging it; this test is about lifetime, not about records.
  TakeRecords();
}

// ---- element navigation ------------------------------------------------------

struct FirstChildCase {
  // One document with the name of the element expected as first child, and the records the search
  // leaves behind.
  const char16_t* xml;
  const char16_t* expected;  // null: none
  std::vector<ExpectedRecord> records;
};

// The search starts at the first child and steps along siblings until it meets an element. The
// record therefore shows where it ended: <r/> has no child to start from and blames
// get_firstChild(), while "only text" has one, runs off the end of the siblings and blames
// get_nextSibling().
TEST_F(NodeTest, FirstChildElementSkipsEveryOtherKindOfChild) {
  const FirstChildCase cases[] = {
      {u"<r><b/><a/></r>", u"b", {}},
      {u"<r>t<!--c--><a/></r>", u"a", {}},
      {u"<r><?p d?><![CDATA[x]]>t<b/><a/></r>", u"b", {}},
      {u"<r>only text</r>", nullptr, {{u"get_nextSibling() failed.", kWarn, kFalse}}},
      {u"<r>t<!--c--><?p d?></r>", nullptr, {{u"get_nextSibling() failed.", kWarn, kFalse}}},
      {u"<r/>", nullptr, {{u"get_firstChild() failed.", kWarn, kFalse}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.xml));
    Load(c.xml);
    Handle r = At(u"/r");
    uint32_t code = 99;
    NodeRef child = r->GetFirstChildOnNode(&code);
    // Finding no element also gives code 1, the same code as an engine failure; the status in the
    // record is what separates the two.
    EXPECT_EQ(code, c.expected ? 0u : 1u);
    EXPECT_EQ(NameOf(child.get()), c.expected ? c.expected : u"(none)");
    if (child) {
      EXPECT_EQ(TypeOf(child.get()), engine::kElementNode);
    }
    ExpectRecords(kNodeUnit, c.records);
  }
}

// The starting node need not be an element: the text and the comment between a and b both lead to
// b. From b only the text "tail" follows, so the walk ends with kFalse in the record and code 1.
TEST_F(NodeTest, NextSiblingElementWalksPastOtherNodes) {
  Load(u"<r><a/>t<!--c--><?p d?><![CDATA[x]]><b/>tail</r>");
  struct {
    const char16_t* from;
    const char16_t* expected;
  } cases[] = {{u"/r/a", u"b"}, {u"/r/text()[1]", u"b"}, {u"/r/comment()", u"b"}, {u"/r/b", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.from));
    Handle from = At(c.from);
    uint32_t code = 99;
    NodeRef next = from->GetNextSiblingOnNode(&code);
    EXPECT_EQ(NameOf(next.get()), c.expected ? c.expected : u"(none)");
    EXPECT_EQ(code, c.expected ? 0u : 1u);
    if (c.expected) {
      ExpectRecords(kNodeUnit, {});
    } else {
      ExpectRecords(kNodeUnit, {{u"get_nextSibling() failed.", kWarn, kFalse}});
    }
  }
}

TEST_F(NodeTest, RoutinesWithoutACodePointerRecordItAndGiveNothing) {
  Load(u"<r><a/><b/></r>");
  Handle a = At(u"/r/a");
  Handle b = At(u"/r/b");
  // Wrapping the calls in one signature lets a single loop check them. Each lambda returns true
  // when the routine gave its empty result: a null reference, or length 0 for the name.
  const std::function<bool()> calls[] = {
      [&] { return !a->GetFirstChildOnNode(nullptr); },
      [&] { return !a->GetNextSiblingOnNode(nullptr); },
      [&] { return !a->GetParentNodeOnNode(nullptr); },
      [&] { return !a->CloneNodeOnSameLevel(true, nullptr); },
      [&] { return !a->AppendChildNode(b.get(), nullptr); },
      [&] { return a->GetNodeName(nullptr, 0, nullptr) == 0; },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(calls[i]());
    ExpectRecords(kNodeUnit, {{u"pErrCode is NULL.", kErr, 0}});
  }
  // The clone and append calls would have changed the tree, so an unchanged document shows that
  // the code pointer is checked before any edit is made.
  EXPECT_EQ(Xml(), "<r><a/><b/></r>");
}

// Unlike the child and sibling searches, the parent lookup does not filter by element type, so the
// root element yields the document node. In the DOM neither a document nor an attribute has a
// parent, and both end as a warning with kFalse.
TEST_F(NodeTest, ParentIsOfAnyTypeAndMissingForDocumentAndAttribute) {
  Load(u"<r x='1'><a/></r>");
  uint32_t code = 99;
  Handle a = At(u"/r/a");
  NodeRef r = a->GetParentNodeOnNode(&code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(NameOf(r.get()), u"r");

  Handle root(CreateTarvexDomNode(r.get()));
  NodeRef document = root->GetParentNodeOnNode(&code);
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(document);
  EXPECT_EQ(TypeOf(document.get()), engine::kDocumentNode);
  ExpectRecords(kNodeUnit, {});

  Handle documentHandle(CreateTarvexDomNode(document.get()));
  Handle attribute = At(u"/r/@x");
  for (CTarvex_DomNode* orphan : {documentHandle.get(), attribute.get()}) {
    // Reset for each orphan, or the 1 left by the previous round would satisfy the check even if
    // the routine wrote nothing.
    code = 99;
    EXPECT_FALSE(orphan->GetParentNodeOnNode(&code));
    EXPECT_EQ(code, 1u);
    ExpectRecords(kNodeUnit, {{u"get_parentNode() failed.", kWarn, kFalse}});
  }
}

// ---- append, remove --------------------------------------------------------

TEST_F(NodeTest, AppendMovesANodeThatIsAlreadyInTheTree) {
  Load(u"<r><a><c/></a><b/></r>");
  Handle b = At(u"/r/b");
  Handle c = At(u"/r/a/c");
  uint32_t code = 99;
  NodeRef appended = b->AppendChildNode(c.get(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(NameOf(appended.get()), u"c");
  EXPECT_EQ(Xml(), "<r><a/><b><c/></b></r>");
  NodeRef parentOfC = c->GetParentNodeOnNode(&code);  // the handle follows its node
  EXPECT_EQ(NameOf(parentOfC.get()), u"b");
  ExpectRecords(kNodeUnit, {});
}

TEST_F(NodeTest, AppendRefusesANodeOfAnotherDocumentAndChangesNothing) {
  Load(u"<r><b/></r>");
  auto other = LoadDoc(u"<o><x/></o>");
  Handle b = At(u"/r/b");
  NodeRef x = Select(other.get(), u"/o/x");
  Handle foreign(CreateTarvexDomNode(x.get()));
  // The foreign handle was made directly through the factory and not by At(), so the log is
  // cleared by hand before the call under test.
  ClearRecords();
  uint32_t code = 99;
  EXPECT_FALSE(b->AppendChildNode(foreign.get(), &code));
  EXPECT_EQ(code, 1u);
  ExpectRecords(kNodeUnit, {{u"node belongs to another document.", kErr, 0}});
  EXPECT_EQ(Xml(), "<r><b/></r>");
  // The other document is compared too, since a move across documents would show as a loss there.
  EXPECT_EQ(XmlOf(other.get()), "<o><x/></o>");
}

TEST_F(NodeTest, AppendFailuresGiveCodeOne) {
  Load(u"<r><a><c/></a></r>");
  Handle a = At(u"/r/a");
  Handle c = At(u"/r/a/c");
  uint32_t code = 99;
  EXPECT_FALSE(a->AppendChildNode(nullptr, &code));
  EXPECT_EQ(code, 1u);
  ExpectRecords(kNodeUnit, {{u"pAppendElement is NULL.", kErr, 0}});

  code = 99;  // an ancestor cannot go below its own descendant
  EXPECT_FALSE(c->AppendChildNode(a.get(), &code));
  EXPECT_EQ(code, 1u);
  // The records are taken apart instead of being matched whole because the exact engine status is
  // left open here; it just has to be negative, meaning a failure and not the "nothing there"
  // status.
  auto records = TakeRecords();
  ASSERT_EQ(records.size(), 1u) << Dump(records);
  EXPECT_EQ(records[0].message, u"appendChild() failed.");
  EXPECT_EQ(records[0].level, kErr);
  EXPECT_LT(records[0].code, 0);
  EXPECT_EQ(Xml(), "<r><a><c/></a></r>");
}

// Removal drops the link to the parent but not the node: the handle keeps the whole subtree alive,
// so it can be read and put back. Back in r, b comes after a, where it had been before.
TEST_F(NodeTest, RemoveFromParentDetachesOnceAndKeepsTheHandleUsable) {
  Load(u"<r><a/><b><c/></b></r>");
  Handle b = At(u"/r/b");
  EXPECT_EQ(b->RemoveNodeFromParent(), 0u);
  EXPECT_EQ(Xml(), "<r><a/></r>");
  ExpectRecords(kNodeUnit, {});

  EXPECT_EQ(b->RemoveNodeFromParent(), 1u);
  // Same message as GetParentNodeOnNode() on a node with no parent, but at error level: for a
  // plain lookup a missing parent is a warning, for a removal it is an error.
  ExpectRecords(kNodeUnit, {{u"get_parentNode() failed.", kErr, kFalse}});

  uint32_t code = 99;
  NodeRef c = b->GetFirstChildOnNode(&code);  // the detached subtree is intact
  EXPECT_EQ(NameOf(c.get()), u"c");
  Handle r = At(u"/r");
  EXPECT_EQ(NameOf(r->AppendChildNode(b.get(), &code).get()), u"b");
  EXPECT_EQ(Xml(), "<r><a/><b><c/></b></r>");
}

// The test judges removal by the log and the tree. b is a sibling of a, not its child, so the
// first call must fail and leave both in place; the same node then goes when its real parent is
// asked.
TEST_F(NodeTest, RemoveChildRecordsANodeThatIsNoChild) {
  Load(u"<r><a/><b/></r>");
  Handle a = At(u"/r/a");
  Handle r = At(u"/r");
  NodeRef b = Select(doc_.get(), u"/r/b");
  a->RemoveChildNode(b.get());
  auto records = TakeRecords();
  ASSERT_EQ(records.size(), 1u) << Dump(records);
  EXPECT_EQ(records[0].message, u"removeChild() failed.");
  EXPECT_LT(records[0].code, 0);
  EXPECT_EQ(Xml(), "<r><a/><b/></r>");

  r->RemoveChildNode(b.get());
  ExpectRecords(kNodeUnit, {});
  EXPECT_EQ(Xml(), "<r><a/></r>");
}

// ---- clone -------------------------------------------------------------------

TEST_F(NodeTest, CloneLandsAfterTheLastSibling) {
  struct {
    bool deep;
    const char* expected;
  } cases[] = {
      {true, "<r><a k=\"v\"><c>t</c></a><b/><d/><a k=\"v\"><c>t</c></a></r>"},
      {false, "<r><a k=\"v\"><c>t</c></a><b/><d/><a k=\"v\"/></r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deep);
    Load(u"<r><a k='v'><c>t</c></a><b/><d/></r>");
    Handle a = At(u"/r/a");
    uint32_t code = 99;
    NodeRef copy = a->CloneNodeOnSameLevel(c.deep, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_NE(copy.get(), a->Node());
    EXPECT_EQ(NameOf(copy.get()), u"a");
    EXPECT_EQ(Xml(), c.expected);
    ExpectRecords(kNodeUnit, {});
  }
}

// The two refusals treat the code differently. A node that is not an element leaves it untouched,
// so a caller must set it beforehand to notice this case; an element without a parent sets it to
// 1, because there is no level to put the copy on.
TEST_F(NodeTest, CloneRefusesNonElementsAndDetachedElements) {
  Load(u"<r>t<a/></r>");
  Handle text = At(u"/r/text()");
  uint32_t code = 99;
  EXPECT_FALSE(text->CloneNodeOnSameLevel(true, &code));
  EXPECT_EQ(code, 99u);  // left for the caller to report
  ExpectRecords(kNodeUnit, {{u"this NODE is not element.", kErr, 0}});

  Handle a = At(u"/r/a");
  ASSERT_EQ(a->RemoveNodeFromParent(), 0u);
  EXPECT_FALSE(a->CloneNodeOnSameLevel(true, &code));
  EXPECT_EQ(code, 1u);
  ExpectRecords(kNodeUnit, {{u"get_parentNode() failed.", kErr, kFalse}});
  EXPECT_EQ(Xml(), "<r>t</r>");
}

// ---- replace -------------------------------------------------------------------

TEST_F(NodeTest, ReplaceMovesTheNewChildInAndGivesTheOldOne) {
  Load(u"<r><a/><b/><c/></r>");
  Handle r = At(u"/r");
  Handle b = At(u"/r/b");
  Handle c = At(u"/r/c");
  uint32_t code = 99;
  NodeRef removed = r->ReplaceChildNode(c.get(), b.get(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(removed.get(), b->Node());
  EXPECT_EQ(Xml(), "<r><a/><c/></r>");
  EXPECT_FALSE(b->GetParentNodeOnNode(&code));  // the old child is detached
  // Discards the warning that the parent lookup on the detached b has just written.
  TakeRecords();
}

// Null arguments give code 2; a node of another document, or an old child that is not really a
// child, gives code 1. The tree is compared once at the end, so none of the refused calls may have
// altered it.
TEST_F(NodeTest, ReplaceChecksItsArguments) {
  Load(u"<r><a/><b><x/></b></r>");
  auto other = LoadDoc(u"<o/>");
  Handle r = At(u"/r");
  Handle a = At(u"/r/a");
  Handle x = At(u"/r/b/x");
  NodeRef o = Select(other.get(), u"/o");
  Handle foreign(CreateTarvexDomNode(o.get()));
  ClearRecords();

  uint32_t code = 99;
  EXPECT_FALSE(r->ReplaceChildNode(nullptr, a.get(), &code));
  EXPECT_EQ(code, 2u);
  ExpectRecords(kNodeUnit, {{u"bad parameter. pReplace[0x" + Ptr(nullptr) + u"] pChild[0x" +
                                 Ptr(a.get()) + u"] pErrCode[0x" + Ptr(&code) + u"]",
                             kErr, 0}});
  // With no code pointer to write to, the record is the sole trace of the error, and the message
  // prints that pointer as null.
  EXPECT_FALSE(r->ReplaceChildNode(x.get(), a.get(), nullptr));
  ExpectRecords(kNodeUnit, {{u"bad parameter. pReplace[0x" + Ptr(x.get()) + u"] pChild[0x" +
                                 Ptr(a.get()) + u"] pErrCode[0x" + Ptr(nullptr) + u"]",
                             kErr, 0}});

  code = 99;
  EXPECT_FALSE(r->ReplaceChildNode(foreign.get(), a.get(), &code));
  EXPECT_EQ(code, 1u);
  ExpectRecords(kNodeUnit, {{u"node belongs to another document.", kErr, 0}});

  code = 99;  // x is a grandchild of r, not a child
  EXPECT_FALSE(r->ReplaceChildNode(a.get(), x.get(), &code));
  EXPECT_EQ(code, 1u);
  auto records = TakeRecords();
  ASSERT_EQ(records.size(), 1u) << Dump(records);
  EXPECT_EQ(records[0].message, u"replaceChild() failed.");
  EXPECT_EQ(records[0].level, kErr);
  EXPECT_NE(records[0].code, 0);
  EXPECT_EQ(Xml(), "<r><a/><b><x/></b></r>");
}

// ---- create a child element -------------------------------------------------

TEST_F(NodeTest, CreateElementAppendsWithTextCdataOrNothing) {
  struct {
    const char16_t* value;
    const char16_t* ns;
    int32_t isCDATA;
    const char* expected;
    int32_t onlyChildType;  // 0: no child
  } cases[] = {
      {nullptr, nullptr, 0, "<r><a/><n/></r>", 0},
      {nullptr, nullptr, 1, "<r><a/><n/></r>", 0},
      {u"v <&", nullptr, 0, "<r><a/><n>v &lt;&amp;</n></r>", engine::kTextNode},
      {u"v <&", nullptr, 1, "<r><a/><n><![CDATA[v <&]]></n></r>", engine::kCDataNode},
      {u"v", nullptr, -7, "<r><a/><n><![CDATA[v]]></n></r>", engine::kCDataNode},
      {nullptr, u"urn:x", 0, "<r><a/><n xmlns=\"urn:x\"/></r>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Load(u"<r><a/></r>");
    Handle r = At(u"/r");
    uint32_t code = 99;
    NodeRef n = r->CreateElementOnNode(u"n", c.value, c.ns, c.isCDATA, &code);
    EXPECT_EQ(code, 0u);
    ASSERT_TRUE(n);
    EXPECT_EQ(Xml(), c.expected);
    NodeRef child, next;
    // Asks the engine node directly, so that a stray second child or an unwanted empty text node
    // is caught too.
    n->GetFirstChild(child);
    if (c.onlyChildType == 0) {
      EXPECT_FALSE(child);
    } else {
      ASSERT_TRUE(child);
      EXPECT_EQ(TypeOf(child.get()), c.onlyChildType);
      child->GetNextSibling(next);
      EXPECT_FALSE(next);
    }
    ExpectRecords(kNodeUnit, {});
  }
}

// Three failures at successive stages: the argument check (code 2), making the element (code 1,
// since an XML name cannot start with a digit) and attaching it (code 1).
TEST_F(NodeTest, CreateElementFailuresLeaveTheTreeAsItWas) {
  Load(u"<r><a/></r>");
  Handle r = At(u"/r");
  uint32_t code = 99;
  EXPECT_FALSE(r->CreateElementOnNode(nullptr, u"v", nullptr, 0, &code));
  EXPECT_EQ(code, 2u);
  ExpectRecords(kNodeUnit, {{u"bad parameter. elementName[0x" + Ptr(nullptr) + u"] pErrCode[0x" +
                                 Ptr(&code) + u"]",
                             kErr, 0}});

  code = 99;
  EXPECT_FALSE(r->CreateElementOnNode(u"1bad", nullptr, nullptr, 0, &code));
  EXPECT_EQ(code, 1u);
  ExpectRecords(kNodeUnit, {{u"createNode() failed.", kErr, engine::kInvalidArg}});

  // Only AppendChild on this wrapped parent is made to fail. The new element n is a different node
  // and never gets attached, which is why the real document stays unchanged.
  NodeRef faulty = FaultyNode::Wrap(r->Node(), {Op::AppendChild});
  Handle failingParent(CreateTarvexDomNode(faulty.get()));
  code = 99;
  EXPECT_FALSE(failingParent->CreateElementOnNode(u"n", u"v", nullptr, 1, &code));
  EXPECT_EQ(code, 1u);
  ExpectRecords(kNodeUnit, {{u"appendChild() failed.", kErr, kFail}});
  EXPECT_EQ(Xml(), "<r><a/></r>");
}

// ---- text child, name, copy-out ----------------------------------------------

TEST_F(NodeTest, FindTextChildGivesTheFirstTextOrCdata) {
  struct {
    const char16_t* xml;
    int32_t result;
    int32_t type;  // the type out-parameter afterwards (starts at 42)
    // The number of direct children, of whatever kind. It is recorded even when the search
    // succeeds, and also when it is 0.
    int count;
    const char16_t* foundText;
  } cases[] = {
      {u"<r>t<![CDATA[c]]></r>", 1, engine::kTextNode, 2, u"t"},
      {u"<r><![CDATA[c]]>t</r>", 1, engine::kCDataNode, 2, u"c"},
      {u"<r><a/><!--m-->x</r>", 1, engine::kTextNode, 3, u"x"},
      {u"<r><a>in</a><!--m--></r>", 0, engine::kCommentNode, 2, nullptr},
      {u"<r/>", 0, 42, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.xml));
    Load(c.xml);
    NodeRef r = Select(doc_.get(), u"/r");
    int32_t type = 42;
    NodeRef found;
    EXPECT_EQ(FindTextChild(r.get(), &type, &found), c.result);
    EXPECT_EQ(type, c.type);
    if (c.foundText) {
      std::u16string text;
      ASSERT_TRUE(found);
      found->GetText(text);
      EXPECT_EQ(text, c.foundText);
    } else {
      EXPECT_FALSE(found);
    }
    ExpectRecords(kNodeUnit, {{u"child nodes count = " + U16(std::to_string(c.count)), kWarn, 77777}});
  }
  // Still the document of the last table row. A null node or a null type pointer gives -1 without
  // leaving a record, not even the child count.
  NodeRef r = Select(doc_.get(), u"/r");
  int32_t type = 0;
  EXPECT_EQ(FindTextChild(nullptr, &type, nullptr), -1);
  EXPECT_EQ(FindTextChild(r.get(), nullptr, nullptr), -1);
  ExpectRecords(kNodeUnit, {});
}

// The name includes its prefix: "p:a" is 3 units and needs a buffer of 4. A null buffer of size 0
// asks for the length alone. A buffer of 3 is refused with code 3, returns length 0 and is not
// written to, not even partly.
TEST_F(NodeTest, NodeNameIsTheQualifiedNameByTheSizeRule) {
  Load(u"<p:a xmlns:p='urn:p'/>");
  Handle a = At(u"/*");
  uint32_t code = 99;
  EXPECT_EQ(a->GetNodeName(nullptr, 0, &code), 3u);  // measuring only
  EXPECT_EQ(code, 0u);

  char16_t buf[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(a->GetNodeName(buf, 3, &code), 0u);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(std::u16string(buf, 4), u"####");
  // The copy helper records the sizes first, then GetNodeName() records that the helper failed,
  // along with its return code.
  ExpectRecords(kNodeUnit, {{u"outBufSize is short. outBufSize[3], srcBufSize[3]", kErr, 0},
                            {u"SetOutputString() failed.", kErr, 3}});

  EXPECT_EQ(a->GetNodeName(buf, 4, &code), 3u);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(std::u16string(buf), u"p:a");
  ExpectRecords(kNodeUnit, {});
}

TEST(SetOutputString, CopiesOnlyWhenTextAndTerminatorFit) {
  // 4294967298, whose low 32 bits are 2. A length of kHuge + 3 has low bits 5, so the message
  // reads 2 and 5 although the comparison uses the full 64-bit sizes.
  constexpr uint64_t kHuge = (uint64_t{1} << 32) + 2;
  struct {
    const char* name;
    bool nullDest;
    uint64_t destSize;
    const char16_t* src;
    uint64_t srcLen;
    uint32_t rc;
    // The expected strings that hold a terminator are built with an explicit length of 6, as a
    // plain literal would be cut at its first null unit.
    std::u16string after;  // the 6-unit buffer afterwards
    std::vector<ExpectedRecord> records;
  } cases[] = {
      {"exact fit", false, 4, u"abc", 3, 0, std::u16string(u"abc\0##", 6), {}},
      {"room to spare", false, 6, u"abc", 3, 0, std::u16string(u"abc\0##", 6), {}},
      {"empty text", false, 1, u"", 0, 0, std::u16string(u"\0#####", 6), {}},
      {"no room for the terminator", false, 3, u"abc", 3, 3, u"######",
       {{u"outBufSize is short. outBufSize[3], srcBufSize[3]", kErr, 0}}},
      {"no room at all", false, 0, u"", 0, 3, u"######",
       {{u"outBufSize is short. outBufSize[0], srcBufSize[0]", kErr, 0}}},
      {"length at the top of the range", false, 5, u"abc", UINT64_MAX, 3, u"######",
       {{u"outBufSize is short. outBufSize[5], srcBufSize[4294967295]", kErr, 0}}},
      {"sizes print their low 32 bits", false, kHuge, u"abc", kHuge + 3, 3, u"######",
       {{u"outBufSize is short. outBufSize[2], srcBufSize[5]", kErr, 0}}},
      {"no destination", true, 4, u"abc", 3, 1, u"######", {{u"wcscpy_s() failed.", kErr, 22}}},
      {"no source", false, 4, nullptr, 3, 1, std::u16string(u"\0#####", 6),
       {{u"wcscpy_s() failed.", kErr, 22}}},
      {"source longer than its length", false, 6, u"abcdef", 3, 1, std::u16string(u"\0bcd##", 6),
       {{u"wcscpy_s() failed.", kErr, 34}}},
  };
  // The length must be strictly below the size. For UINT64_MAX, adding 1 for the terminator would
  // wrap to 0 and seem to fit, yet the row expects a refusal. When "abcdef" is passed with length
  // 3, the copy stops after 4 units, length plus terminator, and then clears the first, leaving a
  // null unit, "bcd" and two untouched marks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecords();
    char16_t buf[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(SetOutputString(c.nullDest ? nullptr : buf, c.destSize, c.src, c.srcLen), c.rc);
    EXPECT_EQ(std::u16string(buf, 6), c.after);
    ExpectRecords(kNodeUnit, c.records);
  }
}

// ---- XPath from a node -----------------------------------------------------------

TEST_F(NodeTest, SelectNodesFromANodeIsRelativeToIt) {
  Load(u"<r><a><c/><c/></a><c/></r>");
  Handle a = At(u"/r/a");
  uint32_t code = 99;
  Ref<engine::NodeList> list = a->SelectNodesByXpath(u"c", code);
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(list);
  int64_t length = 0;
  list->GetLength(length);
  EXPECT_EQ(length, 2);
  ExpectRecords(kNodeUnit, {});

  // The cast gives both entries the type const char16_t*; a bare nullptr would leave the element
  // type of the braced list ambiguous. A malformed path and a null one must end alike, with no
  // list, code 1 and one warning.
  for (const char16_t* bad : {u"///", static_cast<const char16_t*>(nullptr)}) {
    code = 99;
    EXPECT_FALSE(a->SelectNodesByXpath(bad, code));
    EXPECT_EQ(code, 1u);
    auto records = TakeRecords();
    ASSERT_EQ(records.size(), 1u) << Dump(records);
    EXPECT_EQ(records[0].message, u"selectNodes() failed.");
    EXPECT_EQ(records[0].level, kWarn);
    EXPECT_LT(records[0].code, 0);
  }
}

// ---- engine failures ----------------------------------------------------------------

TEST_F(NodeTest, EngineFailuresAreRecordedWithTheEngineStatus) {
  struct Case {
    const char* name;
    std::set<Op> fail;
    std::function<int64_t(CTarvex_DomNode&)> call;
    // Where a routine has both a return value and a code, the two are packed as value + 10 * code:
    // 10 means an empty result with code 1, and a code still at its starting 99 would add 990.
    int64_t result;
    std::vector<ExpectedRecord> records;
  };
  // Shared ownership lets the lambdas capture the pointer by value while they all refer to the
  // same code, which the loop resets before each row.
  auto code = std::make_shared<uint32_t>(99);
  const Case cases[] = {
      {"type test", {Op::NodeType},
       [](CTarvex_DomNode& n) { return int64_t{IsNodeType(engine::kElementNode, n.Node())}; }, 0,
       {{u"get_nodeType failed.", kErr, kFail}}},
      {"child list", {Op::ChildNodes},
       [](CTarvex_DomNode& n) {
         Ref<engine::NodeList> list;
         return int64_t{n.GetChildNodesOnNode(&list)};
       },
       1, {{u"get_childNodes() failed.", kErr, kFail}}},
      {"child list without out pointer", {Op::ChildNodes},
       [](CTarvex_DomNode& n) { return int64_t{n.GetChildNodesOnNode(nullptr)}; }, 2, {}},
      {"text child: child list", {Op::ChildNodes},
       [](CTarvex_DomNode& n) {
         int32_t type = 0;
         return int64_t{FindTextChild(n.Node(), &type, nullptr)};
       },
       -1, {{u"failed to get child nodes.", kErr, kFail}}},
      {"text child: length", {Op::ListLength},
       [](CTarvex_DomNode& n) {
         int32_t type = 0;
         return int64_t{FindTextChild(n.Node(), &type, nullptr)};
       },
       -1, {{u"get_length() failed.", kErr, kFail}}},
      {"text child: item", {Op::ListItem},
       [](CTarvex_DomNode& n) {
         // The list length is read and recorded before any item is fetched, so the count of 2 (the
         // text t and the element b) comes ahead of the error.
         int32_t type = 0;
         return int64_t{FindTextChild(n.Node(), &type, nullptr)};
       },
       -1, {{u"child nodes count = 2", kWarn, 77777}, {u"get_item() failed.", kErr, kFail}}},
      {"owner document", {Op::OwnerDocument},
       [](CTarvex_DomNode& n) { return int64_t{GetOwnerDocumentOfNode(n.Node()).get() != nullptr}; }, 0,
       {{u"failed to get owner document.", kErr, kFail}}},
      {"create: owner document", {Op::OwnerDocument},
       [code](CTarvex_DomNode& n) {
         return int64_t{n.CreateElementOnNode(u"n", nullptr, nullptr, 0, code.get()).get() != nullptr} +
                10 * int64_t{*code};
       },
       10, {{u"get_ownerDocument() failed.", kErr, kFail}}},
      {"name", {Op::NodeName},
       [code](CTarvex_DomNode& n) { return int64_t(n.GetNodeName(nullptr, 0, code.get())) + 10 * *code; },
       10, {{u"get_nodeName() failed.", kErr, kFail}}},
      {"first child", {Op::FirstChild},
       [code](CTarvex_DomNode& n) { return int64_t{n.GetFirstChildOnNode(code.get()).get() != nullptr} + 10 * *code; },
       10, {{u"get_firstChild() failed.", kWarn, kFail}}},
      {"next sibling", {Op::NextSibling},
       [code](CTarvex_DomNode& n) { return int64_t{n.GetNextSiblingOnNode(code.get()).get() != nullptr} + 10 * *code; },
       10, {{u"get_nextSibling() failed.", kWarn, kFail}}},
      {"parent", {Op::ParentNode},
       [code](CTarvex_DomNode& n) { return int64_t{n.GetParentNodeOnNode(code.get()).get() != nullptr} + 10 * *code; },
       10, {{u"get_parentNode() failed.", kWarn, kFail}}},
      {"remove: parent", {Op::ParentNode},
       [](CTarvex_DomNode& n) { return int64_t{n.RemoveNodeFromParent()}; }, 1,
       {{u"get_parentNode() failed.", kErr, kFail}}},
      {"clone", {Op::CloneNode},
       [code](CTarvex_DomNode& n) { return int64_t{n.CloneNodeOnSameLevel(true, code.get()).get() != nullptr} + 10 * *code; },
       10, {{u"cloneNode() failed.", kErr, kFail}}},
      {"clone: parent", {Op::ParentNode},
       [code](CTarvex_DomNode& n) { return int64_t{n.CloneNodeOnSameLevel(false, code.get()).get() != nullptr} + 10 * *code; },
       10, {{u"get_parentNode() failed.", kErr, kFail}}},
      {"select", {Op::SelectNodes},
       [code](CTarvex_DomNode& n) { return int64_t{n.SelectNodesByXpath(u"*", *code).get() != nullptr} + 10 * *code; },
       10, {{u"selectNodes() failed.", kWarn, kFail}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(u"<r><a>t<b/></a></r>");
    NodeRef a = Select(doc_.get(), u"/r/a");
    NodeRef faulty = FaultyNode::Wrap(a.get(), c.fail);
    // The handle is built on the wrapper, so Node() returns the wrapper as well. The free
    // functions called with n.Node() therefore meet the forced failure just as the methods do.
    Handle h(CreateTarvexDomNode(faulty.get()));
    ASSERT_TRUE(h);
    ClearRecords();
    *code = 99;
    EXPECT_EQ(c.call(*h), c.result);
    ExpectRecords(kNodeUnit, c.records);
    // Compares the real document, so a create or clone that fails halfway may not leave a new node
    // behind in it.
    EXPECT_EQ(Xml(), "<r><a>t<b/></a></r>");
  }
}

}  // namespace
}  // namespace tvx::test

// DOM operations: names, values, navigation, edits and their statuses.
#include <gtest/gtest.h>

#include "tests/unit/engine_test_support.h"

namespace tvx::engine::test {
namespace {

// GoogleTest makes a new fixture for each test, so every test starts from its own freshly parsed
// document and may edit it freely. Element a has five children of different kinds (text, element,
// CDATA, comment, processing instruction) and two attributes, one of them prefixed; c is empty.
class EngineTree : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = Parse(u"<?xml version='1.0'?><r xmlns:p='urn:p'><a x='1' p:y='2'>t<b>u</b><![CDATA[v]]><!--c--><?pi d?></a><c/></r>");
    // A fatal failure in SetUp also skips the test body, so neither the next line nor a test
    // dereferences an empty document.
    ASSERT_TRUE(doc_);
    root_ = Root(*doc_);
  }
  // Paths start at the root element, so "a/b" means r/a/b.
  Ref<Node> At(const char16_t* xpath) { return SelectFirst(*root_, xpath); }
  // The element belongs to doc_ but has no place in the tree until a test appends it.
  Ref<Node> NewElement(const char16_t* name) {
    Ref<Node> e;
    EXPECT_EQ(doc_->CreateElement(name, e), kOk);
    return e;
  }

  Ref<Document> doc_;
  Ref<Node> root_;
};

TEST_F(EngineTree, NamesTypesAndValues) {
  Ref<Node> docNode;
  ASSERT_EQ(doc_->GetDocumentNode(docNode), kOk);
  // The text of a and of the document is "tuv": t from the text node, u from inside b and v from
  // the CDATA section. The comment's c and the instruction's d do not count, though each is the
  // text of its own node.
  const struct {
    Ref<Node> node;
    const char* name;
    int32_t type;
    bool valueIsNull;
    const char* value;
    const char* text;
  } cases[] = {
      {At(u"a"), "a", kElementNode, true, "", "tuv"},
      {At(u"a/@*[2]"), "p:y", kAttributeNode, false, "2", "2"},
      {At(u"a/text()"), "#text", kTextNode, false, "t", "t"},
      {At(u"a/b/following-sibling::node()[1]"), "#cdata-section", kCDataNode, false, "v", "v"},
      {At(u"a/comment()"), "#comment", kCommentNode, false, "c", "c"},
      {At(u"a/processing-instruction()"), "pi", kProcessingInstructionNode, false, "d", "d"},
      {docNode, "#document", kDocumentNode, true, "", "tuv"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.node) << c.name;
    EXPECT_EQ(NameOf(*c.node), c.name);
    int32_t type = 0;
    EXPECT_EQ(c.node->GetNodeType(type), kOk);
    EXPECT_EQ(type, c.type) << c.name;
    std::u16string value;
    // A null value is not the same as an empty one: elements and the document have no value at
    // all, and then the string must be empty too.
    bool isNull = false;
    EXPECT_EQ(c.node->GetNodeValue(value, isNull), kOk);
    EXPECT_EQ(isNull, c.valueIsNull) << c.name;
    EXPECT_EQ(Utf8(value), c.value) << c.name;
    EXPECT_EQ(TextOf(*c.node), c.text) << c.name;
    EXPECT_EQ(c.node->QueryElement(), c.type == kElementNode ? kOk : kNoInterface) << c.name;
    EXPECT_EQ(c.node->QueryAttribute(), c.type == kAttributeNode ? kOk : kNoInterface) << c.name;
  }
}

// Reaching an end is not an error. These calls answer kFalse, which a caller can tell from both
// kOk and a failure.
TEST_F(EngineTree, NavigationEndsWithFalse) {
  Ref<Node> none;
  EXPECT_EQ(At(u"a/@x")->GetParentNode(none), kFalse) << "attributes have no parent";
  EXPECT_EQ(At(u"a/@x")->GetNextSibling(none), kFalse);
  EXPECT_EQ(At(u"c")->GetFirstChild(none), kFalse);
  EXPECT_EQ(At(u"c")->GetNextSibling(none), kFalse);
  Ref<NamedNodeMap> noMap;
  EXPECT_EQ(At(u"a/text()")->GetAttributes(noMap), kFalse);
  Ref<Node> docNode, parent;
  ASSERT_EQ(doc_->GetDocumentNode(docNode), kOk);
  EXPECT_EQ(docNode->GetParentNode(none), kFalse);
  ASSERT_EQ(root_->GetParentNode(parent), kOk);
  EXPECT_EQ(parent.get(), docNode.get()) << "one proxy per node";
  Ref<Document> owner;
  EXPECT_EQ(docNode->GetOwnerDocument(owner), kFalse);
  EXPECT_EQ(root_->GetOwnerDocument(owner), kOk);
  EXPECT_EQ(owner.get(), doc_.get());
}

TEST_F(EngineTree, ChildListsAndAttributeMapsAreLive) {
  Ref<Node> a = At(u"a");
  // Both lists are fetched once, before any edit, and read again after the edits. A list that
  // copied its nodes when it was made would fail the later checks.
  Ref<NodeList> children, attributes;
  ASSERT_EQ(a->GetChildNodes(children), kOk);
  ASSERT_EQ(a->GetAttributes(attributes), kOk);
  EXPECT_EQ(Names(*children), (std::vector<std::string>{"#text", "b", "#cdata-section", "#comment", "pi"}));
  EXPECT_EQ(Names(*attributes), (std::vector<std::string>{"x", "p:y"}));
  Ref<Node> item;
  // The five children have indexes 0 to 4, so 5 is the first one past the end; a negative index is
  // answered the same way.
  EXPECT_EQ(children->GetItem(5, item), kFalse);
  EXPECT_EQ(children->GetItem(-1, item), kFalse);
  // Index 3 is read before index 1 on purpose: a list that only steps forward from the last item
  // it gave would return the wrong node.
  EXPECT_EQ(children->GetItem(3, item), kOk);
  EXPECT_EQ(NameOf(*item), "#comment");
  EXPECT_EQ(children->GetItem(1, item), kOk) << "walking backwards";
  EXPECT_EQ(NameOf(*item), "b");
  Ref<Node> removed;
  ASSERT_EQ(a->RemoveChild(item.get(), removed), kOk);
  ASSERT_EQ(a->SetAttribute(u"z", u"3"), kOk);
  EXPECT_EQ(Names(*children), (std::vector<std::string>{"#text", "#cdata-section", "#comment", "pi"}));
  EXPECT_EQ(Names(*attributes), (std::vector<std::string>{"x", "p:y", "z"}));
  // Any order of indexes, and a change seen by an item read first.
  EXPECT_EQ(attributes->GetItem(2, item), kOk);
  EXPECT_EQ(NameOf(*item), "z");
  EXPECT_EQ(attributes->GetItem(0, item), kOk) << "walking backwards";
  EXPECT_EQ(NameOf(*item), "x");
  EXPECT_EQ(attributes->GetItem(3, item), kFalse);
  // Removing x moves the others down: p:y goes from 1 to 0 and z from 2 to 1, so index 2, valid a
  // moment ago, is now past the end.
  ASSERT_EQ(a->RemoveAttribute(u"x"), kOk);
  EXPECT_EQ(attributes->GetItem(0, item), kOk);
  EXPECT_EQ(NameOf(*item), "p:y");
  EXPECT_EQ(attributes->GetItem(2, item), kFalse);
}

TEST_F(EngineTree, AppendMovesAndRefusesWhatWouldBreakTheTree) {
  Ref<Node> a = At(u"a"), b = At(u"a/b"), c = At(u"c");
  Ref<Node> appended;
  // b is still a child of a here. Appending takes it out of its old place, with no RemoveChild
  // needed first, and hands back the same node.
  ASSERT_EQ(c->AppendChild(b.get(), appended), kOk);
  EXPECT_EQ(appended.get(), b.get());
  EXPECT_EQ(ChildNames(*c), (std::vector<std::string>{"b"}));

  Ref<Document> other = Parse(u"<o/>");
  Ref<Node> docNode, text, pi;
  ASSERT_EQ(doc_->GetDocumentNode(docNode), kOk);
  ASSERT_EQ(doc_->CreateTextNode(u"x", text), kOk);
  ASSERT_EQ(doc_->CreateProcessingInstruction(u"xml", u"version='1.0'", pi), kOk);
  Ref<Node> second = NewElement(u"second"), e = NewElement(u"e"), otherRoot = Root(*other);
  Ref<Node> attr = At(u"a/@x"), aText = At(u"a/text()");
  // The rows rely on the move above: b now sits in c, below the root, so appending the root to b
  // would close a loop. The document already has a declaration and a root element, which is why a
  // second root and a later declaration are refused.
  const struct {
    const char* what;
    Node* parent;
    Node* child;
  } refused[] = {
      {"own ancestor", b.get(), root_.get()},
      {"itself", b.get(), b.get()},
      {"other document", root_.get(), otherRoot.get()},
      {"attribute as child", root_.get(), attr.get()},
      {"second root", docNode.get(), second.get()},
      {"text at document level", docNode.get(), text.get()},
      {"declaration not first", docNode.get(), pi.get()},
      {"declaration inside an element", a.get(), pi.get()},
      {"child of a text node", aText.get(), e.get()},
      {"null", a.get(), nullptr},
  };
  const std::string before = Serialized(*doc_);
  for (const auto& r : refused) {
    EXPECT_TRUE(Failed(r.parent->AppendChild(r.child, appended))) << r.what;
    // On the first row appended still holds b from the successful move, so this also shows that a
    // refused call clears its output.
    EXPECT_FALSE(appended) << r.what;
  }
  // One comparison after all the rows is enough to show that no refused call left a partial
  // change, such as a child already taken from its old parent.
  EXPECT_EQ(Serialized(*doc_), before);
}

TEST_F(EngineTree, RemoveReplaceAndClone) {
  Ref<Node> a = At(u"a"), c = At(u"c"), removed;
  EXPECT_EQ(a->RemoveChild(c.get(), removed), kInvalidArg) << "not a child";
  Ref<Node> fresh = NewElement(u"n");
  // A refused replacement must leave fresh usable and c in place, since the next call uses both
  // again with the right parent.
  EXPECT_TRUE(Failed(a->ReplaceChild(fresh.get(), c.get(), removed))) << "old is not a child";
  ASSERT_EQ(root_->ReplaceChild(fresh.get(), c.get(), removed), kOk);
  EXPECT_EQ(removed.get(), c.get());
  EXPECT_EQ(ChildNames(*root_), (std::vector<std::string>{"a", "n"}));

  Ref<Node> deep, shallow;
  ASSERT_EQ(a->CloneNode(true, deep), kOk);
  ASSERT_EQ(a->CloneNode(false, shallow), kOk);
  Ref<Node> none;
  EXPECT_EQ(deep->GetParentNode(none), kFalse) << "a copy starts detached";
  // The deep copy has all five children of a; the shallow one has none but still carries the
  // attributes, checked next.
  EXPECT_EQ(ChildNames(*deep).size(), 5u);
  EXPECT_TRUE(ChildNames(*shallow).empty());
  Ref<NamedNodeMap> attributes;
  ASSERT_EQ(shallow->GetAttributes(attributes), kOk);
  // The prefix p is declared on r, outside the copied element. A detached copy would lose that
  // binding, so it gets a declaration of its own, which the map lists first.
  EXPECT_EQ(Names(*attributes), (std::vector<std::string>{"xmlns:p", "x", "p:y"}))
      << "the copy declares the namespace its attribute uses";
  Ref<Node> appended;
  ASSERT_EQ(root_->AppendChild(shallow.get(), appended), kOk);
  // The copy keeps its own xmlns:p even after it is appended under r, where the same prefix is
  // already bound.
  EXPECT_NE(Serialized(*doc_).find("<n/><a xmlns:p=\"urn:p\" x=\"1\" p:y=\"2\"/></r>"), std::string::npos) << Serialized(*doc_);
}

TEST_F(EngineTree, TextAndAttributeWrites) {
  Ref<Node> a = At(u"a");
  // PutText replaces all five children with one text node. The string is taken as plain
  // characters, so "<&>" makes no markup and is escaped only on output.
  ASSERT_EQ(a->PutText(u"<&>"), kOk);
  EXPECT_EQ(ChildNames(*a), (std::vector<std::string>{"#text"}));
  EXPECT_EQ(TextOf(*a), "<&>");
  ASSERT_EQ(a->SetAttribute(u"x", u"new"), kOk) << "overwrites";
  // The value is not decoded either: the five characters &amp; are stored as given, and so are
  // written as &amp;amp; below.
  ASSERT_EQ(a->SetAttribute(u"p:w", u"&amp;"), kOk) << "bound prefix";
  // Removing an attribute that is not there counts as success.
  EXPECT_EQ(a->RemoveAttribute(u"missing"), kOk);
  ASSERT_EQ(a->RemoveAttribute(u"p:y"), kOk);
  ASSERT_EQ(At(u"a/@x")->PutValue(u"q\"v"), kOk);
  // Text nodes can be read through GetNodeValue, but writing by PutValue is refused here with
  // kNoInterface, the status also given for setting an attribute on one.
  EXPECT_EQ(At(u"a/text()")->PutValue(u"v"), kNoInterface);
  EXPECT_EQ(At(u"a/text()")->SetAttribute(u"v", u"v"), kNoInterface);
  EXPECT_NE(Serialized(*doc_).find("<a x=\"q&quot;v\" p:w=\"&amp;amp;\">&lt;&amp;&gt;</a>"), std::string::npos)
      << Serialized(*doc_);
}

TEST_F(EngineTree, NamesAndContentThatWouldBeMalformedAreRefused) {
  Ref<Node> made;
  Ref<Node> a = At(u"a");
  for (const char16_t* name : {u"", u"1a", u"a b", u"a:b:c", u":a", u"a<", u"xmlns", u"q:a"}) {
    EXPECT_EQ(doc_->CreateElement(name, made), kInvalidArg) << Utf8(name);
    // The comparison is by content, since one side is a std::u16string. Only xmlns gets a
    // different status here: kFail as an attribute name, though kInvalidArg as an element name
    // above.
    EXPECT_EQ(a->SetAttribute(name, u"v"), name == std::u16string(u"xmlns") ? kFail : kInvalidArg)
        << Utf8(name);
  }
  // The prefix q was refused above because nothing binds it. Here the URI comes with the call, so
  // the same kind of name is accepted.
  EXPECT_EQ(doc_->CreateNode(kElementNode, u"q:e", u"urn:q", made), kOk);
  EXPECT_EQ(NameOf(*made), "q:e");
  EXPECT_EQ(doc_->CreateNode(kTextNode, u"e", nullptr, made), kInvalidArg);
  EXPECT_EQ(doc_->CreateTextNode(u"bad\x01", made), kInvalidArg);
  EXPECT_EQ(a->PutText(u"bad\x01"), kInvalidArg);
  // The first "?>" in the output would end the instruction, so data holding it could not be read
  // back as it was given.
  EXPECT_EQ(doc_->CreateProcessingInstruction(u"t", u"a?>b", made), kInvalidArg);
  // The target xml is reserved in any mix of cases, and only the exact lower-case form makes a
  // declaration.
  EXPECT_EQ(doc_->CreateProcessingInstruction(u"XmL", u"", made), kInvalidArg);
  // A declaration's content is checked as well: this and the next would close the declaration
  // early and put further markup after it.
  EXPECT_EQ(doc_->CreateProcessingInstruction(u"xml", u"version='1.0'?><x", made), kInvalidArg);
  EXPECT_EQ(doc_->CreateProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"x\"/><y\"", made), kInvalidArg);
  // XML does not allow "--" inside a comment.
  EXPECT_EQ(At(u"a/comment()")->PutText(u"a--b"), kInvalidArg);
}

// An unpaired surrogate is refused wherever a control character is, and is
// not taken for U+FFFD.
TEST_F(EngineTree, UnpairedSurrogatesAreRefused) {
  Ref<Node> a = At(u"a");
  // The attribute y holds U+FFFD itself, so code that quietly swapped a bad unit for that
  // character would find a match in the queries below instead of failing.
  ASSERT_EQ(a->SetAttribute(u"y", u"\uFFFD"), kOk);
  const std::string before = Serialized(*doc_);
  // These are the two ends of the surrogate range: the first high surrogate and the last low one.
  for (char16_t unit : {char16_t(0xD800), char16_t(0xDFFF)}) {
    // Built by appending: GCC 12 warns (-Wrestrict) on literal + string at -O2.
    std::u16string lone(u"x");
    lone += unit;
    std::u16string reversed(u"x");
    // A low surrogate followed by a high one is two unpaired units, not a pair; only high then low
    // forms a character.
    reversed += {char16_t(0xDC00), char16_t(0xD800)};
    for (const std::u16string& bad : {lone, reversed}) {
      SCOPED_TRACE(Utf8(std::u16string(u"unit ") + bad.substr(1)));
      Ref<Node> made;
      Ref<NodeList> list;
      EXPECT_EQ(doc_->CreateElement(bad.c_str(), made), kInvalidArg);
      EXPECT_EQ(doc_->CreateTextNode(bad.c_str(), made), kInvalidArg);
      EXPECT_EQ(doc_->CreateCDATASection(bad.c_str(), made), kInvalidArg);
      EXPECT_EQ(doc_->CreateProcessingInstruction(u"t", bad.c_str(), made), kInvalidArg);
      EXPECT_EQ(a->PutText(bad.c_str()), kInvalidArg);
      EXPECT_EQ(a->SetAttribute(bad.c_str(), u"v"), kInvalidArg);
      EXPECT_EQ(a->SetAttribute(u"v", bad.c_str()), kInvalidArg);
      EXPECT_EQ(a->RemoveAttribute(bad.c_str()), kInvalidArg);
      EXPECT_EQ(At(u"a/@y")->PutValue(bad.c_str()), kInvalidArg);
      // Dropping the leading x leaves just the bad units. For a lone one, a replaced unit would
      // make the literal exactly equal to the value of y.
      const std::u16string xpath = u"//*[@y='" + bad.substr(1) + u"']";
      EXPECT_TRUE(Failed(doc_->SelectNodes(xpath.c_str(), list)));
      EXPECT_TRUE(Failed(doc_->SelectNodes(xpath.c_str(), list))) << "again, its compiled form kept";
      // Compared after each string, so a write that was refused but still changed something is
      // reported with the string that caused it.
      EXPECT_EQ(Serialized(*doc_), before);
    }
  }
  // U+1F600 is stored as the units D83D DE00, each of them in the range refused above, so the
  // check must look at pairs and not at single units.
  EXPECT_EQ(a->SetAttribute(u"p", u"\U0001F600"), kOk) << "a pair is one character";
}

}  // namespace
}  // namespace tvx::engine::test

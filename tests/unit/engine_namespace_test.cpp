// Namespace declarations as attribute nodes, names that keep their namespace
// across edits and the serialization, deep copies, and ReplaceChild when
// memory runs out.
#include <gtest/gtest.h>

#include <utility>

#include "tests/unit/engine_test_support.h"

namespace tvx::engine::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Name and value of every entry of an element's attribute map.
Pairs Listed(Node& element) {
  Ref<NamedNodeMap> map;
  // The checks here do not stop the test: the fatal kind returns without a value and can only be
  // used in functions returning void.
  EXPECT_EQ(element.GetAttributes(map), kOk);
  Pairs out;
  int64_t n = 0;
  EXPECT_EQ(map->GetLength(n), kOk);
  for (int64_t i = 0; i < n; ++i) {
    Ref<Node> item;
    EXPECT_EQ(map->GetItem(i, item), kOk);
    if (item) out.emplace_back(NameOf(*item), TextOf(*item));
  }
  return out;
}

// The entry of an element's attribute map with that name.
Ref<Node> Entry(Node& element, const std::string& name) {
  Ref<NamedNodeMap> map;
  EXPECT_EQ(element.GetAttributes(map), kOk);
  int64_t n = 0;
  map->GetLength(n);
  for (int64_t i = 0; i < n; ++i) {
    Ref<Node> item;
    if (map->GetItem(i, item) == kOk && NameOf(*item) == name) return item;
  }
  // An empty reference means that no entry has the name, so callers test the result before using
  // it.
  return {};
}

int64_t Count(Node& context, const char16_t* xpath) {
  Ref<NodeList> list;
  EXPECT_EQ(context.SelectNodes(xpath, list), kOk) << Utf8(xpath);
  // Starts at -1, so a query that gives no list cannot be mistaken for one that found nothing.
  int64_t n = -1;
  if (list) list->GetLength(n);
  return n;
}

TEST(EngineNamespaces, AttributeMapsListDeclarationsFirst) {
  // In the first row a is written before xmlns:p but listed after it, so the order is declarations
  // first and not simply the order of the text. An empty xmlns counts as a declaration with an
  // empty value.
  const struct {
    const char16_t* xml;
    Pairs listed;
  } cases[] = {
      {u"<r xmlns='urn:d' a='1' xmlns:p='urn:p' p:b='2'/>",
       {{"xmlns", "urn:d"}, {"xmlns:p", "urn:p"}, {"a", "1"}, {"p:b", "2"}}},
      {u"<r a='1'/>", {{"a", "1"}}},
      {u"<r xmlns:q='urn:q'/>", {{"xmlns:q", "urn:q"}}},
      {u"<o xmlns='urn:d'><r xmlns='' x='y'/></o>", {{"xmlns", ""}, {"x", "y"}}},
  };
  for (const auto& c : cases) {
    Ref<Document> doc = Parse(c.xml);
    ASSERT_TRUE(doc) << Utf8(c.xml);
    // An unprefixed name in XPath only matches elements in no namespace, and r is in urn:d in the
    // first row, so the local name is compared instead. The axis finds r both as the root and
    // below o.
    Ref<Node> r = SelectFirst(*Root(*doc), u"descendant-or-self::*[local-name()='r']");
    ASSERT_TRUE(r);
    EXPECT_EQ(Listed(*r), c.listed) << Utf8(c.xml);
    // A re-read of the serialization lists the same.
    Ref<Document> again = Parse(platform::Utf8ToUtf16(Serialized(*doc)));
    ASSERT_TRUE(again);
    Ref<Node> r2 = SelectFirst(*Root(*again), u"descendant-or-self::*[local-name()='r']");
    EXPECT_EQ(Listed(*r2), c.listed) << Serialized(*doc);
  }
}

// Holds a document with three declarations in different roles: the default one that top and r are
// in, p which p:c uses, and u which nothing uses. The references are members, so a test can drop
// them one by one to see what a declaration node keeps alive.
class DeclarationNode : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = Parse(u"<top xmlns='urn:d'><r xmlns:p='urn:p' xmlns:u='urn:u' a='1'><p:c/></r></top>");
    ASSERT_TRUE(doc_);
    root_ = Root(*doc_);
    // r is in the default namespace, so the wildcard is used; the plain name r would look in no
    // namespace and find nothing.
    r_ = SelectFirst(*root_, u"*");
    ASSERT_TRUE(r_);
  }
  Ref<Document> doc_;
  Ref<Node> root_, r_;
};

TEST_F(DeclarationNode, ReadsAsAnAttributeWithoutParentOrChildren) {
  Ref<Node> p = Entry(*r_, "xmlns:p");
  ASSERT_TRUE(p);
  int32_t type = 0;
  EXPECT_EQ(p->GetNodeType(type), kOk);
  EXPECT_EQ(type, kAttributeNode);
  std::u16string value;
  bool isNull = true;
  EXPECT_EQ(p->GetNodeValue(value, isNull), kOk);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(Utf8(value), "urn:p");
  // A declaration counts as an attribute and not as an element, so calls meant for elements, such
  // as SetAttribute, are answered with kNoInterface.
  EXPECT_EQ(p->QueryAttribute(), kOk);
  EXPECT_EQ(p->QueryElement(), kNoInterface);
  EXPECT_EQ(p->SetAttribute(u"a", u"b"), kNoInterface);
  Ref<Node> none;
  // kFalse here means that there is no such node, which is not an error.
  EXPECT_EQ(p->GetParentNode(none), kFalse);
  EXPECT_EQ(p->GetFirstChild(none), kFalse);
  EXPECT_EQ(p->GetNextSibling(none), kFalse);
  Ref<NodeList> children;
  ASSERT_EQ(p->GetChildNodes(children), kOk);
  EXPECT_TRUE(Names(*children).empty());
  Ref<Node> appended, text;
  ASSERT_EQ(doc_->CreateTextNode(u"t", text), kOk);
  // The text node is created by the same document, so the refusal is due to the declaration being
  // unable to hold children and not to a foreign owner.
  EXPECT_TRUE(Failed(p->AppendChild(text.get(), appended)));
  EXPECT_TRUE(Failed(r_->AppendChild(p.get(), appended))) << "not a child either";
  Ref<Document> owner;
  EXPECT_EQ(p->GetOwnerDocument(owner), kOk);
  EXPECT_EQ(owner.get(), doc_.get());
  // The lookup goes through a new attribute map and must still end at the same object, so two
  // references to one declaration can be compared by address.
  EXPECT_EQ(Entry(*r_, "xmlns:p").get(), p.get()) << "one proxy per declaration";
}

TEST_F(DeclarationNode, XPathGivesTheOwnerAndItselfButNoOtherDeclaration) {
  Ref<Node> p = Entry(*r_, "xmlns:p");
  ASSERT_TRUE(p);
  // XPath leads to the owning element even though GetParentNode reports none for the same node.
  Ref<Node> up = SelectFirst(*p, u"..");
  ASSERT_TRUE(up);
  EXPECT_EQ(up.get(), r_.get());
  // The document has three declarations and one real attribute. Attribute steps count only a, and
  // the namespace axis from an element gives nothing, so declarations never leak into ordinary
  // queries; they show up only when the query starts from one.
  const struct {
    Node* context;
    const char16_t* xpath;
    int64_t count;
  } cases[] = {
      {r_.get(), u"@*", 1},
      {r_.get(), u"attribute::node()", 1},
      {r_.get(), u"namespace::*", 0},
      {root_.get(), u"//@*", 1},
      {p.get(), u".", 1},
      {p.get(), u"self::node() | ..", 2},
      {p.get(), u"../namespace::*", 1},  // of them, only the context node itself
      {p.get(), u"../@a", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Count(*c.context, c.xpath), c.count) << Utf8(c.xpath);
}

TEST_F(DeclarationNode, OutlivesItsElementAndDocument) {
  Ref<Node> p = Entry(*r_, "xmlns:p");
  Ref<Node> removed;
  ASSERT_EQ(root_->RemoveChild(r_.get(), removed), kOk);
  // The references are released step by step until only p is left. Name, value and the way up to
  // the element must still work, so the declaration alone has to keep its element alive.
  removed.reset();
  r_.reset();
  root_.reset();
  doc_.reset();
  EXPECT_EQ(NameOf(*p), "xmlns:p");
  EXPECT_EQ(TextOf(*p), "urn:p");
  Ref<Node> owner = SelectFirst(*p, u"..");
  ASSERT_TRUE(owner);
  EXPECT_EQ(NameOf(*owner), "r");
}

TEST_F(DeclarationNode, ValueChangesOnlyWhereNoNameUsesIt) {
  // The rows run in order on one document. A used declaration fails with kFail unless the value
  // stays the same, while a value that no prefix may have is kInvalidArg even though u is unused.
  // Only the last row changes the tree, which the serialization below confirms.
  const struct {
    const char* name;
    const char16_t* value;
    Status status;
  } cases[] = {
      {"xmlns:p", u"urn:other", kFail},  // p:c uses it
      {"xmlns:p", u"urn:p", kOk},        // unchanged
      {"xmlns:u", u"", kInvalidArg},
      {"xmlns:u", u"http://www.w3.org/XML/1998/namespace", kInvalidArg},
      {"xmlns:u", u"http://www.w3.org/2000/xmlns/", kInvalidArg},
      {"xmlns:u", u"^", kInvalidArg},  // no URI reference: a load would refuse it
      {"xmlns:u", u"urn:new", kOk},
  };
  for (const auto& c : cases) {
    Ref<Node> decl = Entry(*r_, c.name);
    ASSERT_TRUE(decl) << c.name;
    EXPECT_EQ(decl->PutValue(c.value), c.status) << c.name << " " << Utf8(c.value);
  }
  EXPECT_EQ(Serialized(*doc_),
            "<top xmlns=\"urn:d\"><r xmlns:p=\"urn:p\" xmlns:u=\"urn:new\" a=\"1\"><p:c/></r></top>\r\n");
  Ref<Node> top = Entry(*root_, "xmlns");
  EXPECT_EQ(top->PutValue(u"urn:x"), kFail) << "top is in the default namespace";
  Ref<Node> made;
  // A namespace name can also enter through a new attribute or a new element; both refuse the
  // space in it just as PutValue refuses a bad value.
  EXPECT_EQ(r_->SetAttribute(u"xmlns:q", u"a b"), kInvalidArg);
  EXPECT_EQ(doc_->CreateNode(kElementNode, u"q:e", u"a b", made), kInvalidArg);
}

TEST_F(DeclarationNode, RemovalRefusesUsedDeclarations) {
  // Taken before the removal, so that the detached declaration can still be examined afterwards.
  Ref<Node> u = Entry(*r_, "xmlns:u");
  // A declaration that names depend on is refused with kFail, and removing a name that is not
  // there counts as success.
  const struct {
    Node* element;
    const char16_t* name;
    Status status;
  } cases[] = {
      {r_.get(), u"xmlns:p", kFail},
      {root_.get(), u"xmlns", kFail},
      {r_.get(), u"xmlns:u", kOk},
      {r_.get(), u"xmlns:none", kOk},
  };
  for (const auto& c : cases) EXPECT_EQ(c.element->RemoveAttribute(c.name), c.status) << Utf8(c.name);
  EXPECT_EQ(Listed(*r_), (Pairs{{"xmlns:p", "urn:p"}, {"a", "1"}}));
  EXPECT_EQ(Serialized(*doc_), "<top xmlns=\"urn:d\"><r xmlns:p=\"urn:p\" a=\"1\"><p:c/></r></top>\r\n");
  // The removed declaration stays readable, without an owner, and can change.
  EXPECT_EQ(TextOf(*u), "urn:u");
  // After the removal there is no owner to go up to, unlike a declaration whose whole element was
  // removed.
  EXPECT_FALSE(SelectFirst(*u, u".."));
  // Without an owner no name can depend on the declaration, so its value may change.
  EXPECT_EQ(u->PutValue(u"urn:later"), kOk);
  EXPECT_EQ(TextOf(*u), "urn:later");
  Ref<Node> copy;
  ASSERT_EQ(u->CloneNode(true, copy), kOk);
  EXPECT_EQ(NameOf(*copy), "xmlns:u");
}

TEST_F(DeclarationNode, NewDeclarationMayNotTakeOverBoundNames) {
  Ref<Document> doc = Parse(u"<r xmlns:p='urn:a'><e><p:c/></e></r>");
  Ref<Node> e = SelectFirst(*Root(*doc), u"e");
  // A declaration on e would stand between p:c and the one on r that it is bound to, and p:c would
  // be read back in urn:b. The same URI changes no name and is accepted, although it is redundant.
  EXPECT_EQ(e->SetAttribute(u"xmlns:p", u"urn:b"), kFail);
  EXPECT_EQ(e->SetAttribute(u"xmlns:p", u"urn:a"), kOk);
  EXPECT_EQ(e->SetAttribute(u"xmlns:q", u"urn:q"), kOk);
  // Setting an existing declaration to another value is refused here even though nothing uses q;
  // PutValue on the declaration's own node allows such a change.
  EXPECT_EQ(e->SetAttribute(u"xmlns:q", u"urn:other"), kFail);
  EXPECT_EQ(Serialized(*doc), "<r xmlns:p=\"urn:a\"><e xmlns:p=\"urn:a\" xmlns:q=\"urn:q\"><p:c/></e></r>\r\n");
}

// A no-namespace element put under a default namespace stays in no namespace
// through a serialization and a re-read.
TEST(EngineNamespaces, NoNamespaceElementsKeepTheirNamespaceThroughARoundTrip) {
  // The rows differ in what the default namespace is at the insertion point. Under urn:d the new
  // element is written with an empty xmlns, but where the default is already undeclared, or there
  // is none, nothing is added. An element created in urn:d carries its own declaration, even
  // though its parent's would do.
  const struct {
    const char* what;
    const char16_t* xml;
    const char16_t* name;
    const char16_t* uri;  // of the new element
    const char* serialized;
    int64_t unqualified;  // elements named c in no namespace after a re-read
  } cases[] = {
      {"under the default", u"<r xmlns='urn:d'><k/></r>", u"c", nullptr,
       "<r xmlns=\"urn:d\"><k><c xmlns=\"\"/></k></r>\r\n", 1},
      {"in the default", u"<r xmlns='urn:d'><k/></r>", u"c", u"urn:d",
       "<r xmlns=\"urn:d\"><k><c xmlns=\"urn:d\"/></k></r>\r\n", 0},
      {"already undeclared", u"<r xmlns='urn:d'><k xmlns=''/></r>", u"c", nullptr,
       "<r xmlns=\"urn:d\"><k xmlns=\"\"><c/></k></r>\r\n", 1},
      {"no default", u"<r xmlns:p='urn:p'><k/></r>", u"c", nullptr,
       "<r xmlns:p=\"urn:p\"><k><c/></k></r>\r\n", 1},
  };
  for (const auto& c : cases) {
    Ref<Document> doc = Parse(c.xml);
    ASSERT_TRUE(doc) << c.what;
    Ref<Node> k = SelectFirst(*Root(*doc), u"*"), made, appended;
    ASSERT_EQ(doc->CreateNode(kElementNode, c.name, c.uri, made), kOk);
    ASSERT_EQ(k->AppendChild(made.get(), appended), kOk);
    EXPECT_EQ(Serialized(*doc), c.serialized) << c.what;
    // One entry is allowed for the element that was created with a URI and so has a declaration of
    // its own; the empty xmlns in the output must not appear as an attribute.
    EXPECT_TRUE(Listed(*made).size() <= 1u) << "the serializer adds nothing to the tree";
    Ref<Document> again = Parse(platform::Utf8ToUtf16(Serialized(*doc)));
    ASSERT_TRUE(again);
    // The plain name c only matches elements in no namespace, so the row created in urn:d counts
    // 0.
    EXPECT_EQ(Count(*Root(*again), u"//c"), c.unqualified) << c.what;
    EXPECT_EQ(Serialized(*again), c.serialized) << c.what;
  }
}

TEST(EngineNamespaces, NestedNoNamespaceSubtreeIsUndeclaredOnceAtItsTop) {
  Ref<Document> doc = Parse(u"<r xmlns='urn:d'/>");
  Ref<Node> a, b, appended;
  ASSERT_EQ(doc->CreateElement(u"a", a), kOk);
  ASSERT_EQ(doc->CreateElement(u"b", b), kOk);
  // b is put into a before a joins the document, so neither element has met a default namespace
  // yet when the subtree is built.
  ASSERT_EQ(a->AppendChild(b.get(), appended), kOk);
  ASSERT_EQ(Root(*doc)->AppendChild(a.get(), appended), kOk);
  EXPECT_EQ(Serialized(*doc), "<r xmlns=\"urn:d\"><a xmlns=\"\"><b/></a></r>\r\n");
  // The empty xmlns exists only in the written text; the element still lists no attributes.
  EXPECT_EQ(Listed(*a), Pairs{}) << "the tree itself is unchanged";
}

TEST(EngineNamespaces, MovedAndCopiedSubtreesKeepTheirNames) {
  Ref<Document> doc = Parse(u"<r xmlns='urn:d' xmlns:p='urn:p'><s><p:a p:x='1'><b/></p:a></s><t xmlns=''/></r>");
  ASSERT_TRUE(doc);
  Ref<Node> root = Root(*doc);
  // XPath has no default namespace of its own, so d is bound to the URI that the document uses
  // without a prefix.
  ASSERT_EQ(doc->SetProperty(u"SelectionNamespaces", u"xmlns:d='urn:d' xmlns:p='urn:p'"), kOk);
  Ref<Node> a = SelectFirst(*root, u"d:s/p:a"), t = SelectFirst(*root, u"t"), copy, appended;
  ASSERT_TRUE(a);
  ASSERT_TRUE(t);
  ASSERT_EQ(a->CloneNode(true, copy), kOk);
  // In t the default namespace is taken back, so b would lose urn:d there. The copy therefore
  // carries declarations for both names it uses, as the expected text shows.
  ASSERT_EQ(t->AppendChild(copy.get(), appended), kOk);
  const std::string expected =
      "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><s><p:a p:x=\"1\"><b/></p:a></s>"
      "<t xmlns=\"\"><p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\"><b/></p:a></t></r>\r\n";
  EXPECT_EQ(Serialized(*doc), expected);
  Ref<Document> again = Parse(platform::Utf8ToUtf16(Serialized(*doc)));
  ASSERT_TRUE(again);
  // The property belongs to one document, so the re-read one needs the prefixes again.
  ASSERT_EQ(again->SetProperty(u"SelectionNamespaces", u"xmlns:d='urn:d' xmlns:p='urn:p'"), kOk);
  // The original and the copy both have to match, with b still in urn:d in each place.
  EXPECT_EQ(Count(*Root(*again), u"//p:a[@p:x='1']/d:b"), 2);
}

TEST(EngineNamespaces, DeepUserBuiltTreeClones) {
  constexpr int kDepth = kMaxElementDepth - 1;  // with the leaf: the depth limit
  Ref<Document> doc = NewDocument();
  Ref<Node> top;
  ASSERT_EQ(doc->CreateNode(kElementNode, u"p:leaf", u"urn:p", top), kOk);
  // Built from the bottom up, so that each step is O(1).
  for (int i = 0; i < kDepth; ++i) {
    Ref<Node> parent, appended;
    ASSERT_EQ(doc->CreateElement(u"e", parent), kOk);
    ASSERT_EQ(parent->AppendChild(top.get(), appended), kOk);
    // After each round the new parent is the top. At the end kMaxElementDepth - 1 elements named e
    // stand above the leaf, which together reach the limit exactly.
    top = parent;
  }
  Ref<Node> shallow, copy;
  // A shallow copy takes the element without its children, whatever depth lies below.
  ASSERT_EQ(top->CloneNode(false, shallow), kOk);
  EXPECT_TRUE(ChildNames(*shallow).empty());
  ASSERT_EQ(top->CloneNode(true, copy), kOk);
  // The copy becomes the root: its serialization shows every level.
  Ref<Node> docNode, appended;
  ASSERT_EQ(doc->GetDocumentNode(docNode), kOk);
  ASSERT_EQ(docNode->AppendChild(copy.get(), appended), kOk);
  Ref<Node> above;
  ASSERT_EQ(doc->CreateElement(u"e", above), kOk);
  EXPECT_EQ(above->AppendChild(top.get(), appended), kFail);  // one level too many
  const std::string text = Serialized(*doc);
  // Each level adds the seven characters of its start and end tag, so the length alone proves that
  // no level was lost.
  EXPECT_EQ(text.size(), kDepth * std::string("<e></e>").size() +
                             std::string("<p:leaf xmlns:p=\"urn:p\"/>\r\n").size());
  // The innermost two levels start six characters before the leaf, the length of two start tags,
  // so the leaf has to sit directly inside the last of them.
  EXPECT_EQ(text.rfind("<e><e><p:leaf xmlns:p=\"urn:p\"/></e></e>"), text.find("<p:leaf") - 6);
}

// Running out of memory at any point of ReplaceChild leaves the tree as it
// was; otherwise the replacement is complete.
TEST(EngineNamespaces, ReplaceChildIsAllOrNothing) {
  const std::u16string xml = u"<r xmlns:p='urn:p'><p:old/><s><p:new p:a='1'><p:in/></p:new></s></r>";
  const std::string before = "<r xmlns:p=\"urn:p\"><p:old/><s><p:new p:a=\"1\"><p:in/></p:new></s></r>\r\n";
  // The moved element is written with its own declaration of p although r has the same one, so it
  // does not depend on where it lands.
  const std::string after =
      "<r xmlns:p=\"urn:p\"><p:new xmlns:p=\"urn:p\" p:a=\"1\"><p:in/></p:new><s/></r>\r\n";
  bool sawFailure = false;
  // Round k makes the k-th allocation fail, each time on a freshly parsed document so that no
  // round inherits state from the one before.
  for (uint64_t k = 1; k < 200; ++k) {
    Ref<Document> doc = Parse(xml);
    ASSERT_TRUE(doc);
    Ref<Node> root = Root(*doc);
    Ref<Node> old = SelectFirst(*root, u"*[1]"), fresh = SelectFirst(*root, u"s/*"), removed;
    // The failure is armed only around the call under test: parsing and the searches come before
    // it, and it is switched off again before anything is serialized.
    FailLibxmlAllocation(k);
    const Status s = root->ReplaceChild(fresh.get(), old.get(), removed);
    // Read before the reset below, while it still tells whether the chosen allocation was reached
    // in this round.
    const bool failedOne = LibxmlAllocationFailed();
    FailLibxmlAllocation(0);
    if (Failed(s)) {
      sawFailure = true;
      EXPECT_EQ(s, kOutOfMemory) << k;
      // A failed call must not hand out the old child, because that child is still in the tree.
      EXPECT_FALSE(removed);
      EXPECT_EQ(Serialized(*doc), before) << k;
      continue;
    }
    EXPECT_EQ(Serialized(*doc), after) << k;
    EXPECT_EQ(removed.get(), old.get());
    // Success alone does not end the loop, since the call may get by without the allocation that
    // failed. Only a round in which none failed shows that k has passed the last one.
    if (!failedOne) break;  // every allocation point has been tried
  }
  // Without at least one failing round the loop would prove nothing about the unchanged tree.
  EXPECT_TRUE(sawFailure);
}

}  // namespace
}  // namespace tvx::engine::test

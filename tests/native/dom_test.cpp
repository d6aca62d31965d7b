// The native DOM layer over hand-built trees: reads, lists, navigation, and
// the lifetime of proxies, orphans, pinned results and replaced trees.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/native_engine.h"
#include "tests/native/tree_builder.h"

namespace tvx::engine::native {
namespace {

using testing::Add;

// <r xmlns:p="urn:p" a="1" p:b="2">t<![CDATA[c]]><!--k--><?pi d?><e/>&ext;<p:f>u</p:f></r>
struct Sample {
  // Owns every node the pointers below refer to. They stay usable after the tree is moved into a
  // document, because the move hands over the Tree object without relocating its nodes.
  std::unique_ptr<Tree> tree = Tree::Create();
  TNode* r;
  TNode* declaration;
  TNode* a;
  TNode* b;
  TNode* text;
  TNode* e;
  TNode* f;

  // The order of the calls is the order the tests expect: children of r are listed as they are
  // added here, and the attribute map gives the declaration first, then a, then p:b.
  Sample() {
    TNode* doc = tree->DocumentNode();
    r = Add(*tree, doc, Kind::kElement, "r");
    declaration = Add(*tree, r, Kind::kNamespace, "p", {}, "urn:p");
    a = Add(*tree, r, Kind::kAttribute, "a", "1");
    b = Add(*tree, r, Kind::kAttribute, "p:b", "2", "urn:p");
    text = Add(*tree, r, Kind::kText, {}, "t");
    Add(*tree, r, Kind::kCData, {}, "c");
    Add(*tree, r, Kind::kComment, {}, "k");
    Add(*tree, r, Kind::kProcessingInstruction, "pi", "d");
    e = Add(*tree, r, Kind::kElement, "e");
    Add(*tree, r, Kind::kEntityReference, "ext");
    f = Add(*tree, r, Kind::kElement, "p:f", {}, "urn:p");
    // The text below p:f makes it a subtree of two nodes, which the live node count of the detach
    // test relies on, and puts the final "u" into the text of r.
    Add(*tree, f, Kind::kText, {}, "u");
  }
};

// A native document that has adopted the sample tree. The sample stays beside it for its node
// pointers, while the tree itself now belongs to the document.
struct Loaded {
  Ref<Document> doc;
  DocImpl* impl = nullptr;
  Sample sample;

  Loaded() {
    EXPECT_EQ(CreateDocument(doc), kOk);
    // A plain pointer that holds no reference, valid only while something else keeps the document.
    // The downcast relies on CreateDocument making a DocImpl.
    impl = static_cast<DocImpl*>(doc.get());
    EXPECT_EQ(impl->AdoptTree(std::move(sample.tree)), kOk);
  }
  // Asks the tree that is current at the time of the call. Once another tree has been adopted, the
  // pointers of this sample belong to the earlier tree and must not be passed here.
  Ref<Node> Proxy(TNode* n) { return impl->Current().Proxy(n); }
};

// Uses EXPECT because gtest's ASSERT macros return without a value and so compile only in
// functions returning void.
std::u16string Name(Node& n) {
  std::u16string s;
  EXPECT_EQ(n.GetNodeName(s), kOk);
  return s;
}

TEST(NativeDom, NamesTypesAndValuesOfEveryKind) {
  Loaded t;
  Ref<NodeList> children;
  Ref<Node> root = t.Proxy(t.sample.r);
  ASSERT_EQ(root->GetChildNodes(children), kOk);
  struct Expected {
    const char16_t* name;
    int32_t type;
    const char16_t* value;  // null: isNull
  } expected[] = {
      {u"#text", kTextNode, u"t"},
      {u"#cdata-section", kCDataNode, u"c"},
      {u"#comment", kCommentNode, u"k"},
      {u"pi", kProcessingInstructionNode, u"d"},
      {u"e", kElementNode, nullptr},
      {u"ext", kEntityReferenceNode, u""},
      {u"p:f", kElementNode, nullptr},
  };
  int64_t length = 0;
  ASSERT_EQ(children->GetLength(length), kOk);
  // Has to stop the test on a mismatch, since the loop indexes expected by the length the list
  // reports.
  ASSERT_EQ(length, static_cast<int64_t>(std::size(expected)));
  for (int64_t i = 0; i < length; ++i) {
    const Expected& x = expected[i];
    Ref<Node> item;
    ASSERT_EQ(children->GetItem(i, item), kOk);
    int32_t type = 0;
    std::u16string value;
    bool isNull = false;
    EXPECT_EQ(Name(*item), x.name);
    EXPECT_EQ(item->GetNodeType(type), kOk);
    EXPECT_EQ(type, x.type) << i;
    EXPECT_EQ(item->GetNodeValue(value, isNull), kOk);
    // Null and empty are told apart: an element has a null value, while the entity reference has a
    // value that is the empty string.
    EXPECT_EQ(isNull, x.value == nullptr) << i;
    // A string must not be compared with a null pointer, so the value is looked at only where one
    // is expected.
    if (x.value != nullptr) {
      EXPECT_EQ(value, x.value) << i;
    }
  }
  Ref<Node> item;
  // The index equal to the length is the first one out of range. It answers kFalse, which is not a
  // failure.
  EXPECT_EQ(children->GetItem(length, item), kFalse);
  std::u16string text;
  EXPECT_EQ(root->GetText(text), kOk);
  EXPECT_EQ(text, u"tcu");  // text and CDATA of every level, nothing else
}

TEST(NativeDom, AttributeMapListsDeclarationsAsAttributeNodes) {
  Loaded t;
  Ref<NamedNodeMap> map;
  ASSERT_EQ(t.Proxy(t.sample.r)->GetAttributes(map), kOk);
  const std::pair<const char16_t*, const char16_t*> expected[] = {
      {u"xmlns:p", u"urn:p"}, {u"a", u"1"}, {u"p:b", u"2"}};
  int64_t length = 0;
  ASSERT_EQ(map->GetLength(length), kOk);
  ASSERT_EQ(length, 3);
  for (int64_t i = 0; i < length; ++i) {
    Ref<Node> attribute, none;
    ASSERT_EQ(map->GetItem(i, attribute), kOk);
    int32_t type = 0;
    std::u16string value;
    EXPECT_EQ(attribute->GetNodeType(type), kOk);
    EXPECT_EQ(type, kAttributeNode);
    EXPECT_EQ(Name(*attribute), expected[i].first);
    EXPECT_EQ(attribute->GetText(value), kOk);
    EXPECT_EQ(value, expected[i].second);
    EXPECT_EQ(attribute->QueryAttribute(), kOk);
    EXPECT_EQ(attribute->GetParentNode(none), kFalse);  // attributes have no parent
    EXPECT_EQ(attribute->GetNextSibling(none), kFalse);
    EXPECT_EQ(attribute->GetFirstChild(none), kFalse);
    EXPECT_EQ(attribute->ElementLevel(), 1);
    Ref<Node> element;
    // Navigate reaches the owning element although GetParentNode on the same attribute has just
    // answered kFalse; the two must not be made to share one rule.
    EXPECT_EQ(native::Navigate(attribute.get(), Step::kParent, element), kOk);
    EXPECT_EQ(element.get(), t.Proxy(t.sample.r).get());
  }
  Ref<NamedNodeMap> none;
  EXPECT_EQ(t.Proxy(t.sample.text)->GetAttributes(none), kFalse);
}

// The text node shows up through GetChildNodes only: GetFirstChild on an attribute answers kFalse,
// as the attribute map test checks.
TEST(NativeDom, AttributeValueIsOneTextChildInItsChildListOnly) {
  Loaded t;
  Ref<Node> a = t.Proxy(t.sample.a);
  Ref<NodeList> children;
  ASSERT_EQ(a->GetChildNodes(children), kOk);
  int64_t length = 0;
  ASSERT_EQ(children->GetLength(length), kOk);
  ASSERT_EQ(length, 1);
  Ref<Node> text, again;
  ASSERT_EQ(children->GetItem(0, text), kOk);
  EXPECT_EQ(Name(*text), u"#text");
  std::u16string value;
  EXPECT_EQ(text->GetText(value), kOk);
  EXPECT_EQ(value, u"1");
  ASSERT_EQ(children->GetItem(0, again), kOk);
  EXPECT_EQ(again.get(), text.get());  // made once
  // A declaration lists nothing.
  ASSERT_EQ(t.Proxy(t.sample.declaration)->GetChildNodes(children), kOk);
  ASSERT_EQ(children->GetLength(length), kOk);
  EXPECT_EQ(length, 0);
}

TEST(NativeDom, NavigationStepsAndElementWalks) {
  Loaded t;
  Ref<Node> root = t.Proxy(t.sample.r);
  struct Case {
    TNode* from;
    Step step;
    TNode* to;  // null: none
  } cases[] = {
      {t.sample.r, Step::kFirstChildElement, t.sample.e},
      {t.sample.e, Step::kNextSiblingElement, t.sample.f},
      {t.sample.f, Step::kNextSiblingElement, nullptr},
      {t.sample.r, Step::kFirstChild, t.sample.text},
      {t.sample.r, Step::kLastChild, t.sample.f},
      {t.sample.text, Step::kPreviousSibling, nullptr},
      {t.sample.a, Step::kNextSibling, nullptr},
      {t.sample.a, Step::kParent, t.sample.r},
      {t.sample.text, Step::kFirstChild, nullptr},
  };
  for (const Case& c : cases) {
    Ref<Node> found;
    // The temporary proxy lives until the end of the full expression, so the raw pointer is good
    // for the whole call.
    const Status s = native::Navigate(t.Proxy(c.from).get(), c.step, found);
    EXPECT_EQ(s, c.to != nullptr ? kOk : kFalse);
    // Also covers the steps that lead nowhere: found stays empty and RawNode gives null for it.
    EXPECT_EQ(RawNode(found.get()), c.to);
  }
  Ref<Node> docNode, parent;
  ASSERT_EQ(t.doc->GetDocumentNode(docNode), kOk);
  ASSERT_EQ(root->GetParentNode(parent), kOk);
  EXPECT_EQ(parent.get(), docNode.get());
  EXPECT_EQ(t.Proxy(t.sample.f)->ElementLevel(), 2);
  EXPECT_EQ(docNode->ElementLevel(), 0);

  // The element walks pass over text, CDATA, comments, PIs and references.
  uint64_t count = 0;
  std::vector<Ref<Node>> elements;
  EXPECT_EQ(root->GetChildElements(&elements, 10, count), kOk);
  ASSERT_EQ(count, 2u);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(RawNode(elements[1].get()), t.sample.f);
  // The same vector is passed again, so this also checks that the two elements from the call
  // before are cleared. The count still tells the full number, 2, when the limit is 1.
  EXPECT_EQ(root->GetChildElements(&elements, 1, count), kOk);
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(elements.empty());  // more than the limit: none handed out
  Ref<Node> next;
  ASSERT_EQ(t.Proxy(t.sample.e)->GetNextElementSibling(next), kOk);
  EXPECT_EQ(RawNode(next.get()), t.sample.f);
}

TEST(NativeDom, OneProxyPerNodeAndAReferenceOutlivesTheDocument) {
  Loaded t;
  Ref<Node> a = t.Proxy(t.sample.f);
  EXPECT_EQ(t.Proxy(t.sample.f).get(), a.get());
  // One, although the node was asked for twice: the second request returned the proxy that a
  // already holds.
  EXPECT_EQ(native::GetOrphanStats(*t.doc).liveProxies, 1u);
  // Drops the test's own reference to the document. From here on only the proxy keeps the tree and
  // the owner document within reach.
  t.doc.reset();
  std::u16string text;
  EXPECT_EQ(a->GetText(text), kOk);
  EXPECT_EQ(text, u"u");
  Ref<Document> owner;
  EXPECT_EQ(a->GetOwnerDocument(owner), kOk);
  EXPECT_NE(owner.get(), nullptr);
}

TEST(NativeDom, DetachedSubtreeLivesWhileReachedAndIsFreedAtOnce) {
  Loaded t;
  DomTree& tree = t.impl->Current();
  // Taken before the detach, so that the difference at the end is exactly what the orphan's
  // release gave back.
  const uint64_t before = tree.store().LiveNodes();
  {
    Ref<Node> inner = t.Proxy(t.sample.f->first());  // a proxy below the subtree's root
    // The only proxy is to the text inside p:f, not to p:f itself, yet it has to keep the whole
    // detached subtree.
    tree.Detach(t.sample.f);
    OrphanStats stats = native::GetOrphanStats(*t.doc);
    EXPECT_EQ(stats.liveOrphans, 1u);
    std::u16string text;
    EXPECT_EQ(inner->GetText(text), kOk);
    EXPECT_EQ(text, u"u");
    Ref<Node> up;
    ASSERT_EQ(inner->GetParentNode(up), kOk);  // the orphan's root
    EXPECT_EQ(RawNode(up.get()), t.sample.f);
  }
  // Both inner and up went out of scope at the brace above, and the last of them to go frees the
  // orphan without any further call.
  const OrphanStats stats = native::GetOrphanStats(*t.doc);
  EXPECT_EQ(stats.liveOrphans, 0u);
  EXPECT_EQ(stats.freedOrphans, 1u);
  EXPECT_EQ(stats.liveProxies, 0u);
  // Two nodes are gone: p:f and its text.
  EXPECT_EQ(tree.store().LiveNodes(), before - 2);
}

TEST(NativeDom, PinnedResultDefersTheFreeOfAnOrphan) {
  Loaded t;
  DomTree& tree = t.impl->Current();
  auto nodes = std::make_shared<const std::vector<TNode*>>(std::vector<TNode*>{t.sample.e});
  Ref<NodeList> result = MakeSnapshotList(tree, nodes);
  tree.Detach(t.sample.e);
  // No proxy to e exists whose release could set off the free, so it is asked for directly. The
  // result list has to hold it back.
  tree.DropIfUnreferenced(t.sample.e);
  EXPECT_EQ(native::GetOrphanStats(*t.doc).freedOrphans, 0u);
  Ref<Node> item;
  ASSERT_EQ(result->GetItem(0, item), kOk);  // still there to be handed out
  EXPECT_EQ(Name(*item), u"e");
  item.reset();
  EXPECT_EQ(native::GetOrphanStats(*t.doc).freedOrphans, 0u);  // the pin still holds
  // The vector is still shared by nodes at this point, so it is the list that pins the node, not
  // the vector of pointers.
  result.reset();
  EXPECT_EQ(native::GetOrphanStats(*t.doc).freedOrphans, 1u);
}

TEST(NativeDom, ReplacedTreeLivesWhileReachedThenGoes) {
  Loaded t;
  Ref<Node> old = t.Proxy(t.sample.e);
  Ref<Node> oldDocument;
  ASSERT_EQ(t.doc->GetDocumentNode(oldDocument), kOk);
  // A second sample supplies the replacement; its nodes are separate from those of t.sample even
  // though both trees have the same shape.
  Sample next;
  ASSERT_EQ(t.impl->AdoptTree(std::move(next.tree)), kOk);
  Ref<Node> newDocument;
  ASSERT_EQ(t.doc->GetDocumentNode(newDocument), kOk);
  EXPECT_NE(newDocument.get(), oldDocument.get());
  EXPECT_EQ(Name(*old), u"e");
  Ref<Node> up;
  ASSERT_EQ(old->GetParentNode(up), kOk);
  EXPECT_EQ(Name(*up), u"r");
  // The count spans both trees: old, up and oldDocument in the replaced one, newDocument in the
  // current one.
  EXPECT_EQ(native::GetOrphanStats(*t.doc).liveProxies, 4u);
  up.reset();
  old.reset();
  oldDocument.reset();
  EXPECT_EQ(native::GetOrphanStats(*t.doc).liveProxies, 1u);  // the old tree has gone
}

}  // namespace
}  // namespace tvx::engine::native

// Node references outlive every change of the tree and the document object;
// detached subtrees that nothing references are freed at once.
#include <gtest/gtest.h>

#include <functional>

#include "tests/unit/engine_test_support.h"

namespace tvx::engine::test {
namespace {

// Each test holds Ref handles into a small parsed tree, detaches or drops parts of it, and checks
// that the held nodes still read the same and that the orphan counters moved as expected. The
// freed count goes up once per detached subtree, not once per node. doc_ and root_ are references
// too, so a test about losing the document has to reset both.
class EngineLifetime : public ::testing::Test {
 public:
  void SetUp() override {
    doc_ = Parse(u"<r><a x='1'><b>bee</b></a><c>sea</c></r>");
    ASSERT_TRUE(doc_);
    root_ = Root(*doc_);
    ASSERT_TRUE(root_);
  }
  // Dereferences doc_, so it can't be called once a test has reset that handle.
  OrphanStats Stats() { return GetOrphanStats(*doc_); }
  // The path is relative to root_, so "a/b" starts below r. When the result is used as a
  // temporary, its reference lasts until the end of the full expression, long enough for a call
  // that takes its get().
  Ref<Node> Child(const char16_t* xpath) { return SelectFirst(*root_, xpath); }

  Ref<Document> doc_;
  Ref<Node> root_;
};

TEST_F(EngineLifetime, RemovedNodeStaysReadableAndIsFreedWithItsLastReference) {
  Ref<Node> b = Child(u"a/b");
  Ref<Node> a = Child(u"a");
  Ref<Node> removed;
  ASSERT_EQ(root_->RemoveChild(a.get(), removed), kOk);
  // Three handles reach the subtree here: a, removed and b. Dropping two leaves only b, which sits
  // below the removed node and still keeps all of it alive, its parent included.
  a.reset();
  removed.reset();
  EXPECT_EQ(Stats().freedOrphans, 0u) << "b still references the removed subtree";
  EXPECT_EQ(TextOf(*b), "bee");
  Ref<Node> parent;
  ASSERT_EQ(b->GetParentNode(parent), kOk);
  EXPECT_EQ(NameOf(*parent), "a");
  // The parent handle is a reference into the same subtree, so it must go first for b to be the
  // last one.
  parent.reset();
  b.reset();
  EXPECT_EQ(Stats().freedOrphans, 1u);
  EXPECT_EQ(Stats().liveOrphans, 0u);
  EXPECT_EQ(Serialized(*doc_), "<r><c>sea</c></r>\r\n");
}

TEST_F(EngineLifetime, UnreferencedDetachedSubtreesAreFreedAtOnce) {
  struct Case {
    const char* what;
    std::function<void(EngineLifetime&)> edit;
  };
  const Case cases[] = {
      {"remove child", [](EngineLifetime& t) {
         // The handle is local to the lambda, so the subtree has lost its last reference by the
         // time the counters are read.
         Ref<Node> removed;
         ASSERT_EQ(t.root_->RemoveChild(t.Child(u"a").get(), removed), kOk);
       }},
      {"replace child", [](EngineLifetime& t) {
         Ref<Node> fresh, removed;
         ASSERT_EQ(t.doc_->CreateElement(u"n", fresh), kOk);
         ASSERT_EQ(t.root_->ReplaceChild(fresh.get(), t.Child(u"a").get(), removed), kOk);
       }},
      {"put text", [](EngineLifetime& t) { ASSERT_EQ(t.root_->PutText(u"plain"), kOk); }},
      {"remove attribute", [](EngineLifetime& t) {
         // Both handles are still held during the removal, so the attribute can be freed only when
         // the lambda returns.
         Ref<Node> a = t.Child(u"a");
         Ref<Node> attr = t.Child(u"a/@x");
         ASSERT_EQ(a->RemoveAttribute(u"x"), kOk);
       }},
      {"clone", [](EngineLifetime& t) {
         // The copy never enters the tree, yet it counts as an orphan, and so does the created
         // text node in the next case.
         Ref<Node> copy;
         ASSERT_EQ(t.root_->CloneNode(true, copy), kOk);
       }},
      {"create", [](EngineLifetime& t) {
         Ref<Node> made;
         ASSERT_EQ(t.doc_->CreateTextNode(u"t", made), kOk);
       }},
  };
  for (const Case& c : cases) {
    // Parses a new document for each case, so neither the edits nor the counters of one case reach
    // the next.
    SetUp();
    c.edit(*this);
    const OrphanStats s = Stats();
    EXPECT_EQ(s.liveOrphans, 0u) << c.what;
    // A lower bound, because one edit can detach several subtrees: PutText on the root drops both
    // a and c.
    EXPECT_GE(s.freedOrphans, 1u) << c.what;
  }
}

TEST_F(EngineLifetime, ReferencesSurviveEachKindOfDetachment) {
  // PutText over the parent: the old children live on while referenced.
  Ref<Node> b = Child(u"a/b");
  Ref<Node> a = Child(u"a");
  ASSERT_EQ(a->PutText(u"new"), kOk);
  EXPECT_EQ(TextOf(*a), "new");
  EXPECT_EQ(TextOf(*b), "bee");

  // Removal of an attribute: the attribute node keeps its name and value.
  Ref<Node> x = Child(u"a/@x");
  ASSERT_TRUE(x);
  ASSERT_EQ(a->RemoveAttribute(u"x"), kOk);
  EXPECT_EQ(NameOf(*x), "x");
  EXPECT_EQ(TextOf(*x), "1");
  Ref<Node> none;
  EXPECT_EQ(x->GetParentNode(none), kFalse);

  // Replacement: the old child is returned and stays usable.
  Ref<Node> c = Child(u"c");
  Ref<Node> removed;
  // PutText above detached b, so this puts an orphan back into the tree, directly under r in the
  // place of c.
  ASSERT_EQ(root_->ReplaceChild(b.get(), c.get(), removed), kOk);
  // The pointers are compared, not the contents: the call hands back the same node object that c
  // already refers to.
  EXPECT_EQ(removed.get(), c.get());
  EXPECT_EQ(TextOf(*c), "sea");
  EXPECT_EQ(Serialized(*doc_), "<r><a>new</a><b>bee</b></r>\r\n");
}

// An attribute's value is its text child: a reference to it outlives a new
// value, the attribute's removal and the removal of its element.
TEST_F(EngineLifetime, AttributeTextChildrenOutliveEachChange) {
  // Reads the text node through the child list and returns a null Ref when the list is empty. The
  // returned handle outlives the list it came from.
  auto textChild = [](Node& attribute) {
    Ref<NodeList> children;
    Ref<Node> first;
    int64_t length = -1;
    EXPECT_EQ(attribute.GetChildNodes(children), kOk);
    EXPECT_EQ(children->GetLength(length), kOk);
    if (length > 0) {
      EXPECT_EQ(children->GetItem(0, first), kOk);
    }
    EXPECT_LE(length, 1);
    return first;
  };
  Ref<Node> x = Child(u"a/@x");
  Ref<Node> one = textChild(*x);
  ASSERT_TRUE(one);
  EXPECT_EQ(TextOf(*one), "1");
  Ref<Node> none;
  EXPECT_EQ(x->GetFirstChild(none), kFalse) << "navigation stays as it was";

  ASSERT_EQ(x->PutValue(u"two"), kOk);
  EXPECT_EQ(TextOf(*one), "1") << "the old text child lives on";
  Ref<Node> two = textChild(*x);
  ASSERT_TRUE(two);
  EXPECT_EQ(TextOf(*two), "two");
  ASSERT_EQ(x->PutValue(u""), kOk);
  EXPECT_FALSE(textChild(*x)) << "an empty value has no text child";
  // The new text is then read through the old handle x, which shows that setting an existing name
  // changes that attribute in place.
  ASSERT_EQ(Child(u"a")->SetAttribute(u"x", u"three"), kOk);
  Ref<Node> three = textChild(*x);
  ASSERT_TRUE(three);

  // Clones carry no references over; removals keep the text readable.
  Ref<Node> copy;
  ASSERT_EQ(x->CloneNode(true, copy), kOk);
  EXPECT_EQ(TextOf(*textChild(*copy)), "three");
  ASSERT_EQ(Child(u"a")->RemoveAttribute(u"x"), kOk);
  Ref<Node> a = Child(u"a"), removed;
  ASSERT_EQ(root_->RemoveChild(a.get(), removed), kOk);
  a.reset();
  removed.reset();
  // With x and the copy released, three alone keeps the removed attribute alive, which is why its
  // parent can still be reached below.
  x.reset();
  copy.reset();
  EXPECT_EQ(TextOf(*three), "three");
  Ref<Node> parent;
  ASSERT_EQ(three->GetParentNode(parent), kOk);
  EXPECT_EQ(NameOf(*parent), "x");
  parent.reset();
  // Read after the parent handle is gone and just before the last reset, so earlier frees, such as
  // that of a, don't count towards the increase.
  const uint64_t freed = Stats().freedOrphans;
  three.reset();
  EXPECT_GT(Stats().freedOrphans, freed) << "the attribute goes with its text's last reference";
  // Each PutValue had already detached these two from the attribute, so freeing it doesn't touch
  // them.
  EXPECT_EQ(TextOf(*one), "1");
  EXPECT_EQ(TextOf(*two), "two");
  EXPECT_EQ(Serialized(*doc_), "<r><c>sea</c></r>\r\n");
}

TEST_F(EngineLifetime, NodesOutliveTheDocumentObject) {
  Ref<Node> b = Child(u"a/b");
  Ref<Node> attr = Child(u"a/@x");
  // Once both fixture handles are gone, only b and attr hold on to the tree.
  root_.reset();
  doc_.reset();
  EXPECT_EQ(TextOf(*b), "bee");
  Ref<Node> parent;
  ASSERT_EQ(b->GetParentNode(parent), kOk);
  EXPECT_EQ(NameOf(*parent), "a");
  // A node can hand out its document again, and serializing that shows the whole tree survived,
  // not just the branch around b.
  Ref<Document> owner;
  ASSERT_EQ(b->GetOwnerDocument(owner), kOk);
  std::string bytes;
  ASSERT_EQ(owner->Serialize(bytes), kOk);
  EXPECT_EQ(bytes, "<r><a x=\"1\"><b>bee</b></a><c>sea</c></r>\r\n");
  owner.reset();
  parent.reset();
  b.reset();
  EXPECT_EQ(TextOf(*attr), "1");
}

TEST_F(EngineLifetime, ManyHandlesIntoOneDetachedSubtree) {
  Ref<Node> list;
  Ref<Node> holder;
  // The holder is never put into the document, so it and its 500 children form one orphan subtree.
  ASSERT_EQ(doc_->CreateElement(u"list", holder), kOk);
  std::vector<Ref<Node>> items;
  for (int i = 0; i < 500; ++i) {
    Ref<Node> item, appended;
    ASSERT_EQ(doc_->CreateElement(u"i", item), kOk);
    ASSERT_EQ(holder->AppendChild(item.get(), appended), kOk);
    items.push_back(item);
  }
  const uint64_t freedBefore = Stats().freedOrphans;
  holder.reset();
  // Releases 499 of the 500 handles; the bound leaves out the last item.
  for (size_t i = 0; i + 1 < items.size(); ++i) items[i].reset();
  EXPECT_EQ(Stats().freedOrphans, freedBefore) << "one handle still reaches the subtree";
  items.back().reset();
  // All 501 elements go together and add one to the count.
  EXPECT_EQ(Stats().freedOrphans, freedBefore + 1);
  EXPECT_EQ(Stats().liveOrphans, 0u);
}

TEST_F(EngineLifetime, SelectionListsDeferFreesUntilReleased) {
  Ref<NodeList> all;
  ASSERT_EQ(root_->SelectNodes(u"//b", all), kOk);
  // Detaches a and c separately. Nothing refers to c, but the live list holds back even its
  // release.
  ASSERT_EQ(root_->PutText(u"gone"), kOk);
  EXPECT_EQ(Stats().freedOrphans, 0u);
  Ref<Node> b;
  ASSERT_EQ(all->GetItem(0, b), kOk);
  EXPECT_EQ(TextOf(*b), "bee");
  all.reset();
  EXPECT_EQ(Stats().freedOrphans, 1u) << "c goes with the list; a stays, b is referenced";
  b.reset();
  EXPECT_EQ(Stats().freedOrphans, 2u);
}

TEST_F(EngineLifetime, DetachedNodesKeepTheirNamespaces) {
  // Only doc_ is replaced and root_ still belongs to the first document, so this test searches
  // from its own top instead of calling Child().
  doc_ = Parse(u"<top><r xmlns:p='urn:p'><p:a p:x='1'/></r><s/></top>");
  ASSERT_TRUE(doc_);
  Ref<Node> top = Root(*doc_);
  Ref<Node> r = SelectFirst(*top, u"r");
  Ref<Node> a = SelectFirst(*top, u"r/*");
  Ref<Node> x = SelectFirst(*top, u"r/*/@*");
  Ref<Node> removed;
  ASSERT_EQ(r->RemoveChild(a.get(), removed), kOk);
  removed.reset();
  ASSERT_EQ(a->RemoveAttribute(u"p:x"), kOk);
  ASSERT_EQ(top->RemoveChild(r.get(), removed), kOk);
  removed.reset();
  r.reset();  // frees r and the declaration it carried
  EXPECT_EQ(NameOf(*a), "p:a");
  EXPECT_EQ(NameOf(*x), "p:x");
  Ref<Node> appended;
  ASSERT_EQ(SelectFirst(*top, u"s")->AppendChild(a.get(), appended), kOk);
  // Nothing around s declares p, so the declaration is now written on p:a itself. The attribute
  // p:x is absent because it was removed earlier.
  EXPECT_EQ(Serialized(*doc_), "<top><s><p:a xmlns:p=\"urn:p\"/></s></top>\r\n");
}

TEST_F(EngineLifetime, ReloadKeepsEarlierNodesValid) {
  Ref<Node> b = Child(u"a/b");
  bool ok = false;
  // The load swaps the tree inside the same document object. root_ is not updated by it, so the
  // new root is fetched again below.
  ASSERT_EQ(doc_->LoadXML(u"<other/>", ok), kOk);
  ASSERT_TRUE(ok);
  EXPECT_EQ(TextOf(*b), "bee");
  EXPECT_EQ(Serialized(*doc_), "<other/>\r\n");
  Ref<Node> appended;
  // A node of the earlier tree stays readable but can't be moved into the new one; any failure
  // status is accepted.
  EXPECT_TRUE(Failed(Root(*doc_)->AppendChild(b.get(), appended)));
}

}  // namespace
}  // namespace tvx::engine::test

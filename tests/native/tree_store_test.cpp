// The native tree's store: interning, node recycling, owned values and
// failing allocations.
#include "libtarvex/engine/native/tree_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {
namespace {

TEST(TreeStore, InternedNamesSplitAtTheFirstColonAndCompareByPointer) {
  auto tree = Tree::Create();
  ASSERT_NE(tree, nullptr);
  struct Case {
    const char* qname;
    const char* prefix;
    const char* local;
  } cases[] = {{"a", "", "a"}, {"p:a", "p", "a"}, {"p:a:b", "p", "a:b"}, {"", "", ""}};
  for (const Case& c : cases) {
    const Name* name = tree->Intern(c.qname);
    ASSERT_NE(name, nullptr) << c.qname;
    EXPECT_EQ(name->qname.view(), c.qname);
    EXPECT_EQ(name->prefix.view(), c.prefix);
    EXPECT_EQ(name->local.view(), c.local);
    EXPECT_EQ(tree->Intern(std::string(c.qname)), name) << c.qname;
  }
  // Enough names to grow the table, each still found afterwards.
  std::vector<const Name*> many;
  for (int i = 0; i < 1000; ++i) many.push_back(tree->Intern("n" + std::to_string(i)));
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(tree->Intern("n" + std::to_string(i)), many[i]);
  const Str a = tree->InternUri("urn:a");
  EXPECT_EQ(tree->InternUri(std::string("urn:a")).data, a.data);
  EXPECT_NE(tree->InternUri("urn:b").data, a.data);
  EXPECT_NE(tree->InternUri("").data, nullptr);
}

TEST(TreeStore, FreedSubtreesComeBackThroughTheFreeList) {
  auto tree = Tree::Create();
  ASSERT_NE(tree, nullptr);
  // <e a="v">text<f/></e>, the attribute with its value text child.
  TNode* e = tree->NewNode(Kind::kElement);
  TNode* attribute = tree->NewNode(Kind::kAttribute);
  TNode* valueText = tree->NewNode(Kind::kText);
  TNode* text = tree->NewNode(Kind::kText);
  TNode* f = tree->NewNode(Kind::kElement);
  attribute->set_first(valueText);
  attribute->set_last(valueText);
  e->set_attributes(attribute);
  e->set_first(text);
  text->set_next(f);
  e->set_last(f);
  ASSERT_TRUE(tree->SetOwnedValue(text, "edited"));
  ASSERT_TRUE(tree->SetOwnedValue(text, std::string(text->value().view()) + " twice"));
  EXPECT_EQ(text->value().view(), "edited twice");
  EXPECT_EQ(tree->LiveNodes(), 6u);
  tree->FreeSubtree(e);
  EXPECT_EQ(tree->LiveNodes(), 1u);  // the document node
  // Nodes come back by size: the same kinds again take the freed places.
  const std::set<TNode*> freed{e, attribute, valueText, text, f};
  std::set<TNode*> taken;
  for (Kind kind : {Kind::kText, Kind::kComment, Kind::kElement, Kind::kAttribute, Kind::kElement}) {
    TNode* again = tree->NewNode(kind);
    EXPECT_EQ(freed.count(again), 1u);
    taken.insert(again);
    EXPECT_EQ(again->flags, 0);
    EXPECT_EQ(again->first(), nullptr);
    EXPECT_EQ(again->value().data, nullptr);
  }
  EXPECT_EQ(taken.size(), 5u);
}

TEST(TreeStore, StringsAndInputsOutliveLaterAllocations) {
  auto tree = Tree::Create();
  ASSERT_NE(tree, nullptr);
  Str small, large;
  ASSERT_TRUE(tree->CopyString("small", small));
  ASSERT_TRUE(tree->CopyString(std::string(1 << 20, 'x'), large));
  for (int i = 0; i < 10000; ++i) {
    Str filler;
    ASSERT_TRUE(tree->CopyString("filler text", filler));
  }
  EXPECT_EQ(small.view(), "small");
  EXPECT_EQ(large.view(), std::string(1 << 20, 'x'));
  char* input = tree->NewInput(3);
  ASSERT_NE(input, nullptr);
  for (size_t i = 3; i < 3 + Tree::kInputPadding; ++i) EXPECT_EQ(input[i], 0);
}

TEST(TreeStore, ArmedAllocationFailsOnceAndChangesNothing) {
  auto tree = Tree::Create();
  ASSERT_NE(tree, nullptr);
  TNode* text = tree->NewNode(Kind::kText);
  ASSERT_TRUE(tree->SetOwnedValue(text, "kept"));
  FailAllocation(1);
  EXPECT_FALSE(tree->SetOwnedValue(text, "lost"));
  EXPECT_TRUE(AllocationFailed());
  EXPECT_EQ(text->value().view(), "kept");
  FailAllocation(1);
  EXPECT_EQ(tree->NewNode(Kind::kText), nullptr);
  FailAllocation(1);
  EXPECT_EQ(tree->Intern("new-name"), nullptr);
  EXPECT_NE(tree->Intern("new-name"), nullptr);
  FailAllocation(0);
}

}  // namespace
}  // namespace tvx::engine::native

// The native tree's store: interning, node recycling, owned values, the
// side tables of proxies and value texts, load order, failing allocations.
#include "libtarvex/engine/native/tree_store.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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
  ASSERT_TRUE(attribute->set_value_text(valueText));
  e->set_attributes(attribute);
  e->set_first(text);
  text->set_next(f);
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

// A value keeps its length before its bytes, in one byte below 255 and in
// five from there: strings of each size read back through the nodes they
// are the values of, after later allocations.
TEST(TreeStore, StringsReadBackAsValuesAfterLaterAllocations) {
  auto tree = Tree::Create();
  ASSERT_NE(tree, nullptr);
  const size_t sizes[] = {0, 1, 15, 16, 17, 254, 255, 256, 70000, 1 << 20};
  std::vector<TNode*> nodes;
  for (size_t size : sizes) {
    Str copy;
    ASSERT_TRUE(tree->CopyString(std::string(size, static_cast<char>('a' + size % 26)), copy)) << size;
    EXPECT_EQ(copy.size, size);
    nodes.push_back(tree->NewNode(Kind::kText));
    nodes.back()->set_value(copy);
  }
  for (int i = 0; i < 10000; ++i) {
    Str filler;
    ASSERT_TRUE(tree->CopyString("filler text", filler));
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i]->value().view(), std::string(sizes[i], static_cast<char>('a' + sizes[i] % 26))) << sizes[i];
    EXPECT_NE(nodes[i]->value().data, nullptr) << sizes[i];
  }
}

TEST(TreeStore, EditedValuesOfEverySizeReadBackAndLeaveNoBlockBehind) {
  auto tree = Tree::Create();
  ASSERT_NE(tree, nullptr);
  TNode* text = tree->NewNode(Kind::kText);
  // Across the size classes, a value too long for any (a run of its own)
  // and back to short ones, each replacing the block of the one before.
  for (size_t size : {1, 7, 8, 254, 255, 1000, 16383, 70000, 3, 0, 70000}) {
    const std::string value(size, static_cast<char>('a' + size % 26));
    ASSERT_TRUE(tree->SetOwnedValue(text, value)) << size;
    EXPECT_EQ(text->value().view(), value) << size;
    EXPECT_NE(text->value().data, nullptr) << size;
  }
  tree->FreeNode(text);
  EXPECT_EQ(tree->LiveNodes(), 1u);
}

TEST(TreeStore, ProxiesAndLoadOrderAreFoundFromWhereANodeLies) {
  // Two trees, each with enough nodes for chunks of many segments: a node
  // finds its own tree's side table of proxies from any segment, and nodes
  // made one after another are in ascending load order until an edit says
  // not.
  auto first = Tree::Create();
  auto second = Tree::Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  constexpr int kNodes = 100000;
  std::vector<TNode*> nodes[2];
  std::vector<int> proxies(2 * kNodes);
  for (int i = 0; i < kNodes; ++i) {
    for (int t = 0; t < 2; ++t) {
      TNode* n = (t == 0 ? first : second)->NewNode(i % 3 == 0 ? Kind::kElement : Kind::kText);
      ASSERT_NE(n, nullptr);
      n->set_order(1);
      ASSERT_TRUE(n->set_proxy(&proxies[2 * i + t]));
      nodes[t].push_back(n);
    }
  }
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kNodes; ++i) {
      ASSERT_EQ(nodes[t][i]->proxy(), &proxies[2 * i + t]) << t << " " << i;
      if (i > 0) {
        ASSERT_LT(nodes[t][i - 1]->order(), nodes[t][i]->order()) << t << " " << i;
      }
    }
  }
  // Proxies forgotten and set again; the others keep theirs.
  for (int i = 0; i < kNodes; i += 2) ASSERT_TRUE(nodes[0][i]->set_proxy(nullptr));
  for (int i = 0; i < kNodes; i += 4) ASSERT_TRUE(nodes[0][i]->set_proxy(&proxies[2 * i + 1]));
  for (int i = 0; i < kNodes; ++i) {
    const void* expected = i % 4 == 0 ? &proxies[2 * i + 1] : i % 2 == 0 ? nullptr : &proxies[2 * i];
    ASSERT_EQ(nodes[0][i]->proxy(), expected) << i;
    ASSERT_EQ(nodes[1][i]->proxy(), &proxies[2 * i + 1]) << i;
  }
  nodes[1][5]->set_order(0);
  EXPECT_EQ(nodes[1][5]->order(), 0u);
  EXPECT_EQ(second->NewNode(Kind::kText)->order(), 0u);  // made by an edit
  for (auto& list : nodes) {
    for (TNode* n : list) n->set_proxy(nullptr);
  }
}

TEST(TreeStore, ProxySlotsAgreeWithAMapThroughHandOutsReleasesAndFailedGrowths) {
  // Nodes over several segments get, change and lose proxies in a random
  // order, so that released slots are taken again by other nodes of their
  // segment: every node reads back what a plain map says. Then each first
  // proxy of a fresh tree is tried with the next allocation failing: one
  // that needs a new block or more slots fails and leaves the node without
  // a proxy and the others as they were.
  auto tree = Tree::Create();
  ASSERT_NE(tree, nullptr);
  std::vector<TNode*> nodes;
  for (int i = 0; i < 12000; ++i) {
    nodes.push_back(tree->NewNode(i % 2 == 0 ? Kind::kElement : Kind::kText));
    ASSERT_NE(nodes.back(), nullptr);
  }
  std::mt19937 random(777);
  std::unordered_map<const TNode*, void*> expected;
  std::vector<char> values(16);
  for (int step = 0; step < 150000; ++step) {
    // Later steps keep to a few nodes of each end, where slots turn over.
    const size_t at = step < 100000 ? random() % nodes.size() : random() % 2 * (nodes.size() - 50) + random() % 50;
    TNode* n = nodes[at];
    if (random() % 2 == 0) {
      ASSERT_TRUE(n->set_proxy(nullptr));
      expected.erase(n);
    } else {
      void* value = &values[random() % values.size()];
      ASSERT_TRUE(n->set_proxy(value));
      expected[n] = value;
    }
    if (step % 10000 == 0 || step > 149900) {
      for (const TNode* k : nodes) {
        const auto it = expected.find(k);
        ASSERT_EQ(k->proxy(), it != expected.end() ? it->second : nullptr) << step;
        ASSERT_EQ(k->has_proxy(), it != expected.end()) << step;
      }
    }
  }
  for (TNode* n : nodes) n->set_proxy(nullptr);

  auto fresh = Tree::Create();
  ASSERT_NE(fresh, nullptr);
  std::vector<TNode*> held;
  int failed = 0;
  for (int i = 0; i < 40; ++i) {
    TNode* n = fresh->NewNode(Kind::kText);
    ASSERT_NE(n, nullptr);
    FailAllocation(1);
    const bool set = n->set_proxy(&values[i % values.size()]);
    FailAllocation(0);
    if (!set) {
      ++failed;
      EXPECT_FALSE(n->has_proxy()) << i;
      EXPECT_EQ(n->proxy(), nullptr) << i;
      for (size_t k = 0; k < held.size(); ++k) ASSERT_EQ(held[k]->proxy(), &values[k % values.size()]) << i;
      ASSERT_TRUE(n->set_proxy(&values[i % values.size()]));
    }
    held.push_back(n);
  }
  EXPECT_GE(failed, 2);  // the first block and its first growth
  for (size_t k = 0; k < held.size(); ++k) EXPECT_EQ(held[k]->proxy(), &values[k % values.size()]) << k;
  for (TNode* n : held) n->set_proxy(nullptr);
}

TEST(TreeStore, SideTableAgreesWithAMapThroughAdditionsAndRemovals) {
  // Keys as nodes have them (neighbours a few units apart, and far apart at
  // strides of powers of two, which share their low bits), added, changed
  // and removed in a random order: every key reads back what a plain map
  // says, through growths and rebuilds that clear the removal marks.
  std::vector<TreeRef> keys;
  for (TreeRef k = 0; k < 3000; ++k) keys.push_back(1u << 20 | (k * 7 + (k % 3) * 2));
  for (TreeRef k = 0; k < 3000; ++k) keys.push_back((2u << 20) + (k << 12));
  std::mt19937 random(12345);
  NodeSideTable table;
  std::unordered_map<TreeRef, void*> expected;
  std::vector<char> values(16);
  for (int step = 0; step < 200000; ++step) {
    const TreeRef key = keys[random() % (step < 100000 ? keys.size() : 200)];
    if (random() % 3 == 0) {
      table.Erase(key);
      expected.erase(key);
    } else {
      void* value = &values[random() % values.size()];
      ASSERT_TRUE(table.Set(key, value));
      expected[key] = value;
    }
    if (step % 5000 == 0 || step > 199000) {
      ASSERT_EQ(table.Size(), expected.size()) << step;
      for (TreeRef k : keys) {
        const auto it = expected.find(k);
        ASSERT_EQ(table.Find(k), it != expected.end() ? it->second : nullptr) << step << " " << k;
      }
    }
  }
  // A growth that fails changes nothing.
  NodeSideTable small;
  ASSERT_TRUE(small.Set(1u << 20, &values[0]));
  TreeRef k = (1u << 20) + 10;
  while (true) {
    FailAllocation(1);
    const bool added = small.Set(k, &values[0]);
    FailAllocation(0);
    if (!added) break;
    k += 10;
  }
  EXPECT_EQ(small.Find(k), nullptr);
  EXPECT_EQ(small.Find(1u << 20), &values[0]);
  ASSERT_TRUE(small.Set(k, &values[1]));
  EXPECT_EQ(small.Find(k), &values[1]);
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

// The storage behind proxies, handles and orphan records: the block pool
// (in its pooled form, whatever the build's default) and the address map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "libtarvex/engine/block_pool.h"
#include "libtarvex/engine/libxml2/orphan_table.h"
#include "libtarvex/engine/pointer_map.h"

namespace tvx::engine::detail {
namespace {

TEST(BlockPool, BlocksAreDistinctAlignedAndComeBackAfterRelease) {
  for (bool pooled : {true, false}) {
    SCOPED_TRACE(pooled ? "pooled" : "heap blocks");
    BlockPool pool(24, pooled);
    std::set<uintptr_t> seen;
    std::vector<void*> blocks;
    // More than one chunk's worth, each block written in full.
    for (int i = 0; i < 10000; ++i) {
      void* b = pool.Allocate();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(void*), 0u);
      std::memset(b, i & 0xFF, 24);
      blocks.push_back(b);
    }
    for (void* b : blocks) {
      const auto at = reinterpret_cast<uintptr_t>(b);
      // No two blocks overlap.
      auto next = seen.lower_bound(at);
      if (next != seen.end()) {
        EXPECT_GE(*next, at + 24);
      }
      if (next != seen.begin()) {
        EXPECT_LE(*std::prev(next) + 24, at);
      }
      seen.insert(at);
    }
    for (size_t i = 0; i < blocks.size(); i += 2) pool.Free(blocks[i]);
    if (pooled) {
      // A released block is handed out again before a new one is carved.
      std::set<void*> released;
      for (size_t i = 0; i < blocks.size(); i += 2) released.insert(blocks[i]);
      for (size_t i = 0; i < blocks.size(); i += 2) EXPECT_EQ(released.count(pool.Allocate()), 1u);
    } else {
      for (size_t i = 0; i < blocks.size(); i += 2) blocks[i] = pool.Allocate();
    }
    for (void* b : blocks) pool.Free(b);
    pool.Free(nullptr);  // nothing
  }
}

// The orphan records' maps: the plain one, and the one that keeps its newest
// record beside it (a key must never be in both places).
template <class Map>
class AddressMap : public ::testing::Test {};
using AddressMaps = ::testing::Types<PointerMap<int, uint64_t>, RecentFirstMap<int, uint64_t>>;
TYPED_TEST_SUITE(AddressMap, AddressMaps);

// Keys that collide in a small table, removed in every order: what stays is
// always found, what went never is.
TYPED_TEST(AddressMap, AgreesWithAStandardMapThroughInsertionsAndRemovals) {
  std::vector<int> objects(4096);
  TypeParam map;
  std::map<int*, uint64_t> expected;
  std::mt19937 random(17);
  for (int step = 0; step < 200000; ++step) {
    // A narrow range at first (long probe runs in a table of 16), then all.
    const size_t range = step < 20000 ? 24 : objects.size();
    int* key = &objects[random() % range];
    const uint64_t changes = map.Changes();
    if (random() % 3 == 0) {
      const bool present = expected.erase(key) != 0;
      if (random() % 2 == 0) {
        map.Erase(key);
      } else if (uint64_t* value = map.Find(key); value != nullptr) {
        map.EraseRecord(value);  // by the record, as a release does
      }
      // A removal counts as a change (record pointers may have moved).
      EXPECT_EQ(map.Changes(), changes + (present ? 1 : 0));
    } else {
      auto [value, added] = map.Insert(key);
      EXPECT_EQ(map.Changes(), changes + (added ? 1 : 0));
      EXPECT_EQ(added, expected.count(key) == 0);
      if (added) {
        EXPECT_EQ(*value, 0u);
      }
      *value += 1;
      expected[key] += 1;
    }
    ASSERT_EQ(map.Size(), expected.size());
  }
  for (int& object : objects) {
    auto it = expected.find(&object);
    const uint64_t* value = map.Find(&object);
    if (it == expected.end()) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(*value, it->second);
    }
  }
  size_t drained = 0;
  map.Drain([&](int* key) { drained += expected.count(key); });
  EXPECT_EQ(drained, expected.size());
  EXPECT_TRUE(map.Empty());
  EXPECT_EQ(map.Find(&objects[0]), nullptr);
}

}  // namespace
}  // namespace tvx::engine::detail

// Document order of the nodes of one evaluation. A node whose own `order`
// and every ancestor's is set (not made or moved by an edit) compares by
// it; a set with any other node is ordered by one walk of its tree, made
// when first needed.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "libtarvex/engine/native/xpath_value.h"

namespace tvx::engine::native::xpath {

class DocumentOrder {
 public:
  // Sorts into document order and drops repeated nodes.
  void Sort(NodeSet& nodes);
  // Merges two node sets in document order into one (each node once).
  NodeSet Merge(const NodeSet& a, const NodeSet& b);

 private:
  struct Key {
    uint64_t rank;
    uint32_t minor;
    bool operator<(const Key& o) const noexcept {
      return rank != o.rank ? rank < o.rank : minor < o.minor;
    }
  };
  Key KeyOf(const TNode* node, bool loadOrder);
  uint64_t Rank(const TNode* node, bool loadOrder);
  static bool InLoadOrder(const NodeSet& nodes) noexcept;
  void RankTree(const TNode* top);

  std::unordered_map<const TNode*, uint64_t> ranks_;
  uint64_t nextRank_ = 0;
};

}  // namespace tvx::engine::native::xpath

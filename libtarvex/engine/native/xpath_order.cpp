#include "libtarvex/engine/native/xpath_order.h"

#include <algorithm>

namespace tvx::engine::native::xpath {

DocumentOrder::Key DocumentOrder::KeyOf(const TNode* node) {
  // A namespace node of the axis stands after its element and before the
  // element's attributes: rank(element) * 2 + 1, in its place among them.
  if ((node->flags & kAxisNamespaceNode) != 0) {
    return Key{Rank(node->parent) * 2 + 1, node->spare};
  }
  return Key{Rank(node) * 2, 0};
}

uint64_t DocumentOrder::Rank(const TNode* node) {
  if (loadOrder_) return node->order;
  auto it = ranks_.find(node);
  if (it != ranks_.end()) return it->second;
  const TNode* top = node;
  while (top->parent != nullptr) top = top->parent;
  RankTree(top);
  it = ranks_.find(node);
  return it != ranks_.end() ? it->second : UINT64_MAX / 4;
}

// Numbers every node of the tree under `top` in document order: an element,
// its declarations and attributes, its children.
void DocumentOrder::RankTree(const TNode* top) {
  const TNode* n = top;
  while (n != nullptr) {
    ranks_[n] = nextRank_++;
    for (const TNode* a = n->attributes; a != nullptr; a = a->next) ranks_[a] = nextRank_++;
    if (n->first != nullptr && (n->kind == Kind::kElement || n->kind == Kind::kDocument)) {
      n = n->first;
      continue;
    }
    while (n != nullptr && n != top && n->next == nullptr) n = n->parent;
    if (n == nullptr || n == top) break;
    n = n->next;
  }
}

void DocumentOrder::Sort(NodeSet& nodes) {
  if (nodes.size() < 2) return;
  // Most sets are in order already: one pass tells.
  bool sorted = true;
  Key previous = KeyOf(nodes[0]);
  for (size_t i = 1; i < nodes.size() && sorted; ++i) {
    const Key k = KeyOf(nodes[i]);
    sorted = previous < k;
    previous = k;
  }
  if (sorted) return;
  std::vector<std::pair<Key, TNode*>> keyed;
  keyed.reserve(nodes.size());
  for (TNode* n : nodes) keyed.emplace_back(KeyOf(n), n);
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  nodes.clear();
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i > 0 && keyed[i].second == keyed[i - 1].second) continue;
    nodes.push_back(keyed[i].second);
  }
}

NodeSet DocumentOrder::Merge(const NodeSet& a, const NodeSet& b) {
  NodeSet out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      out.push_back(a[i]);
      ++i, ++j;
    } else if (KeyOf(a[i]) < KeyOf(b[j])) {
      out.push_back(a[i++]);
    } else {
      out.push_back(b[j++]);
    }
  }
  out.insert(out.end(), a.begin() + static_cast<ptrdiff_t>(i), a.end());
  out.insert(out.end(), b.begin() + static_cast<ptrdiff_t>(j), b.end());
  return out;
}

}  // namespace tvx::engine::native::xpath

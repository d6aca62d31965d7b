#include "libtarvex/engine/native/xpath_order.h"

#include <algorithm>

namespace tvx::engine::native::xpath {
namespace {

// Whether the load order of `node` still tells its place: it and its
// ancestors up to the document node kept theirs.
bool HasLoadOrder(const TNode* node) noexcept {
  if ((node->flags & kAxisNamespaceNode) != 0) node = node->parent();
  for (const TNode* n = node; n != nullptr; n = n->parent()) {
    if (n->kind == Kind::kDocument) return true;
    if (n->order() == 0) return false;
  }
  return false;  // a detached subtree
}

}  // namespace

bool DocumentOrder::InLoadOrder(const NodeSet& nodes) noexcept {
  for (const TNode* n : nodes) {
    if (!HasLoadOrder(n)) return false;
  }
  return true;
}

DocumentOrder::Key DocumentOrder::KeyOf(const TNode* node, bool loadOrder) {
  // A namespace node of the axis stands after its element and before the
  // element's attributes: rank(element) * 2 + 1, in its place among them.
  if ((node->flags & kAxisNamespaceNode) != 0) {
    return Key{Rank(node->parent(), loadOrder) * 2 + 1, node->spare};
  }
  return Key{Rank(node, loadOrder) * 2, 0};
}

uint64_t DocumentOrder::Rank(const TNode* node, bool loadOrder) {
  if (loadOrder) return node->kind == Kind::kDocument ? 0 : uint64_t{node->order()} + 1;
  auto it = ranks_.find(node);
  if (it != ranks_.end()) return it->second;
  const TNode* top = node;
  while (top->parent() != nullptr) top = top->parent();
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
    for (const TNode* a = n->attributes(); a != nullptr; a = a->next()) ranks_[a] = nextRank_++;
    if (n->first() != nullptr && (n->kind == Kind::kElement || n->kind == Kind::kDocument)) {
      n = n->first();
      continue;
    }
    while (n != top && n->next() == nullptr) n = n->parent();
    if (n == top) break;
    n = n->next();
  }
}

void DocumentOrder::Sort(NodeSet& nodes) {
  if (nodes.size() < 2) return;
  const bool loadOrder = InLoadOrder(nodes);
  // Most sets are in order already: one pass tells.
  bool sorted = true;
  Key previous = KeyOf(nodes[0], loadOrder);
  for (size_t i = 1; i < nodes.size() && sorted; ++i) {
    const Key k = KeyOf(nodes[i], loadOrder);
    sorted = previous < k;
    previous = k;
  }
  if (sorted) return;
  std::vector<std::pair<Key, TNode*>> keyed;
  keyed.reserve(nodes.size());
  for (TNode* n : nodes) keyed.emplace_back(KeyOf(n, loadOrder), n);
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  nodes.clear();
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i > 0 && keyed[i].second == keyed[i - 1].second) continue;
    nodes.push_back(keyed[i].second);
  }
}

NodeSet DocumentOrder::Merge(const NodeSet& a, const NodeSet& b) {
  const bool loadOrder = InLoadOrder(a) && InLoadOrder(b);
  NodeSet out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      out.push_back(a[i]);
      ++i, ++j;
    } else if (KeyOf(a[i], loadOrder) < KeyOf(b[j], loadOrder)) {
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

// DocImpl: the document's trees, its loads, saves and selection settings.
#include <algorithm>
#include <new>
#include <utility>

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/native/xpath_select.h"

namespace tvx::engine::native {

// Creates documents and manages the trees behind them. A document has one current tree, which node
// access and selection go through, and a list of retired trees that references still reach. A load
// builds a new tree and installs it; the replaced tree is freed at once or retired until its last
// reference goes. Init must succeed before anything else is called, because the other methods use
// the current tree without a null check.
Status CreateDocument(Ref<Document>& document) noexcept {
  document.reset();
  auto* impl = new (std::nothrow) DocImpl();
  if (impl == nullptr) return kOutOfMemory;
  if (!impl->Init()) {
    impl->Release();
    return kOutOfMemory;
  }
  document = Ref<Document>(impl, false);
  return kOk;
}

// A Document that is not a DocImpl yields value-initialized statistics rather than an error.
OrphanStats GetOrphanStats(Document& document) noexcept {
  auto* impl = dynamic_cast<DocImpl*>(&document);
  if (impl == nullptr) return {};
  return OrphanStats{impl->LiveOrphans(), impl->FreedOrphans(), impl->LiveProxies()};
}

bool DocImpl::Init() noexcept {
  std::unique_ptr<Tree> store = Tree::Create();
  if (store == nullptr) return false;
  current_.reset(new (std::nothrow) DomTree(*this, std::move(store)));
  return current_ != nullptr;
}

// No proxy or list is left (each held a reference), so nothing reaches the
// trees any more.
DocImpl::~DocImpl() = default;

void DocImpl::Install(std::unique_ptr<DomTree> parsed) noexcept {
  std::unique_ptr<DomTree> old = std::exchange(current_, std::move(parsed));
  xpathCache_.reset();
  Touch();
  if (old == nullptr || !old->Reached()) return;  // nothing reaches the old tree: it goes
  try {
    // If growing the vector throws, nothing has been moved out of `old` yet, so the handler below
    // still owns the tree.
    retired_.push_back(std::move(old));
  } catch (...) {
    // Cannot record it: leak rather than free memory a reference reaches.
    (void)old.release();
  }
}

// On kOutOfMemory the current tree and the XPath cache stay as they were.
Status DocImpl::AdoptTree(std::unique_ptr<Tree> store) noexcept {
  std::unique_ptr<DomTree> tree(new (std::nothrow) DomTree(*this, std::move(store)));
  if (tree == nullptr) return kOutOfMemory;
  Install(std::move(tree));
  return kOk;
}

void DocImpl::TreeUnreached(DomTree* tree) noexcept {
  // The current tree stays even when unreferenced, since later calls still start from it.
  if (tree == current_.get()) return;
  const auto it = std::find_if(retired_.begin(), retired_.end(),
                               [tree](const std::unique_ptr<DomTree>& t) { return t.get() == tree; });
  // Erasing destroys the DomTree, so the caller must not touch `tree` after this returns.
  if (it != retired_.end()) retired_.erase(it);
}

// Counts of 2 in the current tree and 3 and 1 in two retired ones give 6.
template <class Count>
static uint64_t SumOverTrees(const DomTree& current,
                             const std::vector<std::unique_ptr<DomTree>>& retired, Count count) {
  uint64_t sum = count(current);
  for (const auto& t : retired) sum += count(*t);
  return sum;
}

uint64_t DocImpl::LiveOrphans() const noexcept {
  return SumOverTrees(*current_, retired_, [](const DomTree& t) { return t.LiveOrphans(); });
}
uint64_t DocImpl::FreedOrphans() const noexcept {
  return SumOverTrees(*current_, retired_, [](const DomTree& t) { return t.FreedOrphans(); });
}
uint64_t DocImpl::LiveProxies() const noexcept {
  return SumOverTrees(*current_, retired_, [](const DomTree& t) { return t.LiveProxies(); });
}

Status DocImpl::GetDocumentNode(Ref<Node>& node) noexcept {
  return current_->Give(current_->DocumentNode(), node);
}

Status DocImpl::SelectNodes(const char16_t* xpath, Ref<NodeList>& result) noexcept {
  return Select(*current_, current_->DocumentNode(), xpath, result);
}

Status DocImpl::Select(DomTree& tree, TNode* context, const char16_t* xpath,
                       Ref<NodeList>& result) noexcept {
  // Cleared first, so a failed selection leaves no earlier list in `result`.
  result.reset();
  std::shared_ptr<const std::vector<TNode*>> nodes;
  const Status s = SelectNodeSet(tree, context, xpath, nodes);
  if (Failed(s)) return s;
  try {
    // A null set after success becomes an empty list, so callers get a list object either way.
    if (nodes == nullptr) nodes = std::make_shared<const std::vector<TNode*>>();
    result = MakeSnapshotList(tree, std::move(nodes));
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native

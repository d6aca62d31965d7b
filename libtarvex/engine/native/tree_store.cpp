// Tree: runs of the region linked in one list and given back together;
// small chunks carved from a slab run of each use, large ones a run each;
// nodes carved from doubling chunks and recycled through a free list;
// strings bumped through string chunks; edited values in blocks recycled by
// size class.
#include "libtarvex/engine/native/tree_store.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "libtarvex/engine/memory_poison.h"
#include "libtarvex/engine/native/allocation_fault.h"

namespace tvx::engine::native {
namespace {

// Node chunks start at 64 nodes and double up to this count, so a small tree takes little memory
// and a large one needs few chunks.
constexpr size_t kMaxNodeChunk = 65536;      // nodes
constexpr size_t kMaxCharChunk = 2u << 20;   // bytes
// This equals the largest size class of edited values (16 << 10 bytes), so a block of any class is
// carved from a slab and never takes a run by itself.
constexpr size_t kSmallChunk = 16u << 10;    // bytes: up to this, carved from a slab
constexpr size_t kAlign = alignof(std::max_align_t);
// This byte lies outside the region. That works because ToOffset turns any non-null string of size
// zero into region::kEmpty without using its address.
const char kEmpty[1] = {0};

constexpr size_t RoundUp(size_t n, size_t to) noexcept { return (n + to - 1) / to * to; }

// Before the length of an edited value: the class of its block, or kOwnRun
// for a block with a run of its own.
struct OwnedHeader {
  uint32_t sizeClass;
  // Brings the header to eight bytes; with the eight-byte link of a free block behind it, the two
  // just fill the smallest block of 16 bytes.
  uint32_t unused;
};
constexpr uint32_t kOwnRun = UINT32_MAX;

}  // namespace

struct Tree::Run {
  Run* next;
  Run* prev;
  // Includes the run's header. The region derives the size class from this number when the run
  // goes back, so it must stay exactly what was asked for.
  size_t bytes;  // asked of the region
  region::Use use;
};

namespace {
// Rounded to kAlign so that whatever follows the header is aligned for any type, given that runs
// start on a segment boundary. TakeRun checks that a Run fits.
constexpr size_t kRunHeader = RoundUp(3 * sizeof(void*) + sizeof(uint64_t), kAlign);
}  // namespace

std::unique_ptr<Tree> Tree::Create() noexcept {
  if (!AllocationAllowed()) return nullptr;
  std::unique_ptr<Tree> tree(new (std::nothrow) Tree());
  if (tree == nullptr) return nullptr;
  tree->document_ = tree->NewNode(Kind::kDocument);
  if (tree->document_ == nullptr) return nullptr;
  return tree;
}

Tree::~Tree() {
  // Members are destroyed only after this body, so without the reset the part would outlive the
  // runs holding the tree's nodes and strings.
  part_.reset();
  while (runs_ != nullptr) GiveRun(runs_);
}

// The Run header sits at the start of the memory it describes, so the list of runs needs no
// allocation. New runs go to the front, and `usable` leaves the header out.
Tree::Run* Tree::TakeRun(region::Use use, size_t bytes, size_t& usable) noexcept {
  static_assert(sizeof(Run) <= kRunHeader);
  size_t got = 0;
  void* memory = region::TakeRun(use, kRunHeader + bytes, got);
  if (memory == nullptr) return nullptr;
  auto* run = static_cast<Run*>(memory);
  run->bytes = kRunHeader + bytes;
  run->use = use;
  run->prev = nullptr;
  run->next = runs_;
  if (runs_ != nullptr) runs_->prev = run;
  runs_ = run;
  usable = got - kRunHeader;
  if (use == region::Use::kNodes) {
    // Its nodes find the side tables here, and their order from where they lie.
    constexpr uint32_t kUnits = region::kSegment / region::kUnit;
    for (size_t at = 0; at < got; at += region::kSegment) {
      // Overwrites the whole record, since the segment may have served another tree before. Each
      // segment advances the order by 65536 / 4 = 16384 units, so nodes in later runs of this tree
      // get higher orders even when the run lies at a lower address.
      region::SegmentOf(static_cast<char*>(memory) + at) = region::SegmentInfo{&sideTables_, nextOrder_, 0};
      nextOrder_ += kUnits;
    }
  }
  return run;
}

void Tree::GiveRun(Run* run) noexcept {
  (run->prev != nullptr ? run->prev->next : runs_) = run->next;
  if (run->next != nullptr) run->next->prev = run->prev;
  // Must come after the unlinking: the list links are inside the run, and the region may poison or
  // decommit that memory.
  region::GiveRun(run->use, run, run->bytes);
}

void* Tree::AllocateChunk(size_t bytes) noexcept {
  size_t usable = bytes;
  return AllocateChunk(region::Use::kStrings, bytes, usable);
}

// Chunks up to kSmallChunk share a slab run of their use; larger ones get a run each. No chunk is
// given back singly through here: it lives until its run goes.
void* Tree::AllocateChunk(region::Use use, size_t bytes, size_t& usable) noexcept {
  if (!AllocationAllowed()) return nullptr;
  if (bytes <= kSmallChunk) {
    bytes = RoundUp(bytes, kAlign);
    Slab& slab = slabs_[static_cast<int>(use)];
    // An empty slab has both pointers null, so the first request takes a run as well. What is left
    // of the old slab is not used again.
    if (static_cast<size_t>(slab.end - slab.next) < bytes) {
      size_t got = 0;
      // Asking for a segment less the header makes the whole run exactly one segment.
      Run* run = TakeRun(use, region::kSegment - kRunHeader, got);
      if (run == nullptr) return nullptr;
      slab.next = reinterpret_cast<char*>(run) + kRunHeader;
      slab.end = slab.next + got;
    }
    char* at = slab.next;
    slab.next += bytes;
    usable = bytes;
    return at;
  }
  Run* run = TakeRun(use, bytes, usable);
  return run != nullptr ? reinterpret_cast<char*>(run) + kRunHeader : nullptr;
}

// Replaces the current node chunk, leaving its unused tail behind. The size doubles only after
// success, so a failed call changes nothing and can be repeated.
bool Tree::GrowNodes() noexcept {
  size_t usable = 0;
  void* memory = AllocateChunk(region::Use::kNodes, nextNodeChunk_ * sizeof(TNode), usable);
  if (memory == nullptr) return false;
  unusedNodes_ = static_cast<char*>(memory);
  // A large chunk is rounded up to whole segments, and nodes are carved from that extra room too.
  endNodes_ = unusedNodes_ + usable;
  if (nextNodeChunk_ < kMaxNodeChunk) nextNodeChunk_ *= 2;
  return true;
}

TNode* Tree::NewNode(Kind kind) noexcept {
  if (!AllocationAllowed()) return nullptr;
  const size_t bytes = TNode::SizeOf(kind);
  // A reference, so that taking the first free node below updates the list head in place.
  TNode*& list = freeNodes_[node_shape::kTable.sizeClass[static_cast<uint8_t>(kind)]];
  void* memory;
  if (list != nullptr) {
    memory = list;
    // Released nodes are poisoned whole, so this has to precede reading the link to the next free
    // node.
    TVX_UNPOISON(memory, bytes);
    list = list->next();
  } else {
    if (static_cast<size_t>(endNodes_ - unusedNodes_) < bytes && !GrowNodes()) return nullptr;
    memory = unusedNodes_;
    unusedNodes_ += bytes;
  }
  return Stamp(memory, bytes, kind);
}

inline void Tree::Release(TNode* node) noexcept {
  if ((node->flags & kOwnsValue) != 0) FreeOwnedValue(node);
  // The proxy and the value text must be cleared before the memory is recycled: ValueText looks up
  // by the node's reference, and a later node at this address has the same one.
  node->set_proxy(nullptr);
  node->set_value_text(nullptr);
  const auto kind = static_cast<uint8_t>(node->kind);
  TNode*& list = freeNodes_[node_shape::kTable.sizeClass[kind]];
  node->set_next(list);
  list = node;
  --liveNodes_;
  TVX_POISON(node, node_shape::kTable.bytes[kind]);
}

void Tree::FreeNode(TNode* node) noexcept {
  if (node != nullptr) Release(node);
}

// `size` covers the length prefix and the bytes; the header and the final zero are added here. A
// 10-byte value with its one-byte length asks for 11, making 8 + 11 + 1 = 20, which goes into a
// 32-byte block (class 1). Above 16384 bytes the value gets its own run.
char* Tree::AllocateOwned(size_t size) noexcept {
  const size_t total = sizeof(OwnedHeader) + size + 1;
  int c = 0;
  while (c < kOwnedClasses && (size_t{16} << c) < total) ++c;
  if (c == kOwnedClasses) {
    size_t usable = 0;
    Run* run = TakeRun(region::Use::kStrings, total, usable);
    if (run == nullptr) return nullptr;
    auto* header = reinterpret_cast<OwnedHeader*>(reinterpret_cast<char*>(run) + kRunHeader);
    header->sizeClass = kOwnRun;
    return reinterpret_cast<char*>(header + 1);
  }
  const size_t blockBytes = size_t{16} << c;
  char* block = freeOwned_[c];
  if (block != nullptr) {
    TVX_UNPOISON(block, blockBytes);
    // The link to the next free block is stored after the header, where the value will go, so it
    // is read out before the caller writes.
    std::memcpy(&freeOwned_[c], block + sizeof(OwnedHeader), sizeof(char*));
  } else {
    size_t usable = 0;
    block = static_cast<char*>(AllocateChunk(region::Use::kStrings, blockBytes, usable));
    if (block == nullptr) return nullptr;
  }
  reinterpret_cast<OwnedHeader*>(block)->sizeClass = static_cast<uint32_t>(c);
  return block + sizeof(OwnedHeader);
}

void Tree::FreeOwnedValue(TNode* node) noexcept {
  if ((node->flags & kOwnsValue) == 0) return;
  const Str value = node->value();
  node->flags &= static_cast<uint8_t>(~kOwnsValue);
  node->set_value(Str{});
  if (value.data == nullptr || value.size == 0) return;
  // Walks back from the bytes over the length prefix, whose width follows from the size, and then
  // over the header. For a 10-byte value that is 1 + 8 bytes.
  auto* header =
      reinterpret_cast<OwnedHeader*>(const_cast<char*>(value.data) - stored_length::HeaderBytes(value.size)) - 1;
  if (header->sizeClass == kOwnRun) {
    GiveRun(reinterpret_cast<Run*>(reinterpret_cast<char*>(header) - kRunHeader));
    return;
  }
  const uint32_t c = header->sizeClass;
  char* block = reinterpret_cast<char*>(header);
  std::memcpy(block + sizeof(OwnedHeader), &freeOwned_[c], sizeof(char*));
  freeOwned_[c] = block;
  // The header and link stay readable while the block is free; only the rest is poisoned, which is
  // nothing for a 16-byte block.
  const size_t linked = sizeof(OwnedHeader) + sizeof(char*);
  TVX_POISON(block + linked, (size_t{16} << c) - linked);
}

void Tree::FreeSubtree(TNode* root) noexcept {
  // A work list threaded through the parent links, which no freed node
  // needs.
  if (root == nullptr) return;
  // A null parent marks the end of the work list, so the root's own link must be null before the
  // loop starts.
  root->set_parent(nullptr);
  TNode* work = root;
  auto take = [&work](TNode* list) {
    for (TNode* c = list; c != nullptr;) {
      // Read the sibling first; the node then joins the front of the work list through its parent
      // link, while its next link stays intact.
      TNode* next = c->next();
      c->set_parent(work);
      work = c;
      c = next;
    }
  };
  while (work != nullptr) {
    TNode* node = work;
    // The parent link is read before Release, which poisons the node.
    work = node->parent();
    const uint8_t fields = node_shape::kTable.fields[static_cast<uint8_t>(node->kind)];
    // Node sizes differ by kind, so the table is asked which links a kind has before they are
    // read. Attributes are looked at only for kinds with real children.
    if ((fields & (node_shape::kChildren | node_shape::kValueChildren)) != 0) {
      take(node->first());
      if ((fields & node_shape::kChildren) != 0) take(node->attributes());
    }
    Release(node);
  }
}

// Returns unaligned room; callers that need alignment ask for extra, as Intern does. Size zero
// gives a shared constant byte that must not be written.
char* Tree::AllocateString(size_t size) noexcept {
  if (size == 0) return const_cast<char*>(kEmpty);
  if (!AllocationAllowed()) return nullptr;
  if (static_cast<size_t>(endChars_ - unusedChars_) < size) {
    // Strings over 512 KiB get a chunk of their own, so the current chunk keeps its remaining room
    // for later strings.
    if (size > kMaxCharChunk / 4) return static_cast<char*>(AllocateChunk(size));
    while (nextCharChunk_ < size) nextCharChunk_ *= 2;
    char* memory = static_cast<char*>(AllocateChunk(nextCharChunk_));
    if (memory == nullptr) return nullptr;
    unusedChars_ = memory;
    endChars_ = memory + nextCharChunk_;
    if (nextCharChunk_ < kMaxCharChunk) nextCharChunk_ *= 2;
  }
  char* at = unusedChars_;
  unusedChars_ += size;
  return at;
}

bool Tree::CopyStringInChunk(std::string_view text, Str& copy) noexcept {
  if (text.empty()) {
    copy = Str{AllocateString(0), 0};
    return true;
  }
  const size_t length = stored_length::HeaderBytes(text.size());
  char* at = AllocateString(length + text.size());
  if (at == nullptr) return false;
  stored_length::Write(at, text.size());
  std::memcpy(at + length, text.data(), text.size());
  copy = Str{at + length, static_cast<uint32_t>(text.size())};
  return true;
}

const Name* Tree::Intern(std::string_view qname) noexcept {
  const uint64_t hash = NameTable::Hash(qname);
  if (const Name* found = names_.Find(qname, hash)) return found;
  // The Name and its bytes in one piece of the string store, aligned: the
  // bytes right after the Name, so that a node finds an interned URI's
  // record from its bytes (TNode::set_uri).
  char* at = AllocateString(sizeof(Name) + qname.size() + alignof(Name) - 1);
  if (at == nullptr) return nullptr;
  // Moves up to the next aligned address, at most alignof(Name) - 1 bytes, which the request above
  // allowed for.
  at += RoundUp(reinterpret_cast<uintptr_t>(at), alignof(Name)) - reinterpret_cast<uintptr_t>(at);
  char* bytes = at + sizeof(Name);
  if (!qname.empty()) std::memcpy(bytes, qname.data(), qname.size());
  const auto size = static_cast<uint32_t>(qname.size());
  auto* name = new (at) Name();
  name->qname = Str{bytes, size};
  const size_t colon = qname.find(':');
  if (colon == std::string_view::npos) {
    name->local = name->qname;
    name->prefix = Str{bytes, 0};
  } else {
    name->prefix = Str{bytes, static_cast<uint32_t>(colon)};
    // For "p:local" the prefix is 1 byte and the local name starts at byte 2 with 7 - 1 - 1 = 5
    // bytes. Later colons stay in the local name.
    name->local = Str{bytes + colon + 1, static_cast<uint32_t>(size - colon - 1)};
  }
  if (!names_.Add(name, hash)) return nullptr;
  return name;
}

Str Tree::InternUri(std::string_view uri) noexcept {
  if (uri.empty()) return Str{kEmpty, 0};
  const uint64_t hash = NameTable::Hash(uri);
  if (const Name* found = uris_.Find(uri, hash)) return found->qname;
  const Name* name = Intern(uri);
  // Null data reports failure, which sets it apart from the empty URI with its non-null data.
  if (name == nullptr || !uris_.Add(name, hash)) return Str{};
  return name->qname;
}

bool Tree::SetOwnedValue(TNode* node, std::string_view value) noexcept {
  // Asked here because a recycled block or a run of its own is handed out without asking again.
  if (!AllocationAllowed()) return false;
  if (value.empty()) {
    FreeOwnedValue(node);
    node->set_value(Str{kEmpty, 0});  // present, and empty
    return true;
  }
  const size_t length = stored_length::HeaderBytes(value.size());
  char* block = AllocateOwned(length + value.size());
  if (block == nullptr) return false;
  stored_length::Write(block, value.size());
  char* bytes = block + length;
  std::memcpy(bytes, value.data(), value.size());
  bytes[value.size()] = 0;
  // Only now is the old block freed: `value` may point into it, and a failed allocation above must
  // leave the node as it was.
  FreeOwnedValue(node);
  node->set_value(Str{bytes, static_cast<uint32_t>(value.size())});
  node->flags |= kOwnsValue;
  return true;
}

TNode* TNode::ValueText() const noexcept {
  return static_cast<TNode*>(SideTables().valueTexts.Find(ToRef(this)));
}

bool TNode::SetValueText(TNode* n) noexcept {
  if (n == nullptr) {
    SideTables().valueTexts.Erase(ToRef(this));
    flags = static_cast<uint8_t>(flags & ~kHasValueText);
    return true;
  }
  // The flag is set only once the table holds the entry, so a failure leaves both as they were.
  if (!SideTables().valueTexts.Set(ToRef(this), n)) return false;
  flags |= kHasValueText;
  return true;
}

}  // namespace tvx::engine::native

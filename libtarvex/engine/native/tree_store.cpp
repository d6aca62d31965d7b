// Tree: chunks linked in one list and freed together; nodes carved from
// doubling chunks and recycled through a free list; strings bumped through
// string chunks; edited values as heap blocks in a list of their own.
#include "libtarvex/engine/native/tree_store.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "libtarvex/engine/memory_poison.h"
#include "libtarvex/engine/native/allocation_fault.h"
#include "platform/large_blocks.h"

namespace tvx::engine::native {
namespace {

constexpr size_t kMaxNodeChunk = 65536;      // nodes
constexpr size_t kMaxCharChunk = 2u << 20;   // bytes
constexpr size_t kLargeBlock = 2u << 20;     // bytes: from here on, a large block
constexpr size_t kAlign = alignof(std::max_align_t);
const char kEmpty[1] = {0};

constexpr size_t RoundUp(size_t n, size_t to) noexcept { return (n + to - 1) / to * to; }

}  // namespace

struct Tree::Chunk {
  Chunk* next;
  size_t bytes;  // of a large block; 0 for a heap block
};
struct Tree::OwnedBlock {
  OwnedBlock* prev;
  OwnedBlock* next;
};

std::unique_ptr<Tree> Tree::Create() noexcept {
  if (!AllocationAllowed()) return nullptr;
  std::unique_ptr<Tree> tree(new (std::nothrow) Tree());
  if (tree == nullptr) return nullptr;
  tree->document_ = tree->NewNode(Kind::kDocument);
  if (tree->document_ == nullptr) return nullptr;
  return tree;
}

Tree::~Tree() {
  part_.reset();
  for (OwnedBlock* b = owned_; b != nullptr;) {
    OwnedBlock* next = b->next;
    std::free(b);
    b = next;
  }
  for (Chunk* c = chunks_; c != nullptr;) {
    Chunk* next = c->next;
    TVX_UNPOISON(c, sizeof(Chunk));
    if (c->bytes != 0) {
      platform::FreeLargeBlock(c, c->bytes);
    } else {
      ::operator delete(c);
    }
    c = next;
  }
}

void* Tree::AllocateChunk(size_t bytes) noexcept {
  size_t usable = bytes;
  return AllocateChunk(bytes, usable);
}

void* Tree::AllocateChunk(size_t bytes, size_t& usable) noexcept {
  if (!AllocationAllowed()) return nullptr;
  constexpr size_t header = RoundUp(sizeof(Chunk), kAlign);
  // Large chunks come from the system with their pages mapped at once, so
  // that building a large tree takes few page faults.
  const bool large = header + bytes >= kLargeBlock;
  const size_t total = large ? RoundUp(header + bytes, kLargeBlock) : header + bytes;
  void* memory =
      large ? platform::AllocateLargeBlock(total) : ::operator new(total, std::nothrow);
  if (memory == nullptr) return nullptr;
  auto* chunk = static_cast<Chunk*>(memory);
  chunk->bytes = large ? total : 0;
  chunk->next = chunks_;
  chunks_ = chunk;
  usable = total - header;
  return static_cast<char*>(memory) + header;
}

bool Tree::GrowNodes() noexcept {
  size_t usable = 0;
  void* memory = AllocateChunk(nextNodeChunk_ * sizeof(TNode), usable);
  if (memory == nullptr) return false;
  unusedNodes_ = static_cast<TNode*>(memory);
  endNodes_ = unusedNodes_ + usable / sizeof(TNode);
  if (nextNodeChunk_ < kMaxNodeChunk) nextNodeChunk_ *= 2;
  return true;
}

TNode* Tree::NewNode(Kind kind) noexcept {
  if (!AllocationAllowed()) return nullptr;
  TNode* node;
  if (freeNodes_ != nullptr) {
    node = freeNodes_;
    TVX_UNPOISON(node, sizeof(TNode));
    freeNodes_ = node->next();
  } else {
    if (unusedNodes_ == endNodes_ && !GrowNodes()) return nullptr;
    node = unusedNodes_++;
  }
  new (node) TNode();
  node->kind = kind;
  ++liveNodes_;
  return node;
}

void Tree::FreeNode(TNode* node) noexcept {
  if (node == nullptr) return;
  FreeOwnedValue(node);
  node->set_next(freeNodes_);
  freeNodes_ = node;
  --liveNodes_;
  TVX_POISON(node, sizeof(TNode));
}

void Tree::FreeOwnedValue(TNode* node) noexcept {
  if ((node->flags & kOwnsValue) == 0 || node->value().data == nullptr) return;
  auto* block = reinterpret_cast<OwnedBlock*>(const_cast<char*>(node->value().data)) - 1;
  (block->prev != nullptr ? block->prev->next : owned_) = block->next;
  if (block->next != nullptr) block->next->prev = block->prev;
  std::free(block);
  node->flags &= static_cast<uint8_t>(~kOwnsValue);
  node->set_value(Str{});
}

void Tree::FreeSubtree(TNode* root) noexcept {
  // A work list threaded through `prev`, which no freed node needs.
  if (root == nullptr) return;
  root->set_prev(nullptr);
  TNode* work = root;
  while (work != nullptr) {
    TNode* node = work;
    work = node->prev();
    for (TNode* list : {node->first(), node->attributes()}) {
      for (TNode* c = list; c != nullptr;) {
        TNode* next = c->next();
        c->set_prev(work);
        work = c;
        c = next;
      }
    }
    FreeNode(node);
  }
}

char* Tree::AllocateString(size_t size) noexcept {
  if (size == 0) return const_cast<char*>(kEmpty);
  if (!AllocationAllowed()) return nullptr;
  if (static_cast<size_t>(endChars_ - unusedChars_) < size) {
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

bool Tree::CopyString(std::string_view text, Str& copy) noexcept {
  char* at = AllocateString(text.size());
  if (at == nullptr) return false;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  copy = Str{at, static_cast<uint32_t>(text.size())};
  return true;
}

const Name* Tree::Intern(std::string_view qname) noexcept {
  const uint64_t hash = NameTable::Hash(qname);
  if (const Name* found = names_.Find(qname, hash)) return found;
  // The Name and its bytes in one piece of the string store, aligned.
  char* at = AllocateString(sizeof(Name) + qname.size() + alignof(Name) - 1);
  if (at == nullptr) return nullptr;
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
  if (name == nullptr || !uris_.Add(name, hash)) return Str{};
  return name->qname;
}

bool Tree::SetOwnedValue(TNode* node, std::string_view value) noexcept {
  if (!AllocationAllowed()) return false;
  auto* block = static_cast<OwnedBlock*>(std::malloc(sizeof(OwnedBlock) + value.size() + 1));
  if (block == nullptr) return false;
  char* bytes = reinterpret_cast<char*>(block + 1);
  if (!value.empty()) std::memcpy(bytes, value.data(), value.size());
  bytes[value.size()] = 0;
  block->prev = nullptr;
  block->next = owned_;
  if (owned_ != nullptr) owned_->prev = block;
  owned_ = block;
  FreeOwnedValue(node);
  node->set_value(Str{bytes, static_cast<uint32_t>(value.size())});
  node->flags |= kOwnsValue;
  return true;
}

char* Tree::NewInput(size_t size) noexcept {
  char* buffer = static_cast<char*>(AllocateChunk(size + kInputPadding));
  if (buffer != nullptr) {
    std::memset(buffer + size, 0, kInputPadding);
    inputSize_ = size;
  }
  return buffer;
}

}  // namespace tvx::engine::native

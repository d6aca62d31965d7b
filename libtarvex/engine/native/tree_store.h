// The store of one document tree: nodes from a pool with a free list, names
// and namespace URIs interned (equal names are the same Name, equal URIs
// the same bytes), strings copied into chunks, edited values in blocks
// recycled by size. All of it
// lies in the region (tree_region.h), in runs the store takes and gives
// back: freeing the store gives back a few runs, whatever the number of
// nodes. Used from one thread at a time, like its document.
//
// Every allocation goes through AllocationAllowed (allocation_fault.h):
// a null or false result means memory is short and nothing was changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "libtarvex/engine/native/allocation_fault.h"
#include "libtarvex/engine/native/name_table.h"
#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

// Something else a tree keeps for its document (the document type with its
// entity table, for one): freed with the tree.
class TreePart {
 public:
  virtual ~TreePart() = default;
};

class Tree {
 public:
  // A tree with its document node; null when memory is short.
  static std::unique_ptr<Tree> Create() noexcept;
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  TNode* DocumentNode() const noexcept { return document_; }

  // A new node of `kind` (TNode::SizeOf(kind) bytes), every other field
  // zero or null; null when memory is short.
  TNode* NewNode(Kind kind) noexcept;
  // The same for a kind known where it is called: while no node of its size
  // was given back and the newest chunk has room (a load's common case), the
  // node is carved here without a call, its size and clearing fixed.
  template <Kind kKind>
  TNode* NewNodeOf() noexcept {
    constexpr size_t bytes = TNode::SizeOf(kKind);
    constexpr uint8_t sizeClass = node_shape::kTable.sizeClass[static_cast<uint8_t>(kKind)];
    if (freeNodes_[sizeClass] != nullptr || static_cast<size_t>(endNodes_ - unusedNodes_) < bytes) [[unlikely]] {
      return NewNode(kKind);
    }
    if (!AllocationAllowed()) return nullptr;
    void* memory = unusedNodes_;
    unusedNodes_ += bytes;
    return Stamp(memory, bytes, kKind);
  }
  // Gives one node back (its own value block too, kOwnsValue); its links
  // are not looked at. The caller unlinks it and frees its subtree.
  void FreeNode(TNode* node) noexcept;
  // Frees `root` and everything below it (children, attributes and their
  // value text), without recursion. `root` must be unlinked.
  void FreeSubtree(TNode* root) noexcept;

  // The Name of a qualified name ("p:local" splits at the first colon);
  // null when memory is short.
  const Name* Intern(std::string_view qname) noexcept;
  // The interned copy of a namespace URI: equal URIs give the same data
  // pointer. data null (and size 0) when memory is short; an empty URI
  // gives an empty Str with a non-null data.
  Str InternUri(std::string_view uri) noexcept;

  // A copy of `text` in the tree's string store, its length before it (a
  // node's value, TNode::set_value), kept until the tree goes; false when
  // memory is short. Short strings (most of a load's) are copied here
  // without a call.
  bool CopyString(std::string_view text, Str& copy) noexcept {
    const size_t n = text.size();
    if (n - 1 < 16 && n < static_cast<size_t>(endChars_ - unusedChars_) && AllocationAllowed()) {
      char* at = unusedChars_;
      unusedChars_ += n + 1;
      at[0] = static_cast<char>(n);  // stored_length: one byte
      CopyShort(at + 1, text.data(), n);
      copy = Str{at + 1, static_cast<uint32_t>(n)};
      return true;
    }
    return CopyStringInChunk(text, copy);
  }
  // Room for `size` bytes in the string store, to be written by the caller;
  // null when memory is short.
  char* AllocateString(size_t size) noexcept;

  // Sets a node's value to a block of its own (kOwnsValue: its length, the
  // bytes and a zero), giving back
  // the block it had for the next edited value of its size class, so that
  // repeated edits do not grow the store. False (the node unchanged) when
  // memory is short.
  bool SetOwnedValue(TNode* node, std::string_view value) noexcept;

  // The size of the text the tree was loaded from: what the serializer
  // reserves for a document about that long.
  size_t InputSize() const noexcept { return inputSize_; }
  void SetInputSize(size_t size) noexcept { inputSize_ = size; }

  // Keeps `part` until the tree goes (replacing the one kept before).
  void KeepPart(std::unique_ptr<TreePart> part) noexcept { part_ = std::move(part); }
  TreePart* Part() const noexcept { return part_.get(); }

  // Whether the load recorded an encoding for the document, as libxml2
  // does for a load of UTF-8 text or a declaration that names one. Without
  // one the serialization writes the non-ASCII characters of attribute
  // values as hexadecimal character references.
  bool EncodingRecorded() const noexcept { return encodingRecorded_; }
  void SetEncodingRecorded(bool recorded) noexcept { encodingRecorded_ = recorded; }

  // Nodes handed out and not given back (the document node included).
  uint64_t LiveNodes() const noexcept { return liveNodes_; }

 private:
  // Clears `bytes` of new node memory, gives it `kind` and counts it live.
  TNode* Stamp(void* memory, size_t bytes, Kind kind) noexcept {
    std::memset(memory, 0, bytes);
    auto* node = static_cast<TNode*>(memory);
    node->kind = kind;
    ++liveNodes_;
    return node;
  }
  Tree() noexcept = default;
  struct Run;
  // Where small chunks of one use are carved from: the rest of a run.
  struct Slab {
    char* next = nullptr;
    char* end = nullptr;
  };
  // Edited values: blocks of 16 << c bytes (a header, the length, the
  // bytes, a zero), the free ones of each class linked through their first
  // bytes; longer ones have a run each.
  static constexpr int kOwnedClasses = 11;

  // 1 to 16 bytes, in two loads and two stores that overlap where n is
  // not a power of two: no byte outside [from, from + n) is read.
  static void CopyShort(char* to, const char* from, size_t n) noexcept {
    if (n >= 8) {
      uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  bool CopyStringInChunk(std::string_view text, Str& copy) noexcept;
  void* AllocateChunk(size_t bytes) noexcept;
  // The same, telling the bytes it gave (whole segments for a large chunk).
  void* AllocateChunk(region::Use use, size_t bytes, size_t& usable) noexcept;
  // A run of its own with room for `bytes` after its header, linked into
  // the store's runs; null when memory is short.
  Run* TakeRun(region::Use use, size_t bytes, size_t& usable) noexcept;
  void GiveRun(Run* run) noexcept;
  bool GrowNodes() noexcept;
  // FreeNode of a node that is not null.
  inline void Release(TNode* node) noexcept;
  char* AllocateOwned(size_t size) noexcept;
  void FreeOwnedValue(TNode* node) noexcept;

  TNode* document_ = nullptr;
  // Nodes given back, by size class (node_shape), linked through next.
  TNode* freeNodes_[node_shape::kSizeClasses] = {};
  char* unusedNodes_ = nullptr;  // the rest of the newest node chunk
  char* endNodes_ = nullptr;
  size_t nextNodeChunk_ = 64;
  char* unusedChars_ = nullptr;  // the rest of the newest string chunk
  char* endChars_ = nullptr;
  size_t nextCharChunk_ = 1024;
  Run* runs_ = nullptr;
  // The side tables the region finds from this tree's node segments, and
  // the load order of the next node segment's first unit.
  NodeSideTables sideTables_;
  uint32_t nextOrder_ = 0;
  Slab slabs_[2];  // by region::Use
  char* freeOwned_[kOwnedClasses] = {};
  NameTable names_;
  NameTable uris_;
  std::unique_ptr<TreePart> part_;
  uint64_t liveNodes_ = 0;
  bool encodingRecorded_ = false;
  size_t inputSize_ = 0;
};

}  // namespace tvx::engine::native

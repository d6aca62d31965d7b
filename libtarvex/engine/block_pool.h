// Fixed-size blocks carved from larger chunks and kept on a free list, for
// the small objects of one document that come and go by the hundred thousand
// during a walk (node proxies, node handles): no heap call per object.
// Not thread-safe: like its document, a pool is used from one thread at a
// time. The chunks go back to the heap with the pool.
//
// Under AddressSanitizer, and on Windows, whose low-fragmentation heap is
// such a pool already, every block is a heap block of its own by default:
// the sanitizer then sees each block's lifetime (a use after release, a
// failing allocation of one handle), and a released block does not come
// back at once under the same address.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TVX_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVX_POOL_ASAN 1
#endif
#endif

namespace tvx::engine::detail {

#if defined(TVX_POOL_ASAN) || defined(_WIN32)
inline constexpr bool kPoolBlocks = false;
#else
inline constexpr bool kPoolBlocks = true;
#endif

// True once a test asked that new pools hand out heap blocks
// (ForceHeapBlocks in engine_testing.h).
bool HeapBlocksForced() noexcept;

class BlockPool {
 public:
  // blockSize: at least one pointer and a multiple of the objects'
  // alignment. pooled false: each block is a heap block of its own.
  explicit BlockPool(size_t blockSize, bool pooled = kPoolBlocks && !HeapBlocksForced()) noexcept
      : blockSize_(blockSize), pooled_(pooled) {}
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A block of blockSize bytes, or null when the heap is exhausted.
  void* Allocate() noexcept {
    if (!kPoisoning && pooled_) {
      if (FreeBlock* block = free_; block != nullptr) {
        free_ = block->next;
        return block;
      }
      if (unused_ != end_) {
        void* block = unused_;
        unused_ += blockSize_;
        return block;
      }
    }
    return AllocateSlowly();
  }
  void Free(void* block) noexcept {
    if (kPoisoning || !pooled_ || block == nullptr) return FreeSlowly(block);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = free_;
    free_ = freed;
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Chunk {
    Chunk* next;
  };
#ifdef TVX_POOL_ASAN
  static constexpr bool kPoisoning = true;  // every step marks the blocks for the sanitizer
#else
  static constexpr bool kPoisoning = false;
#endif
  void* AllocateSlowly() noexcept;
  void FreeSlowly(void* block) noexcept;
  bool Grow() noexcept;

  size_t blockSize_;
  bool pooled_;
  FreeBlock* free_ = nullptr;
  Chunk* chunks_ = nullptr;
  char* unused_ = nullptr;  // the part of the newest chunk not yet handed out
  char* end_ = nullptr;
  size_t nextChunkBlocks_ = 8;
};

}  // namespace tvx::engine::detail

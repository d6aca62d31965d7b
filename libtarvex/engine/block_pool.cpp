// BlockPool: a bump pointer through the newest chunk, a free list of blocks
// given back. Chunks double up to kMaxChunkBlocks blocks, so a document with
// few handles keeps little and a large walk few chunks. Under
// AddressSanitizer a pooled block on the free list (or not yet handed out) is
// poisoned, so that a use after release is reported as for a heap block.
#include "libtarvex/engine/block_pool.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "libtarvex/engine/memory_poison.h"

namespace tvx::engine::detail {
namespace {

constexpr size_t kMaxChunkBlocks = 4096;
constexpr size_t kHeader = alignof(std::max_align_t);  // room for the chunk link

std::atomic<bool> g_heapBlocksForced{false};

}  // namespace

bool HeapBlocksForced() noexcept { return g_heapBlocksForced.load(std::memory_order_relaxed); }

BlockPool::~BlockPool() {
  for (Chunk* c = chunks_; c != nullptr;) {
    Chunk* next = c->next;
    ::operator delete(c);
    c = next;
  }
}

bool BlockPool::Grow() noexcept {
  const size_t bytes = kHeader + nextChunkBlocks_ * blockSize_;
  void* memory = ::operator new(bytes, std::nothrow);
  if (memory == nullptr) return false;
  auto* chunk = static_cast<Chunk*>(memory);
  chunk->next = chunks_;
  chunks_ = chunk;
  unused_ = static_cast<char*>(memory) + kHeader;
  end_ = static_cast<char*>(memory) + bytes;
  TVX_POISON(unused_, end_ - unused_);
  if (nextChunkBlocks_ < kMaxChunkBlocks) nextChunkBlocks_ *= 2;
  return true;
}

void* BlockPool::AllocateSlowly() noexcept {
  if (!pooled_) return ::operator new(blockSize_, std::nothrow);
  if (free_ != nullptr) {
    FreeBlock* block = free_;
    TVX_UNPOISON(block, blockSize_);
    free_ = block->next;
    return block;
  }
  if (unused_ == end_ && !Grow()) return nullptr;
  void* block = unused_;
  unused_ += blockSize_;
  TVX_UNPOISON(block, blockSize_);
  return block;
}

void BlockPool::FreeSlowly(void* block) noexcept {
  if (block == nullptr) return;
  if (!pooled_) {
    ::operator delete(block);
    return;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_;
  free_ = freed;
  TVX_POISON(block, blockSize_);
}

}  // namespace tvx::engine::detail

namespace tvx::engine {

void ForceHeapBlocks(bool on) noexcept {
  detail::g_heapBlocksForced.store(on, std::memory_order_relaxed);
}

}  // namespace tvx::engine

// The address range every tree's nodes and strings live in. The process
// reserves one range (at most 16 GiB) when it makes its first tree, so that
// a node names another node or a name with a 32-bit reference (its distance
// from the start of the range in 4-byte units, 0 for none) and a string
// with a 32-bit byte offset. Strings, which need byte offsets, come from the
// first quarter of the range (at most 4 GiB), nodes and names from the rest.
//
// Trees take runs of whole segments from the range and give them back when
// they go; a run has memory behind it from when it is taken. Small runs stay
// committed for the next tree (up to a bound), larger ones give their memory
// back to the system.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace tvx::engine::native {

// A 32-bit reference into the region; 0 is none.
using TreeRef = uint32_t;

namespace region {

inline constexpr size_t kUnit = 4;                      // bytes a reference counts in
inline constexpr size_t kSegment = size_t{64} << 10;    // bytes
// The string offset of an empty string: a zero byte the region keeps.
inline constexpr uint32_t kEmpty = 1;

// What a run holds: strings (byte offsets) or nodes and names.
enum class Use : uint8_t { kStrings, kNodes };

// The start of the range (null until the first tree reserves it) and its size.
extern char* start;
extern size_t size;

// What the region keeps for each segment that holds nodes: the side tables
// (NodeSideTables) of the tree it belongs to, the load order of its first
// 4-byte unit (tree_store.h sets both when a tree takes the segment), and
// the block of the side tables' proxy slots for its nodes (ProxySlots: 1 +
// its index, 0 until a node of the segment has a proxy).
struct SegmentInfo {
  void* owner;
  uint32_t orderBase;
  uint32_t proxyBlock;
};
extern SegmentInfo* segments;  // one per segment of the range

inline SegmentInfo& SegmentOf(const void* p) noexcept {
  return segments[static_cast<size_t>(static_cast<const char*>(p) - start) / kSegment];
}

// Reserves the range on the first call; false when the system refuses it.
bool Ready() noexcept;

// A run of at least `bytes` bytes in the region, whole segments, aligned to
// a segment: `usable` receives the bytes it has memory for (`bytes` rounded
// up to a segment). Null when memory or the range is short.
void* TakeRun(Use use, size_t bytes, size_t& usable) noexcept;
// Gives back a run of TakeRun with the `bytes` it was asked for.
void GiveRun(Use use, void* run, size_t bytes) noexcept;

}  // namespace region

inline bool InRegion(const void* p) noexcept {
  const auto* c = static_cast<const char*>(p);
  return c >= region::start && c < region::start + region::size;
}

// The reference of `p`, which is null or lies in the region, aligned to 4.
inline TreeRef ToRef(const void* p) noexcept {
  if (p == nullptr) return 0;
  assert(InRegion(p));
  return static_cast<TreeRef>(static_cast<size_t>(static_cast<const char*>(p) - region::start) / region::kUnit);
}

template <typename T>
inline T* FromRef(TreeRef ref) noexcept {
  return ref == 0 ? nullptr : reinterpret_cast<T*>(region::start + size_t{ref} * region::kUnit);
}

// A string's byte offset in the region (its data null: 0; empty: kEmpty).
inline uint32_t ToOffset(const char* data, uint32_t size) noexcept {
  if (data == nullptr) return 0;
  if (size == 0) return region::kEmpty;
  assert(InRegion(data) && data + size <= region::start + region::size);
  return static_cast<uint32_t>(data - region::start);
}

inline const char* FromOffset(uint32_t offset) noexcept {
  return offset == 0 ? nullptr : region::start + offset;
}

}  // namespace tvx::engine::native

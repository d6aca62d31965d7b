// The region: one reservation, two pools of runs (strings, nodes), each a
// bump pointer and, per power-of-two size class, the runs given back. The
// pools are shared by every thread, behind one lock; trees take runs
// seldom (their chunks grow by doubling).
#include "libtarvex/engine/native/tree_region.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "libtarvex/engine/memory_poison.h"
#include "libtarvex/engine/native/tree.h"
#include "platform/large_blocks.h"

#ifdef TVX_POOL_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace tvx::engine::native::region {

char* start = nullptr;
size_t size = 0;
SegmentInfo* segments = nullptr;

namespace {

constexpr size_t kMaxRange = size_t{16} << 30;   // what 32-bit references in 4-byte units reach
constexpr size_t kMinRange = size_t{256} << 20;
constexpr size_t kMaxStrings = size_t{4} << 30;  // what 32-bit byte offsets reach
constexpr int kClasses = 20;                      // runs of 1 .. 2^19 segments
// Runs up to this class (16 segments, 1 MiB) are committed whole and keep
// their memory when given back, up to kCachedBytes in all.
constexpr int kKeptClass = 4;
constexpr size_t kCachedBytes = size_t{64} << 20;

constexpr size_t RoundUp(size_t n, size_t to) noexcept { return (n + to - 1) / to * to; }

// Where the first segment keeps what every tree shares. A URI's record
// (a Name whose qname is the URI) comes right before its bytes, as the
// trees intern them (TNode::set_uri).
constexpr size_t kXmlNameAt = 64;
constexpr size_t kXmlBytesAt = 128;
constexpr size_t kXmlUriAt = 192;
constexpr size_t kEmptyUriAt = 320;
constexpr std::string_view kXmlQName = "xmlns:xml";
constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
static_assert(kXmlBytesAt + kXmlQName.size() <= kXmlUriAt);
static_assert(kXmlUriAt + sizeof(Name) + kXmlUri.size() <= kEmptyUriAt);

void KeepShared(char* first) noexcept {
  first[kEmpty] = 0;
  char* bytes = first + kXmlBytesAt;
  std::memcpy(bytes, kXmlQName.data(), kXmlQName.size());
  auto* name = new (first + kXmlNameAt) Name();
  name->qname = Str{bytes, static_cast<uint32_t>(kXmlQName.size())};
  name->prefix = Str{bytes, 5};
  name->local = Str{bytes + 6, 3};
  auto* uri = new (first + kXmlUriAt) Name();
  char* uriBytes = first + kXmlUriAt + sizeof(Name);
  std::memcpy(uriBytes, kXmlUri.data(), kXmlUri.size());
  uri->qname = Str{uriBytes, static_cast<uint32_t>(kXmlUri.size())};
  uri->prefix = Str{uriBytes, 0};
  uri->local = uri->qname;
  auto* empty = new (first + kEmptyUriAt) Name();
  empty->qname = empty->prefix = empty->local = Str{first + kEmpty, 0};
}

int ClassOf(size_t bytes) noexcept {
  const size_t segments = RoundUp(bytes, kSegment) / kSegment;
  int c = 0;
  while ((size_t{1} << c) < segments) ++c;
  return c;
}

struct Pool {
  char* next = nullptr;
  char* end = nullptr;
  std::vector<char*> kept[kClasses];  // committed
  std::vector<char*> bare[kClasses];  // address space only
};

struct Pools {
  std::mutex lock;
  Pool strings;
  Pool nodes;
  size_t cached = 0;
  Pool& Of(Use use) noexcept { return use == Use::kStrings ? strings : nodes; }
};

Pools& ThePools() {
  static Pools pools;
  return pools;
}

bool Reserve() noexcept {
  for (size_t bytes = kMaxRange; bytes >= kMinRange; bytes /= 2) {
    void* range = platform::ReserveAddressSpace(bytes);
    if (range == nullptr) continue;
    // Zero pages until a tree writes to them.
    segments = static_cast<SegmentInfo*>(std::calloc(bytes / kSegment, sizeof(SegmentInfo)));
    if (segments == nullptr) return false;
    char* first = static_cast<char*>(range);
    // The first segment holds offset 0 (none) and the empty string.
    if (!platform::CommitPages(first, kSegment)) return false;
    KeepShared(first);
#ifdef TVX_POOL_ASAN
    // Nodes hold the DOM layer's objects: the leak checker looks in here.
    __lsan_register_root_region(range, bytes);
#endif
    Pools& pools = ThePools();
    const size_t stringBytes = bytes / 4 < kMaxStrings ? bytes / 4 : kMaxStrings;
    pools.strings.next = first + kSegment;
    pools.strings.end = first + stringBytes;
    pools.nodes.next = first + stringBytes;
    pools.nodes.end = first + bytes;
    size = bytes;
    start = first;
    return true;
  }
  return false;
}

}  // namespace

bool Ready() noexcept {
  static const bool reserved = Reserve();
  return reserved;
}

void* TakeRun(Use use, size_t bytes, size_t& usable) noexcept {
  if (!Ready() || bytes == 0) return nullptr;
  const int c = ClassOf(bytes);
  if (c >= kClasses) return nullptr;
  const size_t runBytes = kSegment << c;
  const size_t commit = c <= kKeptClass ? runBytes : RoundUp(bytes, kSegment);
  Pools& pools = ThePools();
  char* run = nullptr;
  {
    std::lock_guard<std::mutex> hold(pools.lock);
    Pool& pool = pools.Of(use);
    if (!pool.kept[c].empty()) {
      run = pool.kept[c].back();
      pool.kept[c].pop_back();
      pools.cached -= runBytes;
      TVX_UNPOISON(run, runBytes);
      usable = commit;
      return run;
    }
    if (!pool.bare[c].empty()) {
      run = pool.bare[c].back();
      pool.bare[c].pop_back();
    } else if (static_cast<size_t>(pool.end - pool.next) >= runBytes) {
      run = pool.next;
      pool.next += runBytes;
    } else {
      return nullptr;
    }
  }
  if (!platform::CommitPages(run, commit)) {
    std::lock_guard<std::mutex> hold(pools.lock);
    try {
      pools.Of(use).bare[c].push_back(run);  // back as address space only
    } catch (...) {
      // The run's address space is lost to the pool.
    }
    return nullptr;
  }
  usable = commit;
  return run;
}

void GiveRun(Use use, void* run, size_t bytes) noexcept {
  if (run == nullptr) return;
  const int c = ClassOf(bytes);
  const size_t runBytes = kSegment << c;
  auto* at = static_cast<char*>(run);
  Pools& pools = ThePools();
  std::lock_guard<std::mutex> hold(pools.lock);
  Pool& pool = pools.Of(use);
  try {
    if (c <= kKeptClass && pools.cached + runBytes <= kCachedBytes) {
      pool.kept[c].push_back(at);
      pools.cached += runBytes;
      TVX_POISON(at, runBytes);
      return;
    }
    pool.bare[c].push_back(at);
  } catch (...) {
    return;  // the run's address space is lost to the pool; its memory stays
  }
  platform::DecommitPages(at, c <= kKeptClass ? runBytes : RoundUp(bytes, kSegment));
}

}  // namespace tvx::engine::native::region

namespace tvx::engine::native {

const Name* XmlDeclarationName() noexcept {
  return reinterpret_cast<const Name*>(region::start + region::kXmlNameAt);
}

Str XmlNamespaceUri() noexcept {
  return reinterpret_cast<const Name*>(region::start + region::kXmlUriAt)->qname;
}

const Name* EmptyUriRecord() noexcept {
  return reinterpret_cast<const Name*>(region::start + region::kEmptyUriAt);
}

}  // namespace tvx::engine::native

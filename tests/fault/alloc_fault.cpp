// The allocation hook. malloc, calloc and realloc are defined here and
// forward to the next definition (the sanitizer's or the C library's, found
// with dlsym(RTLD_NEXT)); free is wrapped only to count. operator new and
// delete are replaced to go through malloc and free, so C++ allocations are
// counted and can fail too.
#include "tests/fault/alloc_fault.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);

MallocFn g_malloc = nullptr;
CallocFn g_calloc = nullptr;
ReallocFn g_realloc = nullptr;
FreeFn g_free = nullptr;

// dlsym may allocate while the real functions are being looked up: those
// few early requests are served from here and never freed.
alignas(std::max_align_t) unsigned char g_bootstrap[8192];
size_t g_bootstrapUsed = 0;
thread_local bool t_resolving = false;

bool FromBootstrap(void* p) {
  auto* b = static_cast<unsigned char*>(p);
  return b >= g_bootstrap && b < g_bootstrap + sizeof g_bootstrap;
}

void* Bootstrap(size_t size) {
  size = (size + 15) & ~size_t{15};
  if (g_bootstrapUsed + size > sizeof g_bootstrap) return nullptr;
  void* p = g_bootstrap + g_bootstrapUsed;
  g_bootstrapUsed += size;
  return p;  // static storage: already zero
}

void Resolve() {
  if (g_malloc || t_resolving) return;
  t_resolving = true;
  g_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  g_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  g_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  g_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  t_resolving = false;
}

std::atomic<int64_t> g_live{0};
thread_local bool t_armed = false;
thread_local uint64_t t_target = 0;
thread_local uint64_t t_seen = 0;
thread_local bool t_failed = false;
thread_local bool t_spareLibxml2 = false;

bool FromLibxml2(void* caller) {
  Dl_info info{};
  return dladdr(caller, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libxml2");
}

// True when this allocation is the one to fail.
bool ShouldFail(void* caller) {
  if (!t_armed) return false;
  if (t_spareLibxml2 && FromLibxml2(caller)) return false;
  if (++t_seen == t_target) {
    t_failed = true;
    return true;
  }
  return false;
}

void Count(void* p) {
  if (p) g_live.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  Resolve();
  if (!g_malloc) return Bootstrap(size);
  if (ShouldFail(__builtin_return_address(0))) return nullptr;
  void* p = g_malloc(size);
  Count(p);
  return p;
}

void* calloc(size_t n, size_t size) {
  Resolve();
  if (!g_calloc) return n && size > SIZE_MAX / n ? nullptr : Bootstrap(n * size);
  if (ShouldFail(__builtin_return_address(0))) return nullptr;
  void* p = g_calloc(n, size);
  Count(p);
  return p;
}

void* realloc(void* old, size_t size) {
  Resolve();
  if (old && FromBootstrap(old)) return nullptr;
  if (ShouldFail(__builtin_return_address(0))) return nullptr;
  void* p = g_realloc(old, size);
  if (!old) Count(p);
  else if (size == 0 && !p) g_live.fetch_sub(1, std::memory_order_relaxed);
  return p;
}

void free(void* p) {
  if (!p || FromBootstrap(p)) return;
  Resolve();
  g_live.fetch_sub(1, std::memory_order_relaxed);
  g_free(p);
}

}  // extern "C"

namespace {

void* NewOrThrow(size_t size) {
  if (void* p = malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return NewOrThrow(size); }
void* operator new[](size_t size) { return NewOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }

namespace tvx::fault {

void FailAllocation(uint64_t k, bool spareLibxml2) noexcept {
  t_spareLibxml2 = spareLibxml2;
  t_seen = 0;
  t_target = k;
  t_failed = false;
  t_armed = true;
}

Outcome StopFailing() noexcept {
  t_armed = false;
  return Outcome{t_seen, t_failed};
}

int64_t LiveBlocks() noexcept { return g_live.load(std::memory_order_relaxed); }

}  // namespace tvx::fault

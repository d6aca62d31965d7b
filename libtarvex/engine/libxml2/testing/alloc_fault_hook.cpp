// A test-only hook for the all-or-nothing edits, built into the tests and
// never into the library: once armed, it makes one chosen libxml2 allocation
// fail.
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>

#include "libtarvex/engine/engine_testing.h"

namespace tvx::engine {
namespace {

uint64_t g_countdown = 0;  // 0: disarmed

bool Fails() noexcept { return g_countdown != 0 && --g_countdown == 0; }

void* HookMalloc(size_t size) { return Fails() ? nullptr : std::malloc(size); }
void* HookRealloc(void* p, size_t size) { return Fails() ? nullptr : std::realloc(p, size); }
void HookFree(void* p) { std::free(p); }
char* HookStrdup(const char* s) {
  if (Fails()) return nullptr;
  const size_t n = std::strlen(s) + 1;
  void* copy = std::malloc(n);
  return copy != nullptr ? static_cast<char*>(std::memcpy(copy, s, n)) : nullptr;
}

}  // namespace

void FailLibxmlAllocation(uint64_t k) noexcept {
  static const bool installed = xmlMemSetup(HookFree, HookMalloc, HookRealloc, HookStrdup) == 0;
  (void)installed;
  g_countdown = k;
}

bool LibxmlAllocationFailed() noexcept { return g_countdown == 0; }

}  // namespace tvx::engine

/*
 * Expands the references in one pass from left to right. Inserted values are not scanned again,
 * and `out` gets its closing NUL only on success.
 */
#include "platform/expand_env.h"

#include <cstring>

#include "platform/environment.h"

namespace tvx::platform {

bool ExpandEnvironmentReferences(const char16_t* in, char16_t* out, size_t capacity) noexcept {
  if (!in || !out || capacity == 0 || in == out) return false;
  size_t n = 0;
  auto put = [&](const char16_t* s, size_t len) {
    // The extra 1 keeps room for the NUL: with capacity 4, three units fit and a fourth fails.
    if (n + len + 1 > capacity) return false;
    std::memcpy(out + n, s, len * sizeof(char16_t));
    n += len;
    return true;
  };
  const char16_t* p = in;
  while (*p) {
    const char16_t* close = nullptr;
    if (*p == u'%') {
      for (const char16_t* q = p + 1; *q; ++q)
        if (*q == u'%') {
          close = q;
          break;
        }
    }
    if (!close || close == p + 1) {  // plain text, a lone '%' or "%%"
      size_t len = close ? 2 : 1;
      if (!put(p, len)) return false;
      p += len;
      continue;
    }
    size_t nameLen = static_cast<size_t>(close - p - 1);
    char16_t name[256];
    char16_t value[4096];
    long valueLen = -1;
    // A longer name is not looked up and is treated as unknown.
    if (nameLen < 256) {
      std::memcpy(name, p + 1, nameLen * sizeof(char16_t));
      name[nameLen] = 0;
      valueLen = GetEnvironmentValue(name, value, sizeof value / sizeof value[0]);
      if (valueLen == -2) return false;
    }
    // A variable that is set but empty gives 0, so its reference vanishes.
    if (valueLen >= 0) {
      if (!put(value, static_cast<size_t>(valueLen))) return false;
      p = close + 1;
    } else {
      // Unknown: keep "%NAME" and look again from the closing '%', which may
      // open the next reference.
      if (!put(p, nameLen + 1)) return false;
      // With A unset and B set to "x", "%A%B%" copies "%A", then reads "%B%" from here and ends as
      // "%Ax".
      p = close;
    }
  }
  out[n] = 0;
  return true;
}

}  // namespace tvx::platform

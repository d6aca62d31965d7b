// The small text helpers of path_ops.h, shared by every platform.
#include <cstring>

#include "platform/path_ops.h"

namespace tvx::platform {
namespace {

// Only A to Z move, by 32 (65 to 97 for A); letters beyond ASCII compare as they are.
char16_t AsciiLower(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

}  // namespace

size_t TextLength(const char16_t* text) noexcept {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

bool CopyText(char16_t* out, size_t capacity, const char16_t* text) noexcept {
  if (!out || capacity == 0) return false;
  size_t len = TextLength(text);
  // The terminator needs room too: three units need a capacity of 4. On failure `out` is left
  // untouched.
  if (len + 1 > capacity) return false;
  if (len) std::memmove(out, text, len * sizeof(char16_t));
  out[len] = 0;
  return true;
}

bool EqualsIgnoreAsciiCase(const char16_t* a, const char16_t* b) noexcept {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b)
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
  // The loop ends when either text does, so a mere prefix fails here.
  return *a == *b;
}

}  // namespace tvx::platform

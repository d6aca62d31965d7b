// The lexical layer of the native parser: names, white space, character
// references and bulk scans over a UTF-8 text, with the libxml2 engine's
// faults. Both the tree parser and the SAX pass drive it (document_parser.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "libtarvex/engine/native/char_classes.h"
#include "libtarvex/engine/native/parse_context.h"

namespace tvx::engine::native {

// libxml2's limits without XML_PARSE_HUGE.
inline constexpr size_t kMaxNameLength = 50000;
inline constexpr size_t kMaxTextLength = 10000000;

// Skips S; returns how many bytes it skipped.
inline size_t SkipSpaces(const char*& p, const char* end) noexcept {
  const char* start = p;
  while (p < end && IsSpace(static_cast<unsigned char>(*p))) ++p;
  return static_cast<size_t>(p - start);
}

// The first of the bytes a, b, c at or after p (end when none); a few bytes
// at a time without a branch per byte for the ASCII runs of text.
const char* FindAny3(const char* p, const char* end, char a, char b, char c) noexcept;
const char* FindAny4(const char* p, const char* end, char a, char b, char c, char d) noexcept;

// The first byte at or after p that is no printable ASCII, tab or LF (end
// when none): the bytes a check of characters must look at more closely.
const char* SkipPlainAscii(const char* p, const char* end) noexcept;

// The end of the Name at p (p itself when none starts there). A byte that is
// not UTF-8 ends it. Colons are name characters.
const char* ScanName(const char* p, const char* end) noexcept;
// The same for an NCName (no colon).
const char* ScanNCName(const char* p, const char* end) noexcept;

// Whether n bytes at a and b are the same: names are short, and a call of
// memcmp costs more than comparing them here.
inline bool SameBytes(const char* a, const char* b, size_t n) noexcept {
  if (n >= 8 && n <= 16) {
    uint64_t a0, b0, a1, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + n - 8, 8);
    std::memcpy(&b1, b + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  return std::memcmp(a, b, n) == 0;
}

// The value of a character reference "&#...;" at p (p[0] '&', p[1] '#') of
// the text that ends at `end` (the document's or an entity's), parsed as
// libxml2 parses it; on a fault ctx has it and the result is 0.
// `next` receives the position after the reference.
uint32_t ParseCharRef(ParseContext& ctx, const char* p, const char* end, const char*& next) noexcept;

// A predefined entity's character for name ("lt" gives '<'), 0 when the
// name is none of them.
char PredefinedEntity(std::string_view name) noexcept;

}  // namespace tvx::engine::native

/*
 * Decodes UTF-8 one code point at a time and measures names that hold no colon.
 */
#include "libtarvex/engine/native/xpath_chars.h"

#include "libtarvex/engine/native/char_classes.h"

namespace tvx::engine::native::xpath {

uint32_t CodePointAt(std::string_view s, size_t at, size_t& length) noexcept {
  // Stays 1 past the end and for bytes that do not decode, so a caller adding it still moves
  // forward.
  length = 1;
  if (at >= s.size()) return 0xFFFD;
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) return b;
  const Decoded d = DecodeUtf8(s.data() + at, s.data() + s.size());
  if (d.length == 0) return 0xFFFD;
  length = d.length;
  return d.cp;
}

bool IsNameStartChar(uint32_t c) noexcept {
  if (c < 0x80) return c != ':' && IsAsciiNameStart(static_cast<unsigned char>(c));
  return IsNameStartCodePoint(c);
}

bool IsNameChar(uint32_t c) noexcept {
  if (c < 0x80) return c != ':' && IsAsciiName(static_cast<unsigned char>(c));
  return IsNameCodePoint(c);
}

size_t NCNameLength(std::string_view s, size_t at) noexcept {
  size_t i = at;
  size_t len = 0;
  if (i >= s.size() || !IsNameStartChar(CodePointAt(s, i, len))) return 0;
  i += len;
  while (i < s.size() && IsNameChar(CodePointAt(s, i, len))) i += len;
  // For "a:b" from 0 the colon ends the scan and gives 1; 0 means no name starts there.
  return i - at;
}

}  // namespace tvx::engine::native::xpath

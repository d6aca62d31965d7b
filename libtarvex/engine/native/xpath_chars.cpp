#include "libtarvex/engine/native/xpath_chars.h"

namespace tvx::engine::native::xpath {

bool IsNameStartChar(uint32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) noexcept {
  if (IsNameStartChar(c)) return true;
  if (c < 0x80) return (c >= '0' && c <= '9') || c == '-' || c == '.';
  return c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXmlChar(uint32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

uint32_t CodePointAt(std::string_view s, size_t at, size_t& length) noexcept {
  length = 1;
  if (at >= s.size()) return 0xFFFD;
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) return b;
  size_t n = 0;
  uint32_t c = 0;
  if (b >= 0xF0 && b < 0xF8) {
    n = 4;
    c = b & 0x07;
  } else if (b >= 0xE0) {
    n = 3;
    c = b & 0x0F;
  } else if (b >= 0xC0) {
    n = 2;
    c = b & 0x1F;
  } else {
    return 0xFFFD;
  }
  if (at + n > s.size()) return 0xFFFD;
  for (size_t i = 1; i < n; ++i) {
    const auto t = static_cast<unsigned char>(s[at + i]);
    if ((t & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (t & 0x3F);
  }
  length = n;
  return c;
}

size_t NCNameLength(std::string_view s, size_t at) noexcept {
  size_t i = at;
  size_t len = 0;
  if (i >= s.size() || !IsNameStartChar(CodePointAt(s, i, len))) return 0;
  i += len;
  while (i < s.size() && IsNameChar(CodePointAt(s, i, len))) i += len;
  return i - at;
}

bool IsXmlChars(std::string_view s) noexcept {
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    const uint32_t c = CodePointAt(s, i, len);
    if (!IsXmlChar(c)) return false;
    i += len;
  }
  return true;
}

}  // namespace tvx::engine::native::xpath

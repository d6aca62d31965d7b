/*
 * Decides which code points XML names may hold, and turns single characters from UTF-8 to code
 * points and back. The two name tests send ASCII to the header's lookup table and compare the rest
 * against ranges. No state is kept, and a decoded length of 0 is the one sign of failure.
 */
#include "libtarvex/engine/native/char_classes.h"

namespace tvx::engine::native {
// The gaps between the ranges matter: 0xD7 and 0xF7, the multiplication and division signs, are
// refused.
bool IsNameStartCodePoint(uint32_t c) noexcept {
  if (c < 0x80) return IsAsciiNameStart(static_cast<unsigned char>(c));
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds what may follow the first character: 0x301, a combining accent, passes here but cannot
// start a name.
bool IsNameCodePoint(uint32_t c) noexcept {
  if (c < 0x80) return IsAsciiName(static_cast<unsigned char>(c));
  return IsNameStartCodePoint(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

Decoded DecodeUtf8(const char* p, const char* end) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const size_t left = static_cast<size_t>(end - p);
  const unsigned char c = s[0];
  if (c < 0x80) return {c, 1};
  // 0x80 to 0xBF only continue a sequence; 0xC0 and 0xC1 could only start overlong forms of ASCII.
  if (c < 0xC2) return {0, 0};
  if (c < 0xE0) {
    // The length test comes first so that no byte at or past end is read.
    if (left < 2 || (s[1] & 0xC0) != 0x80) return {0, 0};
    return {(uint32_t{c} & 0x1F) << 6 | (s[1] & 0x3F), 2};
  }
  if (c < 0xF0) {
    if (left < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return {0, 0};
    const uint32_t cp = (uint32_t{c} & 0x0F) << 12 | uint32_t{s[1] & 0x3Fu} << 6 | (s[2] & 0x3F);
    // E0 80 80 is well shaped but gives 0, which fits one byte, so it is refused as overlong.
    if (cp < 0x800) return {0, 0};
    return {cp, 3};
  }
  if (c < 0xF8) {
    if (left < 4 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80)
      return {0, 0};
    const uint32_t cp = (uint32_t{c} & 0x07) << 18 | uint32_t{s[1] & 0x3Fu} << 12 |
                        uint32_t{s[2] & 0x3Fu} << 6 | (s[3] & 0x3F);
    if (cp < 0x10000) return {0, 0};
    return {cp, 4};
  }
  return {0, 0};
}

// Surrogates are not refused: 0xD800 becomes ED A0 80.
size_t EncodeUtf8(uint32_t cp, char* out) noexcept {
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (cp < 0x80) {
    o[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace tvx::engine::native

// Character classes of XML 1.0 (fifth edition, as libxml2 applies them to
// every document) over UTF-8: one table lookup for ASCII bytes, ranges for
// the rest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvx::engine::native {

// Flags of an ASCII byte (0 for bytes >= 0x80: decode them first).
inline constexpr uint8_t kCharNameStart = 1;  // letter, '_' or ':'
inline constexpr uint8_t kCharName = 2;       // NameStart, digit, '-', '.'
inline constexpr uint8_t kCharSpace = 4;      // S: space, tab, CR, LF
inline constexpr uint8_t kCharInvalid = 8;    // a control character XML does not allow
inline constexpr uint8_t kCharPubid = 16;     // PubidChar (without the quotes' special case)
inline constexpr uint8_t kCharNcNameStart = 32;  // NameStart but ':'
inline constexpr uint8_t kCharNcName = 64;       // Name but ':'
// What ends a name inside a tag: S, '>', '/', '='.
inline constexpr uint8_t kCharTagDelimiter = 128;

namespace detail {
constexpr std::array<uint8_t, 256> MakeAsciiClass() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kCharInvalid;
  for (int c : {' ', '\t', '\r', '\n'}) t[c] = kCharSpace;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kCharNameStart | kCharName | kCharPubid;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kCharNameStart | kCharName | kCharPubid;
  for (int c = '0'; c <= '9'; ++c) t[c] = kCharName | kCharPubid;
  t['_'] = t[':'] = kCharNameStart | kCharName;
  t['-'] = t['.'] = kCharName;
  // PubidChar: #x20 | #xD | #xA | [a-zA-Z0-9] | [-'()+,./:=?;!*#@$_%]
  for (const char* p = " \r\n-'()+,./:=?;!*#@$_%"; *p != 0; ++p) t[static_cast<unsigned char>(*p)] |= kCharPubid;
  for (int c = 0; c < 0x80; ++c) {
    if ((t[c] & kCharNameStart) != 0 && c != ':') t[c] |= kCharNcNameStart;
    if ((t[c] & kCharName) != 0 && c != ':') t[c] |= kCharNcName;
  }
  for (int c : {' ', '\t', '\r', '\n', '>', '/', '='}) t[c] |= kCharTagDelimiter;
  return t;
}
}  // namespace detail

inline constexpr std::array<uint8_t, 256> kAsciiClass = detail::MakeAsciiClass();

inline bool IsSpace(unsigned char c) noexcept { return (kAsciiClass[c] & kCharSpace) != 0; }
inline bool IsAsciiNameStart(unsigned char c) noexcept { return (kAsciiClass[c] & kCharNameStart) != 0; }
inline bool IsAsciiName(unsigned char c) noexcept { return (kAsciiClass[c] & kCharName) != 0; }

// Code points beyond ASCII.
bool IsNameStartCodePoint(uint32_t cp) noexcept;
bool IsNameCodePoint(uint32_t cp) noexcept;
// Char: #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF].
inline bool IsXmlChar(uint32_t cp) noexcept {
  return cp >= 0x20 ? (cp <= 0xD7FF || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF))
                    : (cp == 0x9 || cp == 0xA || cp == 0xD);
}

// Decodes one UTF-8 sequence at p (p < end, *p >= 0x80) as libxml2 reads
// it: its code point and length, or length 0 for bytes that are no UTF-8
// sequence (overlong forms, lead bytes past 0xF7). Surrogates and values
// up to 0x1FFFFF decode: they are characters XML does not allow
// (IsXmlChar), which libxml2 reports differently from bytes that are no
// UTF-8.
struct Decoded {
  uint32_t cp;
  uint32_t length;
};
Decoded DecodeUtf8(const char* p, const char* end) noexcept;

// Writes cp as UTF-8 at out (room for 4 bytes); returns the length.
size_t EncodeUtf8(uint32_t cp, char* out) noexcept;

}  // namespace tvx::engine::native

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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The length of the character at p (p < end, *p >= 0x80) when its bytes are
// UTF-8 for a character XML allows, else 0: where the scans below need no
// closer look (DecodeUtf8 and IsXmlChar decide the same).
inline uint32_t AllowedSequenceLength(const char* p, const char* end) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  if (s[0] >= 0xC2 && s[0] < 0xE0) return end - p >= 2 && (s[1] & 0xC0) == 0x80 ? 2 : 0;
  if (s[0] >= 0xE0 && s[0] < 0xF0) {
    if (end - p < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return 0;
    const uint32_t cp = (uint32_t{s[0]} & 0x0F) << 12 | uint32_t{s[1] & 0x3Fu} << 6 | (s[2] & 0x3Fu);
    return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) && cp < 0xFFFE ? 3 : 0;
  }
  const Decoded d = DecodeUtf8(p, end);
  return d.length != 0 && IsXmlChar(d.cp) ? d.length : 0;
}

// Character data at p as far as it needs no closer look: stops at '<', '&',
// ']', CR, a control character but tab and LF, and bytes past ASCII that
// are no character XML allows (end when none). `nonAscii` is set when a
// character past ASCII was passed.
const char* ScanText(const char* p, const char* end, bool& nonAscii) noexcept;
// The same for an attribute value in `quote`: stops at the quote, '<', '&',
// tab, LF, CR (which a value changes) and at the same characters as
// ScanText but ']'.
const char* ScanValue(const char* p, const char* end, char quote) noexcept;

// The end of the run of ASCII NCName characters (letters, digits, '_',
// '-', '.') at q: byte by byte for the first eight (most names are
// shorter, and a block scan costs more to set up), then sixteen bytes at a
// time where SSE2 is there.
inline const char* SkipNcNameChars(const char* q, const char* end) noexcept {
  const auto name = [](char c) { return (kAsciiClass[static_cast<unsigned char>(c)] & kCharNcName) != 0; };
  for (const char* first = end - q > 8 ? q + 8 : end; q < first; ++q) {
    if (!name(*q)) return q;
  }
#if defined(__SSE2__)
  while (end - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // A letter of either case is a lower-case one with bit 5 set.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('-'))),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    const unsigned stop =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other))) & 0xFFFFu;
    if (stop != 0) return q + __builtin_ctz(stop);
    q += 16;
  }
#endif
  while (q < end && name(*q)) ++q;
  return q;
}

// A QName at p of ASCII name characters (one colon at most, neither first
// nor last) that ends at S, '>', '/' or '=' before end: its end, with the
// prefix's length in prefixSize (0 when none). Null for any other name, or
// none: the general scan (ScanNCName) then reads it, with its faults.
inline const char* ScanPlainQName(const char* p, const char* end, uint32_t& prefixSize) noexcept {
  const auto cls = [](char c) { return kAsciiClass[static_cast<unsigned char>(c)]; };
  if (p >= end || (cls(*p) & kCharNcNameStart) == 0) return nullptr;
  const char* q = SkipNcNameChars(p + 1, end);
  prefixSize = 0;
  if (q < end && *q == ':') {
    prefixSize = static_cast<uint32_t>(q - p);
    if (++q >= end || (cls(*q) & kCharNcNameStart) == 0) return nullptr;
    q = SkipNcNameChars(q + 1, end);
  }
  if (q >= end || (cls(*q) & kCharTagDelimiter) == 0) return nullptr;
  return q;
}

// The end of the Name at p (p itself when none starts there). A byte that is
// not UTF-8 ends it. Colons are name characters.
const char* ScanName(const char* p, const char* end) noexcept;
// The same for an NCName (no colon).
const char* ScanNCName(const char* p, const char* end) noexcept;

// Whether the first and the last sizeof(Word) of n bytes (n at least that
// and at most twice that) at a and b are the same: all of them then.
template <class Word>
inline bool SameEnds(const char* a, const char* b, size_t n) noexcept {
  Word a0, b0, a1, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether n bytes at a and b are the same: names are short, and a call of
// memcmp costs more than comparing them here.
inline bool SameBytes(const char* a, const char* b, size_t n) noexcept {
  if (n >= 8 && n <= 16) return SameEnds<uint64_t>(a, b, n);
  if (n >= 4 && n < 8) return SameEnds<uint32_t>(a, b, n);
  if (n < 4) {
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

// The character of a reference to a predefined entity at p ("&amp;" and
// the like, p[0] '&'), with the reference's length; 0 when p holds none.
inline char PredefinedReference(const char* p, const char* end, size_t& length) noexcept {
  struct Reference {
    std::string_view text;
    char character;
  };
  static constexpr Reference kReferences[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  if (end - p < 4) return 0;
  for (const Reference& r : kReferences) {
    if (p[1] == r.text[1] && static_cast<size_t>(end - p) >= r.text.size() &&
        std::memcmp(p, r.text.data(), r.text.size()) == 0) {
      length = r.text.size();
      return r.character;
    }
  }
  return 0;
}

}  // namespace tvx::engine::native

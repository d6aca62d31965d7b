/*
 * Finds where runs of names, character data, attribute values and references end in UTF-8 text.
 * The scans take a half-open range from p to end and return the stopping position, with end
 * meaning that nothing stopped them. Text goes through ScanBlocks in 16-byte steps when SSE2 is
 * there, and the leftover bytes go to ScanTail, which is the whole scan otherwise. Values first
 * try an ASCII-only loop and move to ScanBlocks at the first byte past ASCII. The scans report no
 * faults and keep no state; only ParseCharRef records faults, in the ParseContext it is given.
 */
#include "libtarvex/engine/native/markup_scanner.h"

#include <array>
#include <charconv>
#include <string>

#include "libtarvex/engine/native/parse_errors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tvx::engine::native {

#if defined(__SSE2__)
namespace {
// Bit i of a movemask result belongs to byte i of the block, so the lowest set bit is the earliest
// match. The mask must not be 0, for which __builtin_ctz is undefined.
inline const char* FirstMatch(const char* p, int mask) noexcept {
  return p + __builtin_ctz(static_cast<unsigned>(mask));
}
}  // namespace

const char* FindAny3(const char* p, const char* end, char a, char b, char c) noexcept {
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  // A full block must remain before each load, so that no byte at or past end is read. The last 0
  // to 15 bytes are left to the scalar loop.
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                   _mm_cmpeq_epi8(v, vc));
    const int mask = _mm_movemask_epi8(m);
    if (mask != 0) return FirstMatch(p, mask);
    p += 16;
  }
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return p;
}

const char* FindAny4(const char* p, const char* end, char a, char b, char c, char d) noexcept {
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c),
                vd = _mm_set1_epi8(d);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
    const int mask = _mm_movemask_epi8(m);
    if (mask != 0) return FirstMatch(p, mask);
    p += 16;
  }
  while (p < end && *p != a && *p != b && *p != c && *p != d) ++p;
  return p;
}

const char* SkipPlainAscii(const char* p, const char* end) noexcept {
  // Signed bytes below 0x20 are the controls and everything past ASCII.
  const __m128i space = _mm_set1_epi8(0x20), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf));
    // The signed compare also flags tab and LF, so andnot takes them out again. DEL (0x7F)
    // compares above 0x20 and passes, as it does in the scalar loop below.
    const int mask = _mm_movemask_epi8(_mm_andnot_si128(allowed, _mm_cmplt_epi8(v, space)));
    if (mask != 0) return FirstMatch(p, mask);
    p += 16;
  }
  // The casts matter: where char is signed, a byte past ASCII would be negative.
  while (p < end && ((static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80) ||
                     *p == '\t' || *p == '\n')) {
    ++p;
  }
  return p;
}
#else
// Without SSE2 the same three functions go byte by byte and must return the same positions as the
// block versions.
const char* SkipPlainAscii(const char* p, const char* end) noexcept {
  while (p < end && ((static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x80) ||
                     *p == '\t' || *p == '\n')) {
    ++p;
  }
  return p;
}
const char* FindAny3(const char* p, const char* end, char a, char b, char c) noexcept {
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return p;
}
const char* FindAny4(const char* p, const char* end, char a, char b, char c, char d) noexcept {
  while (p < end && *p != a && *p != b && *p != c && *p != d) ++p;
  return p;
}
#endif

namespace {

// ASCII bytes that end ScanText and ScanValue (bytes past ASCII are looked
// at by AllowedSequenceLength).
enum : uint8_t { kTextStop = 1, kValueStop = 2 };
constexpr std::array<uint8_t, 128> MakeScanStops() {
  std::array<uint8_t, 128> t{};
  // The controls are filled in first, because the tab and LF entries below overwrite two of them.
  // CR keeps both bits and so stops text as well as values.
  for (int c = 0; c < 0x20; ++c) t[c] = kTextStop | kValueStop;
  t['\t'] = kValueStop;
  t['\n'] = kValueStop;
  t['<'] = t['&'] = kTextStop | kValueStop;
  // Only text stops here, so that the caller can look for "]]>"; in a value ']' is ordinary.
  t[']'] = kTextStop;
  return t;
}
constexpr std::array<uint8_t, 128> kScanStops = MakeScanStops();

// The scalar part of ScanText and ScanValue: from p to the first stop.
// Kept apart (as the part past a character beyond ASCII is) so that the
// common scan of ASCII calls nothing and saves no registers.
template <uint8_t kStop>
[[gnu::noinline]] const char* ScanTail(const char* p, const char* end, char quote, bool& nonAscii) noexcept {
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      // The bound is end, so a character cut off by the end of the range gives 0 and the scan
      // stops at its first byte.
      const uint32_t length = AllowedSequenceLength(p, end);
      if (length == 0) return p;
      nonAscii = true;
      p += length;
      continue;
    }
    // The quote varies by call and so is not in the table. For text the second test is false at
    // compile time and the quote argument has no effect.
    if ((kScanStops[c] & kStop) != 0 || (kStop == kValueStop && c == static_cast<unsigned char>(quote))) return p;
    ++p;
  }
  return p;
}

#if defined(__SSE2__)
// The bytes of a block to look at (every byte past ASCII among them): the
// stops of text, or of a value in the quote `q` holds in every lane.
template <uint8_t kStop>
inline __m128i Stops(__m128i v, __m128i q) noexcept {
  // Signed bytes below 0x20: the controls and everything past ASCII.
  const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
  // A value stops at tab, LF and CR too, so `low` is used whole here, while text must first let
  // tab and LF through.
  if constexpr (kStop == kValueStop) return _mm_or_si128(_mm_or_si128(low, markup), _mm_cmpeq_epi8(v, q));
  const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  return _mm_or_si128(_mm_or_si128(_mm_andnot_si128(allowed, low), markup),
                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8(']'))));
}

// Sixteen bytes at a time: a character past ASCII that XML allows is
// passed within the same block.
template <uint8_t kStop>
const char* ScanBlocks(const char* p, const char* end, char quote, bool& nonAscii, __m128i q) noexcept {
  while (end - p >= 16) {
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(Stops<kStop>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), q)));
    // How far to advance after this block: 16, or more when a character runs over its edge.
    unsigned done = 16;
    while (mask != 0) {
      const auto i = static_cast<unsigned>(__builtin_ctz(mask));
      const char* at = p + i;
      // Bits are taken lowest first, so an ASCII byte reached here is a real stop with nothing
      // left unchecked before it.
      if (static_cast<unsigned char>(*at) < 0x80) return at;
      const uint32_t length = AllowedSequenceLength(at, end);
      if (length == 0) return at;
      nonAscii = true;
      const unsigned next = i + length;
      // A three-byte character at i = 14 gives next = 17: the next block then starts one byte
      // later, past the character's last byte, which would otherwise be taken for the start of a
      // character.
      if (next >= 16) {
        done = next;
        break;
      }
      // Continuation bytes are flagged too, so the whole character's bits are cleared. A two-byte
      // character at i = 3 gives next = 5, which drops bits 0 to 4.
      mask &= ~0u << next;
    }
    p += done;
  }
  return ScanTail<kStop>(p, end, quote, nonAscii);
}

// Starts at the first byte past ASCII, not at its block's start. The flag is needed only to call
// ScanBlocks and is dropped, as ScanValue does not report it.
[[gnu::noinline]] const char* ScanValuePastAscii(const char* p, const char* end, char quote, __m128i q) noexcept {
  bool nonAscii = false;
  return ScanBlocks<kValueStop>(p, end, quote, nonAscii, q);
}
#endif

}  // namespace

// nonAscii is set but never cleared here, so the caller must initialize it. It stays set even when
// the scan later stops at a malformed character.
const char* ScanText(const char* p, const char* end, bool& nonAscii) noexcept {
#if defined(__SSE2__)
  return ScanBlocks<kTextStop>(p, end, 0, nonAscii, _mm_setzero_si128());
#else
  return ScanTail<kTextStop>(p, end, 0, nonAscii);
#endif
}

// Most values are ASCII: their end is found without a call (which would
// save registers first), and the rest of a value past ASCII apart.
const char* ScanValue(const char* p, const char* end, char quote) noexcept {
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi8(quote);
  while (end - p >= 16) {
    const int mask = _mm_movemask_epi8(Stops<kValueStop>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), q));
    if (mask != 0) {
      const char* at = FirstMatch(p, mask);
      // The first flagged byte decides: if it is ASCII, it ends the value, whatever follows in the
      // block.
      return static_cast<unsigned char>(*at) < 0x80 ? at : ScanValuePastAscii(at, end, quote, q);
    }
    p += 16;
  }
#endif
  bool nonAscii = false;
  return ScanTail<kValueStop>(p, end, quote, nonAscii);
}

namespace {

// For "a:b" the colon version returns the end of the text, the other one the position of ':'. A
// result equal to p means that no name starts there.
template <bool kColon>
const char* ScanNameOf(const char* p, const char* end) noexcept {
  const char* start = p;
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      if (!IsAsciiName(c) || (!kColon && c == ':')) break;
      if (p == start && !IsAsciiNameStart(c)) break;
      ++p;
      continue;
    }
    const Decoded d = DecodeUtf8(p, end);
    if (d.length == 0) break;
    // The first character has to pass the narrower start test: in XML, U+00B7 may continue a name
    // but not begin one.
    if (p == start ? !IsNameStartCodePoint(d.cp) : !IsNameCodePoint(d.cp)) break;
    p += d.length;
  }
  return p;
}

}  // namespace

const char* ScanName(const char* p, const char* end) noexcept { return ScanNameOf<true>(p, end); }
const char* ScanNCName(const char* p, const char* end) noexcept { return ScanNameOf<false>(p, end); }

// A bad digit leaves `next` on the offending byte, unconsumed, while a value out of range leaves
// it after the ';'. Both return 0, so a caller needs `next` to go on.
uint32_t ParseCharRef(ParseContext& ctx, const char* p, const char* end, const char*& next) noexcept {
  uint32_t val = 0;
  // Only a lower-case 'x' selects hexadecimal; in "&#X41;" the 'X' is read as a decimal digit and
  // faults.
  const bool hex = p + 2 < end && p[2] == 'x';
  p += hex ? 3 : 2;
  bool bad = false;
  int count = 0;
  while (p < end && *p != ';') {
    // The count rises twice per digit, here and at the loop's end. It is 19 at the tenth digit and
    // 21 at the eleventh, where a letter is therefore refused though 0-9 still pass; the twelfth
    // resets it to 0.
    if (count++ > 20) count = 0;  // libxml2's count, which bounds the hex digits a-f
    const char c = *p;
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f' && count < 20) {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F' && count < 20) {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      ctx.FailAt(p, hex ? err::kInvalidHexCharref : err::kInvalidDecCharref,
                 FatalMessage(hex ? err::kInvalidHexCharref : err::kInvalidDecCharref));
      bad = true;
      break;
    }
    val = val * (hex ? 16 : 10) + digit;
    // Clamping keeps long references from wrapping around 32 bits: 0x110000 * 16 + 15 still fits.
    // A clamped value stays clamped with further digits, so the bounds check below still catches
    // it.
    if (val > 0x110000) val = 0x110000;
    ++p;
    ++count;
  }
  if (p >= end && !bad) {
    // Cut short by the end of the text: libxml2 meets the end as a
    // character that is no digit.
    ctx.FailAt(p, hex ? err::kInvalidHexCharref : err::kInvalidDecCharref,
               FatalMessage(hex ? err::kInvalidHexCharref : err::kInvalidDecCharref));
    bad = true;
  }
  if (!bad) ++p;  // the ';'
  next = p;
  if (bad) return 0;
  if (val >= 0x110000) {
    ctx.FailAt(p, err::kInvalidChar, "xmlParseCharRef: character reference out of bounds");
    return 0;
  }
  if (!IsXmlChar(val)) {
    char digits[16];
    // The value is below 0x110000 here, at most seven decimal digits, so the buffer always
    // suffices. This `end` hides the parameter and marks the end of the digits.
    const auto end = std::to_chars(digits, digits + sizeof digits, val).ptr;
    ctx.FailFormat(p, err::kInvalidChar, "xmlParseCharRef: invalid xmlChar value %s",
                   {std::string_view(digits, static_cast<size_t>(end - digits))});
    return 0;
  }
  return val;
}

// Takes the bare name, without '&' and ';', and matches case exactly. Switching on the length
// first leaves at most two comparisons.
char PredefinedEntity(std::string_view name) noexcept {
  switch (name.size()) {
    case 2:
      if (name == "lt") return '<';
      if (name == "gt") return '>';
      return 0;
    case 3:
      return name == "amp" ? '&' : 0;
    case 4:
      if (name == "quot") return '"';
      if (name == "apos") return '\'';
      return 0;
    default:
      return 0;
  }
}

}  // namespace tvx::engine::native

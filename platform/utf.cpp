/*
 * Converts text between UTF-8 and UTF-16 and checks whether either is well formed. DecodeOne holds
 * the rules for UTF-8 beyond ASCII: measuring and converting both step through it, so the length
 * from the first pass fits the output of the second exactly. Validation skips ASCII in blocks,
 * accepts the common sequences directly and leaves the rest to DecodeOne. The way back from UTF-16
 * joins surrogate pairs and replaces lone halves. The functions share no state.
 */
#include "platform/utf.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tvx::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at bytes[i]; advances i past the sequence or past the
// maximal ill-formed subpart, which then yields U+FFFD.
char32_t DecodeOne(const uint8_t* b, size_t size, size_t& i) noexcept {
  // Reads bytes[i] unchecked, so callers must keep i below size. At least one byte is consumed on
  // each path, which is what ends their loops.
  const uint8_t c = b[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  int need;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
    // E0 with a second byte below A0 would spell a value under 0x800, which has a shorter form.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
    // The same limit for four bytes: below 90 the value would be under 0x10000. After F4, a second
    // byte above 8F would pass 0x10FFFF.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF can start no sequence, so each is replaced by
    // itself.
    ++i;
    return kReplacement;
  }
  size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= size) {
      i = j;
      return kReplacement;
    }
    const uint8_t t = b[j];
    const uint8_t tlo = (k == 0) ? lo : 0x80;
    const uint8_t thi = (k == 0) ? hi : 0xBF;
    if (t < tlo || t > thi) {
      // For E2 82 41, one U+FFFD stands for E2 82, and 41 is then read as "A".
      i = j;  // the bad byte starts the next sequence
      return kReplacement;
    }
    // E2 82 AC: cp goes from 2 to 0x82 to 0x20AC, six bits a step.
    cp = (cp << 6) | (t & 0x3F);
  }
  i = j;
  return cp;
}

inline size_t Units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

}  // namespace

size_t Utf8ToUtf16Length(const uint8_t* bytes, size_t size) noexcept {
  size_t n = 0;
  for (size_t i = 0; i < size;) {
    if (bytes[i] < 0x80) {
      ++i;
      ++n;
      continue;
    }
    n += Units(DecodeOne(bytes, size, i));
  }
  return n;
}

// A result of 0 also comes from empty input, and when room runs out `out` may already hold the
// units written before that point.
size_t Utf8ToUtf16(const uint8_t* bytes, size_t size, char16_t* out, size_t capacity) noexcept {
  size_t n = 0;
  for (size_t i = 0; i < size;) {
    char32_t cp;
    if (bytes[i] < 0x80) {
      cp = bytes[i++];
    } else {
      cp = DecodeOne(bytes, size, i);
    }
    if (cp >= 0x10000) {
      if (n + 2 > capacity) return 0;
      // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give DE00.
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      if (n + 1 > capacity) return 0;
      out[n++] = static_cast<char16_t>(cp);
    }
  }
  return n;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  std::u16string out(Utf8ToUtf16Length(b, s.size()), u'\0');
  if (!out.empty()) Utf8ToUtf16(b, s.size(), out.data(), out.size());
  return out;
}

namespace {

// The first byte past ASCII at or after i, or size: sixty-four or sixteen
// bytes at a time where SSE2 is there, else eight.
inline size_t SkipAscii(const uint8_t* bytes, size_t i, size_t size) noexcept {
#if defined(__SSE2__)
  const auto block = [bytes](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
  while (size - i >= 16) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(block(i)));
    // Each mask bit is the top bit of one byte, lowest address first, so a mask of 8 means that
    // the byte at i + 3 is the first past ASCII.
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    i += 16;
    // A run longer than a block goes on 64 bytes a step.
    while (size - i >= 64 &&
           _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(block(i), block(i + 16)),
                                          _mm_or_si128(block(i + 32), block(i + 48)))) == 0) {
      i += 64;
    }
  }
#else
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  while (size - i >= 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    // The word tells only that such a byte is among the eight; the byte loop below finds which, so
    // byte order does not matter.
    if (word & kHighBits) break;
    i += 8;
  }
#endif
  while (i < size && bytes[i] < 0x80) ++i;
  return i;
}

inline bool Continuation(uint8_t b) noexcept { return (b & 0xC0) == 0x80; }

}  // namespace

bool IsValidUtf8(const uint8_t* bytes, size_t size) noexcept {
  for (size_t i = SkipAscii(bytes, 0, size); i < size; i = SkipAscii(bytes, i, size)) {
    const uint8_t c = bytes[i];
    // The common sequences need no decoding: two bytes, and three bytes
    // whose lead allows any continuation bytes (not E0 or ED).
    if (c >= 0xC2 && c <= 0xDF && size - i >= 2 && Continuation(bytes[i + 1])) {
      i += 2;
      continue;
    }
    if (c >= 0xE1 && c <= 0xEF && c != 0xED && size - i >= 3 && Continuation(bytes[i + 1]) &&
        Continuation(bytes[i + 2])) {
      i += 3;
      continue;
    }
    // Left for here are E0, ED, the four-byte leads and anything malformed or cut short.
    const size_t start = i;
    const char32_t cp = DecodeOne(bytes, size, i);
    // A genuine U+FFFD is three bytes EF BF BD; a replacement is shorter or differs.
    if (cp == kReplacement && !(i - start == 3 && bytes[start] == 0xEF)) return false;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    char32_t cp = t[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
        t[i + 1] <= 0xDFFF) {
      // D83D DE00: 0x10000 + 0xF400 + 0x200 gives U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Only the lone half is used up; the unit after it is read on its own.
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // U+20AC gives E2 82 AC: four bits in the lead, then six in each byte after it.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
  return text ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

bool IsValidUtf16(std::u16string_view t) noexcept {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] < 0xD800 || t[i] > 0xDFFF) continue;
    // Fails on a low half that comes first, and on a high half at the end or without a low one
    // after it.
    if (t[i] > 0xDBFF || i + 1 == t.size() || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF) return false;
    ++i;
  }
  return true;
}

size_t Utf16Length(const char16_t* text) noexcept {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool HasUnpairedSurrogate(std::u16string_view t) noexcept {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] < 0xD800 || t[i] > 0xDFFF) continue;
    if (t[i] <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace tvx::platform

/*
 * Checks a null-terminated UTF-16 text in one pass: XpIsQualifiedName handles the colon itself,
 * has Next decode each other character, and applies the stricter start test to the first one of
 * each part.
 */
#include "api/xpqname.h"

#include <cstdint>

namespace tvx {

namespace {

bool InRange(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// NameStartChar without ':' (names are split at the colon before this test).
bool IsNameStart(char32_t c) {
  return InRange(c, U'A', U'Z') || c == U'_' || InRange(c, U'a', U'z') ||
         InRange(c, 0xC0, 0xD6) || InRange(c, 0xD8, 0xF6) || InRange(c, 0xF8, 0x2FF) ||
         InRange(c, 0x370, 0x37D) || InRange(c, 0x37F, 0x1FFF) || InRange(c, 0x200C, 0x200D) ||
         InRange(c, 0x2070, 0x218F) || InRange(c, 0x2C00, 0x2FEF) ||
         InRange(c, 0x3001, 0xD7FF) || InRange(c, 0xF900, 0xFDCF) ||
         InRange(c, 0xFDF0, 0xFFFD) || InRange(c, 0x10000, 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  // These may continue a part but not begin it: "a1" passes, "1a" and "a:1" do not.
  return IsNameStart(c) || c == U'-' || c == U'.' || InRange(c, U'0', U'9') || c == 0xB7 ||
         InRange(c, 0x300, 0x36F) || InRange(c, 0x203F, 0x2040);
}

// Decodes one code point; false for an unpaired surrogate.
bool Next(const char16_t*& p, char32_t& c) {
  const char16_t u = *p++;
  if (u < 0xD800 || u > 0xDFFF) {
    c = u;
    return true;
  }
  // A high surrogate at the end of the text sees the terminator 0, which is below 0xDC00, so
  // nothing past it is read.
  if (u > 0xDBFF || *p < 0xDC00 || *p > 0xDFFF) return false;
  // For 0xD83D 0xDE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
  c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (*p++ - 0xDC00);
  return true;
}

}  // namespace

bool XpIsQualifiedName(const char16_t* pName) noexcept {
  if (!pName) return false;
  int colons = 0;
  bool atPartStart = true;
  for (const char16_t* p = pName; *p;) {
    if (*p == u':') {
      // Refuses ":a" and "a::b" for an empty part, and "a:b:c" for its second colon.
      if (atPartStart || ++colons > 1) return false;
      atPartStart = true;
      ++p;
      continue;
    }
    char32_t c = 0;
    if (!Next(p, c)) return false;
    if (atPartStart ? !IsNameStart(c) : !IsNameChar(c)) return false;
    atPartStart = false;
  }
  return !atPartStart;  // not empty, and no trailing colon
}

}  // namespace tvx

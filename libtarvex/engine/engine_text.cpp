/*
 * Converts between the callers' UTF-16 and the trees' UTF-8. The platform converter does the work,
 * except that unpaired surrogates are encoded here by hand.
 */
#include "libtarvex/engine/engine_text.h"

#include "platform/utf.h"

namespace tvx::engine::text {

std::u16string ToU16(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }

std::string ToUtf8(const char16_t* text) {
  if (text == nullptr) return {};
  const std::u16string_view all(text);
  if (!platform::HasUnpairedSurrogate(all)) return platform::Utf16ToUtf8(all);
  // Each unpaired surrogate keeps its own three bytes, which the character
  // and name checks refuse.
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const char16_t c = all[i];
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c <= 0xDBFF && i + 1 < all.size() && all[i + 1] >= 0xDC00 && all[i + 1] <= 0xDFFF) {
      ++i;  // a pair
      continue;
    }
    // The run since start holds only ordinary units and whole pairs, so the converter meets no
    // surrogate it would have to replace.
    out += platform::Utf16ToUtf8(all.substr(start, i - start));
    // U+D800, for example, becomes ED A0 80.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    start = i + 1;
  }
  out += platform::Utf16ToUtf8(all.substr(start));
  return out;
}

}  // namespace tvx::engine::text

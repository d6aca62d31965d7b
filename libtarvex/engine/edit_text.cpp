#include "libtarvex/engine/edit_text.h"

namespace tvx::engine::text {

bool IsXmlChars(std::string_view utf8) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return false;
      ++p;
      continue;
    }
    // The text comes from our own UTF-16 conversion, so it is well formed
    // but for unpaired surrogates (ED A0..BF xx); those, U+FFFE and U+FFFF
    // (EF BF BE / EF BF BF) remain to refuse.
    if (c == 0xEF && end - p >= 3 && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) {
      return false;
    }
    if (c == 0xED && end - p >= 2 && p[1] >= 0xA0) return false;
    p += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  }
  return true;
}

}  // namespace tvx::engine::text

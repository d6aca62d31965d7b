/*
 * Turns UTF-8 into UTF-16 in the caller's string, widening pure ASCII byte by byte and handing
 * other text to the platform converter.
 */
#include "libtarvex/engine/native/utf16_out.h"

#include <cstdint>

#include "platform/utf.h"

namespace tvx::engine::native {

void AssignUtf16(std::u16string& out, std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size() && bytes[i] < 0x80) ++i;
  if (i == utf8.size()) {  // ASCII, as most names and much text are
    out.resize(i);
    for (size_t k = 0; k < i; ++k) out[k] = static_cast<char16_t>(bytes[k]);
    return;
  }
  // Measured first because units and bytes differ in number: "é" is two bytes but one unit.
  const size_t length = platform::Utf8ToUtf16Length(bytes, utf8.size());
  out.resize(length);
  platform::Utf8ToUtf16(bytes, utf8.size(), out.data(), length);
}

}  // namespace tvx::engine::native

// ASCII text as the bytes of UTF-16 in either order, for inputs of tests.
#pragma once

#include <string>
#include <string_view>

namespace tvx::engine::native::test {

// Each byte followed (little-endian) or preceded (big-endian) by a zero.
inline std::string Utf16Bytes(std::string_view ascii, bool bigEndian) {
  std::string s;
  for (const char c : ascii) {
    if (bigEndian) s += '\0';
    s += c;
    if (!bigEndian) s += '\0';
  }
  return s;
}
inline std::string U16le(std::string_view ascii) { return Utf16Bytes(ascii, false); }
inline std::string U16be(std::string_view ascii) { return Utf16Bytes(ascii, true); }

}  // namespace tvx::engine::native::test

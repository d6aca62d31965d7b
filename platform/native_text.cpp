/*
 * Converts NUL-terminated text between UTF-16 and UTF-8 without allocating. One direction encodes
 * by hand and checks the room byte by byte; the other measures the result first and then converts.
 * When the text does not fit, both leave `out` as an empty string, not a cut path.
 */
#include "platform/native_text.h"

#include <cstdint>
#include <cstring>

#include "platform/utf.h"

namespace tvx::platform {

bool ToNative(const char16_t* text, char* out, size_t capacity) noexcept {
  if (!text || !out || capacity == 0) return false;
  size_t n = 0;
  auto put = [&](unsigned char c) {
    // One byte is held back for the NUL.
    if (n + 1 >= capacity) return false;
    out[n++] = static_cast<char>(c);
    return true;
  };
  const char16_t* p = text;
  // Paths are mostly ASCII: copy that part unit by unit without encoding.
  for (; *p != 0 && *p < 0x80; ++p) {
    if (n + 1 >= capacity) {
      out[0] = 0;
      return false;
    }
    out[n++] = static_cast<char>(*p);
  }
  for (; *p; ++p) {
    uint32_t cp = *p;
    // Reading p[1] stays in bounds: after the last unit it is the NUL, which is no low surrogate.
    if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98
      // 80.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    bool ok;
    if (cp < 0x80) {
      ok = put(static_cast<unsigned char>(cp));
    } else if (cp < 0x800) {
      ok = put(0xC0 | (cp >> 6)) && put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      ok = put(0xE0 | (cp >> 12)) && put(0x80 | ((cp >> 6) & 0x3F)) && put(0x80 | (cp & 0x3F));
    } else {
      ok = put(0xF0 | (cp >> 18)) && put(0x80 | ((cp >> 12) & 0x3F)) &&
           put(0x80 | ((cp >> 6) & 0x3F)) && put(0x80 | (cp & 0x3F));
    }
    if (!ok) {
      out[0] = 0;
      return false;
    }
  }
  out[n] = 0;
  return true;
}

bool FromNative(const char* text, char16_t* out, size_t capacity) noexcept {
  if (!text || !out || capacity == 0) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  size_t size = std::strlen(text);
  out[0] = 0;
  if (size == 0) return true;
  size_t units = Utf8ToUtf16Length(bytes, size);
  if (units + 1 > capacity) return false;
  size_t written = Utf8ToUtf16(bytes, size, out, capacity - 1);
  if (written != units) return false;
  out[written] = 0;
  return true;
}

}  // namespace tvx::platform

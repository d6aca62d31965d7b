#include "libtarvex/engine/native/dtd_input.h"

namespace tvx::engine::native {

int32_t DecodeCharacter(std::string_view s, size_t pos, size_t& length) noexcept {
  length = 0;
  if (pos >= s.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const size_t left = s.size() - pos;
  const unsigned char c = p[0];
  length = 1;
  if (c < 0x80) return c;
  int32_t value;
  size_t n;
  if ((c & 0xE0) == 0xC0) {
    value = c & 0x1F;
    n = 2;
  } else if ((c & 0xF0) == 0xE0) {
    value = c & 0x0F;
    n = 3;
  } else if ((c & 0xF8) == 0xF0) {
    value = c & 0x07;
    n = 4;
  } else {
    return -1;
  }
  if (left < n) return -1;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    value = (value << 6) | (p[i] & 0x3F);
  }
  static constexpr int32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // Surrogates decode (libxml2 then refuses them as characters).
  if (value < kLeast[n] || value > 0x10FFFF) return -1;
  length = n;
  return value;
}

int32_t DtdInput::CurChar(size_t& length) const noexcept {
  const Input& in = inputs_.back();
  const int32_t c = DecodeCharacter(in.text, in.pos, length);
  if (c == 0xD) {
    if (Peek(1) == 0xA) length = 2;
    return 0xA;
  }
  return c;
}

bool DtdInput::Reading(const Entity* e) const noexcept {
  for (const Input& in : inputs_) {
    if (in.entity == e) return true;
  }
  return false;
}

}  // namespace tvx::engine::native

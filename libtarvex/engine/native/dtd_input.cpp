/*
 * Decodes single characters for the DTD reader, with line ends folded for the current input, and
 * tells whether an entity is being read; nothing here moves a read position.
 */
#include "libtarvex/engine/native/dtd_input.h"

namespace tvx::engine::native {

int32_t DecodeCharacter(std::string_view s, size_t pos, size_t& length) noexcept {
  length = 0;
  if (pos >= s.size()) return 0;
  const Decoded d = DecodeUtf8(s.data() + pos, s.data() + s.size());
  if (d.length == 0) {
    length = 1;
    return -1;
  }
  length = d.length;
  return static_cast<int32_t>(d.cp);
}

int32_t DtdInput::CurChar(size_t& length) const noexcept {
  const Input& in = inputs_.back();
  const int32_t c = DecodeCharacter(in.text, in.pos, length);
  if (c == 0xD) {
    // CR LF takes two bytes but counts as one LF; a lone CR keeps length 1.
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

// The text the internal subset parser reads: the document, and above it
// the replacement texts of the parameter entities being read, as a stack
// (libxml2's input stack). Reading past the end of an entity's text gives
// 0 until the parser pops it, as libxml2's inputs do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libtarvex/engine/native/char_classes.h"

namespace tvx::engine::native {

struct Entity;

class DtdInput {
 public:
  DtdInput(std::string_view text, size_t start) { inputs_.push_back({text, start, nullptr, 0}); }

  // The byte at the read position (0 at the end of the current input).
  unsigned char Cur() const noexcept { return Peek(0); }
  bool AtEnd() const noexcept { return inputs_.back().pos >= inputs_.back().text.size(); }
  unsigned char Peek(size_t ahead) const noexcept {
    const Input& in = inputs_.back();
    return in.pos + ahead < in.text.size() ? static_cast<unsigned char>(in.text[in.pos + ahead]) : 0;
  }
  bool LookingAt(std::string_view s) const noexcept { return Rest().substr(0, s.size()) == s; }
  void Skip(size_t n) noexcept { inputs_.back().pos += n; }
  size_t Position() const noexcept { return inputs_.back().pos; }
  // The rest of the current input, from the read position.
  std::string_view Rest() const noexcept {
    const Input& in = inputs_.back();
    const size_t pos = in.pos < in.text.size() ? in.pos : in.text.size();
    return {in.text.data() + pos, in.text.size() - pos};
  }
  std::string_view Since(size_t from) const noexcept {
    const Input& in = inputs_.back();
    return {in.text.data() + from, in.pos - from};
  }

  // The character at the read position as a code point, with its length in
  // bytes (CR LF and a lone CR read as one LF); 0 at the end; -1 for bytes
  // that are no UTF-8.
  int32_t CurChar(size_t& length) const noexcept;

  // An identifier of the current input, to tell whether a declaration
  // started and ended in the same entity.
  uint32_t Id() const noexcept { return inputs_.back().id; }
  size_t Depth() const noexcept { return inputs_.size(); }
  bool InMainText() const noexcept { return inputs_.size() == 1; }
  const Entity* CurrentEntity() const noexcept { return inputs_.back().entity; }
  bool Reading(const Entity* e) const noexcept;

  void Push(const Entity* entity, std::string_view text) {
    inputs_.push_back({text, 0, entity, ++lastId_});
  }
  void Pop() noexcept {
    if (inputs_.size() > 1) inputs_.pop_back();
  }

  // The offset in the document where the parser stands (inside an entity's
  // text: just after its reference).
  size_t MainOffset() const noexcept { return inputs_.front().pos; }
  // The input below the current one, up to where it stands (the reference
  // that pushed the current one); empty in the document's own text.
  std::string_view Below() const noexcept {
    if (inputs_.size() < 2) return {};
    const Input& in = inputs_[inputs_.size() - 2];
    return in.text.substr(0, in.pos);
  }

 private:
  struct Input {
    std::string_view text;
    size_t pos;
    const Entity* entity;
    uint32_t id;
  };
  std::vector<Input> inputs_;
  uint32_t lastId_ = 0;
};

// Character tests over code points as the DTD reader decodes them (0 at
// the end, -1 for bytes that are no UTF-8).
inline bool IsNameStartChar(int32_t c) noexcept {
  return c > 0 && (c < 0x80 ? IsAsciiNameStart(static_cast<unsigned char>(c))
                            : IsNameStartCodePoint(static_cast<uint32_t>(c)));
}
inline bool IsNameChar(int32_t c) noexcept {
  return c > 0 && (c < 0x80 ? IsAsciiName(static_cast<unsigned char>(c)) : IsNameCodePoint(static_cast<uint32_t>(c)));
}
inline bool IsCharacter(int32_t c) noexcept { return c > 0 && IsXmlChar(static_cast<uint32_t>(c)); }
inline bool IsBlank(unsigned char c) noexcept { return IsSpace(c); }
// Decodes one UTF-8 character of `s` at `pos`: its code point and length,
// -1 for bytes that are no UTF-8, 0 at the end. Surrogates and values up
// to 0x1FFFFF decode, as libxml2's reader decodes them (and then refuses
// them as characters).
int32_t DecodeCharacter(std::string_view s, size_t pos, size_t& length) noexcept;
inline void AppendUtf8(std::string& out, int32_t c) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(static_cast<uint32_t>(c), bytes));
}

}  // namespace tvx::engine::native

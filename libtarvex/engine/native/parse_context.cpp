#include "libtarvex/engine/native/parse_context.h"

#include <cstring>

namespace tvx::engine::native {

TextPosition ParseContext::PositionOf(const char* at) const noexcept {
  TextPosition pos;
  if (at < begin) return pos;
  if (at > end) at = end;
  // The same offsets in the unchanged copy, when there is one.
  const char* base = original != nullptr ? original : begin;
  at = base + (at - begin);
  const char* lineStart = base;
  for (const char* p = base;;) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(at - p));
    if (lf == nullptr) break;
    ++pos.line;
    p = static_cast<const char*>(lf) + 1;
    lineStart = p;
  }
  int32_t column = 1;
  for (const char* p = lineStart; p < at; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++column;  // not a continuation byte
  }
  pos.column = column;
  return pos;
}

bool ParseContext::FailAt(const char* at, int32_t code, std::string_view message,
                          ParseErrorKind kind) noexcept {
  if (failed_) return false;
  if (at == nullptr) return FailWith(TextPosition{0, 0}, UINT64_MAX, code, message, kind);
  return FailWith(PositionOf(at), static_cast<uint64_t>(at - begin), code, message, kind);
}

bool ParseContext::FailWith(const TextPosition& at, uint64_t offset, int32_t code,
                            std::string_view message, ParseErrorKind kind) noexcept {
  if (failed_) return false;
  failed_ = true;
  failure_.code = code;
  failure_.line = at.line;
  failure_.column = at.column;
  failure_.offset = offset;
  failure_.kind = kind;
  try {
    // Without the line ends (and, for a load, spaces) libxml2's texts end with.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                (message.back() == ' ' && !keepTrailingSpaces))) {
      message.remove_suffix(1);
    }
    failure_.message.assign(message);
  } catch (...) {
    failure_.message.clear();  // out of memory: the code still tells the fault
  }
  return false;
}

}  // namespace tvx::engine::native

#include "libtarvex/engine/native/parse_context.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tvx::engine::native {
namespace {

// Characters of UTF-8 text: the bytes that are no continuation byte
// (0x80-0xBF), sixteen at a time where SSE2 is there.
size_t CountCharacters(const char* p, const char* end) noexcept {
  size_t continuation = 0;
  const size_t total = static_cast<size_t>(end - p);
#if defined(__SSE2__)
  // Per lane, -1 for each continuation byte, summed in bytes for up to 255
  // blocks at a time and then widened with a sum of absolute differences.
  const __m128i limit = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i zero = _mm_setzero_si128();
  const auto addSums = [&](__m128i sums) {
    const __m128i wide = _mm_sad_epu8(sums, zero);
    continuation += static_cast<size_t>(_mm_cvtsi128_si32(wide)) +
                    static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(wide, 8)));
  };
  const auto continuations = [&](const char* at) {
    return _mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), limit);
  };
  // Four blocks a step for long lines (a document on one line), each lane
  // at most 252.
  while (end - p >= 64) {
    __m128i sums = zero;
    for (int steps = 0; steps < 63 && end - p >= 64; ++steps, p += 64) {
      sums = _mm_sub_epi8(sums, _mm_add_epi8(_mm_add_epi8(continuations(p), continuations(p + 16)),
                                             _mm_add_epi8(continuations(p + 32), continuations(p + 48))));
    }
    addSums(sums);
  }
  while (end - p >= 16) {
    __m128i sums = zero;
    int blocks = 0;
    while (end - p >= 16 && blocks < 255) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed: continuation bytes are -128..-65, the values below -64.
      sums = _mm_sub_epi8(sums, _mm_cmplt_epi8(v, limit));
      p += 16;
      ++blocks;
    }
    addSums(sums);
  }
#endif
  for (; p < end; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++continuation;
  }
  return total - continuation;
}

size_t ContinuationBytes(const char* p, const char* end) noexcept {
  return static_cast<size_t>(end - p) - CountCharacters(p, end);
}

// The last line feed in [from, to), or null.
const char* LastLineFeed(const char* from, const char* to) noexcept {
  while (to > from) {
    if (*--to == '\n') return to;
  }
  return nullptr;
}

bool HasLineFeed(const char* from, const char* to) noexcept {
  return std::memchr(from, '\n', static_cast<size_t>(to - from)) != nullptr;
}

// Line and column of `at` in the text that starts at `from`.
TextPosition PositionFrom(const char* from, const char* at) noexcept {
  TextPosition pos;
  const char* lineStart = from;
  for (const char* p = from;;) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(at - p));
    if (lf == nullptr) break;
    ++pos.line;
    p = static_cast<const char*>(lf) + 1;
    lineStart = p;
  }
  pos.column = 1 + static_cast<int32_t>(CountCharacters(lineStart, at));
  return pos;
}

}  // namespace

TextPosition ParseContext::PositionOf(const char* at) const noexcept {
  if (InEntity(at)) return PositionFrom(entityBegin, at);
  if (at < begin) return TextPosition{};
  if (at > end) at = end;
  TextPosition pos = PositionFrom(begin, at);
  if (lastSpanEnd_ != nullptr && at >= lastSpanEnd_ && !HasLineFeed(lastSpanEnd_, at)) {
    pos.column += lineExtra_;
  }
  return pos;
}

void ParseContext::CountBytesAsColumns(const char* from, const char* to) noexcept {
  if (from < begin || to > end || from >= to) return;
  if (lastSpanEnd_ == nullptr || from < lastSpanEnd_ || HasLineFeed(lastSpanEnd_, from)) lineExtra_ = 0;
  if (const char* lf = LastLineFeed(from, to)) {
    lineExtra_ = 0;
    from = lf + 1;
  }
  lineExtra_ += static_cast<int32_t>(ContinuationBytes(from, to));
  lastSpanEnd_ = to;
}

bool ParseContext::InEntity(const char* at) const noexcept {
  return entityBegin != nullptr && at >= entityBegin && at <= entityEnd && (at < begin || at > end);
}

bool ParseContext::FailAt(const char* at, int32_t code, std::string_view message,
                          ParseErrorKind kind) noexcept {
  if (failed_) return false;
  if (at == nullptr) return FailWith(TextPosition{0, 0}, UINT64_MAX, code, message, kind);
  return FailWith(PositionOf(at), static_cast<uint64_t>(at - (InEntity(at) ? entityBegin : begin)), code, message,
                  kind);
}

namespace {

// libxml2's format: each "%s" replaced by the next part. Empty when memory
// is short.
std::string Formatted(std::string_view format, std::initializer_list<std::string_view> parts) noexcept {
  std::string text;
  try {
    auto part = parts.begin();
    for (size_t i = 0; i < format.size(); ++i) {
      if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && part != parts.end()) {
        text.append(*part++);
        ++i;
      } else {
        text += format[i];
      }
    }
  } catch (...) {
    text.clear();
  }
  return text;
}

}  // namespace

bool ParseContext::FailFormat(const char* at, int32_t code, std::string_view format,
                              std::initializer_list<std::string_view> parts, ParseErrorKind kind) noexcept {
  if (failed_) return false;
  return FailAt(at, code, Formatted(format, parts), kind);
}

bool ParseContext::FailFormatWith(const TextPosition& at, uint64_t offset, int32_t code, std::string_view format,
                                  std::initializer_list<std::string_view> parts, ParseErrorKind kind) noexcept {
  if (failed_) return false;
  return FailWith(at, offset, code, Formatted(format, parts), kind);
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

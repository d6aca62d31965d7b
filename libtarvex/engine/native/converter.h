// Converters between UTF-8 and the encodings a document may use, found by
// name as libxml2 finds its handlers: UTF-8, UTF-16 (LE, BE, and "UTF-16",
// which writes a little-endian byte-order mark), ISO-8859-1, ASCII and HTML are
// the engine's own; any other name is what the system converters
// (platform/transcoder.h: iconv, then ICU) know in both directions, or, when
// they know none, one of libxml2's own names for an encoding ("UCS2",
// "ISO-LATIN-1") looked up by the name it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/transcoder.h"

namespace tvx::engine::native {

// ASCII letters compared without their case (encoding names, XHTML's
// http-equiv value).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

// "UTF-8" or "UTF8", in any case.
bool IsUtf8Name(std::string_view name) noexcept;

class Converter {
 public:
  // kHtml: libxml2's HTML output, which has no decoder: it decodes nothing
  // and nothing round-trips through it.
  enum class Kind : uint8_t { kUtf8, kUtf16Le, kUtf16Be, kUtf16, kLatin1, kAscii, kHtml, kSystem };

  // Null when no converter has this name (or memory is short).
  static std::unique_ptr<Converter> Open(std::string_view name) noexcept;

  Kind kind() const noexcept { return kind_; }
  // Bytes per character when that is fixed (1, 2), else 0.
  uint8_t unitBytes() const noexcept;

  enum class End { kDone, kInvalid, kTruncated };
  // Appends the UTF-8 of `bytes` to `utf8`. `consumed` receives how many
  // bytes were decoded: all of them (kDone), up to a sequence the encoding
  // lacks (kInvalid), or up to where the decoding ends without a fault
  // (kTruncated: a cut sequence, a lone final surrogate, non-ASCII in
  // ASCII). `last` false: more input follows, for which a system converter
  // may hold a cut sequence back (platform::Transcoder::Convert). Throws
  // std::bad_alloc.
  End Decode(const char* bytes, size_t size, std::string& utf8, size_t& consumed, bool last = true);

  // Appends the encoding of valid UTF-8 to `out`, each character the
  // encoding lacks as "&#N;" (with the byte-order mark first for "UTF-16"
  // when `start`). Throws std::bad_alloc.
  void Encode(std::string_view utf8, std::string& out, bool start);

  // True when `utf8` encodes without a character reference and decodes back
  // to itself. Throws std::bad_alloc.
  bool RoundTrips(std::string_view utf8);

  // True for an ICU converter: libxml2 loses the characters around one it
  // replaces by a character reference there, so text and attribute values
  // are held to fit the encoding as names are.
  bool strict() const noexcept { return strict_; }

 private:
  explicit Converter(Kind kind) noexcept : kind_(kind) {}
  // Encodes without fallback: false at the first character the encoding
  // lacks, with `consumed` telling where.
  bool EncodeStrict(std::string_view utf8, std::string& out, size_t& consumed);

  Kind kind_;
  bool strict_ = false;
  std::unique_ptr<platform::Transcoder> decoder_;  // kSystem
  std::unique_ptr<platform::Transcoder> encoder_;
};

}  // namespace tvx::engine::native

// The input decoder: the bytes of a document in the encoding its byte-order
// mark, its first bytes or its declaration give, as UTF-8 for the parser,
// with the faults of the encoding reported as libxml2 reports them.
//
// The decoding follows libxml2's: the first four bytes choose UCS-4
// ("\0\0\0<", "<\0\0\0", with libxml2's converter for it), EBCDIC ("<?xm" in
// EBCDIC, then the declared encoding) or UTF-16 ("<\0?\0", "\0<\0?"), as does a
// byte-order mark (UTF-8, UTF-16 in either order); anything
// else is read as UTF-8 up to the end of the declaration's encoding name;
// from there on a UTF-8 document is decoded in the declared encoding (a
// UTF-16 one stays UTF-16). Bytes that the declared encoding lacks fail the
// load (code 6003, "input conversion failed due to input error, bytes 0x..",
// no position); a sequence cut at the end of the input, a lone final UTF-16
// high surrogate, an odd final byte and a non-ASCII byte in an ASCII document
// end the text there silently (the parser then reports what it finds).
//
// A UTF-8 document is not copied (the parser validates it and reports bytes
// that are not UTF-8); any other is converted once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libtarvex/engine/engine.h"

namespace tvx::engine::native {

// A fault of the bytes' encoding or of the encoding declaration.
struct DecodeFailure {
  std::string message;  // libxml2's text, without its final line end
  int code = 0;         // libxml2's error number: the status is kParseErrorBase + code
  int32_t line = 0;
  int32_t column = 0;
  uint64_t offset = UINT64_MAX;  // in the input bytes; UINT64_MAX when none
  ParseErrorKind kind = ParseErrorKind::kEncoding;
};

class DecodedInput {
 public:
  DecodedInput() = default;
  DecodedInput(const DecodedInput&) = delete;
  DecodedInput& operator=(const DecodedInput&) = delete;
  DecodedInput(DecodedInput&&) noexcept = default;
  DecodedInput& operator=(DecodedInput&&) noexcept = default;

  // The UTF-8 text to parse (after any byte-order mark). Its declaration is
  // still there; its encoding name is no longer to be acted on.
  std::string_view text() const noexcept { return {data_, size_}; }
  // True when text() is a converted copy held here, not a slice of the input.
  bool converted() const noexcept { return converted_ != nullptr; }

  // The offset in the input bytes of the byte at `utf8Offset` of text().
  uint64_t InputOffset(uint64_t utf8Offset) const noexcept;

  // True when the declaration names an encoding (libxml2 then records it for
  // the document, and the serialization writes non-ASCII characters of
  // attribute values as they are instead of as "&#xE9;").
  bool declaresEncoding() const noexcept { return declaresEncoding_; }

  // False for UCS-4 and EBCDIC text: the libxml2 engine keeps the XML
  // declaration as a node only where it reads it from the bytes, in ASCII
  // or UTF-16, so such a document has none (and is written in UTF-8).
  bool keepsDeclaration() const noexcept { return keepsDeclaration_; }

  // A fault to report only when the parse of text() succeeds (libxml2's
  // engine finds it after the parse): the declared encoding contradicts the
  // byte-order mark. Null when none.
  const DecodeFailure* afterParse() const noexcept { return afterParse_.get(); }

  // Bytes the declared encoding lacks past what libxml2 converts before the
  // parse has read the declaration (the first line after the encoding name,
  // the first 45 characters of UTF-16, UCS-4 and EBCDIC): text() ends
  // there, and this fault is the load's unless its parse fails before the
  // declaration's end (at a `parseFaultOffset` of text() below it). Null
  // when it is not the load's fault.
  const DecodeFailure* ConversionFault(uint64_t parseFaultOffset) const noexcept {
    return parseFaultOffset >= declarationEnd_ ? conversionFault_.get() : nullptr;
  }

 private:
  friend class InputDecoder;
  // One stretch of text() decoded from one stretch of the input.
  enum class Width : uint8_t {
    kSame,      // the input's bytes as they are (UTF-8)
    kOneByte,   // one input byte a character
    kUtf16,     // two input bytes a UTF-16 unit
    kVariable,  // found by encoding the text after it again (libxml2's way)
  };
  struct Segment {
    uint64_t utf8Start;
    uint64_t inputStart;
    Width width;
    std::string encoding;  // kVariable: the encoding to encode with
    uint64_t inputEnd = 0;  // kVariable: the end of the input it decoded
  };
  const char* data_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<char[]> converted_;
  std::vector<Segment> segments_;
  bool declaresEncoding_ = false;
  bool keepsDeclaration_ = true;
  std::unique_ptr<DecodeFailure> afterParse_;
  std::unique_ptr<DecodeFailure> conversionFault_;
  uint64_t declarationEnd_ = 0;
};

// Decodes the bytes of a document. kOk with `input` set; kFalse with
// `failure` set; kOutOfMemory.
Status DecodeDocument(const char* bytes, size_t size, DecodedInput& input,
                      DecodeFailure& failure) noexcept;

}  // namespace tvx::engine::native

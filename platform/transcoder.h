// Conversion between UTF-8 and the encodings the operating system knows
// (iconv on POSIX, code pages on Windows), for documents in encodings that
// the engine does not decode or encode itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tvx::platform {

class Transcoder {
 public:
  enum class Direction { kToUtf8, kFromUtf8 };
  enum class Result {
    kDone,        // all of the input converted
    kInvalid,     // the input holds a sequence the source encoding lacks
    kIncomplete,  // the input ends inside a sequence
    kNoMemory,
  };

  // Null when the system has no converter for `encoding` in that direction.
  static std::unique_ptr<Transcoder> Open(const char* encoding, Direction direction) noexcept;

  virtual ~Transcoder() = default;
  // Appends the conversion of [*in, *in + *size) to `out`, advancing *in and
  // *size past what it converted: on kInvalid and kIncomplete they point at
  // the sequence where it stopped. Stateful encodings keep their state from
  // one call to the next.
  virtual Result Convert(const char** in, size_t* size, std::string& out) noexcept = 0;
  // Appends what a stateful encoding needs to end its output (a shift back
  // to its initial state); nothing for the others.
  virtual Result Finish(std::string& out) noexcept = 0;
};

}  // namespace tvx::platform

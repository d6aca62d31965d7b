// Conversion between UTF-8 and the encodings the operating system knows
// (iconv, then ICU, on POSIX; code pages on Windows), for documents in
// encodings that the engine does not decode or encode itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tvx::platform {

class Transcoder {
 public:
  enum class Result {
    kDone,        // all of the input converted
    kInvalid,     // the input holds a sequence the source encoding lacks
    kIncomplete,  // the input ends inside a sequence
    kNoMemory,
  };
  // The converter library behind a transcoder.
  enum class Library { kIconv, kIcu, kCodePage };

  // A decoder (to UTF-8) and an encoder (from UTF-8) of one encoding.
  struct Pair {
    std::unique_ptr<Transcoder> decoder;
    std::unique_ptr<Transcoder> encoder;
  };

  // Both converters of `encoding`, from the first library that knows the
  // name in both directions: iconv (the name as given, then in capitals),
  // then ICU (whose names match without regard to case, '-', '_' and
  // leading zeros). Empty when none knows it (or memory is short).
  static Pair Open(const char* encoding) noexcept;

  virtual ~Transcoder() = default;
  virtual Library library() const noexcept = 0;
  // Appends the conversion of [*in, *in + *size) to `out`, advancing *in and
  // *size past what it converted: on kInvalid and kIncomplete they point
  // where it stopped (iconv: at the sequence; ICU: just past it). Stateful
  // encodings keep their state from one call to the next. `last` ends the
  // input: ICU then returns to its initial state, and reports a sequence
  // cut at the end as kIncomplete with nothing of what it held back (the
  // last stretch it converted) written; otherwise it keeps such a sequence
  // for the next call. iconv and code pages do not look at `last`.
  virtual Result Convert(const char** in, size_t* size, std::string& out, bool last) noexcept = 0;
  // Appends what a stateful encoding needs to end its output (a shift back
  // to its initial state); nothing for the others.
  virtual Result Finish(std::string& out) noexcept = 0;
};

}  // namespace tvx::platform

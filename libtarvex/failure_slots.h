// The calling thread's last load failure and last XPath failure, as
// TvxGetLastFailure reports them. Each attempt of a group (the exported
// load and selection functions) clears its slot first; the core notes the
// failure where it is found; a success leaves the slot clear (kind
// TVX_FAILURE_NONE).
#pragma once

#include <cstdint>
#include <string>

#include "libtarvex/engine/engine.h"

namespace tvx {

struct FailureSlot {
  uint32_t kind = 0;  // TVX_FAILURE_*
  int32_t code = 0;
  uint64_t line = 0;
  uint64_t column = 0;
  uint64_t offset = UINT64_MAX;
  std::u16string reason;
};

enum class FailureGroup { kLoad, kXPath };

FailureSlot& ThreadFailureSlot(FailureGroup group) noexcept;

void ClearFailure(FailureGroup group) noexcept;
// Replaces the slot's failure (no position).
void NoteFailure(FailureGroup group, uint32_t kind, int32_t code, const char16_t* reason) noexcept;
// A failed engine load. Without byteOffsets the text was not the caller's
// bytes (a UTF-16 conversion), so no offset is told.
void NoteLoadFailure(const engine::ParseError& error, bool byteOffsets) noexcept;
// A file that cannot be read (errno).
void NoteFileFailure(int error) noexcept;
// A combined image whose division failed: kind with the position where the
// SAX pass stopped (offset in bytes from the image's start).
void NoteImageFailure(uint32_t kind, const char16_t* reason, int32_t line, int32_t column,
                      uint64_t offset) noexcept;

// One attempt of a group: clears the slot on construction; Finish(false)
// leaves the failure noted inside (for XPath: the engine's, when nothing else
// was noted; TVX_FAILURE_OTHER when nothing is known), Finish(true) clears
// it. An attempt never finished counts as failed.
class FailureAttempt {
 public:
  explicit FailureAttempt(FailureGroup group) noexcept;
  ~FailureAttempt();
  FailureAttempt(const FailureAttempt&) = delete;
  FailureAttempt& operator=(const FailureAttempt&) = delete;
  void Finish(bool succeeded) noexcept;
  // The arguments were refused.
  void Refused() noexcept;

 private:
  FailureGroup group_;
  bool finished_ = false;
};

// Keeps a slot as it was across internal work that goes through an attempt
// of its group (a selection made on the caller's behalf).
class KeptFailure {
 public:
  explicit KeptFailure(FailureGroup group) noexcept;
  ~KeptFailure();
  KeptFailure(const KeptFailure&) = delete;
  KeptFailure& operator=(const KeptFailure&) = delete;
  // Leaves the slot as it is now.
  void Discard() noexcept { saved_ok_ = false; }

 private:
  FailureGroup group_;
  FailureSlot saved_;
  bool saved_ok_ = true;
};

}  // namespace tvx

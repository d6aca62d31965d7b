/*
 * Keeps two failure records per thread, one for loads and one for XPath, and fills them from
 * engine errors, errno values or reasons given by the caller. A FailureAttempt clears its slot at
 * the start, code inside it notes what went wrong, and Finish or the destructor settles the
 * outcome. The noting functions go through Fill, which wipes the position, so a line, column or
 * offset must be set after it. KeptFailure puts an earlier record back after nested work.
 */
#include "libtarvex/failure_slots.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "include/zyrkaltarvex.h"
#include "libtarvex/engine/evaluation.h"
#include "platform/utf.h"

namespace tvx {
namespace {

thread_local FailureSlot t_load;
thread_local FailureSlot t_xpath;

// A load can fail without the parser naming an error; kNone therefore becomes TVX_FAILURE_OTHER,
// not "no failure".
uint32_t KindOfParseError(engine::ParseErrorKind kind) noexcept {
  switch (kind) {
    case engine::ParseErrorKind::kEncoding: return TVX_FAILURE_ENCODING;
    case engine::ParseErrorKind::kTooLarge: return TVX_FAILURE_TOO_LARGE;
    case engine::ParseErrorKind::kFile: return TVX_FAILURE_IO;
    case engine::ParseErrorKind::kNotWellFormed: return TVX_FAILURE_NOT_WELL_FORMED;
    case engine::ParseErrorKind::kNone: break;
  }
  return TVX_FAILURE_OTHER;
}

uint32_t KindOfErrno(int error) noexcept {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return TVX_FAILURE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return TVX_FAILURE_ACCESS;
    case EFBIG:
      return TVX_FAILURE_TOO_LARGE;
    case ENOMEM:
      return TVX_FAILURE_NO_MEMORY;
    default:
      return TVX_FAILURE_IO;
  }
}

void Fill(FailureSlot& slot, uint32_t kind, int32_t code, const char16_t* reason) noexcept {
  slot.kind = kind;
  slot.code = code;
  slot.line = slot.column = 0;
  // The largest value means that no offset is known, since 0 is a real position.
  slot.offset = UINT64_MAX;
  try {
    slot.reason = reason != nullptr ? reason : u"";
  } catch (...) {
    // Without memory for the reason, the kind and code still stand, and no older reason is left
    // beside them.
    slot.reason.clear();
  }
}

void NoteEngineXPathFailure() noexcept {
  const engine::XPathFailure& why = engine::LastXPathFailure();
  if (!why.failed) {
    Fill(t_xpath, TVX_FAILURE_OTHER, 0, u"");
    return;
  }
  Fill(t_xpath, TVX_FAILURE_XPATH, why.code, why.reason.c_str());
  t_xpath.column = why.position;
}

}  // namespace

FailureSlot& ThreadFailureSlot(FailureGroup group) noexcept {
  return group == FailureGroup::kLoad ? t_load : t_xpath;
}

void ClearFailure(FailureGroup group) noexcept {
  FailureSlot& slot = ThreadFailureSlot(group);
  // A clear slot has every field clear: the common case costs one test.
  if (slot.kind != TVX_FAILURE_NONE) Fill(slot, TVX_FAILURE_NONE, 0, u"");
}

void NoteFailure(FailureGroup group, uint32_t kind, int32_t code, const char16_t* reason) noexcept {
  Fill(ThreadFailureSlot(group), kind, code, reason);
}

void NoteLoadFailure(const engine::ParseError& error, bool byteOffsets) noexcept {
  if (error.kind == engine::ParseErrorKind::kFile) {
    // The system's error number rides in the status's low word.
    const int number = static_cast<int>(static_cast<uint32_t>(error.errorCode) & 0xFFFFu);
    // The slot gets the bare errno rather than the status: a status ending in hexadecimal 0002
    // gives 2, which is ENOENT, and so TVX_FAILURE_NOT_FOUND.
    Fill(t_load, KindOfErrno(number), number, error.reason.c_str());
    return;
  }
  Fill(t_load, KindOfParseError(error.kind), error.errorCode, error.reason.c_str());
  // Values below 1 become 0, meaning unknown; a plain cast would turn -1 into a huge line number.
  t_load.line = error.line > 0 ? static_cast<uint64_t>(error.line) : 0;
  t_load.column = error.column > 0 ? static_cast<uint64_t>(error.column) : 0;
  t_load.offset = byteOffsets ? error.offset : UINT64_MAX;
}

void NoteFileFailure(int error) noexcept {
  try {
    // Building the text can throw, and the handler then records the same kind and code without it.
    const std::u16string reason =
        platform::Utf8ToUtf16(std::string("The file cannot be read: ") + std::strerror(error) + ".");
    Fill(t_load, KindOfErrno(error), error, reason.c_str());
  } catch (...) {
    Fill(t_load, KindOfErrno(error), error, u"");
  }
}

void NoteImageFailure(uint32_t kind, const char16_t* reason, int32_t line, int32_t column,
                      uint64_t offset) noexcept {
  Fill(t_load, kind, 0, reason);
  t_load.line = line > 0 ? static_cast<uint64_t>(line) : 0;
  t_load.column = column > 0 ? static_cast<uint64_t>(column) : 0;
  t_load.offset = offset;
}

FailureAttempt::FailureAttempt(FailureGroup group) noexcept : group_(group) {
  ClearFailure(group);
  // The engine clears its own at each selection; an attempt that fails
  // before one must not find an earlier failure there.
  if (group == FailureGroup::kXPath) engine::ClearLastXPathFailure();
}

FailureAttempt::~FailureAttempt() {
  // An early return or a forgotten Finish thus counts as a failure.
  if (!finished_) Finish(false);
}

void FailureAttempt::Finish(bool succeeded) noexcept {
  finished_ = true;
  FailureSlot& slot = ThreadFailureSlot(group_);
  if (succeeded) {
    // Success also wipes a failure noted on the way, for instance by a first try that was then
    // replaced by another.
    ClearFailure(group_);
  } else if (slot.kind == TVX_FAILURE_NONE) {
    // Reached only when nothing was noted inside, so a more exact failure is never overwritten by
    // the general one.
    if (group_ == FailureGroup::kXPath) {
      NoteEngineXPathFailure();
    } else {
      Fill(slot, TVX_FAILURE_OTHER, 0, u"");
    }
  }
}

void FailureAttempt::Refused() noexcept {
  NoteFailure(group_, TVX_FAILURE_ARGUMENT, 0, u"The arguments were refused.");
  finished_ = true;
}

// Construct it before the nested attempt: locals are destroyed in reverse order, so the restore
// then comes after the attempt's last write.
KeptFailure::KeptFailure(FailureGroup group) noexcept : group_(group) {
  try {
    saved_ = ThreadFailureSlot(group);
  } catch (...) {
    // With no copy to restore, the destructor leaves the slot alone instead of wiping it.
    saved_ok_ = false;
  }
}

KeptFailure::~KeptFailure() {
  // Swapping moves the strings, so the restore needs no memory. The slot is looked up for the
  // current thread, so the object must die on the thread that made it.
  if (saved_ok_) std::swap(ThreadFailureSlot(group_), saved_);
}

}  // namespace tvx

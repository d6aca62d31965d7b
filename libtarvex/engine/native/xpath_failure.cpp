/*
 * Keeps one failure record for each thread, which the engine's code resets or fills and callers
 * read through LastXPathFailure.
 */
#include "libtarvex/engine/native/xpath_failure.h"

#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/native/xpath_errors.h"
#include "libtarvex/engine/xpath_failure_record.h"

namespace tvx::engine::native {
namespace {
thread_local XPathFailure t_lastFailure;
}  // namespace

const XPathFailure& LastXPathFailure() noexcept { return t_lastFailure; }
void ClearLastXPathFailure() noexcept { xpath::ClearFailure(); }

namespace xpath {

void ClearFailure() noexcept { ResetXPathFailure(t_lastFailure); }

void NoteFailure(const char16_t* reason) noexcept { SetXPathFailure(t_lastFailure, reason); }

// The code comes from `error` and the text from `messageError`, so the two may differ.
void NoteError(int32_t error, int32_t messageError, uint64_t position) noexcept {
  ClearFailure();
  t_lastFailure.failed = true;
  t_lastFailure.code = static_cast<int32_t>(kParseErrorBase + static_cast<uint32_t>(ErrorNumber(error)));
  t_lastFailure.position = position;
  try {
    // The messages are ASCII.
    for (const char* m = ErrorMessage(messageError); *m != '\0'; ++m) {
      // Appending may run out of memory; the exception ends here, with code and position already
      // set and the reason cut short.
      t_lastFailure.reason += static_cast<char16_t>(*m);
    }
  } catch (...) {
  }
}

}  // namespace xpath
}  // namespace tvx::engine::native

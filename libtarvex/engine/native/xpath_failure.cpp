#include "libtarvex/engine/native/xpath_failure.h"

#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/native/xpath_errors.h"

namespace tvx::engine::native {
namespace {
thread_local XPathFailure t_lastFailure;
}  // namespace

const XPathFailure& LastXPathFailure() noexcept { return t_lastFailure; }
void ClearLastXPathFailure() noexcept { xpath::ClearFailure(); }

namespace xpath {

void ClearFailure() noexcept {
  if (!t_lastFailure.failed) return;  // already clear
  t_lastFailure.failed = false;
  t_lastFailure.reason.clear();
  t_lastFailure.code = 0;
  t_lastFailure.position = 0;
}

void NoteFailure(const char16_t* reason) noexcept {
  ClearFailure();
  t_lastFailure.failed = true;
  try {
    t_lastFailure.reason = reason;
  } catch (...) {
  }
}

void NoteError(int32_t error, int32_t messageError, uint64_t position) noexcept {
  ClearFailure();
  t_lastFailure.failed = true;
  t_lastFailure.code = static_cast<int32_t>(kParseErrorBase + static_cast<uint32_t>(ErrorNumber(error)));
  t_lastFailure.position = position;
  try {
    // The messages are ASCII.
    for (const char* m = ErrorMessage(messageError); *m != '\0'; ++m) {
      t_lastFailure.reason += static_cast<char16_t>(*m);
    }
  } catch (...) {
  }
}

}  // namespace xpath
}  // namespace tvx::engine::native

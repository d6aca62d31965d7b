/*
 * Clears and fills an XPath failure record that the caller owns.
 */
#include "libtarvex/engine/xpath_failure_record.h"

namespace tvx::engine {

void ResetXPathFailure(XPathFailure& failure) noexcept {
  if (!failure.failed) return;  // already clear
  failure.failed = false;
  failure.reason.clear();
  failure.code = 0;
  failure.position = 0;
}

void SetXPathFailure(XPathFailure& failure, const char16_t* reason) noexcept {
  ResetXPathFailure(failure);
  failure.failed = true;
  // Copying the reason can run out of memory; the record still says that it failed.
  try {
    failure.reason = reason;
  } catch (...) {
  }
}

}  // namespace tvx::engine

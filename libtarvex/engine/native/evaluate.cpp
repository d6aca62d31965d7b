// Placeholder until the native XPath lands.
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {

const XPathFailure& LastXPathFailure() noexcept {
  static thread_local XPathFailure failure;
  return failure;
}
void ClearLastXPathFailure() noexcept {}
Status Evaluate(Document*, Node*, const char16_t*, const char16_t*, XPathValue&) noexcept {
  return kFail;
}

}  // namespace tvx::engine::native

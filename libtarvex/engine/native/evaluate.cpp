// Placeholder until the DOM layer lands: Evaluate needs its node objects.
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {

Status Evaluate(Document*, Node*, const char16_t*, const char16_t*, XPathValue&) noexcept {
  return kFail;
}

}  // namespace tvx::engine::native

#include "libtarvex/engine/engine.h"

namespace tvx::engine {

// Placeholder until the libxml2-backed document lands.
Status Document::Create(Ref<Document>& document) noexcept {
  document.reset();
  return kFail;
}

}  // namespace tvx::engine

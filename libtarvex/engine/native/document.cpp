// Placeholder until the native document lands.
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {

Status CreateDocument(Ref<Document>& document) noexcept {
  document.reset();
  return kFail;
}
OrphanStats GetOrphanStats(Document&) noexcept { return {}; }
Status Navigate(Node*, Step, Ref<Node>& found) noexcept {
  found.reset();
  return kFail;
}

}  // namespace tvx::engine::native

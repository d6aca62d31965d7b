// Placeholders for the pieces of the engine still being written: each goes
// when its piece lands.
#include "libtarvex/engine/native/xpath_select.h"

namespace tvx::engine::native {

Status SelectNodeSet(DomTree&, TNode*, const char16_t*,
                     std::shared_ptr<const std::vector<TNode*>>&) noexcept {
  return kFail;
}

}  // namespace tvx::engine::native

// Placeholders for the pieces of the engine still being written: each goes
// when its piece lands.
#include "libtarvex/engine/native/parser.h"
#include "libtarvex/engine/native/xpath_select.h"

namespace tvx::engine::native {

bool ParseDocument(ParseContext& ctx, char*, Tree&, TNode*, const ParseOptions&,
                   ParseOutcome&) noexcept {
  return ctx.Fail(1, "The native parser is not built yet.");
}

Status SelectNodeSet(DomTree&, TNode*, const char16_t*,
                     std::shared_ptr<const std::vector<TNode*>>&) noexcept {
  return kFail;
}

}  // namespace tvx::engine::native

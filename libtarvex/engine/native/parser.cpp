/*
 * Runs one DocumentParser over the context with no element sink; the outcome is filled only after
 * a successful run, and rootEnd keeps its default without a root end.
 */
#include "libtarvex/engine/native/parser.h"

#include "libtarvex/engine/native/document_parser.h"

namespace tvx::engine::native {

bool ParseDocument(ParseContext& ctx, Tree& tree, TNode* document,
                   const ParseOptions& options, ParseOutcome& outcome) noexcept {
  DocumentParser parser(ctx, &tree, document, nullptr, options);
  if (!parser.Run()) return false;
  if (parser.RootEnd() != nullptr) outcome.rootEnd = ctx.PositionOf(parser.RootEnd());
  outcome.hasDeclaration = parser.HasDeclaration();
  return true;
}

}  // namespace tvx::engine::native

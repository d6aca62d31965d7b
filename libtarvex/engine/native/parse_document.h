// The parser's entry point for the document loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native {

struct ParseSettings {
  bool keepBlanks = false;  // keep text nodes of white space only (SetKeepBlanks)
};

struct ParseOutcome {
  ParseError error;  // why the parse failed
  // Where the root element's end tag ends (RootEndPosition), 0 when not known.
  int32_t rootEndLine = 0;
  int32_t rootEndColumn = 0;
};

// Parses the UTF-8 text `text` (size bytes, a buffer of tree.NewInput, so
// followed by Tree::kInputPadding zero bytes; nodes may point into it and
// the parser may write into it) into the empty document node of `tree`,
// whatever encoding a declaration names. kOk when the document is well
// formed; kFalse with outcome.error on a parse error; kOutOfMemory. The
// tree is thrown away after anything but kOk.
Status ParseDocument(Tree& tree, char* text, size_t size, const ParseSettings& settings,
                     ParseOutcome& outcome) noexcept;

}  // namespace tvx::engine::native

// The one element depth limit (kMaxElementDepth) as loads, the SAX reader
// and tree edits apply it.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>

namespace tvx::engine::detail {

// The reason a parse gives for an element below the limit.
extern const char kTooDeepMessage[];

// Raises libxml2's own nesting limit (256 unless XML_PARSE_HUGE, which would
// lift its text, name and entity limits as well) to kMaxElementDepth for the
// process, so that the engine's checks below are the ones that apply. Called
// once, before the first parse.
void RaiseParserDepthLimit() noexcept;

// True in a start-element callback of `ctxt` when the element starting is
// below the limit (the parser counts the open elements around it).
bool StartsTooDeep(const xmlParserCtxt* ctxt) noexcept;

// Element levels from `node` up to its top, `node` included when it is an
// element.
int32_t ElementLevel(const xmlNode* node) noexcept;

// Element levels of the subtree at `root` (1 for an element without element
// children, 0 for other nodes); the count stops once it passes `atMost`.
int32_t SubtreeElementLevels(const xmlNode* root, int32_t atMost) noexcept;

}  // namespace tvx::engine::detail

// Questions about any node that the extension functions answer without a
// record for the ordinary outcome: its kind, its XPath name and string-value,
// and the node one step away. Each returns code 0, or 1 after an engine
// failure with its record (unit "libtarvex/node_inspection").
#pragma once

#include <cstdint>
#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/navigation.h"

namespace tvx {

// The kind as the header numbers it (TVX_NODE_*).
uint32_t InspectNodeKind(engine::Node* node, uint32_t& kind) noexcept;
// name(): an element's or attribute's qualified name, a processing
// instruction's target, "" for other kinds.
uint32_t InspectNodeName(engine::Node* node, std::u16string& name) noexcept;
// string(): descendant text of an element or the document, the value of
// anything else.
uint32_t InspectNodeString(engine::Node* node, std::u16string& text) noexcept;
// The node one step away; an empty Ref with code 0 when there is none.
uint32_t InspectRelative(engine::Node* node, engine::Step step,
                         engine::Ref<engine::Node>& found) noexcept;

}  // namespace tvx

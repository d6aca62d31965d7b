// The SelectionNamespaces property with libxml2's name check.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "libtarvex/engine/libxml2/xml_text.h"
#include "libtarvex/engine/selection_namespaces.h"

namespace tvx::engine::detail {

// engine::ParseSelectionNamespaces with libxml2's NCName check.
inline bool ParseSelectionNamespaces(const char16_t* text,
                                     std::vector<std::pair<std::string, std::string>>& out) {
  return engine::ParseSelectionNamespaces(text, out, [](const std::string& name) { return IsNCName(name); });
}

}  // namespace tvx::engine::detail

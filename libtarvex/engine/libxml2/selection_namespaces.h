// The SelectionNamespaces property: space-separated declarations
// xmlns:p='uri' (or "uri") that give XPath expressions their prefixes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tvx::engine::detail {

// Parses the declarations in one pass, in time linear in the text's length
// (which kMaxSelectionNamespacesLength bounds). A prefix declared again
// takes the later URI. A default declaration xmlns='uri' is accepted and
// has no effect: XPath names without a prefix are in no namespace. False
// when malformed or too long; `out` then stays as it was. Throws
// std::bad_alloc.
bool ParseSelectionNamespaces(const char16_t* text,
                              std::vector<std::pair<std::string, std::string>>& out);

}  // namespace tvx::engine::detail

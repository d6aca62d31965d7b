// The SelectionNamespaces property: space-separated declarations
// xmlns:p='uri' (or "uri") that give XPath expressions their prefixes.
// Shared by both engines, each with its own name check.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libtarvex/engine/engine.h"

namespace tvx::engine {

// Parses the declarations in one pass, in time linear in the text's length
// (which kMaxSelectionNamespacesLength bounds). A prefix declared again
// takes the later URI. A default declaration xmlns='uri' is accepted and
// has no effect: XPath names without a prefix are in no namespace. False
// when malformed (a prefix that isNCName refuses among it) or too long;
// `out` then stays as it was. Throws std::bad_alloc.
bool ParseSelectionNamespaces(const char16_t* text,
                              std::vector<std::pair<std::string, std::string>>& out,
                              bool (*isNCName)(const std::string& name));

// Document::SetProperty: "SelectionLanguage" (only "XPath") and
// "SelectionNamespaces" (parsed into `namespaces`, `generation` then
// increased). kFail for other names and for values refused; kInvalidArg
// for a null name. Throws std::bad_alloc.
Status SetSelectionProperty(const char16_t* name, const char16_t* value,
                            bool (*isNCName)(const std::string& name),
                            std::vector<std::pair<std::string, std::string>>& namespaces,
                            uint64_t& generation);

}  // namespace tvx::engine

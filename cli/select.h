// Node selection by XPath for xpath, get and set.
#pragma once

#include <string>

#include <zyrkaltarvex.hpp>

#include "input.h"

namespace tarvex_tool {

// Evaluates the expression from the document node. Stops with
// kExitNothingSelected when nothing is selected and kExitUsage when the
// expression is not valid.
zyrkaltarvex::NodeList SelectOrFail(const zyrkaltarvex::Document& doc, const std::string& xpath);

// The same, with namespace prefixes declared ("xmlns:p='uri' ..."): the
// selection runs through the traverser API, and each selected node is found
// again in `doc` (loaded from the same XML text) by its position.
zyrkaltarvex::NodeList SelectWithNamespaces(const Input& input, const std::string& xpath,
                                            const std::string& namespaces);

}  // namespace tarvex_tool

// XPath evaluation for xpath, get and set.
#pragma once

#include <string>
#include <vector>

#include <zyrkaltarvex.hpp>

#include "cli.h"
#include "library.h"

namespace tarvex_tool {

// Evaluates the expression from the document node, with the prefixes that
// --ns declares. Stops with kExitUsage when the expression is not valid.
XPathResult EvaluateArgs(const zyrkaltarvex::Document& doc, const std::string& xpath, const Args& args);

// The nodes of a node-set result. Stops with kExitNothingSelected when there
// are none.
std::vector<zyrkaltarvex::Node> SelectedNodes(const XPathResult& result, const std::string& xpath);

}  // namespace tarvex_tool

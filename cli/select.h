// XPath evaluation for xpath, get and set.
#pragma once

#include <string>

#include <zyrkaltarvex.hpp>

#include "cli.h"
#include "library.h"

namespace tarvex_tool {

// Evaluates the expression from the document node, with the prefixes that
// --ns declares. Stops with kExitUsage when the expression is not valid.
XPathResult EvaluateArgs(const zyrkaltarvex::Document& doc, const std::string& xpath, const Args& args);

// Calls `each` with every node of a node-set result, in document order, one
// handle at a time. Stops with kExitNothingSelected when there are none.
template <class Each>
void ForEachSelected(const XPathResult& result, const std::string& xpath, Each each) {
  const uint64_t count = NodeCount(result);
  if (count == 0) Fail(kExitNothingSelected, "nothing selected by " + xpath);
  for (uint64_t i = 0; i < count; ++i) each(NodeAt(result, i));
}

}  // namespace tarvex_tool

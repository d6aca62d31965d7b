// Loads one input with both engines (the libxml2 engine, the reference, and
// the native engine) and lists where they differ: the load's verdict and
// error, the tree (kinds, names, namespace URIs, values, attributes, CDATA
// boundaries), the serialization bytes, a few XPath results and the SAX
// reader's events. Used by the differential test, its driver and the
// differential fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::differential {

struct Difference {
  std::string category;  // what differs, e.g. "load: error code"
  std::string detail;    // both sides, and where
  // A known deviation of the native engine, where it follows XPath 1.0 or
  // the engine contract and the libxml2 engine does not: listed, not a fault.
  bool accepted = false;
};

struct ComparisonLimits {
  // Nodes whose namespace URIs are compared through XPath (each costs an
  // evaluation on both engines); the tree beyond is compared without them.
  uint64_t namespaceChecks = 20000;
};

// Every difference of the two engines over `bytes` read as a file's bytes
// (LoadBytes), then as a white-space-keeping load, then through the SAX
// reader. Stops comparing a tree at its first difference.
std::vector<Difference> CompareEngines(std::string_view bytes, const ComparisonLimits& limits = {});

// The XPath expressions that CompareEngines evaluates with both engines on
// every document it loads, and malformed ones whose failure must agree.
const std::vector<std::u16string>& ComparedExpressions();
const std::vector<std::u16string>& MalformedExpressions();

// Difference of the XPath failures of a malformed expression, if any (no
// document needed beyond an empty one).
std::vector<Difference> CompareXPathFailure(const std::u16string& expression);

}  // namespace tvx::differential

#include "select.h"

namespace tarvex_tool {

XPathResult EvaluateArgs(const zyrkaltarvex::Document& doc, const std::string& xpath, const Args& args) {
  return Evaluate(doc, xpath, args.value("--ns").value_or(""));
}

std::vector<zyrkaltarvex::Node> SelectedNodes(const XPathResult& result, const std::string& xpath) {
  const uint64_t count = NodeCount(result);
  if (count == 0) Fail(kExitNothingSelected, "nothing selected by " + xpath);
  std::vector<zyrkaltarvex::Node> nodes;
  nodes.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) nodes.push_back(NodeAt(result, i));
  return nodes;
}

}  // namespace tarvex_tool

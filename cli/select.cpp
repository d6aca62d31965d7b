/*
 * Hands Evaluate the --ns value, or an empty string without one.
 */
#include "select.h"

namespace tarvex_tool {

XPathResult EvaluateArgs(const zyrkaltarvex::Document& doc, const std::string& xpath, const Args& args) {
  return Evaluate(doc, xpath, args.value("--ns").value_or(""));
}

}  // namespace tarvex_tool

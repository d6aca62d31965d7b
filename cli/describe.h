// What the tool prints about a node: its kind, name and value.
#pragma once

#include <string>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

enum class Kind { Element, Attribute, Text, CData, Comment, ProcessingInstruction, Document };

struct NodeSummary {
  Kind kind = Kind::Element;
  std::string name;   // qualified name, or the DOM name ("#text", ...)
  std::string value;  // element: its first text or CDATA child; others: their own value
};

NodeSummary Describe(const zyrkaltarvex::Node& node);
const char* KindName(Kind kind) noexcept;
// One line: backslash, tab, CR, LF and other control characters escaped.
std::string Escape(const std::string& text);

}  // namespace tarvex_tool

// XPath values, their conversions and the string-values of nodes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native::xpath {

// Flag of the namespace nodes that an evaluation makes for the namespace
// axis (never nodes of a tree): `parent` is the element, `spare` the place
// among its namespace nodes.
inline constexpr uint8_t kAxisNamespaceNode = 0x80;

using NodeSet = std::vector<TNode*>;

// The prefix that a namespace declaration or namespace node binds, "" for
// the default namespace (whether its name is "xmlns" or empty).
inline std::string_view DeclaredPrefix(const TNode* n) noexcept {
  if (n->name() == nullptr) return {};
  if (n->name()->prefix.empty() && n->name()->local.view() == "xmlns") return {};
  return n->name()->local.view();
}

struct Value {
  enum class Type : uint8_t { kNodeSet, kBoolean, kNumber, kString };
  Type type = Type::kNodeSet;
  bool boolean = false;
  double number = 0;
  std::string string;
  NodeSet nodes;  // in document order, each node once

  static Value Of(bool b) {
    Value v;
    v.type = Type::kBoolean;
    v.boolean = b;
    return v;
  }
  static Value Of(double n) {
    Value v;
    v.type = Type::kNumber;
    v.number = n;
    return v;
  }
  static Value Of(std::string s) {
    Value v;
    v.type = Type::kString;
    v.string = std::move(s);
    return v;
  }
  static Value Of(NodeSet nodes) {
    Value v;
    v.nodes = std::move(nodes);
    return v;
  }
};

// XPath 1.0's number-to-string: no exponent, as many digits as tell the
// number apart from every other double, "NaN", "Infinity", "-Infinity".
std::string FormatNumber(double n);
// XPath 1.0's string-to-number: optional white space, an optional '-',
// digits with an optional '.', optional white space; anything else is NaN.
double ParseNumber(std::string_view s) noexcept;

// The string-value of a node: the text of an element's or document's text
// and CDATA descendants, an attribute's value, a namespace node's URI.
void AppendStringValue(const TNode* node, std::string& out);
std::string StringValue(const TNode* node);

bool ToBoolean(const Value& v) noexcept;
double ToNumber(const Value& v);
std::string ToString(const Value& v);

}  // namespace tvx::engine::native::xpath

#include "describe.h"

#include <cstdio>

#include "cli.h"
#include "utf8.h"

namespace tarvex_tool {

const char* KindName(Kind kind) noexcept {
  switch (kind) {
    case Kind::Element: return "element";
    case Kind::Attribute: return "attribute";
    case Kind::Text: return "text";
    case Kind::CData: return "cdata";
    case Kind::Comment: return "comment";
    case Kind::ProcessingInstruction: return "pi";
    case Kind::Document: return "document";
  }
  return "node";
}

NodeSummary Describe(const zyrkaltarvex::Node& node) {
  NodeSummary s;
  auto name = node.name();
  if (!name) Fail(kExitFailed, "cannot read a node's name (code " + std::to_string(name.code()) + ")");
  s.name = ToUtf8(name.value());
  // The DOM names of the unnamed node kinds.
  static const struct { const char* name; Kind kind; } kUnnamed[] = {
      {"#text", Kind::Text}, {"#cdata-section", Kind::CData}, {"#comment", Kind::Comment},
      {"#document", Kind::Document}};
  for (const auto& u : kUnnamed) {
    if (s.name != u.name) continue;
    s.kind = u.kind;
    if (u.kind != Kind::Document) s.value = ToUtf8(node.nodeValue().value());
    return s;
  }
  // Named nodes: an element has no node value; an attribute, unlike a
  // processing instruction, has no parent.
  auto own = node.nodeValue();
  if (!own) {
    s.kind = Kind::Element;
    s.value = ToUtf8(node.value().value());
  } else {
    s.kind = node.parent() ? Kind::ProcessingInstruction : Kind::Attribute;
    s.value = ToUtf8(own.value());
  }
  return s;
}

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace tarvex_tool

/*
 * Turns a library node into the kind, name and value the tool prints, and makes text fit on one
 * line. Describe looks the library's node type up in a table and stops the command on a type the
 * table lacks. Escape is separate: Describe returns its strings unescaped.
 */
#include "describe.h"

#include <cstdio>

#include "cli.h"
#include "library.h"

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
  // Reached only by a value outside the enumerators.
  return "node";
}

NodeSummary Describe(const zyrkaltarvex::Node& node) {
  static const struct { uint32_t library; Kind kind; const char* name; } kKinds[] = {
      {TVX_NODE_ELEMENT, Kind::Element, nullptr},
      {TVX_NODE_ATTRIBUTE, Kind::Attribute, nullptr},
      {TVX_NODE_TEXT, Kind::Text, "#text"},
      {TVX_NODE_CDATA, Kind::CData, "#cdata-section"},
      {TVX_NODE_COMMENT, Kind::Comment, "#comment"},
      {TVX_NODE_PROCESSING_INSTRUCTION, Kind::ProcessingInstruction, nullptr},
      {TVX_NODE_DOCUMENT, Kind::Document, "#document"}};
  const uint32_t kind = KindOf(node);
  for (const auto& k : kKinds) {
    if (k.library != kind) continue;
    NodeSummary s;
    s.kind = k.kind;
    // A null name in the table means the node has its own, which is read from the node.
    s.name = k.name ? k.name : NodeName(node);
    if (k.kind != Kind::Document) s.value = NodeValue(node);
    return s;
  }
  // kind is the library's number here, so this calls the KindName for numbers, not the one above.
  Fail(kExitFailed, std::string("cannot describe a selected ") + KindName(kind) + " node");
}

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so UTF-8 bytes from 0x80 up are not taken for negative values below 0x20; they pass
  // through unchanged.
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

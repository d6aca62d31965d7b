#include "image_text.h"

#include <strings.h>

#include <string>
#include <utility>

#include "cli.h"
#include "library.h"

namespace tarvex_tool {

using zyrkaltarvex::Document;
using zyrkaltarvex::Node;
using zyrkaltarvex::Relation;

namespace {

// Where the value of the pseudo-attribute encoding stands in `text` (the
// declaration's data, or a text that starts with the declaration): [begin,
// end), begin == end when there is none.
std::pair<size_t, size_t> EncodingValue(const std::string& text) {
  const size_t close = text.find("?>");
  size_t at = text.find("encoding");
  if (at == std::string::npos || at > close) return {0, 0};
  at = text.find_first_not_of(" \t\r\n=", at + 8);
  if (at == std::string::npos || at > close || (text[at] != '"' && text[at] != '\'')) return {0, 0};
  const size_t end = text.find(text[at], at + 1);
  if (end == std::string::npos || end > close) return {0, 0};
  return {at + 1, end};
}

Node Step(const Node& from, Relation relation, const char* what) {
  auto to = from.relative(relation);
  if (!to || !to.value()) Fail(kExitFailed, std::string("cannot read the ") + what + " (code " + std::to_string(to.code()) + ")");
  return std::move(to.value());
}

}  // namespace

std::optional<Document> Utf8Copy(const Document& doc) {
  auto root = doc.root();
  if (!root) Fail(kExitFailed, "cannot read the root element (code " + std::to_string(root.code()) + ")");
  const Node top = Step(root.value(), Relation::Parent, "document node");
  // The declaration is the document's first child, a processing instruction xml.
  const Node first = Step(top, Relation::FirstChild, "document's first node");
  if (KindOf(first) != TVX_NODE_PROCESSING_INSTRUCTION || NodeName(first) != "xml") return std::nullopt;
  const std::string data = NodeString(first);
  const auto [b, e] = EncodingValue(data);
  const std::string name = data.substr(b, e - b);
  if (name.empty() || ::strcasecmp(name.c_str(), "utf-8") == 0 || ::strcasecmp(name.c_str(), "utf8") == 0)
    return std::nullopt;
  std::string text = NodeXml(top);  // UTF-8, starting with the declaration
  const auto [begin, end] = EncodingValue(text);
  if (begin == end) Fail(kExitFailed, "cannot find the encoding in the XML declaration");
  text.replace(begin, end - begin, "utf-8");
  uint32_t code = RC_FAILED;
  Document converted(TvxLoadBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, &code));
  if (!converted)
    Fail(kExitFailed, "cannot convert the XML text from " + name + " to UTF-8 (code " + std::to_string(code) + ")");
  return converted;
}

}  // namespace tarvex_tool

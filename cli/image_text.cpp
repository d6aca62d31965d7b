#include "image_text.h"

#include <strings.h>

#include <string>
#include <utility>

#include "cli.h"
#include "library.h"
#include "root_name.h"
#include "text_form.h"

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

Node DocumentNode(const Document& doc) {
  auto root = doc.root();
  if (!root) Fail(kExitFailed, "cannot read the root element (code " + std::to_string(root.code()) + ")");
  return Step(root.value(), Relation::Parent, "document node");
}

// The encoding the declaration names, "" when there is no declaration or it
// names none. The declaration is the document's first child, a processing
// instruction xml.
std::string DeclaredEncoding(const Node& top) {
  const Node first = Step(top, Relation::FirstChild, "document's first node");
  if (KindOf(first) != TVX_NODE_PROCESSING_INSTRUCTION || NodeName(first) != "xml") return "";
  const std::string data = NodeString(first);
  const auto [begin, end] = EncodingValue(data);
  return data.substr(begin, end - begin);
}

bool NamesUtf8(const std::string& name) {
  return name.empty() || ::strcasecmp(name.c_str(), "utf-8") == 0 || ::strcasecmp(name.c_str(), "utf8") == 0;
}

// `text` (UTF-8, starting with the declaration) with the declaration naming `name`.
std::string Renamed(std::string text, const char* name) {
  const auto [begin, end] = EncodingValue(text);
  if (begin == end) Fail(kExitFailed, "cannot find the encoding in the XML declaration");
  return text.replace(begin, end - begin, name);
}

}  // namespace

std::optional<std::string> Utf8Text(const Document& doc, const char* utf8Name) {
  const zyrkaltarvex::Bytes text = Serialize(doc, TVX_SAVE_LF);
  const Node top = DocumentNode(doc);
  if (NamesUtf8(DeclaredEncoding(top))) return std::string(text.begin(), text.end());
  if (std::optional<std::string> utf8 = Utf16AsUtf8(text)) return Renamed(std::move(*utf8), utf8Name);
  if (ScanProlog(text).documentType) return std::nullopt;
  return Renamed(NodeXml(top), utf8Name);
}

std::optional<Document> Utf8Copy(const Document& doc) {
  const std::string name = DeclaredEncoding(DocumentNode(doc));
  if (NamesUtf8(name)) return std::nullopt;
  const std::optional<std::string> text = Utf8Text(doc, "utf-8");
  if (!text)
    Fail(kExitBadInput, "the XML text declares the encoding " + name +
                            " and has a document type declaration, which the tool cannot carry into an "
                            "image's UTF-8 text: convert the file to UTF-8 first");
  uint32_t code = RC_FAILED;
  Document converted(TvxLoadBytes(reinterpret_cast<const uint8_t*>(text->data()), text->size(), 0, &code));
  if (!converted)
    Fail(kExitFailed, "cannot convert the XML text from " + name + " to UTF-8 (code " + std::to_string(code) + ")");
  return converted;
}

}  // namespace tarvex_tool

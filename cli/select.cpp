#include "select.h"

#include "cli.h"
#include "io.h"
#include "utf8.h"

namespace tarvex_tool {

using zyrkaltarvex::Node;
using zyrkaltarvex::NodeList;
using zyrkaltarvex::String;
using zyrkaltarvex::Traverser;

namespace {

[[noreturn]] void FailSelection(zyrkaltarvex::Code code, const std::string& xpath) {
  if (code == RC_NO_MATCH || code == XPERR_NONE) Fail(kExitNothingSelected, "nothing selected by " + xpath);
  Fail(kExitUsage, "invalid XPath expression " + xpath + " (code " + std::to_string(code) + ")");
}

uint64_t Count(const Traverser& t, const char* xpath) {
  auto list = t.select(*FromUtf8(xpath));
  return list ? list->size() : 0;
}

bool Matches(const Traverser& t, const char* xpath) { return Count(t, xpath) != 0; }

std::string NameOf(const Traverser& t) {
  auto info = t.read();
  if (!info || !info.value()->pName) Fail(kExitFailed, "cannot read a selected node");
  return ToUtf8(String(info.value()->pName));
}

// A namespace-free path that selects exactly this node: its position among
// its parent's child nodes at every level, and an attribute by its name.
std::string PathOf(const Traverser& t) {
  const std::string name = NameOf(t);
  if (name == "#document") return "/";
  const bool attribute = name[0] != '#' && !Matches(t, "self::*") && !Matches(t, "self::processing-instruction()");
  std::string path;
  auto ancestors = t.select(*FromUtf8("ancestor::node()"));
  if (ancestors) {
    bool first = true;  // the document node
    for (Traverser a : ancestors.value()) {
      if (!first) path += "/node()[" + std::to_string(Count(a, "preceding-sibling::node()") + 1) + "]";
      first = false;
    }
  }
  if (attribute) return path + "/@*[name()='" + name + "']";
  return path + "/node()[" + std::to_string(Count(t, "preceding-sibling::node()") + 1) + "]";
}

}  // namespace

NodeList SelectOrFail(const zyrkaltarvex::Document& doc, const std::string& xpath) {
  auto nodes = doc.select(Arg16(xpath, "XPATH"));
  if (!nodes) FailSelection(nodes.code(), xpath);
  return std::move(nodes.value());
}

NodeList SelectWithNamespaces(const Input& input, const std::string& xpath, const std::string& namespaces) {
  const String expr = Arg16(xpath, "XPATH");
  const String decls = Arg16(namespaces, "--ns");
  // Both documents load the XML part from one file, so that their trees agree.
  const TempFile file(zyrkaltarvex::Bytes(input.raw.begin(), input.raw.begin() + static_cast<std::ptrdiff_t>(input.xmlSize)),
                      ".xml");
  const String path = *FromUtf8(file.path());
  auto xp = zyrkaltarvex::XpDocument::open(path);
  auto flat = zyrkaltarvex::Document::fromFile(path);
  if (!xp || !flat) Fail(kExitFailed, "cannot load the document for the selection");
  auto selected = xp->root().select(expr, &decls);
  if (!selected) FailSelection(selected.code(), xpath);
  if (selected->empty()) FailSelection(RC_NO_MATCH, xpath);
  NodeList nodes;
  for (Traverser t : selected.value()) {
    auto found = flat->select(*FromUtf8(PathOf(t)));
    if (!found || found->size() != 1) Fail(kExitFailed, "cannot locate a selected node");
    nodes.push_back(std::move(found.value()[0]));
  }
  // The nodes belong to `flat`, which goes now; node handles stay valid.
  return nodes;
}

}  // namespace tarvex_tool

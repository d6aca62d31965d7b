// tarvex xpath, get and set.
#include "commands.h"
#include "describe.h"
#include "input.h"
#include "io.h"
#include "select.h"
#include "utf8.h"

namespace tarvex_tool {

using zyrkaltarvex::Node;

int RunXPath(const Args& args) {
  args.expect(2, 2);
  const Input in = Load(args.positional()[0]);
  const std::string& xpath = args.positional()[1];
  const auto ns = args.value("--ns");
  const zyrkaltarvex::NodeList nodes = ns ? SelectWithNamespaces(in, xpath, *ns) : SelectOrFail(in.doc, xpath);
  std::string out;
  for (const Node& node : nodes) {
    const NodeSummary s = Describe(node);
    out += std::string(KindName(s.kind)) + "\t" + Escape(s.name) + "\t" + Escape(s.value) + "\n";
  }
  out += "count: " + std::to_string(nodes.size()) + "\n";
  Out(out);
  return kExitOk;
}

int RunGet(const Args& args) {
  args.expect(2, 2);
  const Input in = Load(args.positional()[0]);
  std::string out;
  for (const Node& node : SelectOrFail(in.doc, args.positional()[1])) out += Describe(node).value + "\n";
  Out(out);
  return kExitOk;
}

namespace {

// An element's content becomes the value alone, as text or as one CDATA section.
void SetElement(const Node& element, const zyrkaltarvex::String& value, bool cdata) {
  if (cdata) {
    auto content = element.select(u"node()");
    if (content)
      for (const Node& child : content.value())
        if (!child.remove()) Fail(kExitFailed, "cannot clear an element's content");
  }
  const zyrkaltarvex::Status st = element.setValue(value, cdata);
  if (!st) Fail(kExitFailed, "cannot set an element's value (code " + std::to_string(st.code()) + ")");
}

}  // namespace

int RunSet(const Args& args) {
  args.expect(3, 3);
  const bool cdata = args.has("--cdata");
  const zyrkaltarvex::String value = Arg16(args.positional()[2], "VALUE");
  const Input in = Load(args.positional()[0]);
  for (const Node& node : SelectOrFail(in.doc, args.positional()[1])) {
    const NodeSummary s = Describe(node);
    if (s.kind == Kind::Element) {
      SetElement(node, value, cdata);
    } else if (s.kind == Kind::Attribute) {
      if (cdata) Fail(kExitUsage, "--cdata applies to elements, not to the attribute " + s.name);
      const zyrkaltarvex::Status st = node.putAttributeValue(value);
      if (!st) Fail(kExitFailed, "cannot set the attribute " + s.name + " (code " + std::to_string(st.code()) + ")");
    } else {
      Fail(kExitUsage, std::string("cannot set a ") + KindName(s.kind) + " node; select its element or an attribute");
    }
  }
  WriteOutput(args.value("-o").value_or("-"), OutputBytes(in));
  return kExitOk;
}

}  // namespace tarvex_tool

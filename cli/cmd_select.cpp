// tarvex xpath, get and set.
#include "commands.h"
#include "image_text.h"
#include "input.h"
#include "io.h"
#include "select.h"
#include "utf8.h"

namespace tarvex_tool {

using zyrkaltarvex::Node;

namespace {

// A node as xmllint --xpath prints it: its XML, an attribute with a leading
// space, the document node as the whole XML text, all in UTF-8 (a
// declaration of another encoding then names UTF-8, as xmllint writes it).
void AppendNodeXml(const Node& node, const zyrkaltarvex::Document& doc, std::string& out) {
  const uint32_t kind = KindOf(node);
  if (kind == TVX_NODE_DOCUMENT) {
    if (const std::optional<std::string> text = Utf8Text(doc, "UTF-8")) {
      out += *text;
    } else {  // in the declared encoding, its document type declaration kept
      const zyrkaltarvex::Bytes declared = Serialize(doc, TVX_SAVE_LF);
      out.append(declared.begin(), declared.end());
    }
    return;
  }
  if (kind == TVX_NODE_ATTRIBUTE) out += ' ';
  out += NodeXml(node);
  out += '\n';
}

// xpath and get: a number, string or boolean is printed as it is, a node set
// node by node with `print`. The whole output is made first: a failure
// prints nothing.
int PrintEvaluation(const Args& args, void (*print)(const Node&, const zyrkaltarvex::Document&, std::string&)) {
  args.expect(2, 2);
  const Input in = Load(args.positional()[0], Layout::kKept);
  const std::string& xpath = args.positional()[1];
  const XPathResult result = EvaluateArgs(in.doc, xpath, args);
  if (ResultType(result) != TVX_RESULT_NODESET) {
    Out(ScalarText(result) + "\n");
    return kExitOk;
  }
  std::string out;
  ForEachSelected(result, xpath, [&](const Node& node) { print(node, in.doc, out); });
  Out(out);
  Finish();
}

void AppendValue(const Node& node, const zyrkaltarvex::Document&, std::string& out) {
  out += NodeValue(node);
  out += '\n';
}

}  // namespace

int RunXPath(const Args& args) { return PrintEvaluation(args, AppendNodeXml); }
int RunGet(const Args& args) { return PrintEvaluation(args, AppendValue); }

namespace {

// An element's content becomes the value alone, as text or as one CDATA section.
void SetElement(const Node& element, const zyrkaltarvex::String& value, bool cdata) {
  if (cdata) {
    PNODE child = nullptr;
    while (TvxGetRelative(element.get(), TVX_FIRST_CHILD, &child) == RC_OK && child) {
      const Node owned(child);
      if (!owned.remove()) Fail(kExitFailed, "cannot clear an element's content");
    }
  }
  const zyrkaltarvex::Status st = element.setValue(value, cdata);
  if (!st) Fail(kExitFailed, "cannot set an element's value (code " + std::to_string(st.code()) + ")");
}

}  // namespace

int RunSet(const Args& args) {
  args.expect(3, 3);
  const bool cdata = args.has("--cdata");
  const zyrkaltarvex::String value = Arg16(args.positional()[2], "VALUE");
  const Input in = Load(args.positional()[0], args.has("--normalize") ? Layout::kNormal : Layout::kKept);
  const std::string& xpath = args.positional()[1];
  const XPathResult result = EvaluateArgs(in.doc, xpath, args);
  if (ResultType(result) != TVX_RESULT_NODESET) Fail(kExitUsage, xpath + " selects no nodes: it gives a value");
  ForEachSelected(result, xpath, [&](const Node& node) {
    const uint32_t kind = KindOf(node);
    if (kind == TVX_NODE_ELEMENT) {
      SetElement(node, value, cdata);
    } else if (kind == TVX_NODE_ATTRIBUTE) {
      if (cdata) Fail(kExitUsage, "--cdata applies to elements, not to the attribute " + NodeName(node));
      const zyrkaltarvex::Status st = node.putAttributeValue(value);
      if (!st) Fail(kExitFailed, "cannot set the attribute " + NodeName(node) + " (code " + std::to_string(st.code()) + ")");
    } else {
      Fail(kExitUsage, std::string("cannot set a ") + KindName(kind) + " node; select its element or an attribute");
    }
  });
  WriteOutput(args.value("-o").value_or("-"), OutputBytes(in));
  Finish();
}

}  // namespace tarvex_tool

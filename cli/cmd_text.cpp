// tarvex cat and tarvex new: XML text out.
#include "commands.h"
#include "library.h"
#include "input.h"
#include "io.h"

namespace tarvex_tool {

int RunCat(const Args& args) {
  args.expect(1, 1);
  const Input in = Load(args.positional()[0]);
  // Indented as xmllint --format indents, LF after each line.
  WriteOutput("-", args.has("--indent") ? Serialize(in.doc, TVX_SAVE_INDENT | TVX_SAVE_LF) : XmlText(in.doc));
  Finish();
}

int RunNew(const Args& args) {
  args.expect(1, 1);
  const std::string& root = args.positional()[0];
  auto doc = zyrkaltarvex::Document::create(Arg16(root, "ROOT"));
  if (!doc) Fail(kExitUsage, "cannot make a document with the root element '" + root + "' (code " +
                                 std::to_string(doc.code()) + ")");
  WriteOutput(args.value("-o").value_or("-"), XmlText(doc.value()));
  return kExitOk;
}

}  // namespace tarvex_tool

// tarvex split and tarvex pack: the combined image in both directions.
#include "commands.h"
#include "input.h"
#include "io.h"
#include "image_text.h"

namespace tarvex_tool {

using zyrkaltarvex::Bytes;
using zyrkaltarvex::Document;

// Settles the choice of outputs before loading, so a usage error is reported without reading the
// input.
int RunSplit(const Args& args) {
  args.expect(1, 1);
  const auto xmlOut = args.value("--xml");
  const auto appOut = args.value("--appdata");
  if (!xmlOut && !appOut) Fail(kExitUsage, "give --xml OUT, --appdata OUT or both");
  if (xmlOut && appOut && *xmlOut == "-" && *appOut == "-") Fail(kExitUsage, "only one output can be standard output");
  const Input in = Load(args.positional()[0]);
  if (!in.image)
    Fail(kExitBadInput, in.label + ": not a combined image (its XML text must end with the end tag </cmd>)");
  // The parts exactly as the library's reader divides the bytes.
  if (xmlOut) WriteOutput(*xmlOut, Bytes(in.raw.begin(), in.raw.begin() + static_cast<std::ptrdiff_t>(in.xmlSize)));
  // Empty application data is still passed on to be written, not treated as an error.
  if (appOut) WriteOutput(*appOut, in.appData);
  return kExitOk;
}

// Builds the image in memory and reads it back before writing, so a refused image leaves the
// output untouched.
int RunPack(const Args& args) {
  args.expect(1, 2);
  const auto& pos = args.positional();
  if (pos.size() == 2 && pos[0] == "-" && pos[1] == "-") Fail(kExitUsage, "only one input can be standard input");
  const Document loaded = LoadXml(pos[0]);
  // Empty when the text already counts as UTF-8, and then the loaded document is used itself. doc
  // only refers to one of the two, so both must live to the end of the function.
  const std::optional<Document> utf8 = Utf8Copy(loaded);
  const Document& doc = utf8 ? *utf8 : loaded;
  // Without a second argument the application data is empty, and the image is the XML text alone.
  const Bytes appData = pos.size() == 2 ? ReadInput(pos[1]) : Bytes{};
  if (!doc.setAppData(appData)) Fail(kExitFailed, "cannot set the application data");
  auto image = doc.image();
  if (!image) Fail(kExitFailed, "cannot write the image (code " + std::to_string(image.code()) + ")");
  // Refuse an image that the reader would not divide back into these parts.
  auto back = Document::fromBytes(image.value(), true);
  // The data must come back byte for byte. A root written as <cmd/> has no end tag to divide at,
  // so it is refused here.
  if (!back || back->appData().value() != appData)
    Fail(kExitBadInput, Label(pos[0]) +
                            ": the image would not read back: its XML text must end with the end tag </cmd> "
                            "(a root element cmd with content)");
  WriteOutput(args.value("-o").value_or("-"), image.value());
  return kExitOk;
}

}  // namespace tarvex_tool

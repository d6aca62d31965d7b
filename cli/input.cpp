#include "input.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "cli.h"
#include "io.h"
#include "utf8.h"

namespace tarvex_tool {

using zyrkaltarvex::Bytes;
using zyrkaltarvex::Document;

std::string Label(const std::string& path) { return path == "-" ? "standard input" : path; }

Reading TryLoad(std::string label, Bytes raw, const std::string& path) {
  Reading r;
  r.input.label = std::move(label);
  r.input.raw = std::move(raw);
  Input& in = r.input;
  if (in.raw.empty()) {
    r.problem = "empty input";
    return r;
  }
  // Only bytes with a cmd element can be an image; other XML is not offered
  // to the divider, which would log a failure for it.
  static const std::string_view kBoundary = "<cmd";
  const bool mayBeImage = std::search(in.raw.begin(), in.raw.end(), kBoundary.begin(), kBoundary.end()) != in.raw.end();
  auto asImage = mayBeImage ? Document::fromBytes(in.raw, true) : zyrkaltarvex::Result<Document>::failure(RC_FAILED);
  if (asImage) {
    auto appData = asImage->appData();
    if (!appData) {
      r.problem = "cannot read the application data (code " + std::to_string(appData.code()) + ")";
      return r;
    }
    in.doc = std::move(asImage.value());
    in.image = true;
    in.appData = std::move(appData.value());
    in.xmlSize = in.raw.size() - in.appData.size();
    return r;
  }
  // Plain XML from a regular file is loaded as a file, in the encoding it
  // declares (or that its byte-order mark tells); other bytes (standard
  // input, a pipe that is read once) are UTF-8.
  std::error_code ec;
  const bool regular = !path.empty() && path != "-" && std::filesystem::is_regular_file(path, ec);
  const auto widePath = regular ? FromUtf8(path) : std::nullopt;
  auto asXml = widePath ? Document::fromFile(*widePath) : Document::fromBytes(in.raw, false);
  if (asXml) {
    in.doc = std::move(asXml.value());
    in.xmlSize = in.raw.size();
    return r;
  }
  r.problem = asImage.code() == RC_XML_MALFORMED
                  ? "not well-formed: the XML part breaks off inside its root element"
                  : "not well-formed XML (the library reports no position; its log has a record)";
  return r;
}

Input Load(const std::string& path, Layout) {
  Reading r = TryLoad(Label(path), ReadInput(path), path);
  if (!r.input.doc) Fail(kExitBadInput, r.input.label + ": " + r.problem);
  return std::move(r.input);
}

Document LoadXml(const std::string& path) {
  auto doc = Document::fromBytes(ReadInput(path), false);
  if (!doc) Fail(kExitBadInput, Label(path) + ": not well-formed XML (the library reports no position; its log has a record)");
  return std::move(doc.value());
}

Bytes XmlText(const Document& doc) {
  // The image is the XML text less the final CR LF that a saved file has,
  // followed by the application data.
  auto appData = doc.appData();
  auto image = doc.image();
  if (!appData || !image || image->size() < appData->size())
    Fail(kExitFailed, "cannot serialize the document (code " + std::to_string(image ? appData.code() : image.code()) + ")");
  Bytes text(image->begin(), image->end() - static_cast<std::ptrdiff_t>(appData->size()));
  text.push_back('\r');
  text.push_back('\n');
  return text;
}

Bytes OutputBytes(const Input& input) {
  if (!input.image) return XmlText(input.doc);
  auto image = input.doc.image();
  if (!image) Fail(kExitFailed, "cannot serialize the image (code " + std::to_string(image.code()) + ")");
  return std::move(image.value());
}

}  // namespace tarvex_tool

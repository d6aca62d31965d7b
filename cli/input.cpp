#include "input.h"

#include <string.h>

#include <algorithm>
#include <string_view>

#include "cli.h"
#include "image_text.h"
#include "io.h"
#include "library.h"
#include "root_name.h"
#include "text_form.h"

namespace tarvex_tool {

using zyrkaltarvex::Bytes;
using zyrkaltarvex::Document;

namespace {

bool Contains(const Bytes& data, std::string_view what) {
  return ::memmem(data.data(), data.size(), what.data(), what.size()) != nullptr;
}

bool IsSpace(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

constexpr std::string_view kCmdEnd = "</cmd>";

// Bytes that end with "</cmd>" and white space: plain XML with a root cmd,
// whose image reading would hold only line breaks.
bool EndsWithCmd(const Bytes& data) {
  size_t end = data.size();
  while (end > 0 && IsSpace(data[end - 1])) --end;
  return end >= kCmdEnd.size() &&
         std::equal(kCmdEnd.begin(), kCmdEnd.end(), data.begin() + static_cast<std::ptrdiff_t>(end - kCmdEnd.size()));
}

Document LoadBytes(const Bytes& data, uint32_t options) {
  uint32_t code = RC_FAILED;
  return Document(TvxLoadBytes(data.data(), data.size(), options, &code));
}

// Application data beyond white space after the first "</cmd>": the bytes
// were meant as an image.
bool HasApplicationData(const Bytes& data) {
  const void* at = ::memmem(data.data(), data.size(), kCmdEnd.data(), kCmdEnd.size());
  if (!at) return false;
  const size_t after = static_cast<size_t>(static_cast<const uint8_t*>(at) - data.data()) + kCmdEnd.size();
  return !std::all_of(data.begin() + static_cast<std::ptrdiff_t>(after), data.end(), IsSpace);
}

}  // namespace

std::string Label(const std::string& path) { return path == "-" ? "standard input" : path; }

Reading TryLoad(std::string label, Bytes raw, Layout layout) {
  Reading r;
  r.input.label = std::move(label);
  r.input.raw = std::move(raw);
  Input& in = r.input;
  if (in.raw.empty()) {
    r.problem = in.label + ": empty input";
    return r;
  }
  // Only bytes with a root cmd can be an image; other XML is not offered to
  // the divider, which would log a failure for it. Plain XML read with its
  // layout is not taken for an image that holds only its final line break.
  const bool keep = layout == Layout::kKept;
  const std::optional<std::string_view> root = ScanProlog(in.raw).root;
  const bool mayBeImage = (root ? *root == "cmd" : Contains(in.raw, "<cmd")) && !(keep && EndsWithCmd(in.raw));
  std::string imageProblem;
  uint32_t imageFailure = TVX_FAILURE_NONE;
  if (mayBeImage) {
    Document image = LoadBytes(in.raw, TVX_LOAD_IMAGE);
    if (image) {
      auto appData = image.appData();
      if (!appData) {
        r.problem = in.label + ": cannot read the application data (code " + std::to_string(appData.code()) + ")";
        return r;
      }
      in.doc = std::move(image);
      in.image = true;
      in.appData = std::move(appData.value());
      in.xmlSize = in.raw.size() - in.appData.size();
      return r;
    }
    imageFailure = LastLoadFailureKind();
    imageProblem = LoadFailureLine(in.label, true);
  }
  Document plain = LoadBytes(in.raw, keep ? TVX_LOAD_KEEP_BLANKS : 0);
  if (plain) {
    in.doc = std::move(plain);
    in.layoutKept = keep;
    in.xmlSize = in.raw.size();
    return r;
  }
  // Bytes with application data after their first </cmd> are an image, and
  // the image reading tells what is wrong with them; anything else (also
  // text that breaks off before any </cmd>) the XML reading, which for bytes
  // that may be an image (a root cmd) gives the offset too: the XML part of
  // an image starts at its first byte.
  const bool asImage =
      imageFailure != TVX_FAILURE_NONE && imageFailure != TVX_FAILURE_NO_BOUNDARY && HasApplicationData(in.raw);
  r.problem = asImage ? imageProblem : LoadFailureLine(in.label, mayBeImage);
  return r;
}

Input Load(const std::string& path, Layout layout) {
  Reading r = TryLoad(Label(path), ReadInput(path), layout);
  if (!r.input.doc) Fail(kExitBadInput, r.problem);
  return std::move(r.input);
}

Document LoadXml(const std::string& path) {
  const Bytes raw = ReadInput(path);
  if (raw.empty()) Fail(kExitBadInput, Label(path) + ": empty input");
  Document doc = LoadBytes(raw, 0);
  if (!doc) Fail(kExitBadInput, LoadFailureLine(Label(path), false));
  return doc;
}

Bytes XmlText(const Document& doc) { return Serialize(doc, 0); }

Bytes OutputBytes(const Input& input) {
  if (input.image) {
    const std::optional<Document> utf8 = Utf8Copy(input.doc);
    const Document& doc = utf8 ? *utf8 : input.doc;
    if (utf8 && !doc.setAppData(input.appData)) Fail(kExitFailed, "cannot set the application data");
    auto image = doc.image();
    if (!image) Fail(kExitFailed, "cannot serialize the image (code " + std::to_string(image.code()) + ")");
    return std::move(image.value());
  }
  // The file's encoding stays (UTF-16 keeps its byte order and mark, where
  // the library would write a file without a declaration as UTF-8); read
  // with its layout, its line ends stay too: the parser reads CR LF as LF, so
  // a file without a bare LF gets CR LF everywhere, as the library writes them.
  const TextForm form = FormOf(input.raw);
  if (!input.layoutKept) return InForm(XmlText(input.doc), form, false);
  return InForm(Serialize(input.doc, TVX_SAVE_LF), form, true);
}

}  // namespace tarvex_tool

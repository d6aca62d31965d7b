#include "input.h"

#include <string.h>

#include <algorithm>
#include <string_view>

#include "cli.h"
#include "io.h"
#include "library.h"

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
  // Only bytes with a cmd element can be an image; other XML is not offered
  // to the divider, which would log a failure for it. Plain XML read with its
  // layout is not taken for an image that holds only its final line break.
  const bool keep = layout == Layout::kKept;
  const bool mayBeImage = Contains(in.raw, "<cmd") && !(keep && EndsWithCmd(in.raw));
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
  // text that breaks off before any </cmd>) the XML reading.
  const bool asImage =
      imageFailure != TVX_FAILURE_NONE && imageFailure != TVX_FAILURE_NO_BOUNDARY && HasApplicationData(in.raw);
  r.problem = asImage ? imageProblem : LoadFailureLine(in.label, false);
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
    auto image = input.doc.image();
    if (!image) Fail(kExitFailed, "cannot serialize the image (code " + std::to_string(image.code()) + ")");
    return std::move(image.value());
  }
  if (!input.layoutKept) return XmlText(input.doc);
  // Line ends: a file with LF line ends keeps them. The parser reads CR LF
  // as LF, so a file without a bare LF (CR LF only, or no line end) gets CR LF
  // everywhere, as the library writes them. In the serialization a line feed
  // is only ever a line end (one in an attribute value is written as a
  // reference).
  Bytes text = Serialize(input.doc, TVX_SAVE_LF);
  const bool lf = std::adjacent_find(input.raw.begin(), input.raw.end(),
                                     [](uint8_t a, uint8_t b) { return a != '\r' && b == '\n'; }) != input.raw.end() ||
                  input.raw.front() == '\n';
  if (lf || std::find(text.begin(), text.end(), 0) != text.end()) return text;  // not for UTF-16 text
  Bytes out;
  out.reserve(text.size() + text.size() / 16);
  for (uint8_t b : text) {
    if (b == '\n') out.push_back('\r');
    out.push_back(b);
  }
  return out;
}

}  // namespace tarvex_tool

#include "text_form.h"

#include <algorithm>
#include <string_view>

#include "cli.h"
#include "utf8.h"

namespace tarvex_tool {

using zyrkaltarvex::Bytes;
using zyrkaltarvex::String;

namespace {

// UTF-16 text as units, from `start` on.
String Units(const Bytes& data, size_t start, bool bigEndian) {
  String units;
  units.reserve(data.size() / 2);
  for (size_t i = start; i + 1 < data.size(); i += 2)
    units.push_back(static_cast<TVCHAR>(bigEndian ? (data[i] << 8) | data[i + 1] : data[i] | (data[i + 1] << 8)));
  return units;
}

// Which UTF-16 the bytes are, if any: by the byte-order mark, else by the
// first character "<" (an XML text without a mark starts with one).
TextForm::Units Utf16Of(const Bytes& data, bool& byteOrderMark) {
  byteOrderMark = false;
  if (data.size() < 2) return TextForm::kBytes;
  if (data.size() >= 4 && data[0] == 0xFF && data[1] == 0xFE && data[2] == 0 && data[3] == 0)
    return TextForm::kBytes;  // UTF-32: left to the library
  if ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)) {
    byteOrderMark = true;
    return data[0] == 0xFF ? TextForm::kUtf16Le : TextForm::kUtf16Be;
  }
  if (data[0] == '<' && data[1] == 0) return TextForm::kUtf16Le;
  if (data[0] == 0 && data[1] == '<') return TextForm::kUtf16Be;
  return TextForm::kBytes;
}

// A line feed not preceded by a carriage return, in bytes or units.
template <class Text>
bool HasBareLf(const Text& text) {
  if (text.empty()) return false;
  if (text.front() == '\n') return true;
  return std::adjacent_find(text.begin(), text.end(), [](auto a, auto b) { return a != '\r' && b == '\n'; }) !=
         text.end();
}

template <class Text>
Text WithCrLf(const Text& text) {
  Text out;
  out.reserve(text.size() + text.size() / 16);
  for (auto c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWith(const Bytes& data, std::string_view what) {
  return data.size() >= what.size() && std::equal(what.begin(), what.end(), data.begin(),
                                                  [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

TextForm FormOf(const Bytes& raw) {
  TextForm form;
  form.units = Utf16Of(raw, form.byteOrderMark);
  if (form.units == TextForm::kBytes) form.byteOrderMark = StartsWith(raw, kUtf8Mark);
  form.crlf = form.units == TextForm::kBytes
                  ? !HasBareLf(raw)
                  : !HasBareLf(Units(raw, form.byteOrderMark ? 2 : 0, form.units == TextForm::kUtf16Be));
  return form;
}

std::optional<std::string> Utf16AsUtf8(const Bytes& text) {
  bool mark = false;
  const TextForm::Units units = Utf16Of(text, mark);
  if (units == TextForm::kBytes) return std::nullopt;
  return ToUtf8(Units(text, mark ? 2 : 0, units == TextForm::kUtf16Be));
}

Bytes InForm(Bytes text, const TextForm& form, bool lineEnds) {
  const bool crlf = lineEnds && form.crlf;
  if (form.units == TextForm::kBytes) {
    // In the serialization a line feed is only ever a line end (one in an
    // attribute value is written as a reference); UTF-16 is left as it is.
    // A UTF-8 byte-order mark (the library drops it) comes back: the library
    // loads none beside a declaration of another encoding.
    if (crlf && std::find(text.begin(), text.end(), 0) == text.end()) text = WithCrLf(text);
    if (form.byteOrderMark && !StartsWith(text, kUtf8Mark)) text.insert(text.begin(), kUtf8Mark.begin(), kUtf8Mark.end());
    return text;
  }
  bool mark = false;
  const TextForm::Units written = Utf16Of(text, mark);
  String units;
  if (written != TextForm::kBytes) {
    units = Units(text, mark ? 2 : 0, written == TextForm::kUtf16Be);
  } else {
    std::optional<String> decoded =
        FromUtf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    if (!decoded) Fail(kExitFailed, "cannot write the document back as UTF-16: the library's text is not UTF-8");
    units = std::move(*decoded);
  }
  if (crlf) units = WithCrLf(units);
  Bytes out;
  out.reserve(units.size() * 2 + 2);
  const bool bigEndian = form.units == TextForm::kUtf16Be;
  auto put = [&](unsigned unit) {
    out.push_back(static_cast<uint8_t>(bigEndian ? unit >> 8 : unit & 0xFF));
    out.push_back(static_cast<uint8_t>(bigEndian ? unit & 0xFF : unit >> 8));
  };
  if (form.byteOrderMark) put(0xFEFF);
  for (TVCHAR unit : units) put(static_cast<unsigned>(unit));
  return out;
}

}  // namespace tarvex_tool

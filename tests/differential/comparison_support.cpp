/*
 * Gives the comparisons their two engines as tables of function pointers, and turns values into
 * printable text for the details. The ToText overloads are what Differs calls on both sides, and
 * those for strings go through Shown, which escapes and shortens. Only the wording is cut: Differs
 * compares the full values, so two long strings can differ and still read alike.
 */
#include "tests/differential/comparison_support.h"

#include <cmath>
#include <cstdio>

#include "libtarvex/engine/engine_testing.h"
#include "libtarvex/engine/native/native_engine.h"
#include "platform/utf.h"

namespace tvx::differential {

const Engine kReferenceEngine = {"libxml2", &engine::Document::Create, &engine::SaxReader::Create,
                                 &engine::Evaluate, &engine::LastXPathFailure};
const Engine kNativeEngine = {"native", &engine::native::CreateDocument,
                              &engine::native::CreateSaxReader, &engine::native::Evaluate,
                              &engine::native::LastXPathFailure};

// The limit counts input bytes, before escaping: a tab becomes the four characters \x09, so the
// result can be longer than the limit. The backslash is escaped as \x5C so that text containing
// one cannot be mistaken for an escape.
std::string Shown(std::string_view bytes, size_t limit) {
  std::string out;
  for (const char c : bytes.substr(0, limit)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  if (bytes.size() > limit) out += "...";
  return out;
}

std::string Shown(std::u16string_view text, size_t limit) {
  return Shown(platform::Utf16ToUtf8(text), limit);
}

std::string ToText(const std::string& v) { return "\"" + Shown(v) + "\""; }
std::string ToText(const std::u16string& v) { return "\"" + Shown(v) + "\""; }
std::string ToText(int64_t v) { return std::to_string(v); }
std::string ToText(int32_t v) { return std::to_string(v); }
std::string ToText(uint64_t v) { return std::to_string(v); }
std::string ToText(bool v) { return v ? "true" : "false"; }
std::string ToText(double v) {
  char text[40];
  // 17 significant digits tell any two different finite doubles apart: 0.1 shows as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace tvx::differential

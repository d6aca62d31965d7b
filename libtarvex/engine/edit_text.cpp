/*
 * Decides whether text, processing instruction targets and element namespaces may enter a tree.
 * The content checks build on IsXmlChars, and the processing instruction check adds the
 * declaration parser for the target "xml". All are pure predicates that change nothing.
 */
#include "libtarvex/engine/edit_text.h"

#include "libtarvex/engine/declaration.h"

namespace tvx::engine::text {

bool IsXmlChars(std::string_view utf8) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return false;
      ++p;
      continue;
    }
    // The text comes from our own UTF-16 conversion, so it is well formed
    // but for unpaired surrogates (ED A0..BF xx); those, U+FFFE and U+FFFF
    // (EF BF BE / EF BF BF) remain to refuse.
    if (c == 0xEF && end - p >= 3 && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) {
      return false;
    }
    // U+D7FF is ED 9F BF and passes; U+D800 would be ED A0 80 and is refused.
    if (c == 0xED && end - p >= 2 && p[1] >= 0xA0) return false;
    // The lead byte alone gives the step, which stays within the text only because sequences are
    // complete.
    p += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  }
  return true;
}

bool IsAcceptableContent(Content kind, std::string_view utf8) noexcept {
  if (!IsXmlChars(utf8)) return false;
  switch (kind) {
    case Content::kComment:
      // A final '-' would run into the closing "-->" and form "--".
      return utf8.find("--") == std::string_view::npos && (utf8.empty() || utf8.back() != '-');
    case Content::kProcessingInstruction:
      return utf8.find("?>") == std::string_view::npos;
    default:
      return true;
  }
}

bool IsReservedTarget(std::string_view target) noexcept {
  // Setting bit 0x20 folds ASCII case: 'X' (0x58) becomes 'x' (0x78).
  return target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
         (target[2] | 0x20) == 'l';
}

bool IsAcceptableNewProcessingInstruction(std::string_view target, std::string_view data) noexcept {
  if (!IsAcceptableContent(Content::kProcessingInstruction, data)) return false;
  return !IsReservedTarget(target) || (target == "xml" && detail::ParseDeclarationData(data, nullptr));
}

bool IsAcceptableNewElementNamespace(std::string_view qname, std::string_view prefix,
                                     std::string_view uri) noexcept {
  const bool xmlPrefix = prefix == "xml";
  const bool xmlUri = uri == kXmlNamespace;
  // The equality binds both ways: prefix "xml" with another URI fails, and so does the XML URI
  // under another prefix.
  return !(!prefix.empty() && uri.empty()) && prefix != "xmlns" && qname != "xmlns" &&
         xmlPrefix == xmlUri && uri != kXmlnsNamespace;
}

}  // namespace tvx::engine::text

#include "libtarvex/engine/libxml2/xml_text.h"

#include <libxml/tree.h>

#include <cstring>

#include "libtarvex/engine/engine_text.h"
#include "platform/utf.h"

namespace tvx::engine::detail {

std::u16string ToU16(const xmlChar* text) {
  if (text == nullptr) return {};
  return ToU16(std::string_view(reinterpret_cast<const char*>(text)));
}

std::u16string ToU16(std::string_view utf8) { return text::ToU16(utf8); }

std::string ToUtf8(const char16_t* text) { return text::ToUtf8(text); }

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
    if (c == 0xED && end - p >= 2 && p[1] >= 0xA0) return false;
    p += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  }
  return true;
}

bool IsXmlWhiteSpace(std::string_view text) noexcept {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

bool IsName(const std::string& name) noexcept {
  return !name.empty() && IsXmlChars(name) && xmlValidateName(X(name), 0) == 0;
}

bool IsNCName(const std::string& name) noexcept {
  return !name.empty() && IsXmlChars(name) && xmlValidateNCName(X(name), 0) == 0;
}

bool IsQName(const std::string& name) noexcept {
  return !name.empty() && IsXmlChars(name) && xmlValidateQName(X(name), 0) == 0;
}

void SplitQName(const std::string& qname, std::string& prefix, std::string& local) {
  const auto colon = qname.find(':');
  if (colon == std::string::npos) {
    prefix.clear();
    local = qname;
  } else {
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
  }
}

}  // namespace tvx::engine::detail

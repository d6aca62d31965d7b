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

// Text helpers of the engine: UTF conversion at the engine boundary and the
// checks that keep every edit well formed (names, characters).
#pragma once

#include <libxml/xmlstring.h>

#include <string>
#include <string_view>

#include "libtarvex/engine/edit_text.h"

namespace tvx::engine::detail {

std::u16string ToU16(const xmlChar* text);  // null gives ""
std::u16string ToU16(std::string_view utf8);
// Null gives "". An unpaired surrogate keeps its own three bytes (not
// U+FFFD), so that the checks below refuse it and two texts that differ
// there stay different.
std::string ToUtf8(const char16_t* text);
inline const xmlChar* X(const std::string& s) noexcept {
  return reinterpret_cast<const xmlChar*>(s.c_str());
}

// The character check of edit_text.h; the name checks below imply it.
using text::IsXmlChars;
bool IsXmlWhiteSpace(std::string_view text) noexcept;  // only #x20 #x9 #xD #xA
bool IsName(const std::string& name) noexcept;
bool IsNCName(const std::string& name) noexcept;
bool IsQName(const std::string& name) noexcept;
// Splits "p:l" into prefix and local part; no colon gives an empty prefix.
void SplitQName(const std::string& qname, std::string& prefix, std::string& local);

}  // namespace tvx::engine::detail

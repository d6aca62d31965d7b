// The name checks of edits: what CreateElement, CreateNode, SetAttribute,
// AppendElement and CreateProcessingInstruction accept as a name. They take
// the names that the XML 1.0 Appendix B character classes (Letter, Digit,
// CombiningChar, Extender) allow, as libxml2's xmlValidateNCName and
// xmlValidateQName do, so that both engines accept the same names. (A load
// takes the wider names of the fifth edition; edits stay with these.)
#pragma once

#include <string_view>

namespace tvx::engine::native {

// An NCName: a Letter or '_', then Letters, Digits, '.', '-', '_',
// CombiningChars and Extenders. The text is UTF-8; a character outside the
// Basic Multilingual Plane is in no class.
bool IsNCName(std::string_view utf8) noexcept;
// NCName, or NCName ':' NCName.
bool IsQName(std::string_view utf8) noexcept;

// Splits "p:l" at the first colon; no colon gives an empty prefix.
struct QNameParts {
  std::string_view prefix;
  std::string_view local;
};
QNameParts SplitQName(std::string_view qname) noexcept;

}  // namespace tvx::engine::native

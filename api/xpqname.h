// Tells whether a UTF-16 text is an XML qualified name (NCName, or
// NCName ":" NCName), with the name characters of XML 1.0 (fifth edition),
// non-ASCII ones included. Used wherever a caller's name becomes part of an
// XPath expression, so that a name can never select anything but itself.
#pragma once

namespace tvx {

bool XpIsQualifiedName(const char16_t* pName) noexcept;

}  // namespace tvx
